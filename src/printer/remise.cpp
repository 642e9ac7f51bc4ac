#include "remise.h"

#include "app/config.h"
#include "printer/driver_velinor.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace remise {

namespace {

/// A connection that says nothing is dropped after this.
constexpr int PATIENCE_GUICHET_MS = 10000;
/// How long the listening side gives a window that may hold the address to answer.
constexpr int SONDE_MS = 300;

#ifndef Q_OS_WIN
/// `dossier` exists as a real folder of ours that nobody else may enter; made so if missing.
bool dossier_prive(const QString &dossier)
{
    const QByteArray nom = QFile::encodeName(dossier);
    if (::mkdir(nom.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat etat {};
    if (::lstat(nom.constData(), &etat) != 0 || !S_ISDIR(etat.st_mode) || etat.st_uid != ::geteuid())
        return false;
    return (etat.st_mode & 077) == 0 || ::chmod(nom.constData(), 0700) == 0;
}
#endif

} // namespace

QString adresse()
{
#ifdef Q_OS_WIN
    // A pipe name is seen by the whole machine: the user's name keeps each user's apart,
    // and the pipe's own access list (UserAccessOption) keeps everyone else out.
    QString utilisateur;
    for (const QChar c : qEnvironmentVariable("USERNAME"))
        if (c.isLetterOrNumber())
            utilisateur += c;
    return QStringLiteral("velinor-remise-") + utilisateur;
#else
    // Qt makes sure the runtime folder is the user's own, mode 0700.
    const QString execution = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (execution.isEmpty())
        return {};
    const QString dossier = QDir(execution).filePath(QStringLiteral("velinor"));
    if (!dossier_prive(dossier))
        return {};
    const QString chemin = QDir(dossier).filePath(QStringLiteral("remise"));
    if (QFile::encodeName(chemin).size() >= qsizetype(sizeof(sockaddr_un::sun_path)))
        return {};
    return chemin;
#endif
}

bool remettre(const QString &adresse, const QString &chemin, int delai_ms)
{
    if (adresse.isEmpty() || chemin.isEmpty())
        return false;
    QElapsedTimer montre;
    montre.start();
    const auto reste = [&] { return int(std::max<qint64>(0, delai_ms - montre.elapsed())); };

    QLocalSocket socket;
    socket.connectToServer(adresse);
    if (!socket.waitForConnected(std::min(reste(), 1000)))
        return false;
    const nlohmann::json demande = {{"remise", 1},
                                    {"limite", QDateTime::currentMSecsSinceEpoch() + reste()},
                                    {"chemin", chemin.toStdString()}};
    socket.write(QByteArray::fromStdString(demande.dump()) + '\n');
    if (!socket.waitForBytesWritten(reste()))
        return false;

    QByteArray reponse;
    while (!reponse.contains('\n')) {
        if (socket.bytesAvailable() == 0 && (reste() == 0 || !socket.waitForReadyRead(reste())))
            return false;
        reponse += socket.read(8 - reponse.size());
        if (reponse.size() >= 8 && !reponse.contains('\n'))
            return false;
    }
    return reponse == "ok\n";
}

bool remettre_impression(const QStringList &fichiers)
{
    if (fichiers.size() != 1 || !config::get_reunir_impressions()
        || !driver_velinor::_vient_du_driver(fichiers.first()))
        return false;
    return remettre(adresse(), QFileInfo(fichiers.first()).absoluteFilePath());
}

// ---- the listening side ------------------------------------------------------------

Guichet::Guichet(Accueil accueil, QObject *parent) : QObject(parent), accueil_(std::move(accueil)) {}

Guichet::~Guichet()
{
    fermer();
}

bool Guichet::ecouter(const QString &adresse)
{
    fermer();
    if (adresse.isEmpty())
        return false;
    {
        // Another window answering there keeps its prints.
        QLocalSocket sonde;
        sonde.connectToServer(adresse);
        if (sonde.waitForConnected(SONDE_MS)) {
            sonde.abort();
            return false;
        }
    }
    // Nobody answers: a socket left by a window that ended without removing it.
    QLocalServer::removeServer(adresse);
    serveur_ = new QLocalServer(this);
    serveur_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!serveur_->listen(adresse)) {
        delete serveur_;
        serveur_ = nullptr;
        return false;
    }
    connect(serveur_, &QLocalServer::newConnection, this, &Guichet::nouvelle_connexion);
    return true;
}

bool Guichet::ecoute() const
{
    return serveur_ && serveur_->isListening();
}

void Guichet::fermer()
{
    if (!serveur_)
        return;
    serveur_->close();
    delete serveur_;
    serveur_ = nullptr;
}

void Guichet::nouvelle_connexion()
{
    while (QLocalSocket *socket = serveur_->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { lire(socket); });
        QTimer::singleShot(PATIENCE_GUICHET_MS, socket, [socket] { socket->abort(); });
        lire(socket);
    }
}

void Guichet::lire(QLocalSocket *socket)
{
    if (socket->property("repondu").toBool())
        return;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > TAILLE_MAX)
            socket->abort();
        return;
    }
    const QByteArray ligne = socket->readLine(TAILLE_MAX + 1);
    bool pris = false;
    try {
        const nlohmann::json demande = nlohmann::json::parse(ligne.toStdString());
        const auto chemin = demande.at("chemin").get<std::string>();
        const auto limite = demande.at("limite").get<qint64>();
        // Past this, the sender may already have opened its own window.
        if (demande.at("remise") == 1 && QDateTime::currentMSecsSinceEpoch() <= limite - MARGE_MS)
            pris = accueil_(QString::fromStdString(chemin));
    } catch (const std::exception &) {
        pris = false;
    }
    socket->setProperty("repondu", true);
    socket->write(pris ? "ok\n" : "non\n");
    socket->flush();
    socket->disconnectFromServer();
}

} // namespace remise
