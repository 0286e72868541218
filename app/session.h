#pragma once
// The window system's part of Lumeria's start, one source per platform
// (app/linux, app/win32): what the session can run, the usage text, and the
// folder that holds the program's own files.

#include "app/command_line.h"

// Checks, before anything is read, that this session can run the command
// line's mode. -1 to go on; else the exit code to end with at once (the
// reason was said on standard error).
int CheckSession(const SCommandLine& line);

// The text of --help.
const char* UsageText();

// The folder of the settings, the configuration and the log: the program's
// folder when it can be written. Where it cannot, a platform that has a
// per-user place for them gives that folder (made when missing) and returns
// true; otherwise out is the program's folder and the result false.
bool ChooseOwnFilesFolder(const char* programFolder, char* out, int size);
