#include "app/console_win.h"

#include <windows.h>

#include <cstdio>
#include <io.h>

namespace console_win {
namespace {

bool mene_quelque_part(DWORD flux)
{
    const HANDLE h = GetStdHandle(flux);
    return h && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

void rouvrir(DWORD flux, FILE *fichier)
{
    FILE *rouvert = nullptr;
    if (_wfreopen_s(&rouvert, L"CONOUT$", L"w", fichier) == 0)
        SetStdHandle(flux, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fichier))));
}

} // namespace

bool rattacher_console_parente()
{
    const bool sortie = mene_quelque_part(STD_OUTPUT_HANDLE);
    const bool erreur = mene_quelque_part(STD_ERROR_HANDLE);
    if (sortie && erreur)
        return false;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return false;
    if (!sortie)
        rouvrir(STD_OUTPUT_HANDLE, stdout);
    if (!erreur)
        rouvrir(STD_ERROR_HANDLE, stderr);
    return true;
}

} // namespace console_win
