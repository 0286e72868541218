#pragma once
// Shared libraries loaded on first use.
//
// Large libraries that only one feature needs (the dialogs' toolkit, the movie
// encoder) are not linked into the programs: the feature opens them by their
// versioned file name the first time it is used and looks up the functions it
// calls. A program that never uses the feature never maps them, which keeps
// its start-up short and its memory small.
//
// A library that cannot be opened, or lacks one of the functions, makes the
// feature unavailable: the loader says so once on standard error (the file,
// the reason, and what stays unavailable) and the feature's calls report
// failure as they would without the library.

// Opens the library fileName with its dependencies (their symbols visible to
// libraries it loads later). Null, after the message, when it cannot be opened.
void* Sys_LibraryOpen(const char* fileName, const char* feature);
// Finds the function name in library (or in a library it depends on). Null,
// after the message, when it is missing.
void* Sys_LibraryFunction(void* library, const char* fileName, const char* name, const char* feature);

// For tests: every later Sys_LibraryOpen opens fileName instead (null: the
// usual files again). A missing file or a library without the functions shows
// how a feature behaves when its library is absent or does not fit.
void Sys_LibraryRedirect(const char* fileName);
