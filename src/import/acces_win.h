#pragma once

#include <string>

/// Why Windows refuses to open a file for reading.
namespace acces_win {

struct Refus {
    /// Access denied or sharing violation: another program holds the file.
    bool verrouille = false;
    /// The system's own message; empty when the file opens.
    std::wstring texte;
};

/// Opens `chemin` for reading as the readers do, and closes it again.
Refus refus_ouverture(const std::wstring &chemin);

} // namespace acces_win
