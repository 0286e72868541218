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

// One function a feature calls: the index of the library (in the feature's
// list of file names) that holds it, its name, and the pointer to fill.
struct SSysLibraryFunction {
    int         library;
    const char* name;
    void**      address;
};

// Opens each of the libraryCount files (with their dependencies, whose
// symbols stay visible to libraries they load later) and looks up every
// function of the list. True when all were found; otherwise, after the
// message, false, with the pointers in an unknown state (a feature uses them
// only after a load that succeeded).
bool Sys_LibraryLoad(const char* const* fileNames, int libraryCount, const SSysLibraryFunction* functions,
                     int functionCount, const char* feature);

// For tests: every later Sys_LibraryLoad opens fileName instead of each file (null: the
// usual files again). A missing file or a library without the functions shows
// how a feature behaves when its library is absent or does not fit.
void Sys_LibraryRedirect(const char* fileName);
