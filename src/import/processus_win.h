#pragma once

/// Windows side of starting outside programs (no Qt here).
namespace processus_win {

/// Asks for the child's window to be hidden: `startup_info` is the
/// STARTUPINFOW given to CreateProcessW, `drapeaux` its creation flags.
void cacher_fenetre(void *startup_info, unsigned long *drapeaux);

/// Everything an outside program starts, held in one job object: ending the tree ends
/// the launcher and every process it started (LibreOffice's soffice.exe hands over to
/// soffice.bin), and so does the end of this object's life.
///
/// Use: `preparer` from the CreateProcessW arguments (the child starts suspended),
/// `adopter` once the process exists, `terminer` to end the tree at once.
class Arbre
{
public:
    Arbre();
    ~Arbre();
    Arbre(const Arbre &) = delete;
    Arbre &operator=(const Arbre &) = delete;

    /// False when the system gave no job object; the tree then cannot be ended whole.
    bool disponible() const { return travail_ != nullptr; }

    /// Adds CREATE_SUSPENDED to `drapeaux` and remembers `informations`, the
    /// PROCESS_INFORMATION that CreateProcessW fills, for `adopter`.
    void preparer(unsigned long *drapeaux, void *informations);

    /// Puts the prepared child into the tree, then lets it run. The child runs even
    /// when the job refused it; false then.
    bool adopter();
    /// Same for a child created suspended by the caller itself.
    bool adopter(void *processus, void *fil);

    /// Ends every process of the tree; true when the system accepted.
    bool terminer();

private:
    void *travail_ = nullptr;
    void *informations_ = nullptr;
};

} // namespace processus_win
