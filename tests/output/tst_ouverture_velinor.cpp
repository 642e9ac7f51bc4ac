// Large layouts through the real save and open paths: every layout the Atelier
// saves opens again, and neither the save nor the opening holds all the
// originals' pixels at once.
#include "home/main_window.h"
#include "originaux/cache_originaux.h"
#include "output/conteneur_velinor.h"
#include "output/conteneur_zip.h"
#include "output/fichier_velinor.h"
#include "output/ouverture_velinor.h"
#include "workshop/print_editor_dialog.h"
#include "workshop/resizable_pixmap_item.h"

#include <QFile>
#include <QImageWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <nlohmann/json.hpp>

#include "support/chargement_reel.h"
#include "support/pilote.h"

namespace {

constexpr int LARGEUR = 6000, HAUTEUR = 4000;           // 24 megapixels
constexpr qint64 OCTETS_ORIGINAL = qint64(LARGEUR) * HAUTEUR * 4;
const QList<QColor> COULEURS = {QColor(200, 30, 30), QColor(30, 160, 40), QColor(40, 60, 190), QColor(220, 200, 40)};

qint64 ligne_etat(const char *cle)
{
    QFile etat(QStringLiteral("/proc/self/status"));
    if (!etat.open(QIODevice::ReadOnly))
        return -1;
    const auto m = QRegularExpression(QStringLiteral("%1:\\s*(\\d+) kB").arg(QLatin1String(cle)))
                       .match(QString::fromLatin1(etat.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() * 1024 : -1;
}

/// The resident memory's peak over a piece of work, above what was resident when it started.
class PicResident
{
public:
    /// False where the system cannot reset the peak (not Linux, or an old kernel).
    bool demarrer()
    {
        QFile effacer(QStringLiteral("/proc/self/clear_refs"));
        if (!effacer.open(QIODevice::WriteOnly) || effacer.write("5") != 1)
            return false;
        effacer.close();
        depart_ = ligne_etat("VmRSS");
        return depart_ > 0 && ligne_etat("VmHWM") <= depart_ + (8 << 20);
    }
    qint64 pic() const { return ligne_etat("VmHWM") - depart_; }

private:
    qint64 depart_ = -1;
};

} // namespace

class TstOuvertureVelinor : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier_;
    originaux::Cache &cache = originaux::Cache::instance();

    // `nombre` JPEGs of one flat colour each, in turn: large photos that make small PNGs.
    QStringList photos(int nombre)
    {
        QStringList modeles;
        for (int c = 0; c < COULEURS.size(); ++c) {
            QImage image(LARGEUR, HAUTEUR, QImage::Format_RGB32);
            image.fill(COULEURS[c]);
            const QString chemin = dossier_.filePath(QStringLiteral("modele%1.jpg").arg(c));
            QImageWriter redacteur(chemin, "jpeg");
            redacteur.setQuality(90);
            if (!redacteur.write(image))
                return {};
            modeles << chemin;
        }
        QStringList chemins;
        for (int i = 0; i < nombre; ++i) {
            const QString chemin = dossier_.filePath(QStringLiteral("photo%1.jpg").arg(i, 3, 10, QChar('0')));
            if (!QFile::copy(modeles[i % modeles.size()], chemin))
                return {};
            chemins << chemin;
        }
        return chemins;
    }

    // Each element's original text and provenance, as the file holds them.
    QList<std::pair<std::string, std::string>> originaux_ecrits(const QString &chemin)
    {
        // Each element's original by the name of its part, which is its bytes' digest.
        QFile f(chemin);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const conteneur_zip::Lecture zip(f);
        const auto json = nlohmann::json::parse(zip.lire(conteneur_velinor::MANIFESTE, 1 << 30).toStdString());
        QList<std::pair<std::string, std::string>> textes;
        for (const auto &item : json["items"])
            textes.append({json["originaux"][item["original"].get<size_t>()]["partie"].get<std::string>(),
                           item["origine"].dump()});
        return textes;
    }

    // What one save or opening may hold beyond what it started with: the
    // originals in flight on the pool and the one being written, and room for
    // buffers and thumbnails; never all of them.
    static qint64 plafond()
    {
        const int fenetre = std::max(2, QThread::idealThreadCount()) + 1;
        return (fenetre + 2) * OCTETS_ORIGINAL + (qint64(256) << 20);
    }

private slots:
    void initTestCase()
    {
        qputenv("HOME", dossier_.path().toLocal8Bit());
    }

    void init()
    {
        // A budget that could hold every original: a save must not fill it all the same.
        cache.fixer_budget(qint64(8) << 30);
        cache.vider();
    }

    void cleanup()
    {
        cache.vider();
    }

    // More originals than the former limit of 1500 megapixels allowed together,
    // saved by the Atelier, reopened by the home window, saved again from there.
    void grande_mise_en_page_rouverte()
    {
        constexpr int NOMBRE = 64;
        QVERIFY(qint64(NOMBRE) * LARGEUR * HAUTEUR > 1'500'000'000);
        const QStringList chemins = photos(NOMBRE);
        QCOMPARE(chemins.size(), NOMBRE);

        MainWindow accueil;
        accueil.show();
        const QList<Original> pages = charger_comme_l_accueil(chemins);
        QCOMPARE(pages.size(), NOMBRE);
        auto atelier = std::make_unique<PrintEditorDialog>(pages, &accueil);
        const QString chemin = dossier_.filePath("grande.velinor");
        PicResident pic;
        const bool mesure = pic.demarrer();
        QVERIFY(atelier->enregistrer_sous(chemin));
        const qint64 pic_enregistrement = pic.pic();
        atelier.reset();

        // Opened as "Importer un velinor" opens it; the workshop is looked at,
        // saved again, then left.
        struct Vu {
            QColor couleur;
            QString fichier;
        };
        QList<Vu> vus;
        int elements = 0, decodes = 0;
        qint64 octets_gardes = 0;
        QString propose;
        bool reenregistre = false;
        const QString encore = dossier_.filePath("encore.velinor");
        Pilote p;
        const bool mesure_ouverture = pic.demarrer();
        qint64 pic_ouverture = 0;
        p.puis([&](QWidget *w) {
            auto *a = qobject_cast<PrintEditorDialog *>(w);
            if (!a)
                return false;
            pic_ouverture = pic.pic();
            QSet<qint64> distincts;
            for (ResizablePixmapItem *e : a->_items()) {
                ++elements;
                decodes += e->original.decode() ? 1 : 0;
                // Bytes that several originals share (copies of one file) are kept once.
                const auto encodage = e->original.encodage();
                const qint64 tampon = encodage ? qint64(quintptr(encodage->octets.constData())) : e->original.cle();
                if (!distincts.contains(tampon)) {
                    distincts.insert(tampon);
                    octets_gardes += e->original.octets_source();
                }
                if (vus.size() < 6 && e->origine && e->original.size() == QSize(LARGEUR, HAUTEUR))
                    vus.append({e->original.image_passagere().pixelColor(LARGEUR / 2, HAUTEUR / 2), e->origine->chemin});
            }
            propose = a->chemin_velinor;
            reenregistre = a->enregistrer_sous(encore);
            QTimer::singleShot(0, a, &QDialog::reject);
            return true;
        });
        accueil.ouvrir_velinor(chemin);
        QVERIFY2(p.fini(), "the layout did not open");
        QCOMPARE(elements, NOMBRE);
        QCOMPARE(decodes, 0); // the originals hold their PNG, not their pixels
        QVERIFY(octets_gardes > 0 && octets_gardes < QFileInfo(chemin).size());
        QCOMPARE(propose, chemin);
        QCOMPARE(vus.size(), 6);
        for (const Vu &vu : vus) {
            const int rang = vu.fichier.section("photo", -1).left(3).toInt();
            QVERIFY2(couleur_proche(vu.couleur, COULEURS[rang % COULEURS.size()]),
                     qPrintable(vu.fichier + " " + vu.couleur.name()));
        }
        QVERIFY(reenregistre);
        // Saved again from PNGs, the originals come back byte for byte, with their provenance.
        QCOMPARE(originaux_ecrits(encore), originaux_ecrits(chemin));

        if (!mesure || !mesure_ouverture)
            QSKIP("this system cannot measure the resident memory's peak");
        QVERIFY2(pic_enregistrement < plafond(), qPrintable(QString("pic de l'enregistrement : %1 Mo, plafond %2 Mo")
                                                                .arg(pic_enregistrement >> 20).arg(plafond() >> 20)));
        QVERIFY2(pic_ouverture < plafond() + octets_gardes,
                 qPrintable(QString("pic de l'ouverture : %1 Mo").arg(pic_ouverture >> 20)));
    }
};

QTEST_MAIN(TstOuvertureVelinor)
#include "tst_ouverture_velinor.moc"
