#pragma once
// Where things live on this system.
//
// The program's folder is the folder of the running executable; the system
// folder (where the Hollin suite keeps its files) is Windows' system folder
// (GetSystemDirectory) on Windows and $XDG_DATA_HOME, or ~/.local/share when
// it is unset or not absolute, on Linux. Paths are cut to the buffer given,
// except the system folder, which is refused (false, "") when it does not fit.

// Full path of the running executable. False when it cannot be found.
bool Sys_GetProgramPath(char* out, int size);
// The executable's folder, without a trailing separator.
bool Sys_GetProgramFolder(char* out, int size);
// The system folder as above, without a trailing separator.
bool Sys_GetSystemFolder(char* out, int size);
// True for a name that is absolute on this system (the engine's "drive path":
// "C:..." or a network path on Windows, "/..." on Linux).
bool Sys_IsAbsolutePath(const char* name);
// The process's current folder. False when it cannot be found or does not fit.
bool Sys_GetCurrentFolder(char* out, int size);
// The short (8.3) form of the path of an existing file, which holds no
// spaces; Linux has no short names and gives an existing file's path as it
// is. False (out empty) when the file does not exist or the form does not fit.
bool Sys_GetShortPath(const char* path, char* out, int size);
// The long form of a path (a short path expanded); on Linux the path as it
// is. False (out empty) when the file does not exist or the form does not fit.
bool Sys_GetLongPath(const char* path, char* out, int size);

// The folder for a user's own files of the application when the program's folder cannot be written: %APPDATA%\Hollin\<application> on Windows, $XDG_CONFIG_HOME/<application in lower case> (default ~/.config/...) on Linux. False when it cannot be formed.
bool Sys_GetUserSettingsFolder(const char* application, char* out, int size);
// The folder for the application's screenshots and recordings when the
// program's folder cannot be written: the user's pictures folder with the
// application's name under it (on Linux $XDG_PICTURES_DIR, from the
// environment or ~/.config/user-dirs.dirs, else ~/Pictures: ".../Lumeria").
// False when it cannot be formed.
bool Sys_GetUserPicturesFolder(const char* application, char* out, int size);
// The index-th folder (from 0) where system-wide installs keep shared data,
// in the order they are searched: each folder of $XDG_DATA_DIRS on Linux
// (/usr/local/share, then /usr/share, when it is unset or empty; entries that
// are not absolute are skipped). False past the last one or when it does not
// fit.
bool Sys_GetSharedDataFolder(int index, char* out, int size);
