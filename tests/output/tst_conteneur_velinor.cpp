// The layout file as a container: albums saved through the real writer,
// reopened through the real reader, compared element by element and by the
// PDF they print; hostile and truncated containers refused in French.

#include "import/erreurs.h"
#include "import/lecture_pdf.h"
#include "import/origines.h"
#include "import/source_pdf.h"
#include "originaux/cache_originaux.h"
#include "output/conteneur_velinor.h"
#include "output/conteneur_zip.h"
#include "output/exportation.h"
#include "output/fichier_velinor.h"
#include "output/ouverture_velinor.h"
#include "workshop/print_editor_dialog.h"
#include "workshop/resizable_pixmap_item.h"
#include "support/bruit.h"
#include "support/chargement_reel.h"
#include "support/fichiers.h"

#include <QBuffer>
#include <QGraphicsScene>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <nlohmann/json.hpp>

using namespace fichier_velinor;
using Json = nlohmann::json;

namespace {

// Returns an empty array when the file cannot be opened, so callers that check for emptiness catch
// a missing or unreadable file.
QByteArray lire_fichier(const QString &chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the tool synchronously with a three-minute wait (180000 ms). A timeout or a non-zero exit
// code gives an empty result, which later comparisons or emptiness checks then reject.
QByteArray lancer(const QString &programme, const QStringList &arguments)
{
    QProcess p;
    p.start(programme, arguments);
    if (!p.waitForFinished(180000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

// A PDF whose pages carry text (Ghostscript's fonts), so that the printed text can be compared.
bool pdf_de_texte(const QString &chemin, int pages)
{
    // A PostScript loop runs n from 1 to `pages`, writing "Velinor page n" on each page and
    // filling a rectangle whose red part is 0.1 × n. With pages = 3 the text "Velinor page 3"
    // exists, which the "pages d'un PDF" row expects.
    const QString programme = QString("/Helvetica findfont 20 scalefont setfont 1 1 %1 { /n exch def "
                                      "40 500 moveto (Velinor page ) show n 3 string cvs show "
                                      "0.1 n mul 0.4 0.8 setrgbcolor 40 200 120 60 rectfill 0 setgray showpage } for")
                                  .arg(pages);
    // Ghostscript's pdfwrite device renders the program onto A5 pages; success means exit code 0
    // only.
    return QProcess::execute("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-sPAPERSIZE=a5",
                                    "-sOutputFile=" + chemin, "-c", programme}) == 0;
}

// Each original placed `copies` times on a sheet of its own (the sheets in turn), the
// second copy stretched.
QList<ElementAEcrire> placer(const QList<Original> &originaux, const QList<Feuille> &feuilles, int copies)
{
    // Copies of one original are appended one after another, so element k × copies is always the
    // first copy of original k; the pixel check in aller_retour relies on this order.
    QList<ElementAEcrire> elements;
    for (int k = 0; k < originaux.size(); ++k)
        for (int c = 0; c < copies; ++c) {
            // Sheets are reused in turn: with two sheets and three originals, the third original
            // lands back on sheet 0.
            const Feuille &f = feuilles[k % feuilles.size()];
            // Fits the original into 160 × 160 keeping its shape, so a 1200 × 900 photo gives 160
            // × 120.
            QSize vue = originaux[k].size().scaled(160, 160, Qt::KeepAspectRatio);
            // Only the second copy is widened by 17, to 177 × 120 in that example, so a size that
            // breaks the aspect ratio must survive the round trip.
            if (c == 1)
                vue.rwidth() += 17;
            // Offsets such as 13.5 and 30.25 are fractional on purpose, so coordinates must come
            // back exactly rather than rounded. A third copy sits at x + 27, y = 110.25,
            // unstretched.
            elements.append({f.x + 20 + 13.5 * c, 30.25 + 40 * c, QImage(), originaux[k], originaux[k].origine(), vue});
        }
    return elements;
}

// The layout as the Atelier holds it before saving, to print it the same way.
MiseEnPage telle_quelle(const QList<Feuille> &feuilles, const QList<ElementAEcrire> &elements)
{
    // Rebuilds, from the elements before saving, the layout that `lire` returns after reading,
    // taking w and h from the requested view size. Both can then go through the same printer.
    MiseEnPage m{feuilles, {}};
    for (const ElementAEcrire &e : elements)
        m.elements.append({e.x, e.y, e.vignette_a_faire.width(), e.vignette_a_faire.height(), e.original, e.origine, {}});
    return m;
}

// Pixels from a 24 dpi greyscale raster, text from the text extractor, and the exporter's own
// counts. Together these compare two prints without comparing PDF bytes.
struct Impression {
    QByteArray pixels;
    QByteArray texte;
    ecriture_pdf::Bilan bilan;
};

Impression imprimer(const MiseEnPage &m, const QString &pdf)
{
    Impression i;
    QString erreur;
    // A failed export leaves pixels and text empty; the caller's emptiness check then fails
    // instead of comparing two empty prints.
    if (!exportation::imprimer_mise_en_page(m, pdf, &erreur, nullptr, &i.bilan))
        return i;
    // pdftoppm is given no output root, so the rasters come on standard output, which `lancer`
    // returns. The low resolution keeps the comparison small.
    i.pixels = lancer("pdftoppm", {"-r", "24", "-gray", pdf});
    i.texte = lancer("pdftotext", {pdf, "-"});
    return i;
}

// The call must throw ErreurLecture; returning normally fails the test. Only the two French
// message prefixes count, the second covering a refusal because a memory bound was reached. An
// exception of any other type is not caught here.
void verifier_refus(const std::function<void()> &f)
{
    try {
        f();
        QFAIL("a hostile container must be refused");
    } catch (const ErreurLecture &e) {
        QVERIFY2(e.message().startsWith("Ce fichier n'est pas une mise en page Velinor lisible")
                     || e.message().startsWith("La mémoire manque"),
                 qPrintable(e.message()));
    }
}

// A container made of `parties` in that order, the manifest first unless left out.
QByteArray conteneur(const QList<std::pair<QString, QByteArray>> &parties, const QSet<QString> &comprimees = {})
{
    // Builds an archive in memory with the same writer the application uses.
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    conteneur_zip::Ecriture zip(tampon);
    // Parts named in `comprimees` are deflated, the others stored with their CRC-32. Any part that
    // fails to add yields an empty result.
    for (const auto &[nom, contenu] : parties)
        if (comprimees.contains(nom) ? !zip.ajouter_comprime(nom, contenu)
                                     : !zip.ajouter(nom, contenu, conteneur_zip::Ecriture::crc32(contenu)))
            return {};
    // The bytes only count once `fermer` succeeds; otherwise the result is empty, which
    // `conteneurs_hostiles` rejects before reading.
    return zip.fermer() ? octets : QByteArray();
}

} // namespace

// Qt Test runs initTestCase before every other slot, so the fixture paths, `parties_` and
// `manifeste_` are ready for the hostile, truncated and part-listing cases.
class TstConteneurVelinor : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;
    // Paths of the source files built in the temporary directory: a noise JPEG and PNG, a
    // three-page text PDF, a plain text note, an RTF letter, and a two-page PDF.
    QString photo_, png_, pdf_, texte_, rtf_, recu_;
    // A small album's parts as the writer makes them, which the hostile cases alter.
    QList<std::pair<QString, QByteArray>> parties_;
    // The manifest of album.velinor, parsed once. Hostile rows copy it before altering it, so each
    // row starts from the writer's own manifest.
    Json manifeste_;

    // Every file lives in the temporary directory, which QTemporaryDir removes when the test
    // object is destroyed.
    QString chemin(const QString &nom) const { return dossier_.filePath(nom); }

    // Three ways in: "découpe" goes through the PDF loader with its flag set; "protégé" opens page
    // 0 of a password-protected document at 420 × 595; anything else loads as the home screen
    // does.
    QList<Original> originaux_de(const QString &source, const QStringList &fichiers)
    {
        if (source == "découpe")
            return lecture_pdf::_load_pdf(fichiers.first(), true);
        if (source == "protégé") {
            // A document opened with its password, as the reader keeps it.
            auto document = std::make_shared<source_pdf::Document>(source_pdf::Document{lire_fichier(fichiers.first()), "secret"});
            return {source_pdf::page(document, 0, QSize(420, 595), false)};
        }
        return charger_comme_l_accueil(fichiers);
    }

    // An empty list falls back to the album's own parts. The manifest is always prepended and is
    // the only deflated part, as in a file made by the writer.
    QByteArray parties_vers_fichier(const Json &manifeste, QList<std::pair<QString, QByteArray>> parties = {})
    {
        if (parties.isEmpty())
            parties = parties_;
        parties.prepend({conteneur_velinor::MANIFESTE, QByteArray::fromStdString(manifeste.dump())});
        return conteneur(parties, {conteneur_velinor::MANIFESTE});
    }

private slots:
    // Builds every input once: noise pictures, a text PDF, a plain text note, an RTF letter, a
    // two-page PDF, and an encrypted copy of the text PDF.
    void initTestCase()
    {
        QVERIFY(dossier_.isValid());
        photo_ = chemin("photo.jpg");
        QVERIFY(image_bruit(1200, 900).save(photo_, "JPEG", 90));
        png_ = chemin("image.png");
        QVERIFY(image_bruit(800, 600).save(png_, "PNG"));
        pdf_ = chemin("document.pdf");
        QVERIFY(pdf_de_texte(pdf_, 3));
        texte_ = ecrire_fichier(dossier_, "note.txt", "Bonjour du texte\n");
        rtf_ = ecrire_fichier(dossier_, "lettre.rtf", "{\\rtf1\\ansi Bonjour converti\\par}");
        recu_ = chemin("recu.pdf");
        ecrire_pdf(recu_, QSizeF(595, 842), 2, QRectF(100, 150, 200, 120));
        // qpdf takes the user password, then the owner password, then a 256-bit key length, then
        // input and output. The "protégé" source must open the result with the same user password.
        QVERIFY(QProcess::execute("qpdf", {"--encrypt", "secret", "maitre", "256", "--", pdf_, chemin("protege.pdf")}) == 0);

        // The small album the hostile cases start from: a photo twice, a document's page.
        const QList<Original> originaux = charger_comme_l_accueil({photo_, pdf_});
        const QString album = chemin("album.velinor");
        // One A4 sheet of 595 × 842 points holds both originals, each placed twice, so the album
        // has four elements over two shared originals.
        QVERIFY(enregistrer(album, {{0, 0, 595, 842}}, placer(originaux.mid(0, 2), {{0, 0, 595, 842}}, 2)));
        QFile f(album);
        QVERIFY(f.open(QIODevice::ReadOnly));
        conteneur_zip::Lecture zip(f);
        // The manifest lists every part under "nom"; each is read back so the hostile cases can
        // rebuild the archive from the writer's exact bytes.
        manifeste_ = Json::parse(zip.lire(conteneur_velinor::MANIFESTE, 1 << 20).toStdString());
        for (const Json &p : manifeste_["parties"]) {
            const QString nom = QString::fromStdString(p["nom"].get<std::string>());
            parties_.append({nom, zip.lire(nom, 1 << 30)});
        }
    }

    // An empty expected text passes for any print, since every byte array contains the empty
    // array; only the PDF and RTF rows check real text.
    void aller_retour_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("fichiers");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("feuilles_libres");
        QTest::addColumn<QString>("texte");
        QTest::newRow("photo JPEG") << "chargement" << QStringList{photo_} << 1 << false << "";
        QTest::newRow("PNG") << "chargement" << QStringList{png_} << 1 << false << "";
        QTest::newRow("pages d'un PDF") << "chargement" << QStringList{pdf_} << 1 << false << "Velinor page 3";
        QTest::newRow("document converti") << "chargement" << QStringList{rtf_} << 1 << false << "Bonjour converti";
        QTest::newRow("page de texte") << "chargement" << QStringList{texte_} << 1 << false << "";
        QTest::newRow("impression reçue découpée") << "découpe" << QStringList{recu_} << 1 << false << "";
        // Three sources, three copies each: originals shared across copies, plus a PDF whose pages
        // past the first also have to print.
        QTest::newRow("originaux partagés") << "chargement" << QStringList{photo_, pdf_, png_} << 3 << false
                                            << "Velinor page 2";
        QTest::newRow("feuilles personnalisées") << "chargement" << QStringList{png_, photo_} << 2 << true << "";
    }

    // Each row saves a layout through the real writer, reads it back, compares it field by field,
    // then compares the two prints.
    void aller_retour()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, fichiers);
        QFETCH(int, copies);
        QFETCH(bool, feuilles_libres);
        QFETCH(QString, texte);
        const QList<Original> originaux = originaux_de(source, fichiers);
        QVERIFY(!originaux.isEmpty());
        // 100 × 150 mm, then the same lying: sides that are not whole points.
        const double l = 100 * 72 / 25.4, h = 150 * 72 / 25.4;
        QList<Feuille> feuilles = {{0, 0, l, h}, {l + 56, 0, h, l}};
        if (!feuilles_libres) {
            feuilles.clear();
            // Without custom sheets, each original gets its own A4 sheet 651 pt apart, which is
            // 595 plus a 56 pt gap.
            for (int i = 0; i < originaux.size(); ++i)
                feuilles.append({i * 651.0, 0, 595, 842});
        }
        const QList<ElementAEcrire> elements = placer(originaux, feuilles, copies);
        const QString album = chemin(QString("%1.velinor").arg(QTest::currentDataTag()));
        QString erreur;
        QVERIFY2(enregistrer(album, feuilles, elements, &erreur), qPrintable(erreur));
        QFile fichier(album);
        QVERIFY(fichier.open(QIODevice::ReadOnly));
        QVERIFY(conteneur_velinor::est_conteneur(fichier));
        fichier.close();

