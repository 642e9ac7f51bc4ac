#include "erreurs.h"

#include "import/pont.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

#include <utility>

#ifdef Q_OS_WIN
#include "import/acces_win.h"
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Why the system refuses the file, from its own error code: Qt reports every
// refusal as a plain open error, which cannot tell a lock from anything else.
struct Refus {
    bool verrouille = false;
    QString texte;
};

Refus refus_systeme(const QString &chemin)
{
#ifdef Q_OS_WIN
    const acces_win::Refus refus = acces_win::refus_ouverture(chemin.toStdWString());
    return {refus.verrouille, QString::fromStdWString(refus.texte)};
#else
    // Non-blocking, so that a file turned into a pipe meanwhile cannot hold the thread.
    const int fd = ::open(QFile::encodeName(chemin).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    const int code = errno;
    return {code == EACCES || code == EPERM, QString::fromLocal8Bit(std::strerror(code))};
#endif
}

} // namespace

QString message_composant_manquant(const QString &format, const QString &composant)
{
    return QStringLiteral("Les fichiers %1 demandent %2, qui n'a pas pu être chargé.\n"
                          "Réinstallez Velinor pour rétablir ce composant.")
        .arg(format, composant);
}

namespace {
Q_LOGGING_CATEGORY(journal_lecture, "velinor.lecture", QtWarningMsg)
}

QString image_endommagee(const QString &format)
{
    return QStringLiteral("image %1 endommagée ou tronquée : le fichier est abîmé ou incomplet").arg(format);
}

QString image_trop_grande(const QString &format, QSize taille)
{
    QString texte = QStringLiteral("image %1 trop grande").arg(format);
    if (taille.isValid() && !taille.isEmpty())
        texte += QStringLiteral(" (%1 × %2 pixels)").arg(taille.width()).arg(taille.height());
    return texte + QStringLiteral(" : elle dépasse ce que Velinor peut charger en mémoire");
}

QString variante_non_prise_en_charge(const QString &format)
{
    return QStringLiteral("image %1 d'une variante non prise en charge").arg(format);
}

namespace {
const QString SUITE_ABIMEE = QStringLiteral(" : la partie illisible est en gris");
thread_local QStringList degats;
} // namespace

QString image_abimee_placee(const QString &format)
{
    return QStringLiteral("image %1 endommagée ou tronquée").arg(format) + SUITE_ABIMEE;
}

bool est_image_abimee_placee(const QString &ligne)
{
    return ligne.endsWith(SUITE_ABIMEE);
}

void signaler_degat(const QString &message)
{
    if (!degats.contains(message))
        degats << message;
}

QStringList prendre_degats()
{
    return std::exchange(degats, {});
}

void journaliser(const QString &texte)
{
    qCDebug(journal_lecture).noquote() << texte;
}

bool arret_demande()
{
    return QThread::currentThread()->isInterruptionRequested();
}

void verifier_arret()
{
    // A stop, not a reading error: no reader may take it for a failure and try something else.
    if (arret_demande())
        throw pont::Annulation();
}

void ouvrir_en_lecture(QFile &fichier)
{
    const QFileInfo info(fichier.fileName());
    if (!info.exists())
        throw ErreurAcces(QStringLiteral("fichier introuvable"), false);
    if (info.isDir())
        throw ErreurAcces(QStringLiteral("c'est un dossier, pas un fichier"), false);
    // A pipe or a device could block the load or never end.
    if (!info.isFile())
        throw ErreurAcces(QStringLiteral("ce n'est pas un fichier ordinaire"), false);
    if (fichier.open(QIODevice::ReadOnly))
        return;
    const Refus refus = refus_systeme(fichier.fileName());
    if (refus.verrouille)
        throw ErreurAcces(QStringLiteral("accès refusé (fichier verrouillé ?)"), true);
    const QString texte = refus.texte.isEmpty() ? fichier.errorString() : refus.texte;
    throw ErreurAcces(QStringLiteral("lecture impossible : %1").arg(texte), false);
}

void verifier_lisible(const QString &chemin)
{
    QFile fichier(chemin);
    ouvrir_en_lecture(fichier);
}

QByteArray lire_tout(const QString &chemin)
{
    QFile fichier(chemin);
    ouvrir_en_lecture(fichier);
    QByteArray octets = fichier.readAll();
    if (fichier.error() != QFileDevice::NoError)
        throw ErreurAcces(QStringLiteral("lecture impossible : %1").arg(fichier.errorString()), false);
    return octets;
}
