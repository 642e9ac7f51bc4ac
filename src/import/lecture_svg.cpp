#include "lecture_svg.h"

#include "import/erreurs.h"
#include "import/rendu.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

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

bool taille_declaree(const QString &chemin)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        return true;
    QXmlStreamReader xml(&fichier);
    while (!xml.atEnd() && !xml.isStartElement())
        xml.readNext();
    if (!xml.isStartElement())
        return true; // compressed or not XML: the renderer decides
    const QXmlStreamAttributes attributs = xml.attributes();
    return attributs.hasAttribute(QLatin1String("viewBox"))
        || (attributs.hasAttribute(QLatin1String("width")) && attributs.hasAttribute(QLatin1String("height")));
}

QImage _load_svg(const QString &chemin)
{
    verifier_lisible(chemin);
    // Loaded by name, so that pictures it names relative to itself are found.
    QSvgRenderer dessin;
    if (!dessin.load(chemin) || !dessin.isValid())
        throw ErreurLecture(QStringLiteral("Fichier SVG illisible ou invalide."));
    // Without a size of its own the renderer would take the drawing's bounds;
    // such a drawing keeps its own units on a whole A4 page instead.
    const bool declaree = taille_declaree(chemin);
    if (!declaree)
        dessin.setViewBox(QRectF(0, 0, rendu::A4_LARGEUR_PT, rendu::A4_HAUTEUR_PT));
    const QSizeF taille = taille_naturelle(declaree ? QSizeF(dessin.defaultSize()) : QSizeF());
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
