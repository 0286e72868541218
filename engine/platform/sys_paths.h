#pragma once
// Where things live on this system.
//
// The program's folder is the folder of the running executable; the system
// folder (where the Hollin suite keeps its files) is $XDG_DATA_HOME, or
// ~/.local/share when it is unset or not absolute. Paths are cut to the buffer
// given, except the system folder, which is refused (false, "") when it does
// not fit.

// Full path of the running executable. False when it cannot be found.
bool Sys_GetProgramPath(char* out, int size);
// The executable's folder, without a trailing separator.
bool Sys_GetProgramFolder(char* out, int size);
// $XDG_DATA_HOME (when absolute) or $HOME/.local/share, without a trailing
// separator.
bool Sys_GetSystemFolder(char* out, int size);
// True for a name that is absolute on this system (the engine's "drive path").
bool Sys_IsAbsolutePath(const char* name);
