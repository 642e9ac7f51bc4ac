#include "chrome/apparence_win.h"

#include <windows.h>

namespace apparence_win {
namespace {

using PoseAttribut = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);

PoseAttribut fonction_dwm()
{
    // Looked up once; only from the system folder, never beside the program.
    static const PoseAttribut fonction = []() -> PoseAttribut {
        HMODULE dwm = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!dwm)
            return nullptr;
        return reinterpret_cast<PoseAttribut>(
            reinterpret_cast<void *>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
    }();
    return fonction;
}

} // namespace

bool _poser(void *hwnd, int attribut, int valeur)
{
    const PoseAttribut fonction = fonction_dwm();
    if (!fonction || !hwnd)
        return false;
    const INT32 valeur32 = valeur;
    return fonction(static_cast<HWND>(hwnd), static_cast<DWORD>(attribut), &valeur32,
                    sizeof valeur32) == S_OK;
}

} // namespace apparence_win
