#pragma once
// The window system's part of Lumeria's start, one source per platform
// (app/linux, app/win32): what the session can run and the usage text.

#include "app/command_line.h"

// Checks, before anything is read, that this session can run the command
// line's mode. -1 to go on; else the exit code to end with at once (the
// reason was said on standard error).
int CheckSession(const SCommandLine& line);

// The text of --help.
const char* UsageText();
