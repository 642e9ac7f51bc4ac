// Builds the user's manual: the Markdown text and its pictures, laid out by Qt's own
// rich-text engine and written by its PDF writer, so the build needs nothing else.
// Usage: velinor_manuel_pdf SOURCE.md SORTIE.pdf

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Sizes in the document's units (1/96 inch): the text column of an A4 page with
// 2 cm margins is about 640 units wide and 970 high.
constexpr double LARGEUR_IMAGE = 560.0;
constexpr double HAUTEUR_IMAGE = 380.0;
constexpr const char *ORANGE = "#c8640a";

/// The whole text of one block, as a selection.
QTextCursor bloc_entier(QTextDocument &doc, const QTextBlock &bloc)
{
    QTextCursor curseur(&doc);
    curseur.setPosition(bloc.position());
    curseur.setPosition(bloc.position() + bloc.length() - 1, QTextCursor::KeepAnchor);
    return curseur;
}

/// Headings in the program's orange.
void habiller_titres(QTextDocument &doc)
{
    for (QTextBlock bloc = doc.begin(); bloc.isValid(); bloc = bloc.next()) {
        const int niveau = bloc.blockFormat().headingLevel();
        if (niveau == 0)
            continue;
        QTextCursor curseur = bloc_entier(doc, bloc);
        QTextBlockFormat format;
        format.setTopMargin(niveau == 1 ? 0 : 14);
        format.setBottomMargin(niveau <= 2 ? 10 : 4);
        curseur.mergeBlockFormat(format);
        QTextCharFormat lettres;
        lettres.setForeground(QColor(niveau <= 2 ? ORANGE : "#303040"));
        curseur.mergeCharFormat(lettres);
    }
}

/// Whether the code point `c`, followed by `suivant`, is drawn as a colour emoji.
bool est_emoji(char32_t c, char32_t suivant)
{
    static const QList<char32_t> colores = {0x231B, 0x23F3, 0x2705, 0x2728, 0x274C, 0x2753,
                                            0x2754, 0x2757, 0x2795, 0x2796, 0x2797};
    return c >= 0x1F000 || suivant == 0xFE0F || colores.contains(c);
}

/// One emoji as a picture: Qt's PDF writer cannot embed colour bitmap fonts, its
/// raster painter can draw them.
QImage image_emoji(const QString &emoji)
{
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    QFont police(QStringLiteral("Noto Color Emoji"));
    police.setPixelSize(80);
    p.setFont(police);
    p.drawText(image.rect(), Qt::AlignCenter, emoji);
    return image;
}

/// Every emoji of the text becomes an inline picture of the text's height.
void dessiner_emojis(QTextDocument &doc)
{
    struct Emoji {
        int position;
        int longueur;
        QString texte;
        double taille;
    };
    QList<Emoji> emojis;
    const double corps = QFontMetricsF(doc.defaultFont()).height() * 0.75;
    for (QTextBlock bloc = doc.begin(); bloc.isValid(); bloc = bloc.next()) {
        const double taille = corps * (1.0 + 0.3 * std::max(0, 4 - bloc.blockFormat().headingLevel()) *
                                                 (bloc.blockFormat().headingLevel() > 0));
        const QList<uint> points = bloc.text().toUcs4();
        int position = bloc.position();
        for (int i = 0; i < points.size(); ++i) {
            const char32_t c = points[i];
            const char32_t suivant = i + 1 < points.size() ? points[i + 1] : 0;
            const int unites = c > 0xFFFF ? 2 : 1;
            if (c != 0xFE0F && est_emoji(c, suivant)) {
                QString texte = QString::fromUcs4(&c, 1);
                int longueur = unites;
                if (suivant == 0xFE0F) {
                    texte += QChar(0xFE0F);
                    ++longueur;
                    ++i;
                }
                emojis << Emoji{position, longueur, texte, taille};
                position += longueur;
                continue;
            }
            position += unites;
        }
    }
    for (auto it = emojis.crbegin(); it != emojis.crend(); ++it) {
        const QString nom = QStringLiteral("emoji:") + it->texte;
        doc.addResource(QTextDocument::ImageResource, QUrl(nom), image_emoji(it->texte));
        QTextCursor curseur(&doc);
        curseur.setPosition(it->position);
        curseur.setPosition(it->position + it->longueur, QTextCursor::KeepAnchor);
        QTextImageFormat image;
        image.setName(nom);
        image.setWidth(it->taille);
        image.setHeight(it->taille);
        image.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        curseur.insertImage(image);
    }
}

struct Image {
    int position;
    QTextImageFormat format;
};

