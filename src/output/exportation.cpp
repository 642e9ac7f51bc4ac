#include "exportation.h"

#include "app/velinor.h"
#include "import/aiguillage.h"
#include "import/chargement.h"
#include "import/erreurs.h"
#include "import/jpeg_abime.h"
#include "import/orientation.h"
#include "import/prelecture.h"
#include "import/origines.h"
#include "import/reception.h"
#include "originaux/budget_pixels.h"
#include "output/ecriture_pdf.h"
#include "output/entete_jpeg.h"
#include "output/fichier_velinor.h"
#include "output/impression.h"
#include "originaux/sources.h"
#include "workshop/duplication.h"
#include "workshop/formats_papier.h"
#include "workshop/rangee_feuilles.h"
#include "workshop/repartition.h"

#include <QApplication>
#include <QDateTime>
#include <QColorSpace>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtConcurrent>

#include <atomic>
#include <cstdio>

#include <fcntl.h>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace exportation {
namespace {

// Where the error lines go: the standard error, or the copy of it kept by taire_les_bibliotheques.
std::FILE *sortie_erreurs = stderr;

// Some libraries write their complaints straight to the standard error
// (libpng's "libpng error: IHDR: CRC error"), beside our own French line.
// Once the work starts, that descriptor points to the null device and our
// lines go to a copy of the real one.
void taire_les_bibliotheques()
{
#ifdef Q_OS_WIN
    const auto dup_ = ::_dup;
    const auto dup2_ = ::_dup2;
    const auto fdopen_ = ::_fdopen;
    const auto close_ = ::_close;
    const int nul = ::_open("NUL", _O_WRONLY);
#else
    const auto dup_ = ::dup;
    const auto dup2_ = ::dup2;
    const auto fdopen_ = ::fdopen;
    const auto close_ = ::close;
    const int nul = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
#endif
    if (nul < 0)
        return;
    std::fflush(stderr);
    const int copie = dup_(2);
    std::FILE *f = copie >= 0 ? fdopen_(copie, "w") : nullptr;
    if (!f) {
        if (copie >= 0)
            close_(copie);
        close_(nul);
        return;
    }
    dup2_(nul, 2);
    close_(nul);
    sortie_erreurs = f;
}

void ecrire_erreur(const QString &ligne)
{
    std::fputs((ligne + QLatin1Char('\n')).toUtf8().constData(), sortie_erreurs);
    std::fflush(sortie_erreurs);
}

struct Charge {
    QList<Original> pages;
    QStringList erreurs;
};

// The same pipeline as the home window: a load thread, then the one reception.
Charge charger(const QStringList &fichiers, Progression *progression = nullptr, int deja = 0,
               int total = 0)
{
    format_inconnu::Inconnus format_inconnu;
    std::atomic<int> lus{deja};
    total = std::max(total, deja + int(fichiers.size()));
    auto lecteur = [&format_inconnu, &lus, progression, total](const QString &chemin) -> Resultat {
        if (progression)
            progression->lecture(std::min(++lus, total), total);
        if (!QFileInfo(chemin).isFile())
            throw ErreurAcces(QStringLiteral("fichier introuvable"), false);
        aiguillage::Contexte contexte;
        contexte.format_inconnu = &format_inconnu;
        contexte.sans_questions = true;
        return aiguillage::charger(chemin, contexte);
    };
    Chargement chargement;
    Charge resultat;
    QEventLoop boucle;
    QObject::connect(&chargement, &Chargement::termine, &boucle,
                     [&](const Lot &lot, const QStringList &erreurs) {
                         resultat.pages = reception::recevoir(lot);
                         resultat.erreurs = erreurs;
                         boucle.quit();
                     });
    chargement.demarrer(lecteur, fichiers);
    boucle.exec();
    for (QString &ligne : resultat.erreurs)
        if (ligne.endsWith(DEJA_DIT))
            ligne = ligne.left(ligne.lastIndexOf(QStringLiteral(" \u2014 ")))
                + QStringLiteral(" \u2014 format de fichier inconnu");
    return resultat;
}

bool exporter_pages(const QString &dossier, const QList<Original> &pages, QString *erreur)
{
    if (!QDir().mkpath(dossier)) {
        *erreur = QStringLiteral("dossier impossible à créer : %1").arg(dossier);
        return false;
    }
    QSaveFile tsv(QDir(dossier).filePath(QStringLiteral("pages.tsv")));
    if (!tsv.open(QIODevice::WriteOnly)) {
        *erreur = tsv.errorString();
        return false;
    }
    for (int i = 0; i < pages.size(); ++i) {
        const QString nom = QStringLiteral("%1.png").arg(i + 1, 4, 10, QLatin1Char('0'));
        // The originals' pixels are sRGB: written without a profile, which a PNG reader takes as sRGB.
        QImage image = pages[i].image_passagere();
        image.setColorSpace(QColorSpace());
        if (!image.save(QDir(dossier).filePath(nom), "PNG")) {
            *erreur = QStringLiteral("écriture impossible : %1").arg(nom);
            return false;
        }
        const Origine o = pages[i].origine().value_or(Origine{});
        const QStringList colonnes = {QFileInfo(o.chemin).fileName(), o.chemin, QString::number(o.page),
                                      QString::number(o.pages), o.est_image ? "1" : "0",
                                      QString::number(pages[i].width()), QString::number(pages[i].height())};
        tsv.write((colonnes.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
    }
    if (!tsv.commit()) {
        *erreur = tsv.errorString();
        return false;
    }
    return true;
}

// A JPEG file goes into the PDF as its own bytes, read once here and kept:
// nothing is decoded unless it must be drawn after all, but for the reduced
// copy the loader makes too (in the same pass that tells a damaged one), which
// a layout keeps as its thumbnail; its digest, taken as it is read, names it there.
std::optional<PageSource> jpeg_intact(const QString &chemin)
{
    static const QStringList JPEG = {".jpg", ".jpeg", ".jpe", ".jfif"};
    if (!JPEG.contains(origines::extension(chemin)) || !QFileInfo(chemin).isFile())
        return std::nullopt;
    const std::optional<prelecture::Photo> photo = prelecture::lire_photo(chemin);
    // Beyond the budget, or damaged, it goes to the loader, which refuses it by the
    // same header or places it and names it in the warning.
    if (!photo || photo->abimee || photo->original.isNull())
        return std::nullopt;
    const std::optional<originaux::Passage> passage = photo->original.passage();
    const auto entete = passage ? entete_jpeg::lire_octets(passage->octets) : std::nullopt;
    if (!entete || !budget_pixels::accepte(entete->taille_affichee())
        || photo->original.size() != entete->taille_affichee())
        return std::nullopt;
    Origine o{chemin, 1, 1, origines::est_image(chemin)};
    o.empreinte = photo->empreinte;
    const Original original = photo->original.avec_origine(o);
    return PageSource{original, original.size(), o};
}

// The pages in the order of the files: unchanged JPEGs by their header, the rest
// through the load pipeline.
std::pair<QList<PageSource>, QStringList> pages_a_imprimer(const QStringList &fichiers,
                                                            Progression *progression)
{
    // The photos read on every core at once; the rest in order, by the loader.
    const int total = int(fichiers.size());
    std::atomic<int> lus{0};
    const QList<std::optional<PageSource>> intacts =
        QtConcurrent::blockingMapped(fichiers, [&](const QString &f) {
            std::optional<PageSource> p = jpeg_intact(f);
            if (p && progression)
                progression->lecture(++lus, total);
            return p;
        });
    QStringList a_charger;
    for (int i = 0; i < fichiers.size(); ++i)
        if (!intacts[i])
            a_charger << fichiers[i];
    const Charge charge = a_charger.isEmpty()
        ? Charge{}
        : charger(a_charger, progression, total - int(a_charger.size()), total);
    QList<PageSource> pages;
    int suivante = 0;
    for (int i = 0; i < fichiers.size(); ++i) {
        if (intacts[i]) {
            pages << *intacts[i];
            continue;
        }
        // A file's pages follow one another, numbered from 1, until its last.
        while (suivante < charge.pages.size()) {
            const Original &p = charge.pages[suivante];
            const auto &o = p.origine();
            if (!o || o->chemin != fichiers[i])
                break;
            pages << PageSource{p, p.size(), o};
            ++suivante;
            if (o->page >= o->pages)
                break;
        }
    }
    return {pages, charge.erreurs};
}

} // namespace

namespace {

// The writer's page count, told to the progress line.
std::function<void(int, int)> ecriture_suivie(Progression *progression)
{
    if (!progression)
        return {};
    return [progression](int faites, int total) { progression->ecriture(faites, total); };
}

ecriture_pdf::Element element(const PageSource &p, const QRectF &place)
{
    return {place, p.image, p.pixels, p.origine};
}

// Each page alone on its sheet: fitted to the whole sheet, or in the duplication grid.
QList<ecriture_pdf::Page> une_page_par_feuille(const Demande &d, const QList<PageSource> &pages,
                                               const QSizeF &taille)
{
    const QRectF feuille(QPointF(0, 0), taille);
    QList<ecriture_pdf::Page> sortie;
    for (const PageSource &p : pages) {
        ecriture_pdf::Page page{taille, {}};
        // The workshop's own fitting: the image scaled into the sheet or into each cell, centred.
        auto poser = [&](const QRectF &cadre) {
            const QSize s = p.pixels.scaled(QSize(int(cadre.width()), int(cadre.height())), Qt::KeepAspectRatio);
            page.elements << element(p, QRectF(duplication::coin_centre(cadre, s), QSizeF(s)));
        };
        const auto grille = duplication::grille(d.copies, taille.height() >= taille.width());
        if (d.copies > 1 && grille)
            for (int k = 0; k < d.copies; ++k)
                poser(duplication::cellule(feuille, *grille, k));
        else
            poser(feuille);
        sortie << page;
    }
    return sortie;
}

// Different pages to a sheet, in the order given, by the workshop's "Répartir" rule.
QList<ecriture_pdf::Page> plusieurs_par_feuille(int par_feuille, const QList<PageSource> &pages,
                                                const QSizeF &taille)
{
    const QRectF feuille(QPointF(0, 0), taille);
    QList<ecriture_pdf::Page> sortie;
    for (int i = 0; i < pages.size(); ++i) {
        if (i % par_feuille == 0)
            sortie.append({taille, {}});
        const QRectF cellule = repartition::cellule(feuille, par_feuille, i % par_feuille);
        sortie.last().elements << element(pages[i], repartition::ajuster(cellule, QSizeF(pages[i].pixels)));
    }
    return sortie;
}

} // namespace

Progression::Progression(std::FILE *flux, bool terminal, int delai_ms)
    : flux_(flux), terminal_(terminal), delai_ms_(delai_ms), depart_ms_(QDateTime::currentMSecsSinceEpoch())
{
}

Progression Progression::erreur_standard()
{
    return Progression(sortie_erreurs, est_terminal(sortie_erreurs));
}

bool Progression::est_terminal(std::FILE *flux)
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(flux)) != 0;
#else
    return isatty(fileno(flux)) != 0;
#endif
}

