#include "lecture_svg.h"

#include "import/erreurs.h"
#include "import/references.h"
#include "import/rendu.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#ifdef VELINOR_RSVG
// GLib names a struct member after a Qt keyword.
#pragma push_macro("signals")
#undef signals
#include <librsvg/rsvg.h>
#pragma pop_macro("signals")
#endif

#include <algorithm>
#include <cmath>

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

// The drawing's bytes with its off-machine references pointing nowhere; empty
// when one of them is written in a form that cannot be found in the bytes.
// An empty reference would name the drawing itself: "#" names nothing.
QByteArray sans_references_distantes(QByteArray octets, const QStringList &distantes)
{
    for (const QString &valeur : distantes) {
        const QByteArray brut = valeur.toUtf8();
        octets.replace('"' + brut + '"', "\"#\"");
        octets.replace('\'' + brut + '\'', "'#'");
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

namespace {

// A length as points and as the drawing's user units, which are CSS pixels
// (96 an inch) when the length has a physical unit.
struct Longueur {
    double points;
    double unites;
};

std::optional<Longueur> lire_longueur(const QString &texte)
{
    static const QRegularExpression forme(
        QStringLiteral(R"(^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)\s*([a-zA-Z%]*)\s*$)"));
    const QRegularExpressionMatch m = forme.match(texte);
    if (!m.hasMatch())
        return std::nullopt;
    const double v = m.captured(1).toDouble();
    if (!(v > 0) || !std::isfinite(v))
        return std::nullopt;
    const QString unite = m.captured(2).toLower();
    if (unite.isEmpty() || unite == QLatin1String("px"))
        return Longueur{v, v};
    // Points, then CSS pixels, in one unit.
    struct Unite {
        const char *nom;
        double points;
        double pixels;
    };
    static constexpr Unite unites[] = {
        {"pt", 1.0, 96.0 / 72.0},           {"pc", 12.0, 16.0}, {"in", 72.0, 96.0},
        {"cm", 72.0 / 2.54, 96.0 / 2.54}, {"mm", 72.0 / 25.4, 96.0 / 25.4},
    };
    for (const Unite &u : unites)
        if (unite == QLatin1String(u.nom))
            return Longueur{v * u.points, v * u.pixels};
    return std::nullopt;
}

QRectF lire_vue(const QString &texte)
{
    const QStringList nombres = texte.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    if (nombres.size() != 4)
        return {};
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = nombres[i].toDouble(&ok);
        if (!ok || !std::isfinite(v[i]))
            return {};
    }
    return v[2] > 0 && v[3] > 0 ? QRectF(v[0], v[1], v[2], v[3]) : QRectF();
}

// The largest rectangle of `proportions` centred in `cadre`.
[[maybe_unused]] QRectF centre(const QRectF &cadre, const QSizeF &proportions)
{
    const QSizeF taille = proportions.scaled(cadre.size(), Qt::KeepAspectRatio);
    return QRectF(cadre.center() - QPointF(taille.width() / 2, taille.height() / 2), taille);
}

} // namespace

std::optional<double> longueur_en_points(const QString &texte)
{
    const std::optional<Longueur> l = lire_longueur(texte);
    return l ? std::optional<double>(l->points) : std::nullopt;
}

std::optional<Cadre> cadre(const QByteArray &octets)
{
    QXmlStreamReader xml(octets);
    while (!xml.atEnd() && !xml.isStartElement())
        xml.readNext();
    if (!xml.isStartElement())
        return std::nullopt;
    const QXmlStreamAttributes attributs = xml.attributes();
    const bool avec_l = attributs.hasAttribute(QLatin1String("width"));
    const bool avec_h = attributs.hasAttribute(QLatin1String("height"));
    const std::optional<Longueur> l = lire_longueur(attributs.value(QLatin1String("width")).toString());
    const std::optional<Longueur> h = lire_longueur(attributs.value(QLatin1String("height")).toString());
    const QRectF vue = lire_vue(attributs.value(QLatin1String("viewBox")).toString());

    Cadre c;
    if (l && h) {
        c.points = QSizeF(l->points, h->points);
        if (vue.isNull())
            c.vue = QRectF(0, 0, l->unites, h->unites);
        return c;
    }
    if (!vue.isNull()) {
        // The viewBox gives the proportions, and the size itself when no side is given.
        if (!avec_l && !avec_h)
            c.points = vue.size();
        else if (l && !avec_h)
            c.points = QSizeF(l->points, l->points * vue.height() / vue.width());
        else if (h && !avec_l)
            c.points = QSizeF(h->points * vue.width() / vue.height(), h->points);
        else {
            c.points = QSizeF(l ? l->points : rendu::A4_LARGEUR_PT, h ? h->points : rendu::A4_HAUTEUR_PT);
            c.centrer = true;
        }
        return c;
    }
    // Without a viewBox, the user units follow the side that has a unit; a
    // drawing without any size keeps its own units, as points, on an A4 page.
    const double echelle = l ? l->unites / l->points : h ? h->unites / h->points : 1.0;
    c.points = QSizeF(l ? l->points : rendu::A4_LARGEUR_PT, h ? h->points : rendu::A4_HAUTEUR_PT);
    c.vue = QRectF(0, 0, c.points.width() * echelle, c.points.height() * echelle);
    return c;
}

namespace {

// The drawing's bytes without what it references off this machine; throws
// when such a reference cannot be taken out.
QByteArray octets_locaux(const QByteArray &octets)
{
    const QStringList distantes = references_distantes(octets);
    if (distantes.isEmpty())
        return octets;
    // Nothing is fetched from a share or a server: those references are dropped.
    const QByteArray local = sans_references_distantes(octets, distantes);
    if (local.isEmpty())
        throw ErreurLecture(message_invalide());
    return local;
}

QImage page_blanche(QSizeF taille)
{
    QImage image(rendu::_render_size_for(taille.width(), taille.height()), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw ErreurLecture(message_invalide());
    image.fill(Qt::white);
    return image;
}

#ifdef VELINOR_RSVG

// librsvg implements the whole of SVG (text drawn as symbols, masks, filters),
// where Qt's renderer stops at SVG Tiny.
QImage par_librsvg(const QByteArray &octets, const QString &chemin, const std::optional<Cadre> &c)
{
    RsvgHandle *dessin = rsvg_handle_new_with_flags(RSVG_HANDLE_FLAGS_NONE);
    // Pictures it names relative to itself are found beside the file.
    GFile *base = g_file_new_for_path(QFile::encodeName(chemin).constData());
    rsvg_handle_set_base_gfile(dessin, base);
    g_object_unref(base);
    GInputStream *flux = g_memory_input_stream_new_from_data(octets.constData(), octets.size(), nullptr);
    GError *erreur = nullptr;
    const bool lu = rsvg_handle_read_stream_sync(dessin, flux, nullptr, &erreur);
    g_object_unref(flux);
    const auto liberer = [&] {
        if (erreur)
            g_error_free(erreur);
        erreur = nullptr;
    };
    if (!lu) {
        journaliser(QStringLiteral("SVG : ") + QString::fromUtf8(erreur ? erreur->message : ""));
        liberer();
        g_object_unref(dessin);
        throw ErreurLecture(message_invalide());
    }
    QSizeF points = c ? c->points : QSizeF();
    gdouble l = 0, h = 0;
    if (!c && rsvg_handle_get_intrinsic_size_in_pixels(dessin, &l, &h))
        points = QSizeF(l, h);
    const QSizeF taille = taille_naturelle(points);
    QImage image;
    try {
        image = page_blanche(taille);
    } catch (...) {
        g_object_unref(dessin);
        throw;
    }
    cairo_surface_t *surface = cairo_image_surface_create_for_data(
        image.bits(), CAIRO_FORMAT_ARGB32, image.width(), image.height(), int(image.bytesPerLine()));
    cairo_t *cr = cairo_create(surface);
    RsvgRectangle vue{0, 0, double(image.width()), double(image.height())};
    if (c && !c->vue.isNull()) {
        // The drawing's user units, as the sizing rules set them, fill the page.
        cairo_scale(cr, image.width() / c->vue.width(), image.height() / c->vue.height());
        vue = RsvgRectangle{c->vue.x(), c->vue.y(), c->vue.width(), c->vue.height()};
    }
    const bool rendu_ok = rsvg_handle_render_document(dessin, cr, &vue, &erreur);
    if (!rendu_ok)
        journaliser(QStringLiteral("SVG : ") + QString::fromUtf8(erreur ? erreur->message : ""));
    liberer();
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    g_object_unref(dessin);
    if (!rendu_ok)
        throw ErreurLecture(message_invalide());
    return image.convertToFormat(QImage::Format_RGB32);
}

#else

QImage par_qtsvg(const QByteArray &octets, const QString &chemin, bool distantes, const std::optional<Cadre> &c)
{
    QSvgRenderer dessin;
    // Loaded by name when it can be, so that pictures it names relative to itself are found.
    if (!(distantes ? dessin.load(octets) : dessin.load(chemin)) || !dessin.isValid())
        throw ErreurLecture(message_invalide());
    if (c && !c->vue.isNull())
        dessin.setViewBox(c->vue);
    QImage image = page_blanche(taille_naturelle(c ? c->points : QSizeF(dessin.defaultSize())));
    {
        QPainter peintre(&image);
        peintre.setRenderHint(QPainter::Antialiasing);
        const QRectF page(image.rect());
        dessin.render(&peintre, c && c->centrer ? centre(page, dessin.viewBoxF().size()) : page);
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

#endif

} // namespace

QImage _load_svg(const QString &chemin)
{
    const QByteArray brut = lire_tout(chemin);
    const QByteArray octets = octets_locaux(brut);
    // The size comes from the root element's own units: a renderer would
    // take physical units at its own resolution, and a percentage as a length.
    const std::optional<Cadre> c = cadre(octets);
#ifdef VELINOR_RSVG
    return par_librsvg(octets, chemin, c);
#else
    return par_qtsvg(octets, chemin, octets.size() != brut.size() || octets != brut, c);
#endif
}

} // namespace lecture_svg
