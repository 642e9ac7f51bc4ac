// The CUPS backend of the virtual printer: CUPS runs it (as root, being mode 0700) for every
// job of the queue "Velinor" with the job's PDF on stdin or in the file named by argv[6], and
// DEVICE_URI = "velinor:" + the percent-encoded spool file. The job is written beside the
// spool file, as the spool folder's owner, and appears under the spool file's name only once
// complete: the watcher must never take half a print.
//
// Qt-free on purpose: it runs as root inside the print service.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The backend exit codes of CUPS (cups/backend.h).
constexpr int CUPS_BACKEND_OK = 0;
constexpr int CUPS_BACKEND_FAILED = 1;
constexpr int CUPS_BACKEND_RETRY = 6;

/// How long a finished job waits for the watcher to take the previous one.
constexpr int ATTENTE_SPOOL_LIBRE_S = 30;

int echec(const std::string &message)
{
    std::fprintf(stderr, "ERROR: Velinor : %s\n", message.c_str());
    return CUPS_BACKEND_FAILED;
}

std::string erreur_systeme(const std::string &quoi)
{
    return quoi + " : " + std::strerror(errno);
}

int valeur_hexa(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// The spool file's path from the device URI; empty when the URI is not ours or malformed.
std::string spool_depuis_uri(const char *uri)
{
    static const std::string schema = "velinor:";
    if (!uri || std::strncmp(uri, schema.c_str(), schema.size()) != 0)
        return {};
    std::string chemin;
    for (const char *p = uri + schema.size(); *p; ++p) {
        if (*p != '%') {
            chemin += *p;
            continue;
        }
        const int fort = p[1] ? valeur_hexa(p[1]) : -1;
        const int faible = fort >= 0 && p[2] ? valeur_hexa(p[2]) : -1;
        if (faible < 0)
            return {};
        chemin += static_cast<char>(fort * 16 + faible);
        p += 2;
    }
    if (chemin.empty() || chemin.front() != '/' || chemin.find('\0') != std::string::npos)
        return {};
    return chemin;
}

bool tout_ecrire(int fd, const char *donnees, size_t taille)
{
    while (taille > 0) {
        const ssize_t n = write(fd, donnees, taille);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        donnees += n;
        taille -= static_cast<size_t>(n);
    }
    return true;
}

/// Becomes the folder's owner for good: its groups, its group, its user.
bool devenir(uid_t uid, gid_t gid)
{
    const passwd *compte = getpwuid(uid);
    if (compte ? initgroups(compte->pw_name, gid) != 0 : setgroups(0, nullptr) != 0)
        return false;
    if (setgid(gid) != 0 || setuid(uid) != 0)
        return false;
    // Must not be able to come back.
    return uid == 0 || setuid(0) != 0;
}

struct Travail {
    int source = -1;      ///< the job's PDF
    std::string spool;    ///< the spool file
    std::string job;      ///< CUPS's job id, for the temporary's name
    std::string usager;   ///< who printed
};

int livrer(const Travail &t)
{
    const size_t barre = t.spool.rfind('/');
    const std::string dossier = barre == 0 ? "/" : t.spool.substr(0, barre);
    const std::string nom = t.spool.substr(barre + 1);
    if (nom.empty() || nom == "." || nom == "..")
        return echec("fichier d'attente invalide : " + t.spool);

    // The folder itself is never a link: a link there could point anywhere root can write.
    const int d = open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (d < 0)
        return echec(erreur_systeme("dossier d'attente inaccessible " + dossier));
    struct stat etat {};
    if (fstat(d, &etat) != 0)
        return echec(erreur_systeme("dossier d'attente illisible " + dossier));

    const passwd *usager = getpwnam(t.usager.c_str());
    if (!usager)
        return echec("utilisateur inconnu : " + t.usager);
    if (etat.st_uid != usager->pw_uid)
        return echec("le dossier " + dossier + " n'appartient pas à " + t.usager + " ; impression refusée");
    if (etat.st_mode & S_IWOTH)
        return echec("le dossier " + dossier + " est modifiable par tous ; impression refusée");
    if (!devenir(etat.st_uid, etat.st_gid))
        return echec(erreur_systeme("impossible de prendre l'identité de " + t.usager));

    const std::string temporaire = "." + nom + "." + t.job + "." + std::to_string(getpid()) + ".part";
    const int f = openat(d, temporaire.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (f < 0)
        return echec(erreur_systeme("impossible d'écrire dans " + dossier));

    char tampon[65536];
    bool ok = true;
    size_t total = 0;
    for (;;) {
        const ssize_t n = read(t.source, tampon, sizeof tampon);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!tout_ecrire(f, tampon, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
        total += static_cast<size_t>(n);
    }
    ok = ok && fsync(f) == 0;
    ok = close(f) == 0 && ok;
    if (!ok || total == 0) {
        const std::string raison = ok ? "le travail est vide" : erreur_systeme("écriture interrompue");
        unlinkat(d, temporaire.c_str(), 0);
        return echec(raison);
    }

    // Never over a print the watcher has not taken yet: a link fails when the name exists.
    for (int essai = 0;; ++essai) {
        if (linkat(d, temporaire.c_str(), d, nom.c_str(), 0) == 0)
            break;
        if (errno != EEXIST) {
            const std::string raison = erreur_systeme("impossible de déposer " + t.spool);
            unlinkat(d, temporaire.c_str(), 0);
            return echec(raison);
        }
        if (essai >= ATTENTE_SPOOL_LIBRE_S * 5) {
            unlinkat(d, temporaire.c_str(), 0);
            std::fprintf(stderr, "INFO: Velinor : l'impression précédente n'a pas encore été reprise ; "
                                 "nouvel essai plus tard\n");
            return CUPS_BACKEND_RETRY;
        }
        usleep(200 * 1000);
    }
    unlinkat(d, temporaire.c_str(), 0);
    close(d);
    return CUPS_BACKEND_OK;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 1) {
        // Device discovery: the queue is created with its URI, nothing to offer.
        return CUPS_BACKEND_OK;
    }
    if (argc < 6 || argc > 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return CUPS_BACKEND_FAILED;
    }

    Travail t;
    t.job = argv[1];
    t.usager = argv[2];
    for (char &c : t.job)
        if (c == '/' || c == '.')
            c = '_';
    t.spool = spool_depuis_uri(std::getenv("DEVICE_URI"));
    if (t.spool.empty())
        return echec("adresse de périphérique invalide (velinor:/chemin/du/fichier)");

    // The job file belongs to CUPS: opened before the identity changes.
    t.source = STDIN_FILENO;
    if (argc == 7) {
        t.source = open(argv[6], O_RDONLY | O_CLOEXEC);
        if (t.source < 0)
            return echec(erreur_systeme(std::string("travail illisible ") + argv[6]));
    }
    return livrer(t);
}
