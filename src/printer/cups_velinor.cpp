// The elevated half of the printer on Linux: the CUPS queue "Velinor" on the backend
// `velinor`, whose device URI names the installing user's spool file and that user. It runs
// as root on a path its caller gave: the user comes from pkexec, never from the arguments,
// and the path is taken only in a folder of that user's that nobody else can bend.

#include "driver_velinor.h"

#include "printer/dossier_sur.h"
#include "printer/plateforme_imprimante.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace driver_velinor {

namespace {

/// Every job reaches the backend as a PDF: CUPS's filters convert what programs print
/// (PostScript, text, images) and pdftopdf hands the result over unchanged.
constexpr const char *PPD = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: French
*LanguageEncoding: UTF-8
*PCFileName: "VELINOR.PPD"
*Manufacturer: "Velinor"
*Product: "(Velinor)"
*ModelName: "Velinor"
*ShortNickName: "Velinor"
*NickName: "Velinor, imprimante virtuelle"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsVersion: 2.4
*cupsFilter2: "application/vnd.cups-pdf application/pdf 0 -"
*OpenUI *PageSize/Format: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize A5/A5: "<</PageSize[420 595]>>setpagedevice"
*PageSize A3/A3: "<</PageSize[842 1191]>>setpagedevice"
*PageSize Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*PageSize Legal/Legal: "<</PageSize[612 1008]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion/Format: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion A5/A5: "<</PageSize[420 595]>>setpagedevice"
*PageRegion A3/A3: "<</PageSize[842 1191]>>setpagedevice"
*PageRegion Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*PageRegion Legal/Legal: "<</PageSize[612 1008]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*ImageableArea A5/A5: "0 0 420 595"
*ImageableArea A3/A3: "0 0 842 1191"
*ImageableArea Letter/Letter: "0 0 612 792"
*ImageableArea Legal/Legal: "0 0 612 1008"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension A5/A5: "420 595"
*PaperDimension A3/A3: "842 1191"
*PaperDimension Letter/Letter: "612 792"
*PaperDimension Legal/Legal: "612 1008"
*DefaultFont: Courier
)PPD";

QString lpadmin()
{
    return QStringLiteral("/usr/sbin/lpadmin");
}

Plateforme::Sortie lancer_lpadmin(const Environnement &env, const QStringList &arguments)
{
    QStringList ligne{lpadmin()};
    ligne << arguments;
    return env.plateforme->executer(lpadmin().toStdString(), _ligne_windows(ligne).toStdString(),
                                    DELAI_POWERSHELL_S * 1000);
}

/// A backend is a small program: anything larger is not ours.
constexpr off_t TAILLE_BACKEND_MAX = 64 * 1024 * 1024;
constexpr const char *NOM_SPOOL = "velinor_spool.pdf";

QString texte_systeme(const std::string &texte)
{
    return QString::fromUtf8(texte.c_str());
}

/// The whole of a regular file opened at `fd`, at most TAILLE_BACKEND_MAX bytes.
bool lire_tout(int fd, const struct stat &etat, QByteArray &contenu)
{
    if (!S_ISREG(etat.st_mode) || etat.st_size > TAILLE_BACKEND_MAX)
        return false;
    contenu.resize(qsizetype(etat.st_size));
    qsizetype lu = 0;
    while (lu < contenu.size()) {
        const ssize_t n = read(fd, contenu.data() + lu, size_t(contenu.size() - lu));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        lu += n;
    }
    char reste;
    return read(fd, &reste, 1) == 0;
}

