#pragma once
// Files and folders on disk.
//
// Engine names use the backslash as their separator ("Data\\Models\\a.mlf");
// a name becomes a disk path only here: backslashes turn into '/', a name that
// begins with '/' is absolute, every other name is taken relative to a base
// folder. A relative name that does not exist as written is looked up again
// folder by folder without regard to letter case; the parts that match nothing
// stay as written (so a file or folder about to be created keeps its name).
// Streams are buffered and read and write bytes unchanged.
//
// A file opened for writing is written to a temporary file in the same folder
// ("<target>.<pid>-<n>.tmp") and renamed over the target when it is closed,
// and only when every byte reached the disk: a crash or a full disk leaves the
// old file as it was. Opening a target for writing first removes the
// temporaries of that target whose process no longer runs. A path that is a
// symbolic link is written through it: the target is the file the chain of
// links ends at, and the links stay. The new file keeps the replaced file's
// permission bits (and its owner, where the process may set it).

#include <cstddef>
#include <cstdint>

struct SSysFile;  // an open disk stream

// Removes from folder the temporaries of the target named base (of every
// target when base is null) that a process which no longer runs left behind
// (it was killed while writing). Temporaries of running processes, this one
// included, and every other file stay. Programs call it at start for the
// files they keep.
void Sys_RemoveStaleTemporaries(const char* folder, const char* base);

// Opens path with "rb", "wt" or "wb"; null when it cannot be opened or the mode is unknown.
SSysFile* Sys_OpenFile(const char* path, const char* mode);
// Closes the stream; a written file replaces its target here. False when a
// written file could not be completed (the target is then unchanged).
bool      Sys_CloseFile(SSysFile* file);
// Bytes actually transferred (fewer on end of file or failure).
size_t    Sys_ReadFile(SSysFile* file, void* dst, size_t count);
size_t    Sys_WriteFile(SSysFile* file, const void* src, size_t count);
// Moves to an offset from the start. False on failure.
bool      Sys_SeekFile(SSysFile* file, int64_t offset);
// Length of the stream in bytes (measured at its end, then rewound to the start); -1 on failure.
int64_t   Sys_FileLength(SSysFile* file);

// Forms the disk path of an engine name: absolute names as they are, relative
// ones under base (null or empty base: the program's folder), with the case
// look-up described above. False (out empty) when the path does not fit in size.
bool Sys_ResolvePath(const char* base, const char* name, char* out, int size);
// Creates one folder; true when it exists afterwards.
bool Sys_CreateFolder(const char* path);
// True when path names an existing file or folder.
bool Sys_PathExists(const char* path);
// True when path names an existing folder in which this process may create files.
bool Sys_IsWritableFolder(const char* path);
// True when path names an existing regular file.
bool Sys_IsFile(const char* path);

// A hold on a file that tells running programs apart: at most one process
// holds a path at a time, and the hold ends with Sys_ReleaseFileHold or the
// process's end (also a crash). Holding creates the file when it is missing
// and never changes its contents. The result is a handle (>= 0), or one of:
enum : int {
    kSysFileHeldByAnother = -1,   // another running process holds it
    kSysFileHoldFailed = -2,      // the file cannot be opened (no folder, no right)
};
int  Sys_HoldFile(const char* path);
void Sys_ReleaseFileHold(int hold);
// True when path names an existing folder.
bool Sys_IsFolder(const char* path);

// The separator between the folders of a disk path on this system.
char Sys_PathSeparator();
// Joins a folder and a name (which may hold further separators) into a disk
// path with one separator between them. False (out empty) when it does not fit.
bool Sys_JoinPath(const char* folder, const char* name, char* out, int size);
// Creates a new, empty folder of a unique name beginning with stem in the
// system's folder for temporary files ($TMPDIR, else /tmp; Windows' temporary
// folder); its path in out. False when it cannot be made.
bool Sys_CreateTempFolder(const char* stem, char* out, int size);
// Calls each for every entry of the folder (not "." and ".."), in no
// particular order, with the entry's name and whether it is a folder. False
// when the folder cannot be read.
typedef void (*SysFolderEntry)(const char* name, bool folder, void* user);
bool Sys_ListFolder(const char* path, SysFolderEntry each, void* user);
// Removes a file; an empty folder. True when it is gone afterwards.
bool Sys_RemoveFile(const char* path);
bool Sys_RemoveFolder(const char* path);
