#pragma once

// Reaching a folder through a path that nobody else can bend: Qt-free, shared by the CUPS
// backend (which runs it after becoming the spool's owner) and by the elevated half of the
// installation (which runs it as root before naming the folder in the queue's device URI).

#include <string>

#include <sys/types.h>

namespace dossier_sur {

/// Splits an absolute path into its folder and its last name. False when the path is not
/// absolute, holds an empty, "." or ".." component, ends with a slash or is too long: such a
/// path is refused rather than resolved.
bool separer(const std::string &chemin, std::string &dossier, std::string &nom);

/// Opens `dossier` (absolute, as `separer` accepts it) one component at a time from "/",
/// never following a link. Every folder on the way must belong to root or to `proprietaire`
/// and be writable by nobody else, unless it has the sticky bit (as /tmp); the folder itself
/// must belong to `proprietaire` and be writable neither by its group nor by others.
/// Returns an O_PATH descriptor, good for the *at calls, or -1 with the French reason.
int ouvrir(const std::string &dossier, uid_t proprietaire, std::string &raison);

} // namespace dossier_sur