void Progression::lecture(int fait, int total)
{
    montrer(QStringLiteral("Lecture %1 / %2").arg(fait).arg(total), fait >= total);
}

void Progression::ecriture(int faites, int total)
{
    montrer(QStringLiteral("Écriture %1 / %2 feuilles").arg(faites).arg(total), faites >= total);
}

void Progression::montrer(const QString &texte, bool dernier)
{
    if (!terminal_)
        return;
    const std::lock_guard<std::mutex> garde(verrou_);
    const qint64 maintenant = QDateTime::currentMSecsSinceEpoch();
    if (maintenant - depart_ms_ < delai_ms_)
        return;
    // A few refreshes a second are enough for the eye; the last figure always shows.
    if (!dernier && dernier_ms_ >= 0 && maintenant - dernier_ms_ < 100)
        return;
    dernier_ms_ = maintenant;
    const QString phase = texte.section(QLatin1Char(' '), 0, 0);
    if (montre_ && phase != phase_)
        std::fputc('\n', flux_);
    phase_ = phase;
    montre_ = true;
    std::fputs(("\r" + texte + QStringLiteral("\x1b[K")).toUtf8().constData(), flux_);
    std::fflush(flux_);
}

void Progression::finir()
{
    const std::lock_guard<std::mutex> garde(verrou_);
    if (montre_) {
        std::fputc('\n', flux_);
        std::fflush(flux_);
    }
    montre_ = false;
    phase_.clear();
}

