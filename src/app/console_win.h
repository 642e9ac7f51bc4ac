#pragma once

/// Velinor is a Windows GUI program: it gets no console, so the watcher started at logon
/// shows none. The command-line export still writes to the console it was typed in.
namespace console_win {

/// Attaches to the console of the process that started this one and reopens on it the
/// standard streams that lead nowhere; streams redirected to a file or a pipe are kept.
/// True when a console was attached; false when none was needed or there is none.
bool rattacher_console_parente();

} // namespace console_win
