#include "lecture_office.h"

#include "import/aiguillage.h"
#include "import/convertisseurs.h"
#include "import/erreurs.h"
#include "import/lecture_pdf.h"
#include "import/office_win.h"
#include "import/pont.h"
#include "import/protection_office.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QThread>

namespace lecture_office {
namespace {

const QString VERS_VELINOR = QStringLiteral("imprimez-le vers l'imprimante « Velinor ».");

QTemporaryDir dossier_temporaire(const char *prefixe)
{
    QTemporaryDir dossier(QDir(QDir::tempPath()).filePath(QLatin1String(prefixe) + QStringLiteral("XXXXXX")));
    if (!dossier.isValid())
        throw ErreurLecture(QStringLiteral("Impossible de créer un dossier temporaire : %1").arg(dossier.errorString()));
    return dossier;
}

QString ecrire_delai(double delai)
{
    QString texte = QString::number(delai, 'g', 10);
    if (!texte.contains(QLatin1Char('.')) && !texte.contains(QLatin1Char('e')))
        texte += QStringLiteral(".0");
    return texte;
}

// Microsoft Office exports the document itself; only Windows has it to drive.
Resultat par_automatisation(office_win::Application application, const QString &chemin)
{
#ifdef Q_OS_WIN
    // PowerPoint takes no password when opening: an encrypted file must never reach it.
    protection_office::refuser_si_protege(chemin);
    QTemporaryDir dossier = dossier_temporaire("velinor_");
    const QString pdf = dossier.filePath(QFileInfo(chemin).completeBaseName() + QStringLiteral(".pdf"));
    const QString absolu = QFileInfo(chemin).canonicalFilePath();
    std::wstring erreur;
    // Office may never answer (a question on an invisible window): a stop gives up the wait.
    QThread *fil = QThread::currentThread();
    const auto arret = [fil] { return fil->isInterruptionRequested(); };
    if (!office_win::exporter_en_pdf(application, QDir::toNativeSeparators(absolu).toStdWString(),
                                     QDir::toNativeSeparators(pdf).toStdWString(), erreur, arret)) {
        if (arret())
            throw pont::Annulation();
        throw ErreurLecture(QString::fromStdWString(erreur));
    }
    return _office_pdf_to_pixmap(pdf);
#else
    Q_UNUSED(application);
    Q_UNUSED(chemin);
    throw ErreurLecture(QStringLiteral("Microsoft Office ne se pilote que sous Windows."));
#endif
}

} // namespace

std::optional<QString> _sibling_exe(const QString &word_exe, const QString &nom)
{
    const QDir dossier = QFileInfo(word_exe).absoluteDir();
    if (!dossier.exists())
        throw ErreurLecture(QStringLiteral("Dossier introuvable : %1").arg(QDir::toNativeSeparators(dossier.path())));
    const QFileInfoList entrees = dossier.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                        | QDir::System, QDir::Name);
    for (const QFileInfo &entree : entrees)
        if (entree.fileName().compare(nom, Qt::CaseInsensitive) == 0 && entree.isFile())
            return entree.filePath();
    return std::nullopt;
}

void _wait_for_file(const QString &chemin, double delai)
{
    QDeadlineTimer fin(qint64(delai * 1000));
    for (;;) {
        QFile f(chemin);
        if (f.open(QIODevice::ReadOnly) && f.read(4).size() == 4)
            return;
        if (fin.hasExpired())
            break;
        if (QThread::currentThread()->isInterruptionRequested())
            throw pont::Annulation();
        QThread::msleep(150);
    }
    throw ErreurLecture(QStringLiteral("Le fichier PDF généré est inaccessible après %1s : %2")
                            .arg(ecrire_delai(delai), QDir::toNativeSeparators(chemin)));
}

Resultat _office_pdf_to_pixmap(const QString &pdf)
{
    _wait_for_file(pdf);
    return lecture_pdf::_load_pdf(pdf, false);
}

