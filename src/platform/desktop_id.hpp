#pragma once
// The name the desktop knows the program by, in the reverse-DNS form the freedesktop.org conventions ask
// for: its launcher entry (NAME.desktop), its icon in the theme, its software-centre description, the app
// id of its windows and the entry its notifications name.

namespace platform {

inline constexpr const char* k_desktop_id = "com.velto.tray";

} // namespace platform
