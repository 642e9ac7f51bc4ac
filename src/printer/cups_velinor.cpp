// The elevated half of the printer on Linux: the CUPS queue "Velinor" on the backend
// `velinor`, whose device URI names the installing user's spool file.

#include "driver_velinor.h"

#include "printer/plateforme_imprimante.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>

#include <cstdio>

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

/// Puts the backend where CUPS looks for it, from the program's own files, when missing there.
bool placer_backend(const Environnement &env)
{
    const QString cible = QDir(dossier_backends_cups()).filePath(QString::fromUtf8(NOM_BACKEND));
    if (QFileInfo::exists(cible))
        return true;
    const QString source =
        QFileInfo(chemin_velinor(env)).absoluteDir().filePath(QStringLiteral("velinor-cups"));
    if (!QFileInfo(source).isFile()) {
        journal(QStringLiteral("Programme de réception introuvable : ") + source);
        return false;
    }
    const QString temporaire = cible + QStringLiteral(".velinor-tmp");
    QFile::remove(temporaire);
    // Owner-only: CUPS runs a backend as root only when nobody else may run or change it.
    const bool ok = QFile::copy(source, temporaire)
        && QFile::setPermissions(temporaire, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        && std::rename(QFile::encodeName(temporaire).constData(), QFile::encodeName(cible).constData()) == 0;
    if (!ok) {
        QFile::remove(temporaire);
        journal(QStringLiteral("Impossible de placer le programme de réception dans ") + dossier_backends_cups());
    }
    return ok;
}

} // namespace

QString dossier_backends_cups()
{
    // CUPS_SERVERBIN is CUPS's own way of naming another server folder.
    const QString serveur = qEnvironmentVariable("CUPS_SERVERBIN", QStringLiteral("/usr/lib/cups"));
    return QDir(serveur).filePath(QStringLiteral("backend"));
}

QString _uri_cups(const QString &spool)
{
    return QString::fromUtf8(NOM_BACKEND) + QLatin1Char(':')
        + QString::fromLatin1(QUrl::toPercentEncoding(spool, "/"));
}

QStringList _arguments_lpadmin(const QString &spool, const QString &ppd)
{
    return {QStringLiteral("-p"), QString::fromUtf8(NOM_IMPRIMANTE), QStringLiteral("-E"),
            QStringLiteral("-v"), _uri_cups(spool), QStringLiteral("-P"), ppd,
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
    if (!placer_backend(env))
        return 3;

    QTemporaryFile ppd(QDir::temp().filePath(QStringLiteral("velinor_XXXXXX.ppd")));
    if (!ppd.open() || ppd.write(PPD) < 0 || !ppd.flush()) {
        journal(QStringLiteral("Impossible d'écrire la description de l'imprimante : ") + ppd.errorString());
        return 4;
    }
    ppd.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    // A queue left by an earlier installation is replaced.
    lancer_lpadmin(env, {QStringLiteral("-x"), QString::fromUtf8(NOM_IMPRIMANTE)});
    const Plateforme::Sortie creation = lancer_lpadmin(env, _arguments_lpadmin(spool, ppd.fileName()));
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
