#include "lecture_svg.h"

#include "import/erreurs.h"
#include "import/references.h"
#include "import/rendu.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <algorithm>

namespace lecture_svg {
namespace {

QString message_invalide()
{
    return QStringLiteral("Fichier SVG illisible ou invalide.");
}

// Every href of the drawing that points off this machine.
QStringList references_distantes(const QByteArray &octets)
{
    QStringList distantes;
    QXmlStreamReader xml(octets);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        for (const QXmlStreamAttribute &attribut : xml.attributes())
            if (attribut.name() == QLatin1String("href") && references::reference_distante(attribut.value().toString()))
                distantes << attribut.value().toString();
    }
    return distantes;
}

// The drawing's bytes with its off-machine references emptied; empty when
// one of them is written in a form that cannot be found in the bytes.
QByteArray sans_references_distantes(QByteArray octets, const QStringList &distantes)
{
    for (const QString &valeur : distantes) {
        const QByteArray brut = valeur.toUtf8();
        octets.replace('"' + brut + '"', "\"\"");
        octets.replace('\'' + brut + '\'', "''");
    }
    return references_distantes(octets).isEmpty() ? octets : QByteArray();
}

} // namespace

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

bool taille_declaree(const QByteArray &octets)
{
    QXmlStreamReader xml(octets);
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
    const QByteArray octets = lire_tout(chemin);
    QSvgRenderer dessin;
    const QStringList distantes = references_distantes(octets);
    if (distantes.isEmpty()) {
        // Loaded by name, so that pictures it names relative to itself are found.
        if (!dessin.load(chemin))
            throw ErreurLecture(message_invalide());
    } else {
        // Nothing is fetched from a share or a server: those references are dropped.
        const QByteArray local = sans_references_distantes(octets, distantes);
        if (local.isEmpty() || !dessin.load(local))
            throw ErreurLecture(message_invalide());
    }
    if (!dessin.isValid())
        throw ErreurLecture(message_invalide());

    // Without a size of its own the renderer would take the drawing's bounds;
    // such a drawing keeps its own units on a whole A4 page instead.
    const bool declaree = taille_declaree(octets);
    if (!declaree)
        dessin.setViewBox(QRectF(0, 0, rendu::A4_LARGEUR_PT, rendu::A4_HAUTEUR_PT));
    const QSizeF taille = taille_naturelle(declaree ? QSizeF(dessin.defaultSize()) : QSizeF());
    QImage image(rendu::_render_size_for(taille.width(), taille.height()), QImage::Format_RGB32);
    if (image.isNull())
        throw ErreurLecture(message_invalide());
    image.fill(Qt::white);
    QPainter peintre(&image);
    peintre.setRenderHint(QPainter::Antialiasing);
    dessin.render(&peintre);
    return image;
}

} // namespace lecture_svg
