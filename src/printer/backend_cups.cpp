// The CUPS backend of the virtual printer: CUPS runs it (as root, being mode 0700) for every
// job of the queue "Velinor" with the job's PDF on stdin or in the file named by argv[6], and
// DEVICE_URI = "velinor:" + the percent-encoded spool file + "?uid=" + the user it belongs to.
// Only root can change a queue's device URI, so the user is the one the installation named;
// the job's own user name (argv[2]) is whatever the printing program claimed, and only logged.
//
// The job is written as that user and nobody else: every privilege is dropped before the
// spool path is even looked at, the path is walked without following any link, and the job
// appears under the spool file's name only once complete, so that the watcher never takes
// half a print.
//
// Qt-free on purpose: it runs as root inside the print service.

#include "printer/dossier_sur.h"

#include <cerrno>
#include <climits>
#include <csignal>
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

struct Adresse {
    std::string spool;
    uid_t uid = 0;
};

/// The spool file and its user from the device URI; false when the URI is not ours, is
/// malformed, or names no user (a queue made by an older installation).
bool lire_uri(const char *uri, Adresse &adresse)
{
    static const std::string schema = "velinor:";
    static const std::string cle = "?uid=";
    if (!uri || std::strncmp(uri, schema.c_str(), schema.size()) != 0)
        return false;
    const char *p = uri + schema.size();
    std::string chemin;
    for (; *p && *p != '?'; ++p) {
        if (*p != '%') {
            chemin += *p;
            continue;
        }
        const int fort = p[1] ? valeur_hexa(p[1]) : -1;
        const int faible = fort >= 0 && p[2] ? valeur_hexa(p[2]) : -1;
        if (faible < 0)
            return false;
        chemin += static_cast<char>(fort * 16 + faible);
        p += 2;
    }
    if (std::strncmp(p, cle.c_str(), cle.size()) != 0)
        return false;
    p += cle.size();
    unsigned long long uid = 0;
    size_t chiffres = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++chiffres) {
        uid = uid * 10 + static_cast<unsigned>(*p - '0');
        if (chiffres >= 10 || uid >= static_cast<unsigned long long>(static_cast<uid_t>(-1)))
            return false;
    }
    if (*p || chiffres == 0 || chemin.find('\0') != std::string::npos)
        return false;
    adresse.spool = chemin;
    adresse.uid = static_cast<uid_t>(uid);
    return true;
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

/// A name given by whoever printed, fit for one line of CUPS's log: a line break there would
/// let it speak to CUPS as the backend ("ATTR:", "STATE:").
std::string pour_le_journal(const char *texte)
{
    std::string r;
    for (const char *p = texte; *p && r.size() < 64; ++p)
        r += static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f ? '?' : *p;
    return r;
}

