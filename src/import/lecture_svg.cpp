#include "lecture_svg.h"

#include "import/erreurs.h"
#include "import/rendu.h"

#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>

namespace lecture_svg {

QSizeF taille_naturelle(QSizeF taille)
{
    double l = taille.width() > 0 ? taille.width() : rendu::A4_LARGEUR_PT;
    double h = taille.height() > 0 ? taille.height() : rendu::A4_HAUTEUR_PT;
    const double f = std::min(rendu::A4_LARGEUR_PT / l, rendu::A4_HAUTEUR_PT / h);
    if (f < 1) {
        l *= f;
        h *= f;
    }
    return {l, h};
}

QImage _load_svg(const QString &chemin)
{
    verifier_lisible(chemin);
    // Loaded by name, so that pictures it names relative to itself are found.
    QSvgRenderer dessin;
    if (!dessin.load(chemin) || !dessin.isValid())
        throw ErreurLecture(QStringLiteral("Fichier SVG illisible ou invalide."));
    const QSizeF taille = taille_naturelle(QSizeF(dessin.defaultSize()));
    QImage image(rendu::_render_size_for(taille.width(), taille.height()), QImage::Format_RGB32);
    if (image.isNull())
        throw ErreurLecture(QStringLiteral("Fichier SVG illisible ou invalide."));
    image.fill(Qt::white);
    QPainter peintre(&image);
    peintre.setRenderHint(QPainter::Antialiasing);
    dessin.render(&peintre);
    return image;
}

} // namespace lecture_svg
