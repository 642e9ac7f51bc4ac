#include "valeurs_style.h"

#include <QColor>

namespace valeurs_style {

QString couleur_sure(const QString &texte, const QString &defaut)
{
    const QColor couleur(texte.trimmed());
    if (!couleur.isValid())
        return defaut;
    // Written out again by QColor: nothing of the original text reaches the sheet.
    return couleur.name(couleur.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

QString famille_sure(const QString &texte, const QString &defaut)
{
    const QString famille = texte.trimmed();
    if (famille.isEmpty() || famille.size() > 100)
        return defaut;
    for (const QChar c : famille) {
        const bool permis = c.isLetterOrNumber() || c.isMark() || c == QLatin1Char(' ')
            || QStringView(u"-_.'&+()").contains(c);
        if (!permis)
            return defaut;
    }
    return famille;
}

} // namespace valeurs_style