/// The backend's bytes from `source`, if root's and changeable by root alone, folders included.
bool lire_source(const QString &source, QByteArray &contenu)
{
    std::string dossier, nom, raison;
    if (!dossier_sur::separer(QFile::encodeName(source).toStdString(), dossier, nom)) {
        journal(QStringLiteral("Programme de réception refusé (chemin) : ") + source);
        return false;
    }
    const int d = dossier_sur::ouvrir(dossier, 0, raison);
    if (d < 0) {
        journal(QStringLiteral("Programme de réception refusé : ") + texte_systeme(raison));
        return false;
    }
    const int f = openat(d, nom.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const int erreur = errno;
    close(d);
    if (f < 0) {
        journal(QStringLiteral("Programme de réception introuvable : %1 (%2)")
                    .arg(source, QString::fromLocal8Bit(std::strerror(erreur))));
        return false;
    }
    struct stat etat {};
    const bool sur = fstat(f, &etat) == 0 && S_ISREG(etat.st_mode) && etat.st_uid == 0
        && !(etat.st_mode & (S_IWGRP | S_IWOTH));
    const bool ok = sur && lire_tout(f, etat, contenu);
    close(f);
    if (!sur)
        journal(QStringLiteral("Programme de réception refusé : ") + source
                + QStringLiteral(" n'appartient pas à root ou est modifiable par d'autres"));
    else if (!ok)
        journal(QStringLiteral("Programme de réception illisible : ") + source);
    return ok;
}

/// Whether `nom` in `d` is already the backend: the same bytes, root's, owner-only.
bool deja_en_place(int d, const char *nom, const QByteArray &contenu)
{
    const int f = openat(d, nom, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (f < 0)
        return false;
    struct stat etat {};
    QByteArray present;
    const bool pareil = fstat(f, &etat) == 0 && etat.st_uid == 0 && (etat.st_mode & 07777) == 0700
        && etat.st_size == contenu.size() && lire_tout(f, etat, present) && present == contenu;
    close(f);
    return pareil;
}

/// Written whole beside the installed backend, then renamed over it in one step.
bool ecrire_backend(int d, const QByteArray &contenu)
{
    const std::string temporaire = std::string(NOM_BACKEND) + ".velinor-tmp";
    unlinkat(d, temporaire.c_str(), 0);
    // Owner-only: CUPS runs a backend as root only when nobody else may run or change it.
    const int f = openat(d, temporaire.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (f < 0)
        return false;
    bool ok = fchmod(f, 0700) == 0;
    for (qsizetype ecrit = 0; ok && ecrit < contenu.size();) {
        const ssize_t n = write(f, contenu.constData() + ecrit, size_t(contenu.size() - ecrit));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        ecrit += ok ? n : 0;
    }
    ok = ok && fsync(f) == 0;
    ok = close(f) == 0 && ok;
    ok = ok && renameat(d, temporaire.c_str(), d, NOM_BACKEND) == 0;
    if (!ok)
        unlinkat(d, temporaire.c_str(), 0);
    return ok;
}

} // namespace

qint64 _uid_demandeur()
{
    // pkexec sets it and clears the rest of the environment; anyone else who could set it
    // is already root.
    const QByteArray pkexec = qgetenv("PKEXEC_UID");
    if (pkexec.isEmpty())
        return qint64(getuid());
    bool ok = false;
    const qint64 uid = pkexec.toLongLong(&ok);
    for (const char c : pkexec)
        ok = ok && c >= '0' && c <= '9';
    return ok && uid < qint64(uid_t(-1)) ? uid : -1;
}

QString _refus_spool(const QString &spool, qint64 uid)
{
    if (uid < 0)
        return QStringLiteral("utilisateur demandeur illisible (PKEXEC_UID)");
    if (uid == 0)
        return QStringLiteral("l'imprimante ne s'installe pas pour root : installez-la depuis la session "
                              "de l'utilisateur qui l'emploiera");
    if (!getpwuid(uid_t(uid)))
        return QStringLiteral("utilisateur inconnu : %1").arg(uid);
    std::string dossier, nom, raison;
    if (!dossier_sur::separer(QFile::encodeName(spool).toStdString(), dossier, nom) || nom != NOM_SPOOL)
        return QStringLiteral("fichier d'attente refusé : « %1 »").arg(spool);
    const int d = dossier_sur::ouvrir(dossier, uid_t(uid), raison);
    if (d < 0)
        return texte_systeme(raison);
    close(d);
    return {};
}

bool _placer_backend(const QString &source, const QString &dossier)
{
    QByteArray contenu;
    if (!lire_source(source, contenu))
        return false;
    std::string raison;
    const int d = dossier_sur::ouvrir(QFile::encodeName(dossier).toStdString(), 0, raison);
    if (d < 0) {
        journal(QStringLiteral("Dossier des programmes de réception refusé : ") + texte_systeme(raison));
        return false;
    }
    if (deja_en_place(d, NOM_BACKEND, contenu)) {
        close(d);
        return true;
    }
    const bool ok = ecrire_backend(d, contenu);
    close(d);
    journal(ok ? QStringLiteral("Programme de réception placé dans ") + dossier
               : QStringLiteral("Impossible de placer le programme de réception dans ") + dossier);
    return ok;
}

QString dossier_backends_cups()
{
    // CUPS_SERVERBIN is CUPS's own way of naming another server folder.
    const QString serveur = qEnvironmentVariable("CUPS_SERVERBIN", QStringLiteral("/usr/lib/cups"));
    return QDir(serveur).filePath(QStringLiteral("backend"));
}

QString _uri_cups(const QString &spool, uint uid)
{
    // '?' in the path is encoded with the rest: the first one starts the user's part.
    return QString::fromUtf8(NOM_BACKEND) + QLatin1Char(':')
        + QString::fromLatin1(QUrl::toPercentEncoding(spool, "/")) + QStringLiteral("?uid=%1").arg(uid);
}

QStringList _arguments_lpadmin(const QString &spool, uint uid, const QString &ppd)
{
    return {QStringLiteral("-p"), QString::fromUtf8(NOM_IMPRIMANTE), QStringLiteral("-E"),
            QStringLiteral("-v"), _uri_cups(spool, uid), QStringLiteral("-P"), ppd,
            QStringLiteral("-D"), QStringLiteral("Velinor — mise en page"),
            // A refused job is dropped, not a reason to stop the queue for everyone.
            QStringLiteral("-o"), QStringLiteral("printer-error-policy=abort-job"),
            QStringLiteral("-o"), QStringLiteral("printer-is-shared=false")};
}

int _admin_installer_cups(const Environnement &env, const QString &spool)
{
    if (!QFileInfo(lpadmin()).isExecutable()) {
        journal(QStringLiteral("CUPS absent : ") + lpadmin() + QStringLiteral(" introuvable"));
        return 2;
    }
    const qint64 uid = _uid_demandeur();
    const QString refus = _refus_spool(spool, uid);
    if (!refus.isEmpty()) {
        journal(QStringLiteral("Partie élevée : fichier d'attente refusé : ") + refus);
        return 5;
    }
    const QString source = QFileInfo(chemin_velinor(env)).absoluteDir().filePath(QStringLiteral("velinor-cups"));
    if (!_placer_backend(source, dossier_backends_cups()))
        return 3;

    QTemporaryFile ppd(QDir::temp().filePath(QStringLiteral("velinor_XXXXXX.ppd")));
    if (!ppd.open() || ppd.write(PPD) < 0 || !ppd.flush()) {
        journal(QStringLiteral("Impossible d'écrire la description de l'imprimante : ") + ppd.errorString());
        return 4;
    }
    ppd.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    // A queue left by an earlier installation is replaced.
    lancer_lpadmin(env, {QStringLiteral("-x"), QString::fromUtf8(NOM_IMPRIMANTE)});
    const Plateforme::Sortie creation = lancer_lpadmin(env, _arguments_lpadmin(spool, uint(uid), ppd.fileName()));
    if (creation.code != 0) {
        journal(QStringLiteral("Échec lpadmin : ") + QString::fromStdString(creation.texte).trimmed());
        return 4;
    }
    journal(QStringLiteral("Partie élevée : file d'impression CUPS créée"));
    return 0;
}

int _admin_desinstaller_cups(const Environnement &env)
{
    lancer_lpadmin(env, {QStringLiteral("-x"), QString::fromUtf8(NOM_IMPRIMANTE)});
    journal(QStringLiteral("Partie élevée : file d'impression CUPS retirée"));
    return 0;
}

} // namespace driver_velinor
