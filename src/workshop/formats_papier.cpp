/*
 * Looks paper formats up by name or by size in points: a size within a point of a listed upright
 * format takes its name, and any other size is written in rounded millimetres.
 */
#include "formats_papier.h"

#include <cmath>

const QList<FormatPapier> &FORMATS_PAPIER()
{
    static const QList<FormatPapier> formats{
        {QStringLiteral("A4"), QSizeF(595.0, 842.0)},
        {QStringLiteral("A5"), QSizeF(420.0, 595.0)},
    };
    return formats;
}

QSizeF taille_du_format(const QString &nom)
{
    for (const FormatPapier &format : FORMATS_PAPIER())
        if (format.nom == nom)
            return format.debout;
    return {};
}

QString nom_du_format(double largeur, double hauteur)
{
    // Only the upright orientation matches: 842 × 595 gives "297 × 210 mm", not "A4".
    for (const FormatPapier &format : FORMATS_PAPIER())
        if (std::abs(largeur - format.debout.width()) <= 1.0
            && std::abs(hauteur - format.debout.height()) <= 1.0)
            return format.nom;
    // Halves round to the even number.
    return QStringLiteral("%1 × %2 mm")
        .arg(qint64(std::nearbyint(en_mm(largeur))))
        .arg(qint64(std::nearbyint(en_mm(hauteur))));
}
