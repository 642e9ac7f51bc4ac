#include "references.h"

#include <QUrl>

namespace references {

bool reference_distante(const QString &nom)
{
    const QString v = nom.trimmed();
    if (v.startsWith(QLatin1String("//")) || v.startsWith(QLatin1String("\\\\")))
        return true;
    const QUrl url(v);
    const QString schema = url.scheme().toLower();
    // No scheme, inline data, or a drive letter ("C:/…"): on this machine.
    if (schema.isEmpty() || schema == QLatin1String("data") || schema.size() == 1)
        return false;
    if (schema == QLatin1String("file"))
        return !url.host().isEmpty();
    return true;
}

} // namespace references