bool imprimer_pdf(const Demande &d, const QList<PageSource> &pages, QString *erreur, Progression *progression)
{
    const QSizeF taille = d.paysage ? d.format.transposed() : d.format;
    const QList<ecriture_pdf::Page> sortie = d.par_feuille ? plusieurs_par_feuille(*d.par_feuille, pages, taille)
                                                           : une_page_par_feuille(d, pages, taille);
    if (!ecriture_pdf::ecrire(d.sortie, sortie, erreur, nullptr, ecriture_suivie(progression))) {
        *erreur = QStringLiteral("impossible d'écrire le PDF : %1 (%2)").arg(d.sortie, *erreur);
        return false;
    }
    return true;
}

bool enregistrer_mise_en_page(const Demande &d, const QList<PageSource> &pages, QString *erreur)
{
    const QSizeF taille = d.paysage ? d.format.transposed() : d.format;
    const QList<ecriture_pdf::Page> sortie = d.par_feuille ? plusieurs_par_feuille(*d.par_feuille, pages, taille)
                                                           : une_page_par_feuille(d, pages, taille);
    // The sheets side by side as the Atelier lays them; each element at its place on its sheet.
    QList<double> largeurs;
    for (const ecriture_pdf::Page &p : sortie)
        largeurs << p.taille.width();
    const QList<double> x = rangee::abscisses(largeurs);
    QList<fichier_velinor::Feuille> feuilles;
    QList<fichier_velinor::ElementAEcrire> elements;
    for (int i = 0; i < sortie.size(); ++i) {
        const ecriture_pdf::Page &p = sortie[i];
        feuilles.append({x[i], 0, p.taille.width(), p.taille.height()});
        for (const ecriture_pdf::Element &e : p.elements) {
            const QSize vue(std::max(1, qRound(e.place.width())), std::max(1, qRound(e.place.height())));
            elements.append({x[i] + e.place.x(), e.place.y(), QImage(), e.original, e.origine, vue});
        }
    }
    // The file lists its elements from the topmost down.
    std::reverse(elements.begin(), elements.end());
    const QString chemin = fichier_velinor::avec_extension(d.sortie);
    return fichier_velinor::enregistrer(chemin, feuilles, elements, erreur);
}

