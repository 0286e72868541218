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
