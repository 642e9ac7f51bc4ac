#pragma once

#include <string>

/// Microsoft Office driven through COM automation (raw IDispatch, no Qt).
namespace office_win {

enum class Application { Word, Excel, PowerPoint };

/// Opens `fichier` (an absolute path) read-only in the application, exports
/// it as PDF to `pdf`, closes it without saving and quits the application.
/// On failure the application is asked to quit (any failure of that is
/// ignored) and false is returned with the first failure's text in `erreur`.
/// COM is initialised for the calling thread for the time of the call.
bool exporter_en_pdf(Application application, const std::wstring &fichier, const std::wstring &pdf,
                     std::wstring &erreur);

} // namespace office_win
