/*
 * Finds, remembers and runs the outside programs that open formats the program cannot read itself:
 * Office or LibreOffice for office documents, and ImageMagick or GIMP for XCF.
 * `convertisseurs_pour` turns an extension into an ordered list of converter keys. `trouver` takes
 * a path remembered in the settings, or else searches PATH and the table's folder patterns and
 * remembers what it finds. `demander` and `designer_a_la_main` ask the user through dialogs built
 * inside `au_premier_plan`, and a refusal is recorded for every converter of that format.
 * LibreOffice runs take one of a fixed set of locked private profiles, and the GIMP version is
 * read from the file name or from `--version`, then cached per real path.
 */
#include "convertisseurs.h"
#include "chrome/boites_fichiers.h"

#include "app/config.h"
#include "import/erreurs.h"
#include "import/processus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLockFile>
#include <QHash>
#include <QMessageBox>
#include <QMutex>
#include <QRegularExpression>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>

#include <algorithm>

#ifndef Q_OS_WIN
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace convertisseurs {
namespace {

using config::Json;

// Used as the open-dialog filter off Windows, where the table's `.exe` filters would hide the
// programs.
const QString FILTRE_TOUT = QStringLiteral("Tous les fichiers (*)");
const QString VELINOR_LE_PEUT = QStringLiteral("l'imprimer vers l'imprimante « Velinor »");

#ifdef Q_OS_WIN
// A constant rather than preprocessor branches, so both filter choices below compile on every
// system.
constexpr bool WINDOWS = true;
#else
constexpr bool WINDOWS = false;
#endif

// The paths object, built once from the older keys when the settings lack it. Under the store's lock.
Json &objet_chemins(Json &s)
{
    // A missing or non-object entry is rebuilt from `ANCIENNES_CLES`: blank old values are skipped
    // and the others are trimmed, so "  /usr/bin/soffice " becomes "/usr/bin/soffice". The old
    // keys themselves stay in the settings.
    if (!s.contains(CLE_CHEMINS) || !s[CLE_CHEMINS].is_object()) {
        Json o = Json::object();
        for (const auto &[cle, ancienne] : ANCIENNES_CLES) {
            if (!s.contains(ancienne))
                continue;
            const QString valeur = config::texte(s[ancienne]).trimmed();
            if (!valeur.isEmpty())
                o[cle] = valeur.toStdString();
        }
        s[CLE_CHEMINS] = std::move(o);
    }
    return s[CLE_CHEMINS];
}

Json &tableau_refus(Json &s)
{
    // Any non-array value under the refusal key is replaced by an empty array, so the refusals it
    // held are dropped.
    if (!s.contains(CLE_REFUS) || !s[CLE_REFUS].is_array())
        s[CLE_REFUS] = Json::array();
    return s[CLE_REFUS];
}

// Saving failures are ignored: the store in memory keeps the change.
void enregistrer()
{
    config::enregistrer();
}

// Only `*` and `?` count as wildcards. A `[` in a pattern is treated as a plain character when a
// component is checked for existence.
bool a_des_jokers(const QString &motif)
{
    return motif.contains(QLatin1Char('*')) || motif.contains(QLatin1Char('?'));
}

// Every existing path matching `motif`, wildcards expanded one component at a time.
QStringList developper(const QString &motif)
{
    const QString m = QDir::fromNativeSeparators(motif);
    if (!QDir::isAbsolutePath(m))
        return {};
    QStringList parties = m.split(QLatin1Char('/'));
    QStringList courants = {parties.takeFirst() + QLatin1Char('/')};
    for (int i = 0; i < parties.size(); ++i) {
        const QString &partie = parties[i];
        // Empty components from doubled or trailing slashes are skipped rather than matched.
        if (partie.isEmpty())
            continue;
        QStringList suivants;
        for (const QString &base : std::as_const(courants)) {
            const QDir dossier(base);
            // A literal component only needs to exist. A wildcard one is listed, hidden and system
            // entries included, so each match widens the set of bases for the next component.
            if (!a_des_jokers(partie)) {
                const QString chemin = dossier.filePath(partie);
                if (QFileInfo::exists(chemin))
                    suivants << chemin;
                continue;
            }
            const auto noms = dossier.entryList({partie}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                              | QDir::System);
            for (const QString &nom : noms)
                suivants << dossier.filePath(nom);
        }
        // Once no base survives, the list stays empty for every later component and the result is
        // empty.
        courants = suivants;
    }
    return courants;
}

QWidget *parent_ou_defaut(const QPointer<QWidget> &parent)
{
    // The QPointer is null once the given parent has been destroyed, and the question then falls
    // back to the bridge's default parent.
    return parent ? parent.data() : pont::parent_des_questions();
}

// A file chosen in an open dialog, or "" when cancelled. Interface thread.
QString choisir_fichier(QWidget *parent, const QString &titre, const QString &filtre)
{
    // Held by QPointer because the dialog may be destroyed while `executer` runs. The selection is
    // read only if it still exists, and deleting a null pointer does nothing.
    QPointer<QFileDialog> dialogue = new QFileDialog(parent, titre, QString(), filtre);
    dialogue->setAcceptMode(QFileDialog::AcceptOpen);
    dialogue->setFileMode(QFileDialog::ExistingFile);
    boites_fichiers::preparer(dialogue);
    const int reponse = boites_fichiers::executer(dialogue);
    QString chemin;
    if (dialogue && reponse == QDialog::Accepted && !dialogue->selectedFiles().isEmpty())
        chemin = dialogue->selectedFiles().constFirst();
    delete dialogue;
    return chemin;
}

// Filled as %1 extension, %2 program name, %3 what it opens, %4 the print-to-Velinor phrase.
QString texte_question(const Convertisseur &c, const QString &ext)
{
    return QStringLiteral("Velinor ne sait pas ouvrir les fichiers %1 tout seul.\n\n"
                          "Il peut se servir de %2 pour %3, mais ne l'a pas trouvé sur cet ordinateur.\n\n"
                          "Voulez-vous indiquer où il est installé ?\n\n"
                          "Si vous répondez Non, la question ne sera plus posée. Vous pourrez toujours ouvrir "
                          "le document dans son logiciel habituel et %4.")
        .arg(ext, c.nom, c.quoi, VELINOR_LE_PEUT);
}

// `oui` is true only when Yes was clicked. `chemin` stays empty when the file dialog that follows
// is cancelled.
struct Reponse {
    bool oui = false;
    QString chemin;
};

// Each key must name an entry of the table, since `fiche` is dereferenced without a check.
QString noms_de(const QStringList &cles)
{
    QStringList noms;
    for (const QString &cle : cles)
        noms << fiche(cle)->nom;
    return noms.join(QStringLiteral(" ou "));
}

// A PNG path of the temporary folder for a recipe's output.
QString sortie_png()
{
    // QTemporaryFile replaces the XXXXXX. Auto-removal is off, so the empty file outlives `f` for
    // the tool to overwrite, and callers remove it themselves on failure.
    QTemporaryFile f(QDir(QDir::tempPath()).filePath(QStringLiteral("velinor_XXXXXX.png")));
    f.setAutoRemove(false);
    if (!f.open())
        throw ErreurLecture(QStringLiteral("Impossible de créer un fichier temporaire : %1").arg(f.errorString()));
    return f.fileName();
}

// Zero for a missing path or a non-file, so "nothing written" and "empty output" read the same to
// callers.
qint64 taille(const QString &chemin)
{
    const QFileInfo info(chemin);
    return info.isFile() ? info.size() : 0;
}

// At most this many LibreOffice conversions run at once, using folders profil_1 to profil_8.
constexpr int NOMBRE_DE_PROFILS = 8;
// Milliseconds allowed for `gimp --version`.
constexpr int DELAI_VERSION_GIMP = 20000;

// The Windows folder, from the environment (empty elsewhere).
QString dossier_windows()
{
    QString d = qEnvironmentVariable("SystemRoot");
    if (d.isEmpty())
        d = qEnvironmentVariable("windir");
    return d;
}

#ifndef Q_OS_WIN
// `chemin` is a real folder (no link) of ours, closed to everyone else; made
// so when missing. A folder another user could prepare would let them read
// the documents converted, or hand LibreOffice a profile of their making.
bool un_dossier_prive(const QByteArray &chemin)
{
    // EEXIST is accepted, but the folder is then checked with lstat, not stat, so a symbolic link
    // fails S_ISDIR. It must also be owned by this user, and any group or other permission bits
    // are removed.
    if (::mkdir(chemin.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat etat = {};
    if (::lstat(chemin.constData(), &etat) != 0 || !S_ISDIR(etat.st_mode) || etat.st_uid != ::getuid())
        return false;
    return (etat.st_mode & 0077) == 0 || ::chmod(chemin.constData(), 0700) == 0;
}
#endif

QString argument_de_profil(const QString &profil)
{
    return QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profil).toString(QUrl::FullyEncoded);
}

// Whoever holds a profile's lock is its only rightful user: a LibreOffice
// still running on it was left by a Velinor that died mid-conversion, and
// would take the next conversion over or keep the profile locked. Ended.
void finir_les_restes(const QString &argument)
{
#ifdef Q_OS_LINUX
    // The trailing NUL matters: /proc cmdline separates arguments with NULs, so a match must end
    // where an argument ends, and a longer profile path sharing the prefix is not hit.
    const QByteArray cherche = argument.toUtf8() + '\0';
    const QStringList entrees = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &nom : entrees) {
        bool nombre = false;
        // Non-numeric /proc entries and this process are skipped. A process qualifies only if its
        // /proc folder belongs to this user.
        const pid_t pid = pid_t(nom.toLongLong(&nombre));
        if (!nombre || pid == ::getpid())
            continue;
        struct stat etat = {};
        if (::stat(QFile::encodeName(QStringLiteral("/proc/") + nom).constData(), &etat) != 0
            || etat.st_uid != ::getuid())
            continue;
        QFile ligne(QStringLiteral("/proc/%1/cmdline").arg(nom));
        // SIGKILL gives the leftover no chance to write to the profile afterwards.
        if (ligne.open(QIODevice::ReadOnly) && ligne.readAll().contains(cherche))
            ::kill(pid, SIGKILL);
    }
#else
    Q_UNUSED(argument);
#endif
}

} // namespace

bool dossier_prive(const QString &dossier)
{
    // The grandparent (the cache) is created with ordinary permissions. Only the two levels below
    // it are made private.
    if (!QDir().mkpath(QFileInfo(dossier).absolutePath()))
        return false;
#ifdef Q_OS_WIN
    // The user's local application data is closed to other users already.
    return QDir().mkpath(dossier);
#else
    // The parent (the user's cache) is made as usual; our own two levels are private.
    const QString velinor = QFileInfo(dossier).absolutePath();
    // The outer level is checked first, so the inner folder is only created inside a folder
    // already proven to be ours.
    return un_dossier_prive(QFile::encodeName(velinor)) && un_dossier_prive(QFile::encodeName(dossier));
#endif
}

const QList<Convertisseur> &CONVERTISSEURS()
{
    // Lower-case with the dot, matching the lowered extension that `convertisseurs_pour` compares
    // against. Both office entries share this list.
    static const QStringList bureautique = {".csv", ".doc", ".odp", ".ods", ".odt", ".ppt",
                                            ".rtf", ".xls", ".docx", ".epub", ".pptx", ".xlsx"};
    // Each entry: key, display name, what it opens, formats, executable names looked up on PATH,
    // path patterns tried after PATH, and the Windows dialog filter. The table's order breaks ties
    // in `convertisseurs_pour` and `identifier`.
    static const QList<Convertisseur> table = {
        {"word", "Microsoft Office", "les documents Word, Excel et PowerPoint", bureautique, {"WINWORD.EXE"},
         {"C:\\Program Files\\Microsoft Office\\root\\Office*\\WINWORD.EXE",
          "C:\\Program Files (x86)\\Microsoft Office\\root\\Office*\\WINWORD.EXE",
          "C:\\Program Files\\Microsoft Office\\Office*\\WINWORD.EXE",
          "C:\\Program Files (x86)\\Microsoft Office\\Office*\\WINWORD.EXE"},
         "WINWORD.EXE (WINWORD.EXE);;Exécutables (*.exe)"},
        {"libreoffice", "LibreOffice", "les documents Word, Excel, PowerPoint et OpenDocument", bureautique,
         {"soffice", "libreoffice"},
         {"C:\\Program Files\\LibreOffice\\program\\soffice.exe",
          "C:\\Program Files (x86)\\LibreOffice\\program\\soffice.exe",
          "/Applications/LibreOffice.app/Contents/MacOS/soffice", "/usr/bin/soffice"},
         "soffice.exe (soffice.exe);;Exécutables (*.exe)"},
        {"imagemagick", "ImageMagick", "les fichiers GIMP (.xcf)", {".xcf"}, {"magick", "convert"},
         {"C:\\Program Files\\ImageMagick*\\magick.exe", "C:\\Program Files (x86)\\ImageMagick*\\magick.exe",
          "/usr/bin/magick"},
         "magick.exe (magick.exe);;Exécutables (*.exe)"},
        {"gimp", "GIMP", "les fichiers GIMP (.xcf)", {".xcf"},
         {"gimp-console-2.10", "gimp-console-3.0", "gimp-console"},
         {"C:\\Program Files\\GIMP *\\bin\\gimp-console-*.exe",
          "C:\\Program Files (x86)\\GIMP *\\bin\\gimp-console-*.exe", "/usr/bin/gimp-console"},
         "gimp-console (gimp-console*.exe);;Exécutables (*.exe)"},
    };
    return table;
}

// A linear search of the static table. The pointer returned stays valid for the whole run, and an
// unknown key gives null.
const Convertisseur *fiche(const QString &cle)
{
    for (const Convertisseur &c : CONVERTISSEURS())
        if (c.cle == cle)
            return &c;
    return nullptr;
}

const QList<std::pair<QString, QStringList>> &PREFERENCES()
{
    // An extension listed here gets exactly this list, in this order, and the table is not
    // consulted.
    static const QList<std::pair<QString, QStringList>> p = {{".xcf", {"imagemagick", "gimp"}}};
    return p;
}

const QStringList &PREFERENCE_OFFICE()
{
    // For other formats these keys come first, in this order, when they handle the extension.
    static const QStringList p = {"word", "libreoffice"};
    return p;
}

QString chemin_retenu(const QString &cle)
{
    QString chemin;
    // Even this read goes through `modifier`, under the store's lock, because `objet_chemins` may
    // rebuild the paths object in memory. Nothing is saved here.
    config::modifier([&](Json &s) {
        const Json &o = objet_chemins(s);
        const auto it = o.find(cle.toStdString());
        if (it != o.end())
            chemin = config::texte(*it).trimmed();
    });
    // A stale remembered path is ignored but not erased, as is one naming Windows' own convert
    // tool, so it returns if the file reappears.
    if (chemin.isEmpty() || !QFileInfo(chemin).isFile() || outil_du_systeme(cle, chemin, dossier_windows()))
        return {};
    return chemin;
}

void retenir(const QString &cle, const QString &chemin)
{
    // A blank path forgets the key. A real one is stored trimmed, and the key leaves the refusals
    // so that `refuse` no longer blocks it.
    const QString propre = chemin.trimmed();
    config::modifier([&](Json &s) {
        Json &o = objet_chemins(s);
        if (propre.isEmpty()) {
            o.erase(cle.toStdString());
            return;
        }
        o[cle.toStdString()] = propre.toStdString();
        Json &refus = tableau_refus(s);
        // Erase–remove drops every copy of the key, not only the first.
        refus.erase(std::remove(refus.begin(), refus.end(), Json(cle.toStdString())), refus.end());
    });
    enregistrer();
}

bool refuse(const QString &cle)
{
    // Read-only in effect, though `tableau_refus` may replace a malformed entry in memory.
    bool oui = false;
    config::modifier([&](Json &s) {
        const Json &refus = tableau_refus(s);
        oui = std::find(refus.begin(), refus.end(), Json(cle.toStdString())) != refus.end();
    });
    return oui;
}

void noter_refus(const QString &cle)
{
    config::modifier([&](Json &s) {
        Json &refus = tableau_refus(s);
        // A key already refused is not added twice.
        if (std::find(refus.begin(), refus.end(), Json(cle.toStdString())) == refus.end())
            refus.push_back(cle.toStdString());
    });
    enregistrer();
}

// Literal patterns are returned as written. Expanded matches are sorted in descending string order
// so the highest-named folder wins: "Office16" before "Office15", though "Office9" would precede
// "Office16", since the order is by text, not number.
QString _premier_selon_motifs(const QStringList &motifs)
{
    for (const QString &motif : motifs) {
        if (!a_des_jokers(motif)) {
            if (QFileInfo(motif).isFile())
                return motif;
            continue;
        }
        QStringList trouves = developper(motif);
        std::sort(trouves.begin(), trouves.end(), std::greater<QString>());
        for (const QString &chemin : std::as_const(trouves))
            if (QFileInfo(chemin).isFile())
                return QDir::toNativeSeparators(chemin);
    }
    return {};
}

QString chercher(const QString &cle)
{
    const Convertisseur *c = fiche(cle);
    if (!c)
        return {};
    for (const QString &exe : c->exes) {
        // PATH comes first. A hit that is Windows' convert tool is passed over, and the folder
        // patterns are tried after every name.
        const QString chemin = QStandardPaths::findExecutable(exe);
        if (!chemin.isEmpty() && !outil_du_systeme(cle, chemin, dossier_windows()))
            return QDir::toNativeSeparators(chemin);
    }
    return _premier_selon_motifs(c->dossiers);
}

QString trouver(const QString &cle)
{
    // A find is remembered, which also lifts any refusal for that key, so the next call skips the
    // search.
    const QString retenu = chemin_retenu(cle);
    if (!retenu.isEmpty())
        return retenu;
    const QString trouve = chercher(cle);
    if (!trouve.isEmpty())
        retenir(cle, trouve);
    return trouve;
}

QStringList convertisseurs_pour(const QString &ext)
{
    // ".DOCX" gives "word" then "libreoffice", ".xcf" gives "imagemagick" then "gimp", and an
    // extension no entry handles gives an empty list.
    const QString e = ext.toLower();
    for (const auto &[extension, cles] : PREFERENCES())
        if (extension == e)
            return cles;
    QStringList cles;
    for (const QString &cle : PREFERENCE_OFFICE())
        if (fiche(cle)->formats.contains(e))
            cles << cle;
    for (const Convertisseur &c : CONVERTISSEURS())
        if (!cles.contains(c.cle) && c.formats.contains(e))
            cles << c.cle;
    return cles;
}

QString demander(const QString &cle, const QString &ext, QPointer<QWidget> parent)
{
    const Convertisseur *c = fiche(cle);
    // No dialog for an unknown key, a converter already refused, or when questions are not allowed
    // (null, not an exception).
    if (!c || refuse(cle) || !pont::questions_permises())
        return {};
    const QString texte = texte_question(*c, ext);
    const QString titre = QStringLiteral("Localiser %1").arg(c->nom);
    const QString filtre = WINDOWS ? c->filtre : FILTRE_TOUT;
    // The lambda captures copies only. The file dialog opens only after Yes, and `boite` is
    // checked after exec in case the box was destroyed meanwhile.
    const Reponse reponse = au_premier_plan([parent, texte, titre, filtre] {
        QPointer<QMessageBox> boite = new QMessageBox(QMessageBox::Question, QStringLiteral("Velinor"), texte,
                                                      QMessageBox::Yes | QMessageBox::No, parent_ou_defaut(parent));
        boite->setDefaultButton(QMessageBox::Yes);
        const int choix = boite->exec();
        const bool oui = boite && choix == QMessageBox::Yes;
        delete boite;
        Reponse r;
        r.oui = oui;
        if (oui)
            r.chemin = choisir_fichier(parent_ou_defaut(parent), titre, filtre);
        return r;
    });
    // No, or a box that vanished, counts as a refusal. Refusing LibreOffice for ".docx" marks both
    // "word" and "libreoffice".
    if (!reponse.oui) {
        // A refusal covers every program able to open this format.
        QStringList cles = convertisseurs_pour(ext);
        // Two checks so that the asked key is always refused, even when the extension's list lacks
        // it, without being added twice.
        if (cles.isEmpty())
            cles << cle;
        if (!cles.contains(cle))
            cles << cle;
        for (const QString &k : std::as_const(cles))
            noter_refus(k);
        return {};
    }
    // Yes followed by a cancelled file dialog remembers nothing and refuses nothing, so the
    // question comes again next time.
    if (reponse.chemin.isEmpty())
        return {};
    retenir(cle, reponse.chemin);
    return reponse.chemin.trimmed();
}

std::pair<QString, QString> designer_a_la_main(const QString &ext, QPointer<QWidget> parent)
{
    // Unlike `demander`, refusals are neither checked nor noted: this box only offers to point at
    // a program.
    const QStringList cles = convertisseurs_pour(ext);
    if (cles.isEmpty() || !pont::questions_permises())
        return {};
    const QString noms = noms_de(cles);
    const QString texte = QStringLiteral("Velinor ne sait pas ouvrir les fichiers %1 tout seul, et n'a trouvé ni %2 "
                                         "sur cet ordinateur.")
                              .arg(ext, noms);
    const QString suite = QStringLiteral("Vous pouvez désigner vous-même l'un de ces logiciels s'il est installé "
                                         "ailleurs — ou, plus simplement, ouvrir le fichier dans son logiciel "
                                         "habituel et %1.")
                              .arg(VELINOR_LE_PEUT);
    const QString titre = QStringLiteral("Localiser %1").arg(noms);
    const QString filtre = WINDOWS ? QStringLiteral("Exécutables (*.exe);;Tous les fichiers (*)") : FILTRE_TOUT;
    const QString chemin = au_premier_plan([parent, texte, suite, titre, filtre] {
        QPointer<QMessageBox> boite = new QMessageBox(QMessageBox::Information, QStringLiteral("Velinor"), texte,
                                                      QMessageBox::NoButton, parent_ou_defaut(parent));
        boite->setInformativeText(suite);
        QPushButton *designer = boite->addButton(QStringLiteral("Désigner un logiciel…"), QMessageBox::AcceptRole);
        boite->addButton(QStringLiteral("Fermer"), QMessageBox::RejectRole);
        boite->setDefaultButton(designer);
        boite->exec();
        // Closing the box without a button leaves `clickedButton` different from `designer`, which
        // is read as Fermer.
        const bool oui = boite && boite->clickedButton() == designer;
        delete boite;
        return oui ? choisir_fichier(parent_ou_defaut(parent), titre, filtre) : QString();
    });
    if (chemin.isEmpty())
        return {};
    // The key comes from the chosen file's name, not from the converter that was sought. An
    // unrecognised program is reported and nothing is remembered.
    const QString cle = identifier(chemin, ext);
    if (cle.isEmpty()) {
        const QString refus = QStringLiteral("Velinor ne sait pas se servir de ce logiciel.\n\n"
                                             "Pour les fichiers %1, il sait piloter %2.\n\n"
                                             "Pour tout autre logiciel, imprimez depuis celui-ci vers "
                                             "l'imprimante « Velinor ».")
                                  .arg(ext, noms);
        au_premier_plan([parent, refus] {
            QPointer<QMessageBox> boite = new QMessageBox(QMessageBox::Warning, QStringLiteral("Velinor"), refus,
                                                          QMessageBox::Ok, parent_ou_defaut(parent));
            boite->exec();
            delete boite;
        });
        return {};
    }
    retenir(cle, chemin);
    return {cle, chemin.trimmed()};
}

QString identifier(const QString &chemin, const QString &ext)
{
    // Matching is by prefix of lowered base names. "gimp-console-2.10.exe" gives
    // "gimp-console-2.10", which starts with "gimp-console-2" (the table's "gimp-console-2.10"
    // minus its last suffix), so it is identified as GIMP. The first candidate in order wins.
    const QString nom = QFileInfo(chemin).completeBaseName().toLower();
    if (nom.isEmpty())
        return {};
    QStringList candidats;
    // With no extension, every converter is a candidate, in table order.
    if (ext.isEmpty())
        for (const Convertisseur &c : CONVERTISSEURS())
            candidats << c.cle;
    else
        candidats = convertisseurs_pour(ext);
    for (const QString &cle : std::as_const(candidats))
        for (const QString &exe : fiche(cle)->exes) {
            const QString attendu = QFileInfo(exe).completeBaseName().toLower();
            if (nom.startsWith(attendu))
                return cle;
        }
    return {};
}

QString dossier_des_profils()
{
    // With no writable cache location there is no shared profile folder, and a throwaway profile
    // is used.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        return {};
    return QDir(base).filePath(QStringLiteral("velinor/libreoffice"));
}

QString profil_libreoffice(int rang)
{
    const QString dossier = dossier_des_profils();
    // Rank 0 gives "profil_1".
    return dossier.isEmpty() ? QString() : QDir(dossier).filePath(QStringLiteral("profil_%1").arg(rang + 1));
}

// Move-only owner of either a held lock on a shared profile or a throwaway temporary folder.
// Destroying it releases the lock, or removes the folder through QTemporaryDir's default
// auto-removal.
Profil::Profil(std::unique_ptr<QLockFile> verrou, QString chemin, std::unique_ptr<QTemporaryDir> jetable)
    : verrou_(std::move(verrou)), chemin_(std::move(chemin)), jetable_(std::move(jetable))
{
}

Profil::~Profil() = default;
Profil::Profil(Profil &&) noexcept = default;

Profil prendre_un_profil(int delai_ms)
{
    const QString dossier = dossier_des_profils();
    // A throwaway profile is unique to this run, so it needs no lock.
    if (dossier.isEmpty() || !dossier_prive(dossier)) {
        // Nowhere safe to keep one: a fresh private profile for this run only.
        auto jetable = std::make_unique<QTemporaryDir>(
            QDir(QDir::tempPath()).filePath(QStringLiteral("velinor_lo_XXXXXX")));
        if (!jetable->isValid())
            throw ErreurLecture(QStringLiteral("Impossible de créer un dossier temporaire : %1")
                                    .arg(jetable->errorString()));
        const QString chemin = jetable->path();
        return Profil(nullptr, chemin, std::move(jetable));
    }
    QElapsedTimer chrono;
    chrono.start();
    for (;;) {
        for (int rang = 0; rang < NOMBRE_DE_PROFILS; ++rang) {
            const QString profil = profil_libreoffice(rang);
            // The lock sits beside the profile folder, as "profil_1.lock".
            auto verrou = std::make_unique<QLockFile>(profil + QStringLiteral(".lock"));
            // Held as long as the conversion runs; a lock whose process has died is taken over.
            verrou->setStaleLockTime(0);
            // Each rank is tried without waiting. On success, a LibreOffice left running on that
            // profile is killed before the profile is handed out.
            if (verrou->tryLock(0)) {
                finir_les_restes(argument_de_profil(profil));
                return Profil(std::move(verrou), profil, nullptr);
            }
        }
        // Every profile busy: LibreOffice cannot share one, so wait for the first to come free.
        if (arret_demande())
            throw pont::Annulation();
        if (chrono.elapsed() >= delai_ms)
            throw ErreurLecture(QStringLiteral("LibreOffice est déjà occupé par d'autres conversions : "
                                               "réessayez dans un moment."));
        QThread::msleep(200);
    }
}

QString convertir_en_pdf(const QString &chemin_soffice, const QString &fichier, const QString &dossier_sortie,
                         const QStringList &options)
{
    // A profile of our own, one per conversion running at the same time: a
    // LibreOffice open on the desktop never takes the job over.
    const Profil profil = prendre_un_profil(DELAI_LIBREOFFICE);
    const QString entree = QFileInfo(fichier).absoluteFilePath();
    // Argument order: profile, --headless, the caller's options, then --convert-to pdf, the output
    // folder and the absolute input.
    const QStringList arguments = QStringList{argument_de_profil(profil.chemin()), QStringLiteral("--headless")}
        + options + QStringList{QStringLiteral("--convert-to"), QStringLiteral("pdf"),
        QStringLiteral("--outdir"), QDir::toNativeSeparators(dossier_sortie), QDir::toNativeSeparators(entree)};
    const processus::Issue issue =
        processus::lancer(chemin_soffice, arguments, DELAI_LIBREOFFICE, QStringLiteral("LibreOffice"));
    // Any non-zero exit code is a failure, reported with LibreOffice's error output.
    if (issue.code != 0)
        throw ErreurLecture(QStringLiteral("LibreOffice n'a pas pu convertir le fichier.\nDétail : ")
                            + processus::texte(issue.erreurs));
    const QDir sortie(dossier_sortie);
    // "rapport.final.docx" is expected as "rapport.final.pdf". Failing that, the first PDF in the
    // folder by name is taken.
    const QString attendu = sortie.filePath(QFileInfo(fichier).completeBaseName() + QStringLiteral(".pdf"));
    if (QFileInfo::exists(attendu))
        return attendu;
    const QStringList pdfs = sortie.entryList({QStringLiteral("*.pdf")}, QDir::Files);
    if (pdfs.isEmpty())
        throw ErreurLecture(QStringLiteral("LibreOffice n'a produit aucun fichier PDF."));
    return sortie.filePath(pdfs.constFirst());
}

QStringList arguments_imagemagick(const QString &entree, const QString &sortie)
{
    // The coder is named: the file is read as XCF whatever its bytes pretend
    // to be. Its layers are laid over white at their offsets, hidden ones left out.
    return {QStringLiteral("xcf:") + QDir::toNativeSeparators(entree), QStringLiteral("-background"),
            QStringLiteral("white"), QStringLiteral("-flatten"), QStringLiteral("png:") + QDir::toNativeSeparators(sortie)};
}

QString xcf_via_imagemagick(const QString &chemin_magick, const QString &fichier)
{
    // The output file exists before the run. It is removed on any exception, which is then
    // rethrown, and on an exit code or output that shows failure.
    const QString sortie = sortie_png();
    processus::Issue issue;
    try {
        issue = processus::lancer(chemin_magick, arguments_imagemagick(QFileInfo(fichier).absoluteFilePath(), sortie),
                                  DELAI_IMAGEMAGICK, QStringLiteral("ImageMagick"));
    } catch (...) {
        QFile::remove(sortie);
        throw;
    }
    // The temporary file starts empty, so a size of zero means ImageMagick wrote nothing.
    if (issue.code != 0 || taille(sortie) == 0) {
        QFile::remove(sortie);
        throw ErreurLecture(QStringLiteral("ImageMagick n'a pas pu lire ce fichier XCF."));
    }
    return sortie;
}

QString script_gimp(const QString &entree, const QString &sortie, int version)
{
    // Backslashes become forward slashes, and the input's quotes are escaped so it stays a single
    // Scheme string literal.
    QString e = entree;
    e.replace(QLatin1Char('\\'), QLatin1Char('/'));
    e.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    QString s = sortie;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The XCF loader is named rather than chosen by GIMP from the bytes, so a
    // file that only pretends to be XCF never reaches another importer.
    // GIMP 3 takes one string per file and no drawable when saving.
    if (version >= 3)
        return QStringLiteral("(let* ((image (car (gimp-xcf-load RUN-NONINTERACTIVE \"%1\"))) "
                              "(calque (car (gimp-image-flatten image)))) "
                              "(gimp-file-save RUN-NONINTERACTIVE image \"%2\" -1) "
                              "(gimp-image-delete image))")
            .arg(e, s);
    return QStringLiteral("(let* ((image (car (gimp-xcf-load 0 \"%1\" \"%1\"))) "
                          "(calque (car (gimp-image-flatten image)))) "
                          "(gimp-file-save RUN-NONINTERACTIVE image calque \"%2\" \"%2\") "
                          "(gimp-image-delete image))")
        .arg(e, s);
}

QStringList arguments_gimp(const QString &entree, const QString &sortie, int version)
{
    // -i, -d and -f run GIMP with no interface, no data and no fonts loaded. The second -b batch
    // quits GIMP after the script.
    QStringList a = {QStringLiteral("-i"), QStringLiteral("-d"), QStringLiteral("-f")};
    // GIMP 3 has several batch languages and names none by default.
    if (version >= 3)
        a << QStringLiteral("--batch-interpreter=plug-in-script-fu-eval");
    a << QStringLiteral("-b") << script_gimp(entree, sortie, version) << QStringLiteral("-b")
      << QStringLiteral("(gimp-quit 0)");
    return a;
}

int version_gimp_du_nom(const QString &chemin)
{
    // "gimp-console-2.10" (a Windows base name) and "gimp-console-2" (the base name of
    // /usr/bin/gimp-console-2.10) both give 2. "gimp-console" has no number and gives 0.
    static const QRegularExpression motif(QStringLiteral("^gimp(?:-console)?-(\\d+)(?:\\.|$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = motif.match(QFileInfo(chemin).completeBaseName());
    if (m.hasMatch())
        return m.captured(1).toInt();
    // "gimp-2.10.exe" gives completeBaseName "gimp-2.10": also caught above.
    return 0;
}

int version_gimp_du_texte(const QByteArray &texte)
{
    // Output containing "version 3.0.2" gives 3. No match gives 0, which callers read as unknown.
    static const QRegularExpression motif(QStringLiteral("version (\\d+)\\."));
    const QRegularExpressionMatch m = motif.match(QString::fromUtf8(texte));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

int version_gimp(const QString &chemin_gimp)
{
    // A link such as /usr/bin/gimp-console names its version through its target.
    const QString reel = QFileInfo(chemin_gimp).canonicalFilePath();
    for (const QString &nom : {chemin_gimp, reel})
        if (const int v = version_gimp_du_nom(nom))
            return v;
    // Shared across load threads under the mutex. It is released while `--version` runs, so two
    // threads may both run it and store the same value.
    static QMutex garde;
    static QHash<QString, int> connues;
    {
        QMutexLocker verrou(&garde);
        if (connues.contains(reel))
            return connues.value(reel);
    }
    // Defaults to 2 when the output names no version or the launch fails. That result is cached
    // too, but a cancellation propagates uncached.
    int version = 2;
    try {
        const processus::Issue issue =
            processus::lancer(chemin_gimp, {QStringLiteral("--version")}, DELAI_VERSION_GIMP, QStringLiteral("GIMP"));
        if (const int v = version_gimp_du_texte(issue.sortie + issue.erreurs))
            version = v;
    } catch (const pont::Annulation &) {
        throw;
    } catch (const std::exception &) {
    }
    QMutexLocker verrou(&garde);
    connues.insert(reel, version);
    return version;
}

QString xcf_via_gimp(const QString &chemin_gimp, const QString &fichier)
{
    const int version = version_gimp(chemin_gimp);
    const QString sortie = sortie_png();
    const QString entree = QFileInfo(fichier).absoluteFilePath();
    processus::Issue issue;
    try {
        issue = processus::lancer(chemin_gimp, arguments_gimp(entree, sortie, version), DELAI_GIMP,
                                  QStringLiteral("GIMP"));
    } catch (...) {
        QFile::remove(sortie);
        throw;
    }
    // Only the output's size decides success; GIMP's exit code is not consulted. The error text is
    // cut to 400 characters.
    if (taille(sortie) == 0) {
        QFile::remove(sortie);
        throw ErreurLecture(QStringLiteral("GIMP n'a pas pu convertir ce fichier XCF.\nDétail : ")
                            + processus::texte(issue.erreurs).left(400));
    }
    return sortie;
}

bool outil_du_systeme(const QString &cle, const QString &chemin, const QString &dossier_windows)
{
    // Windows' own convert.exe (a disk tool) shares ImageMagick's old name.
    if (cle != QLatin1String("imagemagick") || dossier_windows.isEmpty())
        return false;
    // Plain text work, so that the rule reads a Windows path alike on every system.
    const auto propre = [](QString p) {
        p.replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (p.endsWith(QLatin1Char('/')))
            p.chop(1);
        return p;
    };
    const QString p = propre(chemin);
    const qsizetype barre = p.lastIndexOf(QLatin1Char('/'));
    // The name after the last slash, with ".exe" removed whatever its case, must be "convert", and
    // a folder part must exist.
    QString nom = p.mid(barre + 1);
    if (nom.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        nom.chop(4);
    if (barre < 0 || nom.compare(QLatin1String("convert"), Qt::CaseInsensitive) != 0)
        return false;
    const QString dossier = p.left(barre);
    const QString windows = propre(dossier_windows);
    // With SystemRoot "C:\Windows", "C:\Windows\System32\convert.exe" is the system tool, while
    // "C:\WindowsApps\convert.exe" is not, because the match requires the folder itself or the
    // folder followed by a slash.
    return dossier.compare(windows, Qt::CaseInsensitive) == 0
        || dossier.startsWith(windows + QLatin1Char('/'), Qt::CaseInsensitive);
}

} // namespace convertisseurs
