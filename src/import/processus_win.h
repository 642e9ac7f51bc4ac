#pragma once

/// Windows side of starting outside programs (no Qt here).
namespace processus_win {

/// Asks for the child's window to be hidden: `startup_info` is the
/// STARTUPINFOW given to CreateProcessW, `drapeaux` its creation flags.
void cacher_fenetre(void *startup_info, unsigned long *drapeaux);

} // namespace processus_win
