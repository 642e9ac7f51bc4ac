#pragma once

#include <functional>
#include <string>

/// Microsoft Office driven through COM automation (raw IDispatch, no Qt).
namespace office_win {

enum class Application { Word, Excel, PowerPoint };

/// Opens `fichier` (an absolute path) read-only in the application, exports
/// it as PDF to `pdf`, closes it without saving and quits the application,
/// unless the instance already had files open (the user's own PowerPoint).
/// A wrong password is given in advance, so that an encrypted file fails at
/// once instead of waiting on a prompt nobody sees.
/// On failure the application is asked to quit (same exception; any failure
/// of that is ignored) and false is returned with the first failure's text
/// in `erreur`, or "Ce document est protégé par un mot de passe." for an
/// encrypted file. The automation runs on a thread of its own, with COM
/// initialised there; `arret`, when given, is asked every 100 ms and a true
/// answer gives up waiting at once ("Conversion arrêtée."), the abandoned
/// automation ending on its own whenever Office lets it.
bool exporter_en_pdf(Application application, const std::wstring &fichier, const std::wstring &pdf,
                     std::wstring &erreur, const std::function<bool()> &arret = {});

/// Runs `travail` on a thread of its own and waits for it, giving up as soon
/// as `arret` answers true: whether it ended. An abandoned `travail` runs on to
/// its end by itself, so it must own everything it uses.
bool _attendre_ou_abandonner(std::function<void()> travail, const std::function<bool()> &arret);

/// Whether `fichier` is an encrypted Office file (a compound file holding an
/// "EncryptedPackage" stream); false when it cannot be read.
bool _protege_par_mot_de_passe(const std::wstring &fichier);

} // namespace office_win
