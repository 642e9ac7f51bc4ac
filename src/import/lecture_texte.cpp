#include "lecture_texte.h"

#include "app/config.h"
#include "import/erreurs.h"
#include "import/references.h"
#include "import/rendu.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <optional>

namespace lecture_texte {
namespace {

// Strict UTF-8: nullopt when the bytes are not valid UTF-8.
std::optional<QString> essayer_utf8(const QByteArray &octets)
{
    QStringDecoder decodeur(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texte = decodeur(octets);
    if (decodeur.hasError())
        return std::nullopt;
    return texte;
}

// Windows-1252 is ISO-8859-1 but for 0x80..0x9F; the five zeros there
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) are bytes it has no character for.
constexpr char16_t CP1252_80_9F[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

std::optional<QString> essayer_windows_1252(const QByteArray &octets)
{
    QString texte(octets.size(), Qt::Uninitialized);
    QChar *sortie = texte.data();
    for (const char c : octets) {
        const auto b = static_cast<unsigned char>(c);
        char16_t u = b;
        if (b >= 0x80 && b <= 0x9F) {
            u = CP1252_80_9F[b - 0x80];
            if (u == 0)
                return std::nullopt;
        }
        *sortie++ = QChar(u);
    }
    return texte;
}

// A page's picture or style sheet: a regular file of at most this size. A
// device, a pipe or a huge file could block the load or never end.
constexpr qint64 PLAFOND_RESSOURCE = qint64(64) << 20;

QByteArray lire_ressource(const QString &chemin)
{
    const QFileInfo info(chemin);
    if (!info.isFile() || info.size() > PLAFOND_RESSOURCE)
        return {};
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        return {};
    // Read within the cap even if the file grew since it was looked at.
    const QByteArray octets = fichier.read(PLAFOND_RESSOURCE + 1);
    return octets.size() > PLAFOND_RESSOURCE ? QByteArray() : octets;
}

// An HTML page may show pictures from this machine (relative names from its
// own folder) or inline data, never anything from a share or a server.
class DocumentLocal : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl &nom) override
    {
        QVariant ressource;
        if (!references::reference_distante(nom.toString())) {
            const QUrl url = sur_place(nom);
            ressource = url.isLocalFile() ? ressource_locale(type, nom, url.toLocalFile())
                                          : QTextDocument::loadResource(type, url);
        }
        if (!ressource.isNull() || type != QTextDocument::ImageResource)
            return ressource;
        // Never nothing: on nothing, the layout would open the name itself.
        QImage vide(1, 1, QImage::Format_ARGB32);
        vide.fill(Qt::transparent);
        return vide;
    }

private:
    QVariant ressource_locale(int type, const QUrl &nom, const QString &chemin)
    {
        const QByteArray octets = lire_ressource(chemin);
        if (octets.isEmpty())
            return {};
        QVariant ressource = octets;
        if (type == QTextDocument::ImageResource) {
            const QImage image = QImage::fromData(octets);
            if (image.isNull())
                return {};
            ressource = image;
        }
        // Kept, so that each page painted does not read it again.
        addResource(type, nom, ressource);
        return ressource;
    }

