#pragma once
// Starting other programs. Nothing here waits for the program it starts, and
// nothing goes through a shell: programs get an argument vector.
//
// Started programs are remembered in a table of 32 process ids and reaped on
// later calls (and by Sys_ReapPrograms), so a long-running caller does not
// collect zombies; a full table just stops remembering.

// Starts the program at path (no PATH search) with args, a null-terminated
// list of arguments after the program name (null for none). Hidden: standard
// input, output and error go to /dev/null; otherwise they are inherited.
// False when the program could not be started (missing, not executable).
bool Sys_StartProgram(const char* path, const char* const* args, bool hidden);
// Hands address (a web address or a document) to the desktop's opener,
// "xdg-open" found on PATH, as its one argument. False when it could not be started.
bool Sys_OpenAddress(const char* address);
// Collects programs started earlier that have ended.
void Sys_ReapPrograms();
// True when a process with this id exists (also one of another user).
bool Sys_IsProcessRunning(long pid);
// Sets a variable of this process's environment, which the programs it
// starts inherit. False when the system refuses it.
bool Sys_SetEnvironment(const char* name, const char* value);