bool _ressemble_a_un_document(const QString &chemin)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray debut = f.read(4096);
    if (debut.isEmpty())
        return false;
    if (debut.startsWith(QByteArrayLiteral("PK\x03\x04")))
        return true;
    if (debut.startsWith(QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")))
        return true;
    if (debut.contains('\0'))
        return false;
    qsizetype lisibles = 0;
    for (const char c : debut) {
        const auto o = static_cast<unsigned char>(c);
        lisibles += (o >= 32 || o == 9 || o == 10 || o == 13) ? 1 : 0;
    }
    return lisibles * 100 > debut.size() * 95;
}

Resultat _load_via_msword(const QString &chemin, const QString &word_exe)
{
    Q_UNUSED(word_exe);
    return par_automatisation(office_win::Application::Word, chemin);
}

Resultat _load_via_msexcel(const QString &chemin, const QString &excel_exe)
{
    // The path only proves Excel is there; the automation object comes by its name.
    Q_UNUSED(excel_exe);
    return par_automatisation(office_win::Application::Excel, chemin);
}

Resultat _load_via_mspowerpoint(const QString &chemin, const QString &ppt_exe)
{
    Q_UNUSED(ppt_exe);
    return par_automatisation(office_win::Application::PowerPoint, chemin);
}

QString _filtre_csv(const QByteArray &debut)
{
    // Valid UTF-8, a sequence cut at the end of the sample aside.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString texte = utf8(debut);
    const int jeu = utf8.hasError() ? 1 : 76; // LibreOffice's codes for Windows-1252 and UTF-8

    // The separator present on the most lines, outside quoted text; on a
    // tie the semicolon wins, since French numbers hold commas.
    const char candidats[] = {';', '\t', ','};
    int lignes[3] = {0, 0, 0};
    int lues = 0;
    for (const QString &ligne : texte.split(QLatin1Char('\n'))) {
        if (ligne.trimmed().isEmpty())
            continue;
        if (++lues > 20)
            break;
        bool vu[3] = {false, false, false};
        bool cite = false;
        for (const QChar c : ligne) {
            if (c == QLatin1Char('"'))
                cite = !cite;
            else if (!cite)
                for (int i = 0; i < 3; ++i)
                    vu[i] = vu[i] || c == QLatin1Char(candidats[i]);
        }
        for (int i = 0; i < 3; ++i)
            lignes[i] += vu[i];
    }
    int choix = 2; // a comma when nothing is found
    for (int i = 0; i < 3; ++i)
        if (lignes[i] > lignes[choix] || (lignes[i] == lignes[choix] && lignes[i] > 0 && i < choix))
            choix = i;
    return QStringLiteral("--infilter=CSV:%1,34,%2,1").arg(int(candidats[choix])).arg(jeu);
}

Resultat _load_via_libreoffice(const QString &chemin, const QString &soffice)
{
    const QString programme = soffice.isEmpty() ? convertisseurs::trouver(QStringLiteral("libreoffice")) : soffice;
    if (programme.isEmpty())
        throw ErreurLecture(QStringLiteral("LibreOffice est introuvable sur cet ordinateur.\n\n"
                                           "Ouvrez le document dans son logiciel habituel et ")
                            + VERS_VELINOR);
    // LibreOffice would only fail after seconds with a generic error.
    protection_office::refuser_si_protege(chemin);
    QTemporaryDir dossier = dossier_temporaire("velinor_lo_");
    QStringList options;
    if (QFileInfo(chemin).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0) {
        QFile csv(chemin);
        ouvrir_en_lecture(csv);
        options << _filtre_csv(csv.read(1 << 20));
    }
    const QString pdf = convertisseurs::convertir_en_pdf(programme, chemin, dossier.path(), options);
    return _office_pdf_to_pixmap(pdf);
}

Resultat _convertir_office(const QString &chemin, const QString &ext, const QString &cle, const QString &exe)
{
    if (cle != QLatin1String("word"))
        return _load_via_libreoffice(chemin, exe);
    const QString e = ext.toLower();
    if (aiguillage::WORD_EXTS().contains(e))
        return _load_via_msword(chemin, exe);
    if (aiguillage::EXCEL_EXTS().contains(e)) {
        const auto excel = _sibling_exe(exe, QStringLiteral("EXCEL.EXE"));
        if (!excel)
            throw ErreurLecture(QStringLiteral("Excel introuvable à côté de Word."));
        return _load_via_msexcel(chemin, *excel);
    }
    const auto powerpoint = _sibling_exe(exe, QStringLiteral("POWERPNT.EXE"));
    if (!powerpoint)
        throw ErreurLecture(QStringLiteral("PowerPoint introuvable à côté de Word."));
    return _load_via_mspowerpoint(chemin, *powerpoint);
}

Resultat _load_office(const QString &chemin, const QString &ext)
{
    verifier_lisible(chemin);
    // Told at once: no suite can open it, and none should be asked about.
    protection_office::refuser_si_protege(chemin);
    const QStringList cles = convertisseurs::convertisseurs_pour(ext);
    for (const QString &cle : cles) {
        const QString exe = convertisseurs::trouver(cle);
        if (exe.isEmpty())
            continue;
        try {
            return _convertir_office(chemin, ext, cle, exe);
        } catch (const pont::Annulation &) {
            throw;
        } catch (const std::exception &) {
            // The next suite may do better, unless the batch is being stopped.
            if (arret_demande())
                throw pont::Annulation();
        }
    }
    for (const QString &cle : cles) {
        if (convertisseurs::refuse(cle))
            continue;
        const QString exe = convertisseurs::demander(cle, ext);
        if (!exe.isEmpty())
            return _convertir_office(chemin, ext, cle, exe);
        break;
    }
    const auto [cle, exe] = convertisseurs::designer_a_la_main(ext);
    if (!cle.isEmpty() && !exe.isEmpty())
        return _convertir_office(chemin, ext, cle, exe);
    throw ErreurLecture(QStringLiteral("Ce document n'a pas pu être ouvert.\n\n"
                                       "Ouvrez-le dans son logiciel habituel et ")
                        + VERS_VELINOR);
}

} // namespace lecture_office