        // Counters are reset so that `decodages` counts only what `lire` did; zero means no
        // picture was decoded while reading.
        originaux::Cache::instance().remettre_compteurs();
        const MiseEnPage lu = lire(album);
        QCOMPARE(originaux::Cache::instance().decodages(), 0);
        QCOMPARE(lu.feuilles.size(), feuilles.size());
        for (int i = 0; i < feuilles.size(); ++i)
            QCOMPARE(QSizeF(lu.feuilles[i].w, lu.feuilles[i].h), QSizeF(feuilles[i].w, feuilles[i].h));
        QCOMPARE(lu.elements.size(), elements.size());
        for (int i = 0; i < elements.size(); ++i) {
            const ElementAEcrire &avant = elements[i];
            const ElementLu &apres = lu.elements[i];
            QCOMPARE(QPointF(apres.x, apres.y), QPointF(avant.x, avant.y));
            QCOMPARE(QSize(apres.w, apres.h), avant.vignette_a_faire);
            // The thumbnail read from the file already has the requested view size, so the element
            // can be shown without decoding the original.
            QCOMPARE(apres.vignette.size(), avant.vignette_a_faire); // shown at once, from the thumbnail
            // A provenance without a path is none, as in every form of the file.
            QCOMPARE(bool(apres.origine), avant.origine && !avant.origine->chemin.isEmpty());
            if (apres.origine) {
                QCOMPARE(apres.origine->chemin, avant.origine->chemin);
                QCOMPARE(apres.origine->page, avant.origine->page);
                QCOMPARE(apres.origine->pages, avant.origine->pages);
                QCOMPARE(apres.origine->empreinte, avant.origine->empreinte);
            }
            QCOMPARE(apres.original.size(), avant.original.size());
            // Sharing must be preserved: two elements share an original after reading exactly when
            // they did before, so copies stay one original and distinct ones stay distinct.
            for (int j = 0; j < i; ++j)
                QCOMPARE(apres.original == lu.elements[j].original, avant.original == elements[j].original);
            // The bytes a PDF takes as they are came back as they were.
            const auto p_avant = avant.original.passage(), p_apres = apres.original.passage();
            QCOMPARE(bool(p_apres), bool(p_avant));
            if (p_avant) {
                QCOMPARE(int(p_apres->sorte), int(p_avant->sorte));
                QVERIFY(p_apres->octets == p_avant->octets);
                QCOMPARE(p_apres->page, p_avant->page);
                QCOMPARE(p_apres->recadrage, p_avant->recadrage);
            }
            if (const auto e = avant.original.encodage())
                QVERIFY(apres.original.encodage() && apres.original.encodage()->octets == e->octets);
        }
        // Pixels last: decoding is what the reading must not have done.
        for (int i = 0; i < elements.size(); i += copies)
            QCOMPARE(lu.elements[i].original.image().convertToFormat(QImage::Format_RGB32),
                     elements[i].original.image().convertToFormat(QImage::Format_RGB32));

