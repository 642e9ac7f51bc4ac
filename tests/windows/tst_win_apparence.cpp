// The caption colour call: the desktop window manager is asked, and a refusal or a
// missing window manager comes back as false, never as a crash.

#include "harnais.h"

#include "chrome/apparence_win.h"

using namespace harnais;

namespace {

constexpr int DWMWA_CAPTION_COLOR_ = 35;

void sans_fenetre_refuse()
{
    VERIFIER(!apparence_win::_poser(nullptr, DWMWA_CAPTION_COLOR_, 0x00336699));
}

void fenetre_detruite_refusee()
{
    // Without a display only a message-only window can be made; it has no caption, which
    // is one more case where the system has none to colour.
    HWND fenetre = CreateWindowExW(0, L"STATIC", L"Velinor", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (!fenetre)
        throw Absent{"aucune fenêtre ne peut être créée (erreur " + std::to_string(GetLastError()) + ")"};
    const bool vivante = apparence_win::_poser(fenetre, DWMWA_CAPTION_COLOR_, 0x00336699);
    DestroyWindow(fenetre);
    const bool detruite = apparence_win::_poser(fenetre, DWMWA_CAPTION_COLOR_, 0x00336699);
    if (vivante && detruite)
        throw Absent{"DwmSetWindowAttribute accepte tout, même une fenêtre détruite : le refus du système "
                     "n'est pas observable ici"};
    VERIFIER(!detruite);
}

} // namespace

int main()
{
    return principal("tst_win_apparence", {
                                              {"sans_fenetre_refuse", sans_fenetre_refuse},
                                              {"fenetre_detruite_refusee", fenetre_detruite_refusee},
                                          });
}
