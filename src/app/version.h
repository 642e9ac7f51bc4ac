#pragma once

/// The program's version, shown in the help window.
inline constexpr const char *VERSION = "1.34";
