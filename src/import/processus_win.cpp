#include "processus_win.h"

#include <windows.h>

namespace processus_win {

void cacher_fenetre(void *startup_info, unsigned long *drapeaux)
{
    auto *info = static_cast<STARTUPINFOW *>(startup_info);
    info->dwFlags |= STARTF_USESHOWWINDOW;
    info->wShowWindow = SW_HIDE;
    *drapeaux |= CREATE_NO_WINDOW;
}

} // namespace processus_win
