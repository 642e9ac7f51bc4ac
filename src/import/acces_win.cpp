/*
 * Checks whether Windows lets a file be opened for reading, and when it does not, says whether a
 * lock is the cause and gives the system's own message. The probe opens with read and write
 * sharing and closes the handle at once.
 */
#include "acces_win.h"

#include <windows.h>

namespace acces_win {
namespace {

// FormatMessageW allocates the buffer, which LocalFree releases. Trailing CR, LF and spaces are
// stripped, so "Access is denied.\r\n" becomes "Access is denied."; a code with no system text
// gives "erreur " followed by the code.
std::wstring message_systeme(DWORD code)
{
    wchar_t *tampon = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                       | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t *>(&tampon), 0, nullptr);
    std::wstring texte = n && tampon ? std::wstring(tampon, n) : std::wstring();
    if (tampon)
        LocalFree(tampon);
    while (!texte.empty() && (texte.back() == L'\n' || texte.back() == L'\r' || texte.back() == L' '))
        texte.pop_back();
    return texte.empty() ? L"erreur " + std::to_wstring(code) : texte;
}

} // namespace

Refus refus_ouverture(const std::wstring &chemin)
{
    const HANDLE h = CreateFileW(chemin.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return {};
    }
    // Read right after CreateFileW, before any other call can overwrite the thread's last error.
    const DWORD code = GetLastError();
    // Only access denied and sharing violation count as locked; a missing file, for example,
    // yields verrouille false with the system's text.
    return {code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION, message_systeme(code)};
}

} // namespace acces_win