        // The layout before saving and the one read back are printed the same way. Identical
        // rasters, text and exporter counts show the file lost nothing that reaches paper.
        const Impression premiere = imprimer(telle_quelle(feuilles, elements), chemin("avant.pdf"));
        const Impression rouverte = imprimer(lu, chemin("apres.pdf"));
        QVERIFY(!premiere.pixels.isEmpty());
        QCOMPARE(rouverte.pixels, premiere.pixels);
        QCOMPARE(rouverte.texte, premiere.texte);
        QVERIFY2(premiere.texte.contains(texte.toUtf8()), premiere.texte.constData());
        QCOMPARE(rouverte.bilan.jpeg_intacts, premiere.bilan.jpeg_intacts);
        QCOMPARE(rouverte.bilan.pages_pdf, premiere.bilan.pages_pdf);
        QCOMPARE(rouverte.bilan.images, premiere.bilan.images);
    }

    // What the file holds: the manifest first, the user's bytes as they are,
    // stored, named by their digest, a document once however many pages are used.
    void parties_telles_quelles()
    {
        const QString album = chemin("album.velinor");
        QFile f(album);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A local file header's fixed part is 30 bytes and the name follows it. Bytes 30 to 46
        // being "mise_en_page.json", 17 characters, shows the manifest is the archive's first
        // entry.
        QCOMPARE(f.peek(30 + 17).mid(30), QByteArray("mise_en_page.json"));
        const QByteArray photo = lire_fichier(photo_), pdf = lire_fichier(pdf_);
        conteneur_zip::Lecture zip(f);
        // Parts are named by the hex digest of the user's bytes plus an extension, and must hold
        // exactly those bytes.
        const QString nom_photo = "originaux/" + origines::empreinte(photo).toHex() + ".jpg";
        const QString nom_pdf = "documents/" + origines::empreinte(pdf).toHex() + ".pdf";
        QCOMPARE(zip.lire(nom_photo, 1 << 30), photo);
        QCOMPARE(zip.lire(nom_pdf, 1 << 30), pdf);
        // The album places a photo and one PDF page, each twice. One document part and two
        // thumbnails mean one thumbnail per original, not per element.
        int documents = 0, vignettes = 0;
        for (const Json &p : manifeste_["parties"]) {
            documents += p["nom"].get<std::string>().starts_with("documents/");
            vignettes += p["nom"].get<std::string>().starts_with("vignettes/");
        }
        QCOMPARE(documents, 1);
        QCOMPARE(vignettes, 2);
        // Stored, not deflated: the file is the photo, the document and little more.
        const QByteArray liste = lancer("python3", {"-c", "import sys,zipfile\n"
                                                          "for i in zipfile.ZipFile(sys.argv[1]).infolist():"
                                                          " print(i.filename, i.compress_type)",
                                                    album});
        const QList<QByteArray> lignes = liste.trimmed().split('\n');
        QCOMPARE(lignes.first(), QByteArray("mise_en_page.json 8"));
        for (const QByteArray &l : lignes.mid(1))
            QVERIFY2(l.endsWith(" 0"), l.constData());
        // With stored parts, the file stays within 64 KiB of the photo and PDF sizes added
        // together.
        QVERIFY(f.size() < photo.size() + pdf.size() + 64 * 1024);
    }

    // A protected document's password never reaches the file: its pages go as pictures.
    void document_protege_garde_en_image()
    {
        const QList<Original> originaux = originaux_de("protégé", {chemin("protege.pdf")});
        // The page opened with a password has pass-through bytes before saving, so the writer must
        // choose to drop them.
        QVERIFY(originaux.first().passage());
        const QString album = chemin("protege.velinor");
        QVERIFY(enregistrer(album, {{0, 0, 595, 842}}, placer(originaux, {{0, 0, 595, 842}}, 1)));
        const QByteArray octets = lire_fichier(album);
        // Neither the password nor a document part may appear anywhere in the saved bytes; the
        // page comes back as an image with no pass-through and the same pixels.
        QVERIFY(!octets.contains("secret"));
        QVERIFY(!octets.contains("documents/"));
        const MiseEnPage lu = lire(album);
        QVERIFY(!lu.elements[0].original.passage());
        QCOMPARE(lu.elements[0].original.image(), originaux.first().image());
    }

    // The Atelier's own save and opening: shown from the thumbnails, nothing decoded.
    void atelier_rouvert_sans_decoder()
    {
        const QList<Original> originaux = charger_comme_l_accueil({photo_, png_, pdf_});
        // The dialog saves and reopens through its own paths rather than `enregistrer` and `lire`.
        PrintEditorDialog atelier(originaux);
        const QString album = chemin("atelier.velinor");
        QVERIFY(atelier.enregistrer_sous(album));
        originaux::Cache::instance().remettre_compteurs();
        // Each item must have its thumbnail ready and its original undecoded while still showing a
        // pixmap. There must be one item per loaded original, and a freshly opened file counts as
        // saved.
        const auto rouvert = ouvrir(album, nullptr);
        QVERIFY(rouvert);
        int elements = 0;
        for (QGraphicsItem *item : rouvert->scene->items())
            if (auto *e = dynamic_cast<ResizablePixmapItem *>(item)) {
                ++elements;
                QVERIFY(!e->vignette_en_attente());
                QVERIFY(!e->original.decode());
                QVERIFY(!e->pixmap().isNull());
            }
        QCOMPARE(elements, originaux.size());
        QCOMPARE(originaux::Cache::instance().decodages(), 0);
        QVERIFY(rouvert->est_enregistre());
    }

    // A save that fails midway leaves the file it was to replace as it was.
    void echec_laisse_le_fichier_precedent()
    {
        // A source whose decoding yields a null image, so saving the element built on it fails
        // partway.
        class Illisible : public originaux::Source
        {
            QImage decoder() const override { return {}; }
        };
        const QString album = chemin("precedent.velinor");
        const QList<Original> bons = charger_comme_l_accueil({photo_});
        // A valid save first, whose bytes the failed save must leave untouched.
        QVERIFY(enregistrer(album, {{0, 0, 595, 842}}, placer(bons, {{0, 0, 595, 842}}, 1)));
        const QByteArray avant = lire_fichier(album);
        const Original mauvais(std::make_shared<Illisible>(), QSize(600, 400), false);
        QString erreur;
        QVERIFY(!enregistrer(album, {{0, 0, 595, 842}}, placer(bons + QList<Original>{mauvais}, {{0, 0, 595, 842}}, 1),
                             &erreur));
        QVERIFY2(erreur.startsWith("L'enregistrement de"), qPrintable(erreur));
        QCOMPARE(lire_fichier(album), avant);
        // Exactly one file starting with "precedent" remains, hidden files included, so the failed
        // save left no temporary file behind.
        QCOMPARE(QDir(dossier_.path()).entryList({"precedent*"}, QDir::Files | QDir::Hidden).size(), 1);
    }

    void conteneurs_hostiles_data()
    {
        QTest::addColumn<QByteArray>("octets");
        // Zero keeps the default limits; a non-zero value becomes the entry limit for that row
        // only.
        QTest::addColumn<qint64>("entrees");
        const Json m = manifeste_;
        auto modifie = [&](const std::function<void(Json &)> &f) {
            Json copie = m;
            f(copie);
            return parties_vers_fichier(copie);
        };
        const QString vignette = QString::fromStdString(m["originaux"][0]["vignette"].get<std::string>());

        QList<std::pair<QString, QByteArray>> beaucoup = parties_;
        // 60 empty padding entries push the archive past the 50-entry limit set for this row,
        // whatever the album's own part count.
        for (int i = 0; i < 60; ++i)
            beaucoup.append({QString("bourrage/%1").arg(i), QByteArray()});
        QTest::newRow("bombe d'entrées") << parties_vers_fichier(m, beaucoup) << qint64(50);

        // A deflated part that would unfold to 64 MB: refused for its ratio before anything is inflated.
        QList<std::pair<QString, QByteArray>> bombe = parties_;
        const QString nom_bombe = "vignettes/" + QString(64, 'a') + ".jpg";
        // 64 << 20 = 67 108 864 zero bytes deflate to almost nothing. The manifest declares the
        // true size and makes this part the first original's thumbnail, so only the compression
        // ratio can refuse it.
        bombe.append({nom_bombe, QByteArray(64 << 20, '\0')});
        Json avec_bombe = m;
        avec_bombe["parties"].push_back({{"nom", nom_bombe.toStdString()}, {"octets", 64 << 20}});
        avec_bombe["originaux"][0]["vignette"] = nom_bombe.toStdString();
        bombe.prepend({conteneur_velinor::MANIFESTE, QByteArray::fromStdString(avec_bombe.dump())});
        QTest::newRow("bombe de compression") << conteneur(bombe, {conteneur_velinor::MANIFESTE, nom_bombe}) << qint64(0);

        // Each row below alters one field of a copied manifest and keeps the writer's parts
        // unchanged, so that field alone causes the refusal.
        QTest::newRow("taille annoncée énorme") << modifie([](Json &j) { j["parties"][0]["octets"] = 1LL << 50; })
                                                << qint64(0);
        QTest::newRow("taille annoncée fausse") << modifie([](Json &j) { j["parties"][0]["octets"] = 5; }) << qint64(0);
        QTest::newRow("partie manquante") << modifie([](Json &j) {
            j["parties"].push_back({{"nom", "images/" + std::string(64, 'b') + ".png"}, {"octets", 10}});
        }) << qint64(0);
        QTest::newRow("partie nommée deux fois") << modifie([](Json &j) { j["parties"].push_back(j["parties"][0]); })
                                                 << qint64(0);
        QTest::newRow("nom hors des dossiers") << modifie([](Json &j) {
            j["parties"][0]["nom"] = "../../etc/passwd";
        }) << qint64(0);
        QTest::newRow("partie non listée") << modifie([&](Json &j) {
            j["originaux"][0]["partie"] = "originaux/" + std::string(64, 'c') + ".jpg";
        }) << qint64(0);
        QTest::newRow("vignette prise pour l'original") << modifie([&](Json &j) {
            j["originaux"][0]["partie"] = vignette.toStdString();
        }) << qint64(0);
        // The photo is 1200 pixels wide; declaring 1201 must be caught.
        QTest::newRow("taille d'original fausse") << modifie([](Json &j) { j["originaux"][0]["w"] = 1201; })
                                                  << qint64(0);
        QTest::newRow("original hors liste") << modifie([](Json &j) { j["items"][0]["original"] = 9; }) << qint64(0);
        QTest::newRow("sorte inconnue") << modifie([](Json &j) { j["originaux"][0]["sorte"] = "exe"; }) << qint64(0);
        QTest::newRow("version inconnue") << modifie([](Json &j) { j["version"] = 4; }) << qint64(0);
        QTest::newRow("manifeste pas JSON") << conteneur({{conteneur_velinor::MANIFESTE, "{\"version\": 3,"}}) << qint64(0);
        // 100000 nested arrays test the refusal of excessive JSON depth rather than a crash.
        QTest::newRow("manifeste trop profond")
            << conteneur({{conteneur_velinor::MANIFESTE, QByteArray(100000, '[') + QByteArray(100000, ']')}}) << qint64(0);
        // The same name twice in the archive's directory: made by renaming one entry in place.
        QByteArray double_nom = parties_vers_fichier(m);
        // "vignettes?" has the same length as "vignettes/", so replacing it byte for byte in the
        // whole archive keeps every offset and size valid. Both the local header and the directory
        // entry then carry the real thumbnail's name.
        const QByteArray vrai = vignette.toLatin1(), autre = QByteArray(vrai).replace("vignettes/", "vignettes?");
        QList<std::pair<QString, QByteArray>> avec_autre = parties_;
        avec_autre.append({QString::fromLatin1(autre), QByteArray("x")});
        double_nom = parties_vers_fichier(m, avec_autre).replace(autre, vrai);
        QTest::newRow("nom en double dans l'archive") << double_nom << qint64(0);
    }

    // Every row must be refused with one of the expected French messages, reading from memory
    // through the public `lire`.
    void conteneurs_hostiles()
    {
        QFETCH(QByteArray, octets);
        QFETCH(qint64, entrees);
        QVERIFY(!octets.isEmpty());
        Limites limites;
        if (entrees)
            limites.entrees = entrees;
        QBuffer tampon(&octets);
        QVERIFY(tampon.open(QIODevice::ReadOnly));
        verifier_refus([&] { lire(tampon, limites); });
    }

    // More entries than the plain end record counts: the ZIP64 records, read back by
    // libzip and by Python's reader alike.
    void zip64_au_dela_de_65535_entrees()
    {
        const QString archive = chemin("zip64.zip");
        QFile f(archive);
        QVERIFY(f.open(QIODevice::WriteOnly));
        conteneur_zip::Ecriture zip(f);
        // 70000 is above 65535, the largest count the plain end record's 16-bit field can hold, so
        // the ZIP64 records are needed.
        for (int i = 0; i < 70000; ++i) {
            const QByteArray octet(1, char(i));
            QVERIFY(zip.ajouter(QString("e/%1").arg(i), octet, conteneur_zip::Ecriture::crc32(octet)));
        }
        QVERIFY(zip.fermer());
        f.close();
        QVERIFY(f.open(QIODevice::ReadOnly));
        conteneur_zip::Bornes bornes;
        // The reader's entry bound is raised to 100000 so that 70000 entries are allowed.
        bornes.entrees = 100000;
        const conteneur_zip::Lecture lecture(f, bornes);
        QCOMPARE(lecture.nombre(), 70000);
        // char(i) keeps the low 8 bits: 69999 = 273 × 256 + 111, so entry e/69999 holds byte 111.
        QCOMPARE(lecture.lire("e/69999", 10), QByteArray(1, char(69999)));
        // testzip returns None when every CRC matches, which `or []` turns into a length of 0. The
        // expected output "0 70000" means no bad entry and all entries listed.
        QCOMPARE(lancer("python3", {"-c", "import sys,zipfile; print(len(zipfile.ZipFile(sys.argv[1]).testzip() or []), "
                                          "len(zipfile.ZipFile(sys.argv[1]).infolist()))",
                                    archive})
                     .trimmed(),
                 QByteArray("0 70000"));
    }

    // Cut short anywhere, at a part's edge or inside it: refused, never a crash.
    void tronque_a_chaque_frontiere()
    {
        const QByteArray entier = lire_fichier(chemin("album.velinor"));
        QVERIFY(!entier.isEmpty());
        // 22 bytes is the smallest end-of-central-directory record, so that cut removes it; size −
        // 1 cuts off only the last byte.
        QList<qsizetype> coupes{entier.size() - 1, entier.size() - 22};
        // Cuts fall at each local header, central directory header and end record signature, and
        // 10 and 40 bytes after it, and 5 bytes before it.
        for (const QByteArray &signature : {QByteArray("PK\x03\x04"), QByteArray("PK\x01\x02"), QByteArray("PK\x05\x06")})
            for (qsizetype i = entier.indexOf(signature); i >= 0; i = entier.indexOf(signature, i + 1))
                coupes << i << i + 10 << i + 40 << i - 5;
        for (const qsizetype coupe : std::as_const(coupes)) {
            // Cuts outside the file are skipped: the first local header at offset 0 gives 0 and
            // −5, both dropped.
            if (coupe <= 0 || coupe >= entier.size())
                continue;
            QByteArray tronque = entier.left(coupe);
            QBuffer tampon(&tronque);
            QVERIFY(tampon.open(QIODevice::ReadOnly));
            verifier_refus([&] { lire(tampon); });
        }
        // A flipped byte inside the photo's bytes: its CRC gives it away.
        QByteArray abime = entier;
        // Parts are stored, so the photo's raw bytes at offset 5000 appear verbatim in the
        // container and locate it.
        const qsizetype milieu = abime.indexOf(lire_fichier(photo_).mid(5000, 64));
        QVERIFY(milieu > 0);
        // XOR with 0x40 flips one bit; the structure stays intact, so only the CRC check can
        // refuse it.
        abime[milieu] = char(abime[milieu] ^ 0x40);
        QBuffer tampon(&abime);
        QVERIFY(tampon.open(QIODevice::ReadOnly));
        verifier_refus([&] { lire(tampon); });
    }
};

// QTEST_MAIN creates a QApplication when Qt Widgets is linked, which the dialog and graphics scene
// need.
QTEST_MAIN(TstConteneurVelinor)
#include "tst_conteneur_velinor.moc"