bool imprimer_pdf(const Demande &d, const QList<Original> &pages, QString *erreur)
{
    QList<PageSource> sources;
    for (const Original &p : pages)
        sources << PageSource{p, p.size(), p.origine()};
    return imprimer_pdf(d, sources, erreur);
}

bool imprimer_pdf(const Demande &d, const QList<QPixmap> &pages, QString *erreur)
{
    QList<Original> originaux;
    for (const QPixmap &p : pages)
        originaux << Original(p.toImage(), origines::lire(p));
    return imprimer_pdf(d, originaux, erreur);
}

bool est_mise_en_page(const Demande &d)
{
    return d.mode == Mode::Pdf && d.fichiers.size() == 1
        && d.fichiers.first().endsWith(QLatin1String(".velinor"), Qt::CaseInsensitive);
}

bool imprimer_mise_en_page(const QString &layout, const QString &sortie, QString *erreur, Progression *progression)
{
    fichier_velinor::MiseEnPage m;
    try {
        m = fichier_velinor::lire(layout);
    } catch (const std::exception &e) {
        *erreur = QStringLiteral("%1 : %2").arg(layout, QString::fromUtf8(e.what()));
        return false;
    }
    return imprimer_mise_en_page(m, sortie, erreur, progression);
}

bool imprimer_mise_en_page(fichier_velinor::MiseEnPage m, const QString &sortie, QString *erreur,
                           Progression *progression, ecriture_pdf::Bilan *bilan)
{
    // The sheets stand in a row as the workshop puts them back; a file without sheets has one A4.
    QList<double> largeurs;
    QList<QRectF> feuilles;
    if (m.feuilles.isEmpty())
        m.feuilles.append({0, 0, 595, 842});
    for (const auto &f : std::as_const(m.feuilles))
        largeurs << f.w;
    const QList<double> x = rangee::abscisses(largeurs);
    for (int i = 0; i < m.feuilles.size(); ++i)
        feuilles << QRectF(x[i], 0, m.feuilles[i].w, m.feuilles[i].h);
    // Elements that share an image share its original: it goes into the PDF once.
    QList<ecriture_pdf::Page> pages;
    for (const QRectF &feuille : std::as_const(feuilles)) {
        ecriture_pdf::Page page{feuille.size(), {}};
        // Items are saved topmost first: drawn from the last.
        for (auto it = m.elements.crbegin(); it != m.elements.crend(); ++it) {
            const QRectF place(it->x, it->y, it->w, it->h);
            if (!place.intersects(feuille))
                continue;
            page.elements << ecriture_pdf::Element{place.translated(-feuille.topLeft()), it->original,
                                                   it->original.size(), it->origine};
        }
        pages << page;
    }
    if (!ecriture_pdf::ecrire(sortie, pages, erreur, bilan, ecriture_suivie(progression))) {
        *erreur = QStringLiteral("impossible d'écrire le PDF : %1 (%2)").arg(sortie, *erreur);
        return false;
    }
    return true;
}