    QUrl sur_place(const QUrl &nom) const
    {
        if (nom.scheme().size() == 1) // a drive letter
            return QUrl::fromLocalFile(nom.toString());
        return baseUrl().resolved(nom);
    }
};

// What an A4 page holds in the document's own font, for an estimate made
// before any layout.
struct Gabarit {
    double caracteres_par_ligne;
    double lignes_par_page;
};

Gabarit gabarit(const QTextDocument &document)
{
    const QFontMetricsF mesure(document.defaultFont());
    const double marge = 2 * document.documentMargin();
    return {std::max(1.0, (rendu::A4_LARGEUR_PT - marge) / std::max(1.0, mesure.averageCharWidth())),
            std::max(1.0, (rendu::A4_HAUTEUR_PT - marge) / std::max(1.0, mesure.lineSpacing()))};
}

// An HTML element that begins a line of its own: the lines its margins add,
// or nothing for an element within a line.
std::optional<double> element_de_bloc(const QString &texte, qsizetype debut)
{
    static const QStringList blocs = {"br", "li", "tr", "div", "pre"};
    static const QStringList espaces = {"p", "h1", "h2", "h3", "h4", "h5", "h6"}; // about 12 points each
    qsizetype fin = debut;
    while (fin < texte.size() && fin - debut < 4 && texte[fin].isLetterOrNumber())
        ++fin;
    const QString nom = texte.mid(debut, fin - debut);
    if (espaces.contains(nom, Qt::CaseInsensitive))
        return 0.75;
    if (blocs.contains(nom, Qt::CaseInsensitive))
        return 0.0;
    return std::nullopt;
}

// Lines the text takes: each paragraph, a plain text's line or the visible
// characters of an HTML block, wraps at the page's width.
double lignes_estimees(const QString &texte, bool html, double caracteres_par_ligne)
{
    double lignes = 0;
    double paragraphe = 0;
    const auto finir = [&] {
        lignes += std::max(1.0, std::ceil(paragraphe / caracteres_par_ligne));
        paragraphe = 0;
    };
    if (!html) {
        for (const QChar c : texte) {
            if (c == QLatin1Char('\n'))
                finir();
            else
                ++paragraphe;
        }
        finir();
        return lignes;
    }
    bool balise = false;
    bool espace = false;
    for (qsizetype i = 0; i < texte.size(); ++i) {
        const QChar c = texte[i];
        if (balise) {
            balise = c != QLatin1Char('>');
        } else if (c == QLatin1Char('<')) {
            balise = true;
            if (const auto marges = element_de_bloc(texte, i + 1)) {
                if (paragraphe > 0)
                    finir();
                lignes += *marges;
            }
        } else if (!c.isSpace() || !espace) {
            ++paragraphe; // white space collapses to one blank
        }
        espace = c.isSpace();
    }
    if (paragraphe > 0)
        finir();
    return lignes;
}

int estimer_pages(const QString &texte, bool html, const QTextDocument &document)
{
    const Gabarit g = gabarit(document);
    const double pages = std::ceil(lignes_estimees(texte, html, g.caracteres_par_ligne) / g.lignes_par_page);
    return int(std::min(pages, 1e9));
}

// Lays the document out a few paragraphs at a time, so that a stop request,
// or a text running past the page limit, ends the layout early.
void mettre_en_page(QTextDocument &document, int pages_max)
{
    QAbstractTextDocumentLayout *mise_en_page = document.documentLayout();
    constexpr int TRANCHE = 200; // paragraphs: a few milliseconds of layout
    int i = 0;
    for (QTextBlock bloc = document.begin(); bloc.isValid(); bloc = bloc.next()) {
        if (++i % TRANCHE != 0 && bloc.next().isValid())
            continue;
        verifier_arret();
        if (mise_en_page->blockBoundingRect(bloc).bottom() > pages_max * rendu::A4_HAUTEUR_PT)
            throw ErreurLecture(rendu::message_trop_de_pages(QStringLiteral("plus de %1").arg(pages_max)));
    }
}

void peindre_page(QTextDocument &document, int i, QImage &image)
{
    const double l = rendu::A4_LARGEUR_PT, h = rendu::A4_HAUTEUR_PT;
    QPainter peintre(&image);
    peintre.setRenderHint(QPainter::Antialiasing);
    peintre.setRenderHint(QPainter::TextAntialiasing);
    peintre.scale(image.width() / l, image.height() / h);
    peintre.translate(0, -i * h);
    document.drawContents(&peintre, QRectF(0, i * h, l, h));
}

} // namespace

QString decoder(const QByteArray &octets)
{
    // A byte-order mark says how the text is written (Notepad's "Unicode" is
    // UTF-16 with one): it decides before any guess.
    if (const std::optional<QStringConverter::Encoding> marque = QStringConverter::encodingForData(octets)) {
        QStringDecoder decodeur(*marque); // the mark itself is dropped
        return decodeur(octets);
    }
    if (auto texte = essayer_utf8(octets))
        return *texte;
    if (auto texte = essayer_windows_1252(octets))
        return *texte;
    return QString::fromLatin1(octets);
}

int pages_estimees(const QString &texte, bool html)
{
    const QTextDocument modele;
    return estimer_pages(texte, html, modele);
}

Resultat _load_text_doc(const QString &chemin, const QString &ext)
{
    const bool html = ext != QLatin1String(".txt"); // .html, .htm, .xhtml
    DocumentLocal document;
    document.setBaseUrl(QUrl::fromLocalFile(QFileInfo(chemin).absoluteFilePath()));
    const int pages_max = rendu::pages_a4_max();
    {
        const QString texte = decoder(lire_tout(chemin));
        // Far beyond the limit, refused before a layout that would take minutes;
        // nearer, the layout itself decides.
        const int estimees = estimer_pages(texte, html, document);
        if (estimees > pages_max + pages_max / 2)
            throw ErreurLecture(rendu::message_trop_de_pages(QStringLiteral("environ %1").arg(estimees)));
        verifier_arret();
        if (html)
            document.setHtml(texte);
        else
            document.setPlainText(texte);
    }
    document.setPageSize(QSizeF(rendu::A4_LARGEUR_PT, rendu::A4_HAUTEUR_PT));
    mettre_en_page(document, pages_max);

    const int n = std::max(1, document.pageCount());
    const QList<QSizeF> pages(n, QSizeF(rendu::A4_LARGEUR_PT, rendu::A4_HAUTEUR_PT));
    const int dpi = rendu::resolution_document(pages, config::get_render_dpi());
    const QSize taille = rendu::_render_size_for(rendu::A4_LARGEUR_PT, rendu::A4_HAUTEUR_PT, dpi);
    rendu::verifier_plafond(QList<QSize>(n, taille));

    Resultat images;
    for (int i = 0; i < n; ++i) {
        verifier_arret();
        QImage image(taille, QImage::Format_RGB32);
        if (image.isNull())
            continue;
        image.fill(Qt::white);
        peindre_page(document, i, image);
        images.append(image);
    }
    return images;
}

} // namespace lecture_texte