/// Becomes `compte` for good: its groups, its group, its user, with no way back.
bool devenir(const passwd &compte)
{
    const uid_t uid = compte.pw_uid;
    const gid_t gid = compte.pw_gid;
    if (geteuid() == 0) {
        if (initgroups(compte.pw_name, gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
            return false;
    }
    if (getuid() != uid || geteuid() != uid || getgid() != gid || getegid() != gid)
        return false;
    return setuid(0) != 0;
}

// What SIGTERM (a job cancelled in CUPS) must remove: the job's temporary, once named.
volatile sig_atomic_t temporaire_a_effacer = 0;
int dossier_du_temporaire = -1;
char nom_du_temporaire[NAME_MAX + 1];

extern "C" void sur_arret(int)
{
    if (temporaire_a_effacer)
        unlinkat(dossier_du_temporaire, nom_du_temporaire, 0);
    _exit(CUPS_BACKEND_FAILED);
}

void ecouter_arret()
{
    struct sigaction action {};
    action.sa_handler = sur_arret;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
}

struct Travail {
    int source = -1;      ///< the job's PDF
    Adresse adresse;      ///< where it goes, and whose it is
    std::string job;      ///< CUPS's job id, for the temporary's name
};

int livrer(const Travail &t, const passwd &compte)
{
    std::string dossier, nom;
    if (!dossier_sur::separer(t.adresse.spool, dossier, nom))
        return echec("fichier d'attente invalide : " + t.adresse.spool);

    std::string raison;
    const int d = dossier_sur::ouvrir(dossier, compte.pw_uid, raison);
    if (d < 0)
        return echec(raison + " ; impression refusée");

    const std::string temporaire = "." + nom + "." + t.job + "." + std::to_string(getpid()) + ".part";
    if (temporaire.size() > NAME_MAX)
        return echec("nom de fichier d'attente trop long : " + nom);
    std::memcpy(nom_du_temporaire, temporaire.c_str(), temporaire.size() + 1);
    dossier_du_temporaire = d;
    temporaire_a_effacer = 1;
    const int f = openat(d, temporaire.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (f < 0) {
        temporaire_a_effacer = 0;
        return echec(erreur_systeme("impossible d'écrire dans " + dossier));
    }
    const auto abandonner = [&](const std::string &message) {
        unlinkat(d, temporaire.c_str(), 0);
        temporaire_a_effacer = 0;
        return echec(message);
    };
    // A set-group-id folder would give the job a group of the folder's choosing.
    struct stat etat {};
    if (fstat(f, &etat) != 0 || etat.st_uid != compte.pw_uid || etat.st_gid != compte.pw_gid) {
        close(f);
        return abandonner("le fichier écrit dans " + dossier + " ne prendrait pas le groupe de "
                          + compte.pw_name + " ; impression refusée");
    }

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
    if (!ok || total == 0)
        return abandonner(ok ? "le travail est vide" : erreur_systeme("écriture interrompue"));

    // Never over a print the watcher has not taken yet: a link fails when the name exists.
    for (int essai = 0;; ++essai) {
        if (linkat(d, temporaire.c_str(), d, nom.c_str(), 0) == 0)
            break;
        if (errno != EEXIST)
            return abandonner(erreur_systeme("impossible de déposer " + t.adresse.spool));
        if (essai >= ATTENTE_SPOOL_LIBRE_S * 5) {
            unlinkat(d, temporaire.c_str(), 0);
            temporaire_a_effacer = 0;
            std::fprintf(stderr, "INFO: Velinor : l'impression précédente n'a pas encore été reprise ; "
                                 "nouvel essai plus tard\n");
            return CUPS_BACKEND_RETRY;
        }
        usleep(200 * 1000);
    }
    unlinkat(d, temporaire.c_str(), 0);
    temporaire_a_effacer = 0;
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
    ecouter_arret();

    Travail t;
    t.job = argv[1];
    for (char &c : t.job)
        if (c == '/' || c == '.')
            c = '_';
    if (t.job.size() > 32)
        t.job.resize(32);
    if (!lire_uri(std::getenv("DEVICE_URI"), t.adresse))
        return echec("adresse de périphérique invalide (velinor:/chemin/du/fichier?uid=N) ; "
                     "réinstallez l'imprimante depuis Velinor");
    if (t.adresse.uid == 0)
        return echec("l'imprimante ne dépose jamais un travail en tant que root ; impression refusée");
    const passwd *trouve = getpwuid(t.adresse.uid);
    if (!trouve)
        return echec("utilisateur inconnu : " + std::to_string(t.adresse.uid));
    // Kept whole: getpwuid's storage does not outlive the next lookup.
    const std::string nom_compte = trouve->pw_name;
    passwd compte = *trouve;
    compte.pw_name = const_cast<char *>(nom_compte.c_str());
    std::fprintf(stderr, "INFO: Velinor : travail %s de « %s », déposé pour %s\n", t.job.c_str(),
                 pour_le_journal(argv[2]).c_str(), nom_compte.c_str());

    // The job file belongs to CUPS: opened before the identity changes.
    t.source = STDIN_FILENO;
    if (argc == 7) {
        t.source = open(argv[6], O_RDONLY | O_CLOEXEC);
        if (t.source < 0)
            return echec(erreur_systeme(std::string("travail illisible ") + argv[6]));
    }
    if (!devenir(compte))
        return echec(erreur_systeme("impossible de prendre l'identité de " + nom_compte));
    return livrer(t, compte);
}
