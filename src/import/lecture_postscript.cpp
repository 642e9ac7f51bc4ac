#include "lecture_postscript.h"

#include "import/erreurs.h"
#include "import/lecture_pdf.h"
#include "import/processus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace lecture_postscript {

QString chemin_ghostscript()
{
    // Windows installs the console program under its own name.
    for (const char *nom : {"gs", "gswin64c", "gswin32c"}) {
        const QString chemin = QStandardPaths::findExecutable(QString::fromLatin1(nom));
        if (!chemin.isEmpty())
            return chemin;
    }
    return {};
}

bool est_eps(const QString &ext, const QByteArray &entete)
{
    if (ext != QLatin1String(".ps") && !ext.isEmpty())
        return true;
    if (entete.startsWith("\xC5\xD0\xD3\xC6"))
        return true;
    const QByteArray premiere = entete.left(entete.indexOf('\n'));
    return premiere.startsWith("%!PS-Adobe") && premiere.contains("EPSF");
}

QStringList arguments(const QString &entree, const QString &sortie, bool eps)
{
    QStringList a = {QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                     QStringLiteral("-dQUIET"), QStringLiteral("-sDEVICE=pdfwrite"),
                     QStringLiteral("-sOutputFile=") + QDir::toNativeSeparators(sortie)};
    if (eps)
        a << QStringLiteral("-dEPSCrop");
    // -f: the name is a file to run, even if it begins with a dash.
    a << QStringLiteral("-f") << QDir::toNativeSeparators(entree);
    return a;
}

Resultat _load_postscript(const QString &chemin, const QString &ext)
{
    verifier_arret();
    QByteArray entete;
    {
        QFile fichier(chemin);
        ouvrir_en_lecture(fichier);
        entete = fichier.read(256);
    }
    const QString gs = chemin_ghostscript();
    if (gs.isEmpty())
        throw ErreurLecture(QStringLiteral("Les fichiers PostScript demandent Ghostscript, introuvable sur cet ordinateur.\n"
                                           "Installez Ghostscript, puis ouvrez à nouveau le fichier."));
    QTemporaryDir dossier(QDir(QDir::tempPath()).filePath(QStringLiteral("velinor_XXXXXX")));
    if (!dossier.isValid())
        throw ErreurLecture(QStringLiteral("Impossible de créer un dossier temporaire : %1").arg(dossier.errorString()));
    const QString pdf = dossier.filePath(QStringLiteral("pages.pdf"));
    const processus::Issue issue =
        processus::lancer(gs, arguments(QFileInfo(chemin).absoluteFilePath(), pdf, est_eps(ext, entete)),
                          DELAI_GHOSTSCRIPT, QStringLiteral("Ghostscript"));
    if (issue.code != 0 || QFileInfo(pdf).size() == 0) {
        journaliser(QStringLiteral("Ghostscript : ") + processus::texte(issue.sortie + issue.erreurs));
        throw ErreurLecture(QStringLiteral("Ghostscript n'a pas pu lire ce fichier PostScript : "
                                           "il est endommagé ou d'une variante non prise en charge."));
    }
    return lecture_pdf::_load_pdf(pdf);
}

} // namespace lecture_postscript
