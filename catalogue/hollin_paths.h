#pragma once
// Where the Hollin suite keeps its files.
//
// The suite's folder is "<system>/Hollin", <system> being the platform's
// system folder (Sys_GetSystemFolder). The database is the suite's "DataBase"
// folder. Every function returns false, with an empty result, when the folder
// cannot be found or the path would not fit the buffer.

bool Hollin_GetSuiteFolder(char* out, int size);     // <system>/Hollin
bool Hollin_GetDataBaseFolder(char* out, int size);  // <system>/Hollin/DataBase
// <folder>/<name>; false when it does not fit.
bool Hollin_JoinPath(char* out, int size, const char* folder, const char* name);

// A system-wide install keeps the suite's shared files in "<shared>/hollin"
// (for each of the platform's shared data folders, Sys_GetSharedDataFolder),
// laid out as the user's suite folder: the catalogue records of the products
// it installs in "DataBase", the help pages in "Help", links to the companion
// programs. The user's own files win over the shared ones.
//
// The index-th shared suite folder (from 0) that exists; false past the last.
bool Hollin_GetSharedSuiteFolder(int index, char* out, int size);
// The index-th shared DataBase folder (from 0) that exists; false past the last.
bool Hollin_GetSharedDataBaseFolder(int index, char* out, int size);
// The DataBase folder to read a catalogue file from: the user's when it holds
// the file, else the first shared one that holds it, else the user's.
bool Hollin_GetDataBaseFolderFor(const char* fileName, char* out, int size);
// A file of the suite (a program, "Help/ss_help.html"): the user's suite
// folder's when it exists there, else the first shared suite folder's that
// exists, else the user's path.
bool Hollin_GetSuiteFile(const char* name, char* out, int size);
