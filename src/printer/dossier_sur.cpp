#include "printer/dossier_sur.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dossier_sur {

namespace {

/// More components than any real data folder has: a longer walk is refused.
constexpr size_t COMPOSANTS_MAX = 64;

bool composants(const std::string &chemin, std::vector<std::string> &liste)
{
    if (chemin.empty() || chemin.front() != '/' || chemin.size() >= PATH_MAX
        || chemin.find('\0') != std::string::npos)
        return false;
    liste.clear();
    if (chemin == "/")
        return true;
    size_t debut = 1;
    for (;;) {
        const size_t fin = chemin.find('/', debut);
        const std::string morceau = chemin.substr(debut, fin == std::string::npos ? std::string::npos : fin - debut);
        if (morceau.empty() || morceau == "." || morceau == ".." || liste.size() >= COMPOSANTS_MAX)
            return false;
        liste.push_back(morceau);
        if (fin == std::string::npos)
            return true;
        debut = fin + 1;
    }
}

/// Why a folder on the way (`dernier`: the folder itself) may not be trusted; empty when it may.
std::string defaut(const struct stat &etat, uid_t proprietaire, bool dernier, const std::string &chemin)
{
    if (!S_ISDIR(etat.st_mode))
        return "« " + chemin + " » est un lien ou n'est pas un dossier";
    if (dernier) {
        if (etat.st_uid != proprietaire)
            return "le dossier « " + chemin + " » n'appartient pas à l'utilisateur " + std::to_string(proprietaire);
        if (etat.st_mode & (S_IWGRP | S_IWOTH))
            return "le dossier « " + chemin + " » est modifiable par d'autres que son propriétaire";
        return {};
    }
    if (etat.st_uid != 0 && etat.st_uid != proprietaire)
        return "le dossier « " + chemin + " » appartient à un autre utilisateur";
    // A sticky folder (/tmp) lets nobody rename or remove what others put there.
    if ((etat.st_mode & (S_IWGRP | S_IWOTH)) && !(etat.st_mode & S_ISVTX))
        return "le dossier « " + chemin + " » est modifiable par d'autres";
    return {};
}

} // namespace

bool separer(const std::string &chemin, std::string &dossier, std::string &nom)
{
    std::vector<std::string> liste;
    if (!composants(chemin, liste) || liste.empty())
        return false;
    nom = liste.back();
    const size_t barre = chemin.rfind('/');
    dossier = barre == 0 ? "/" : chemin.substr(0, barre);
    return true;
}

int ouvrir(const std::string &dossier, uid_t proprietaire, std::string &raison)
{
    std::vector<std::string> liste;
    if (!composants(dossier, liste)) {
        raison = "chemin refusé : « " + dossier + " »";
        return -1;
    }
    int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::string parcouru = "/";
    for (size_t i = 0;; ++i) {
        struct stat etat {};
        if (fd < 0 || fstat(fd, &etat) != 0) {
            raison = "« " + parcouru + " » inaccessible : " + std::strerror(errno);
            if (fd >= 0)
                close(fd);
            return -1;
        }
        raison = defaut(etat, proprietaire, i == liste.size(), parcouru);
        if (!raison.empty() || i == liste.size()) {
            if (!raison.empty()) {
                close(fd);
                return -1;
            }
            return fd;
        }
        // O_PATH with O_NOFOLLOW would hand back the link itself: fstat above tells it apart.
        const int suivant = openat(fd, liste[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        const int erreur = errno;
        close(fd);
        fd = suivant;
        errno = erreur;
        parcouru += (parcouru.size() > 1 ? "/" : "") + liste[i];
    }
}

} // namespace dossier_sur