bool est_mode_export(const QStringList &arguments)
{
    for (const QString &a : arguments) {
        if (a == QLatin1String("--"))
            return false;
        if (a == QLatin1String(ARG_EXPORTER_PDF) || a == QLatin1String(ARG_EXPORTER_PAGES)
            || a == QLatin1String(ARG_EXPORTER_VELINOR) || a == QLatin1String(ARG_AIDE))
            return true;
    }
    return false;
}

QString usage()
{
    return QStringLiteral(
        "Usage :\n"
        "  velinor [--] [FICHIERS…]\n"
        "  velinor --exporter-pdf SORTIE.pdf [--format A4|A5|LARGEURxHAUTEUR] [--paysage]\n"
        "                        [--copies 1|2|4|8|16 | --par-feuille 1|2|4|6|9] [--] FICHIERS…\n"
        "  velinor --exporter-velinor ALBUM.velinor [--format …] [--paysage]\n"
        "                        [--copies 1|2|4|8|16 | --par-feuille 1|2|4|6|9] [--] FICHIERS…\n"
        "  velinor --exporter-pages DOSSIER [--] FICHIERS…\n"
        "  velinor --aide\n"
        "\n"
        "(sans option)     ouvre la fenêtre avec ces fichiers\n"
        "--exporter-pdf    met chaque page sur sa propre feuille et imprime les feuilles dans SORTIE.pdf\n"
        "--exporter-velinor  enregistre ces feuilles en mise en page ALBUM.velinor, à rouvrir dans\n"
        "                  l'Atelier ou à imprimer par --exporter-pdf SORTIE.pdf ALBUM.velinor\n"
        "--exporter-pages  écrit chaque page en DOSSIER/0001.png, 0002.png… et DOSSIER/pages.tsv\n"
        "--format          A4 (par défaut), A5 ou une taille en millimètres, par exemple 100x150\n"
        "--paysage         feuilles couchées\n"
        "--copies          chaque feuille porte ce nombre de copies de sa page, en grille\n"
        "--par-feuille     met ce nombre de pages différentes sur chaque feuille, dans l'ordre des\n"
        "                  fichiers, en grille comme « Répartir » de l'Atelier : 2 l'une sous l'autre\n"
        "                  (côte à côte en paysage), 4 en 2 × 2, 6 en 2 × 3 (3 × 2 en paysage),\n"
        "                  9 en 3 × 3 ; 5 mm de marge au bord et entre les pages, chacune à la plus\n"
        "                  grande taille qui tient dans sa case, centrée. Ne se combine pas avec --copies\n"
        "--                la suite n'est faite que de fichiers\n"
        "Un long export montre son avancement sur l'erreur standard quand c'est un terminal.\n"
        "Code de sortie : 0 tout est chargé, 1 des fichiers ont échoué, 2 erreur d'usage.\n");
}

