#pragma once

// A stand-in for the Windows facilities of the virtual printer: it records what the printer
// asks of the system and answers as each test scripts it. Files are real: the replacing
// move is a real rename, refused (like Windows does) while another descriptor holds the
// file under an exclusive lock.

#include "printer/driver_velinor.h"
#include "printer/plateforme_imprimante.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

class PlateformeFactice : public driver_velinor::Plateforme
{
public:
    struct Lancement {
        std::string executable, ligne, dossier;
        bool sans_fenetre;
        bool drapeau_stop; ///< whether a stop flag lay there when it started

    };

    std::string exe = "/opt/velinor/velinor";
    bool mutex_tenu = false;             ///< another watcher already holds the mutex
    std::function<bool()> sonde_mutex;   ///< answer of mutex_present, when set
    bool mutex_pris = false;
    std::function<Sortie(const QString &commande)> reponse = [](const QString &) { return Sortie{0, {}}; };
    std::vector<std::string> lignes;     ///< command lines run
    Elevation elevation{Fin::terminee, 0, 0};
    std::function<void()> partie_elevee; ///< what the elevated half does to the system, when it runs
    std::vector<std::pair<std::vector<std::string>, std::string>> elevations; ///< (arguments, folder)
    std::vector<Lancement> lancements;
    std::string erreur_lancement;        ///< when set, lancer fails with it
    std::map<std::string, std::string> valeurs; ///< "key|name" → data
    std::string erreur_registre;
    std::optional<std::vector<std::string>> imprimantes = std::vector<std::string>();

    std::string systeme = "C:\\Windows\\System32";
    std::vector<std::string> dossiers_crees; ///< folders asked for, as given
    std::vector<std::string> programmes;     ///< executables run by `executer`

    static constexpr const char *POWERSHELL = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
    static constexpr const char *PREFIXE =
        "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe -NoProfile -NonInteractive -Command \"";

    /// The PowerShell command of a recorded line (the line must have the expected form).
    static QString commande(const std::string &ligne)
    {
        const QString l = QString::fromStdString(ligne);
        if (!l.startsWith(QLatin1String(PREFIXE)) || !l.endsWith(QLatin1Char('"')))
            return QStringLiteral("<forme inattendue> ") + l;
        return l.mid(int(std::strlen(PREFIXE))).chopped(1);
    }
    QStringList commandes() const
    {
        QStringList r;
        for (const std::string &l : lignes)
            r << commande(l);
        return r;
    }

    std::string executable() override { return exe; }
    std::string dossier_systeme() override { return systeme; }
    bool mutex_present(const std::string &nom) override
    {
        verifier_nom(nom);
        return sonde_mutex ? sonde_mutex() : mutex_tenu;
    }
    bool prendre_mutex(const std::string &nom) override
    {
        verifier_nom(nom);
        if (mutex_tenu)
            return false;
        mutex_pris = true;
        return true;
    }
    Sortie executer(const std::string &programme, const std::string &ligne, int delai_ms) override
    {
        programmes.push_back(programme);
        if (delai_ms != 240000)
            throw std::logic_error("PowerShell runs for 240 s at most");
        lignes.push_back(ligne);
        return reponse(commande(ligne));
    }
    Elevation executer_eleve(const std::string &, const std::vector<std::string> &arguments,
                             const std::string &dossier, int delai_ms) override
    {
        if (delai_ms != 300000)
            throw std::logic_error("the elevated half is waited for 300 s");
        elevations.emplace_back(arguments, dossier);
        if (partie_elevee && elevation.fin == Fin::terminee)
            partie_elevee();
        return elevation;
    }
    void lancer(const std::string &executable, const std::string &ligne, const std::string &dossier,
                bool sans_fenetre) override
    {
        if (!erreur_lancement.empty())
            throw std::runtime_error(erreur_lancement);
        lancements.push_back({executable, ligne, dossier, sans_fenetre,
                              QFileInfo::exists(driver_velinor::chemins().DRAPEAU_STOP)});
    }
    void ecrire_valeur_utilisateur(const std::string &cle, const std::string &nom,
                                   const std::string &donnee) override
    {
        if (!erreur_registre.empty())
            throw std::runtime_error(erreur_registre);
        valeurs[cle + "|" + nom] = donnee;
    }
    void effacer_valeur_utilisateur(const std::string &cle, const std::string &nom) override
    {
        valeurs.erase(cle + "|" + nom);
    }
    std::optional<std::vector<std::string>> imprimantes_locales() override { return imprimantes; }
    void creer_dossier(const std::string &chemin) override
    {
        dossiers_crees.push_back(chemin);
        const QString dossier = QDir::fromNativeSeparators(QString::fromStdString(chemin));
        if (!QDir().mkpath(dossier))
            throw std::runtime_error("mkpath refusé");
    }
    void remplacer(const std::string &source, const std::string &destination) override
    {
        const int fd = ::open(source.c_str(), O_RDONLY);
        if (fd < 0)
            throw std::runtime_error(std::strerror(errno));
        const bool libre = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        if (!libre)
            throw std::runtime_error("fichier ouvert par un autre processus");
        if (std::rename(source.c_str(), destination.c_str()) != 0)
            throw std::runtime_error(std::strerror(errno));
    }

private:
    static void verifier_nom(const std::string &nom)
    {
        if (nom != driver_velinor::NOM_MUTEX)
            throw std::logic_error("unexpected mutex name");
    }
};

/// Holds a file open under an exclusive lock, as a print job still being written.
class FichierTenu
{
public:
    explicit FichierTenu(const QString &chemin)
        : fd_(::open(QFile::encodeName(chemin).constData(), O_RDONLY))
    {
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~FichierTenu() { relacher(); }
    bool tenu() const { return fd_ >= 0; }
    void relacher()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

/// The messages of the printer's log, without their date and time.
inline QStringList messages_journal()
{
    QFile f(driver_velinor::chemins().FICHIER_LOG);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList messages;
    for (const QString &ligne : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        messages << ligne.mid(22); // "[DD/MM/YYYY HH:MM:SS] "
    return messages;
}

/// A stand-in environment: its waits are recorded (and may act), its clock is `quand`.
struct EnvironnementFactice {
    PlateformeFactice plateforme;
    std::vector<int> attentes_ms;
    std::function<void(int rang)> entre_deux; ///< runs at every wait, rank from 1
    QDateTime quand = QDateTime::currentDateTime();

    driver_velinor::Environnement env()
    {
        driver_velinor::Environnement e;
        e.plateforme = &plateforme;
        e.attendre = [this](std::chrono::milliseconds d) {
            attentes_ms.push_back(int(d.count()));
            if (entre_deux)
                entre_deux(int(attentes_ms.size()));
        };
        e.maintenant = [this] { return quand; };
        return e;
    }
};
