// The largest layout the Atelier makes, saved and reopened through the program's
// own paths, in figures:
//   bench_velinor DOSSIER PHOTOS…
// loads the photos as the home window does, saves them from the Atelier into
// DOSSIER/photos.velinor, reopens that file as "Importer un velinor" does
// (reading, then building the workshop), and prints "clé valeur" lines: time,
// file size and the resident memory's peak of each step, above what was resident
// before it.
#include "support/chargement_reel.h"
#include "import/aiguillage.h"
#include "import/chargement.h"
#include "import/reception.h"
#include "output/fichier_velinor.h"
#include "output/ouverture_velinor.h"
#include "workshop/print_editor_dialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace {

qint64 etat(const char *cle)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const auto m = QRegularExpression(QStringLiteral("%1:\\s*(\\d+) kB").arg(QLatin1String(cle)))
                       .match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() * 1024 : -1;
}

// The peak of the resident memory is set back to what is resident now.
qint64 repartir()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
    return etat("VmRSS");
}

void chiffre(const char *cle, double valeur)
{
    std::printf("%s %.1f\n", cle, valeur);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage : bench_velinor DOSSIER PHOTOS…\n");
        return 2;
    }
    const QString dossier = arguments.takeFirst();
    const QString chemin = QDir(dossier).filePath(QStringLiteral("photos.velinor"));

    QElapsedTimer t;
    t.start();
    const QList<Original> pages = charger_comme_l_accueil(arguments);
    chiffre("photos", double(pages.size()));
    qint64 jpeg = 0, pixels = 0;
    for (const Original &p : pages) {
        jpeg += p.octets_source();
        pixels += qint64(p.width()) * p.height();
    }
    chiffre("photos_octets", double(jpeg));
    chiffre("photos_pixels", double(pixels));
    chiffre("chargement_ms", double(t.elapsed()));

    auto atelier = std::make_unique<PrintEditorDialog>(pages);
    qint64 depart = repartir();
    t.restart();
    if (!atelier->enregistrer_sous(chemin))
        return 1;
    chiffre("enregistrement_ms", double(t.elapsed()));
    chiffre("enregistrement_pic_octets", double(etat("VmHWM") - depart));
    chiffre("velinor_octets", double(QFileInfo(chemin).size()));
    atelier.reset();

    depart = repartir();
    t.restart();
    fichier_velinor::MiseEnPage mise_en_page;
    try {
        mise_en_page = fichier_velinor::lire(chemin);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "ouverture refusée : %s\n", e.what());
        return 1;
    }
    chiffre("lecture_ms", double(t.elapsed()));
    auto rouvert = fichier_velinor::construire(std::move(mise_en_page), nullptr);
    chiffre("ouverture_ms", double(t.elapsed()));
    chiffre("ouverture_pic_octets", double(etat("VmHWM") - depart));
    chiffre("ouverture_garde_octets", double(etat("VmRSS") - depart));
    chiffre("elements_rouverts", rouvert ? double(rouvert->_items().size()) : 0.0);
    QFile::remove(chemin);
    return rouvert ? 0 : 1;
}