std::optional<QSizeF> format_papier(const QString &texte)
{
    const QString t = texte.trimmed();
    for (const FormatPapier &f : FORMATS_PAPIER())
        if (t.compare(f.nom, Qt::CaseInsensitive) == 0)
            return f.debout;
    static const QRegularExpression motif(QStringLiteral("^(\\d+(?:[.,]\\d+)?)\\s*[x×]\\s*(\\d+(?:[.,]\\d+)?)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto m = motif.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    const double l = m.captured(1).replace(',', '.').toDouble();
    const double h = m.captured(2).replace(',', '.').toDouble();
    if (l < 20 || h < 20 || l > 2000 || h > 2000)
        return std::nullopt;
    return QSizeF(en_points(l), en_points(h));
}

std::optional<Demande> analyser(const QStringList &arguments, QString *erreur)
{
    Demande d;
    bool options = true;
    bool mode_vu = false;
    bool copies_vues = false;
    auto valeur = [&](int &i, const QString &nom) -> std::optional<QString> {
        if (i + 1 >= arguments.size()) {
            *erreur = QStringLiteral("%1 attend une valeur").arg(nom);
            return std::nullopt;
        }
        return arguments[++i];
    };
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (!options || !a.startsWith(QLatin1String("--"))) {
            d.fichiers << a;
        } else if (a == QLatin1String("--")) {
            options = false;
        } else if (a == QLatin1String(ARG_AIDE)) {
            d.mode = Mode::Aide;
            return d;
        } else if (a == QLatin1String(ARG_EXPORTER_PDF) || a == QLatin1String(ARG_EXPORTER_PAGES)
                   || a == QLatin1String(ARG_EXPORTER_VELINOR)) {
            if (mode_vu) {
                *erreur = QStringLiteral("un seul mode d'export à la fois");
                return std::nullopt;
            }
            mode_vu = true;
            d.mode = a == QLatin1String(ARG_EXPORTER_PDF)       ? Mode::Pdf
                : a == QLatin1String(ARG_EXPORTER_VELINOR) ? Mode::Velinor
                                                           : Mode::Pages;
            const auto v = valeur(i, a);
            if (!v)
                return std::nullopt;
            d.sortie = *v;
        } else if (a == QLatin1String("--format")) {
            const auto v = valeur(i, a);
            if (!v)
                return std::nullopt;
            const auto f = format_papier(*v);
            if (!f) {
                *erreur = QStringLiteral("format inconnu : %1").arg(*v);
                return std::nullopt;
            }
            d.format = *f;
        } else if (a == QLatin1String("--paysage")) {
            d.paysage = true;
        } else if (a == QLatin1String("--copies")) {
            copies_vues = true;
            const auto v = valeur(i, a);
            if (!v)
                return std::nullopt;
            bool nombre = false;
            d.copies = v->toInt(&nombre);
            if (!nombre || (d.copies != 1 && !duplication::grille(d.copies, true))) {
                *erreur = QStringLiteral("nombre de copies invalide : %1 (1, 2, 4, 8 ou 16)").arg(*v);
                return std::nullopt;
            }
        } else if (a == QLatin1String("--par-feuille")) {
            const auto v = valeur(i, a);
            if (!v)
                return std::nullopt;
            bool nombre = false;
            const int n = v->toInt(&nombre);
            if (!nombre || !repartition::grille(n, true)) {
                *erreur = QStringLiteral("nombre de pages par feuille invalide : %1 (1, 2, 4, 6 ou 9)").arg(*v);
                return std::nullopt;
            }
            d.par_feuille = n;
        } else {
            *erreur = QStringLiteral("option inconnue : %1").arg(a);
            return std::nullopt;
        }
    }
    if (!mode_vu) {
        *erreur = QStringLiteral("--exporter-pdf, --exporter-velinor ou --exporter-pages attendu");
        return std::nullopt;
    }
    if (d.copies > 1 && d.mode == Mode::Pages) {
        *erreur = QStringLiteral("--copies ne s'applique qu'à --exporter-pdf et --exporter-velinor");
        return std::nullopt;
    }
    if (d.par_feuille && copies_vues) {
        *erreur = QStringLiteral("--copies et --par-feuille ne se combinent pas : --copies répète une même "
                                 "page sur sa feuille, --par-feuille y met des pages différentes");
        return std::nullopt;
    }
    if (d.par_feuille && d.mode == Mode::Pages) {
        *erreur = QStringLiteral("--par-feuille ne s'applique qu'à --exporter-pdf et --exporter-velinor");
        return std::nullopt;
    }
    if (d.par_feuille && est_mise_en_page(d)) {
        *erreur = QStringLiteral("--par-feuille ne s'applique pas à une mise en page .velinor, "
                                 "imprimée telle qu'elle a été enregistrée");
        return std::nullopt;
    }
    if (d.sortie.isEmpty()) {
        *erreur = QStringLiteral("sortie vide");
        return std::nullopt;
    }
    if (d.fichiers.isEmpty()) {
        *erreur = QStringLiteral("aucun fichier à exporter");
        return std::nullopt;
    }
    return d;
}

int executer(int argc, char **argv, const QStringList &arguments)
{
    QString erreur;
    const auto demande = analyser(arguments, &erreur);
    if (!demande) {
        std::fputs((QStringLiteral("velinor : %1\n\n").arg(erreur) + usage()).toUtf8().constData(), stderr);
        return 2;
    }
    if (demande->mode == Mode::Aide) {
        std::fputs(usage().toUtf8().constData(), stdout);
        return 0;
    }
    // No window: the offscreen platform whatever the environment says. Standard
    // error carries the error lines only, so Qt's own chatter is silenced.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    taire_les_bibliotheques();
    velinor::regler_lecture_images();
    QApplication app(argc, argv);

    Progression progression = Progression::erreur_standard();
    if (est_mise_en_page(*demande)) {
        const bool ok = imprimer_mise_en_page(demande->fichiers.first(), demande->sortie, &erreur, &progression);
        progression.finir();
        if (ok)
            return 0;
        ecrire_erreur(QStringLiteral("velinor : ") + erreur);
        return 1;
    }
    if (demande->mode == Mode::Pdf || demande->mode == Mode::Velinor) {
        const auto [pages, erreurs] = pages_a_imprimer(demande->fichiers, &progression);
        progression.finir();
        for (const QString &ligne : erreurs)
            ecrire_erreur(ligne);
        bool ok = true;
        if (!pages.isEmpty()) {
            ok = demande->mode == Mode::Pdf ? imprimer_pdf(*demande, pages, &erreur, &progression)
                                            : enregistrer_mise_en_page(*demande, pages, &erreur);
            progression.finir();
            if (!ok)
                ecrire_erreur(QStringLiteral("velinor : ") + erreur);
        }
        return ok && erreurs.isEmpty() ? 0 : 1;
    }
    const Charge charge = charger(demande->fichiers, &progression);
    progression.finir();
    for (const QString &ligne : charge.erreurs)
        ecrire_erreur(ligne);
    bool ok = true;
    if (!charge.pages.isEmpty()) {
        ok = exporter_pages(demande->sortie, charge.pages, &erreur);
        if (!ok)
            ecrire_erreur(QStringLiteral("velinor : ") + erreur);
    }
    return ok && charge.erreurs.isEmpty() ? 0 : 1;
}

} // namespace exportation
