#pragma once

/// The desktop window manager's caption attributes, called without Qt.
/// Compiled on Windows only.
namespace apparence_win {

/// DwmSetWindowAttribute with a 32-bit value on the window `hwnd`;
/// true when the system accepted it, false when it refused or could not be reached.
bool _poser(void *hwnd, int attribut, int valeur);

} // namespace apparence_win