/// Screenshots shrink to the text column, never grow; each stands centred in its paragraph.
bool ajuster_images(QTextDocument &doc, const QString &dossier)
{
    QList<Image> images;
    for (QTextBlock bloc = doc.begin(); bloc.isValid(); bloc = bloc.next())
        for (auto it = bloc.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                for (int i = 0; i < it.fragment().length(); ++i)
                    images << Image{it.fragment().position() + i, it.fragment().charFormat().toImageFormat()};
    bool complet = true;
    for (Image &image : images) {
        if (image.format.name().startsWith(QLatin1String("emoji:")))
            continue;
        const QImage pixels(dossier + QLatin1Char('/') + image.format.name());
        if (pixels.isNull()) {
            std::fprintf(stderr, "image introuvable : %s\n", qPrintable(image.format.name()));
            complet = false;
            continue;
        }
        // Held by the document itself: printing works on a copy that resolves no relative path.
        doc.addResource(QTextDocument::ImageResource, QUrl(image.format.name()), pixels);
        // The screenshots are grabbed at twice the screen's density.
        const double echelle = std::min({0.5, LARGEUR_IMAGE / pixels.width(), HAUTEUR_IMAGE / pixels.height()});
        image.format.setWidth(pixels.width() * echelle);
        image.format.setHeight(pixels.height() * echelle);
        QTextCursor curseur(&doc);
        curseur.setPosition(image.position);
        curseur.setPosition(image.position + 1, QTextCursor::KeepAnchor);
        curseur.setCharFormat(image.format);
        QTextBlockFormat centre;
        centre.setAlignment(Qt::AlignHCenter);
        centre.setTopMargin(6);
        centre.setBottomMargin(10);
        curseur.mergeBlockFormat(centre);
    }
    return complet;
}

/// Lays the document out on the writer's pages: 2 cm margins (in the document's 1/96 inch).
void mettre_en_pages(QTextDocument &doc, QPdfWriter &pdf)
{
    doc.documentLayout()->setPaintDevice(&pdf);
    doc.setPageSize(QSizeF(pdf.width(), pdf.height()));
    QTextFrameFormat cadre = doc.rootFrame()->frameFormat();
    cadre.setLeftMargin(76);
    cadre.setRightMargin(76);
    cadre.setTopMargin(68);
    cadre.setBottomMargin(84);
    doc.rootFrame()->setFrameFormat(cadre);
}

/// The first chapter heading that would begin low on a page with no break before it
/// (or the first chapter, which leaves the title page to itself), laid out afresh; -1 when none.
int chapitre_mal_place(const QTextDocument &doc, QPdfWriter &pdf)
{
    const std::unique_ptr<QTextDocument> essai(doc.clone());
    mettre_en_pages(*essai, pdf);
    const double hauteur = essai->pageSize().height();
    bool premier = true;
    for (QTextBlock bloc = essai->begin(); bloc.isValid(); bloc = bloc.next()) {
        if (bloc.blockFormat().headingLevel() != 2)
            continue;
        const bool coupe = bloc.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
        const double y = essai->documentLayout()->blockBoundingRect(bloc).top();
        const double sur_la_page = y - std::floor(y / hauteur) * hauteur;
        if (!coupe && (premier || sur_la_page > hauteur * 0.6))
            return bloc.blockNumber();
        premier = false;
    }
    return -1;
}

/// Chapters follow on, except where one would start in the lower part of a page.
void couper_les_chapitres(QTextDocument &doc, QPdfWriter &pdf)
{
    QTextBlockFormat saut;
    saut.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    for (int n = chapitre_mal_place(doc, pdf); n >= 0; n = chapitre_mal_place(doc, pdf))
        QTextCursor(doc.findBlockByNumber(n)).mergeBlockFormat(saut);
}

/// Draws every page, with the manual's name and the page number at its foot.
void imprimer(QTextDocument &doc, QPdfWriter &pdf)
{
    const QSizeF page = doc.pageSize();
    const double mm = pdf.resolution() / 25.4;
    QPainter p(&pdf);
    for (int i = 0; i < doc.pageCount(); ++i) {
        if (i > 0)
            pdf.newPage();
        p.save();
        const QRectF vue(0, i * page.height(), page.width(), page.height());
        p.translate(0, -vue.top());
        p.setClipRect(vue);
        QAbstractTextDocumentLayout::PaintContext contexte;
        contexte.clip = vue;
        doc.documentLayout()->draw(&p, contexte);
        p.restore();
        if (i == 0)
            continue;
        p.setFont(QFont(QStringLiteral("Noto Sans"), 8));
        p.setPen(QColor("#8a8f9c"));
        const QRectF pied(20 * mm, page.height() - 15 * mm, page.width() - 40 * mm, 6 * mm);
        p.drawText(pied, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Velinor — Mode d'emploi"));
        p.drawText(pied, Qt::AlignRight | Qt::AlignVCenter, QString::number(i + 1));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // A build step: no screen is needed, nor wanted.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage : velinor_manuel_pdf SOURCE.md SORTIE.pdf\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString sortie = QString::fromLocal8Bit(argv[2]);
    QFile fichier(source);
    if (!fichier.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "lecture impossible : %s\n", qPrintable(source));
        return 1;
    }
    const QString dossier = QFileInfo(source).absolutePath();

    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("Noto Sans"), 9.5));
    doc.setMetaInformation(QTextDocument::DocumentTitle, QStringLiteral("Velinor — Mode d'emploi"));
    doc.setMarkdown(QString::fromUtf8(fichier.readAll()), QTextDocument::MarkdownDialectGitHub);
    habiller_titres(doc);
    dessiner_emojis(doc);
    if (!ajuster_images(doc, dossier))
        return 1;

    QPdfWriter pdf(sortie);
    pdf.setTitle(QStringLiteral("Velinor — Mode d'emploi"));
    pdf.setCreator(QStringLiteral("Velinor"));
    pdf.setResolution(300);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    couper_les_chapitres(doc, pdf);
    // A fresh layout: the incremental one keeps places from before the cuts.
    const std::unique_ptr<QTextDocument> propre(doc.clone());
    mettre_en_pages(*propre, pdf);
    imprimer(*propre, pdf);
    if (!QFileInfo(sortie).size()) {
        std::fprintf(stderr, "écriture impossible : %s\n", qPrintable(sortie));
        return 1;
    }
    return 0;
}
