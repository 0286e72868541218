// Files and folders on Windows (see sys_files.h). Names are the engine's, with
// backslashes; a '/' inside a name is taken as a backslash too. Absolute
// names are drive paths ("C:\...") and network paths ("\\server\..."). The
// file system already finds names without regard to letter case, so a name
// is used as written.
#include "engine/platform/sys_files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/base/types.h"
#include "engine/platform/sys_paths.h"
#include "engine/platform/sys_process.h"

struct SSysFile {
    FILE* stream;
    // Writing: the stream goes to a temporary file beside the target, which
    // replaces the target only when everything was written.
    char  target[kMaxText];
    char  temporary[kMaxText + 32];
};

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Creates "<path>.<pid>-<n>.tmp" beside path (a new file, never an existing
// one) and opens it for writing.
FILE* CreateTemporary(const char* path, char* temporary, int size) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        int n = snprintf(temporary, size_t(size), "%s.%lu-%u.tmp", path,
                         static_cast<unsigned long>(GetCurrentProcessId()), counter++);
        if (n < 0 || n >= size) return nullptr;
        HANDLE handle = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            const int fd = _open_osfhandle(intptr_t(handle), _O_WRONLY | _O_BINARY);
            FILE* stream = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
            if (!stream) {
                if (fd >= 0) _close(fd);
                else CloseHandle(handle);
                DeleteFileA(temporary);
            }
            return stream;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
    }
    return nullptr;
}

// The process id in name when name is "<base>.<pid>-<n>.tmp" (a temporary
// of CreateTemporary for the target base); 0 for any other name.
long TemporaryOwner(const char* name, const char* base) {
    const size_t baseLength = strlen(base);
    if (_strnicmp(name, base, baseLength) != 0 || name[baseLength] != '.') return 0;
    const char* at = name + baseLength + 1;
    long pid = 0;
    for (; *at >= '0' && *at <= '9'; ++at) {
        if (pid > 99999999) return 0;
        pid = pid * 10 + (*at - '0');
    }
    if (pid <= 0 || *at++ != '-' || *at < '0' || *at > '9') return 0;
    while (*at >= '0' && *at <= '9') ++at;
    return _stricmp(at, ".tmp") == 0 ? pid : 0;
}

// The position of the last separator of path, or -1.
int LastSeparator(const char* path) {
    int last = -1;
    for (int i = 0; path[i]; ++i)
        if (IsSeparator(path[i])) last = i;
    return last;
}

// Removes from folder the temporaries of the target base ("<base>.<pid>-<n>.tmp";
// of every target when base is null) that a process which no longer runs left
// behind (it was killed while writing). Temporaries of running processes,
// this one included, and every other file stay.
void RemoveStaleIn(const char* folder, const char* base) {
    char pattern[2 * kMaxText + 8];
    if (!Sys_JoinPath(folder, "*.tmp", pattern, int(sizeof(pattern)))) return;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    const long self = long(GetCurrentProcessId());
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        // Without a base, the name itself says its target: what stands
        // before ".<pid>-<n>.tmp".
        char target[MAX_PATH];
        CopyText(target, base ? base : found.cFileName);
        if (!base) {
            char* dash = strrchr(target, '-');
            char* dot = dash ? (*dash = 0, strrchr(target, '.')) : nullptr;
            if (!dot) continue;
            *dot = 0;
        }
        const long pid = TemporaryOwner(found.cFileName, target);
        if (pid == 0 || pid == self || Sys_IsProcessRunning(pid)) continue;
        char stale[2 * kMaxText + 2];
        if (Sys_JoinPath(folder, found.cFileName, stale, int(sizeof(stale)))) DeleteFileA(stale);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// The same for the temporaries of the target path.
void RemoveStaleTemporaries(const char* path) {
    const int slash = LastSeparator(path);
    const char* base = path + slash + 1;
    if (!base[0] || slash >= kMaxText) return;
    char folder[kMaxText] = ".";
    if (slash >= 0) {
        memcpy(folder, path, size_t(slash));
        folder[slash] = 0;
        if (slash == 0 || (slash == 2 && path[1] == ':')) {   // "\name", "C:\name"
            folder[slash] = '\\';
            folder[slash + 1] = 0;
        }
    }
    RemoveStaleIn(folder, base);
}

DWORD Attributes(const char* path) {
    return path && path[0] ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
}

// Appends text to out (used length *length), failing when it does not fit.
bool Append(char* out, int size, int* length, const char* text, int count) {
    if (*length + count >= size) return false;
    memcpy(out + *length, text, size_t(count));
    *length += count;
    out[*length] = 0;
    return true;
}

}  // namespace

SSysFile* Sys_OpenFile(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    bool writing = false;
    const char* streamMode = "rb";
    if (strcmp(mode, "wt") == 0 || strcmp(mode, "wb") == 0)
        writing = true;   // bytes go out unchanged: no line-end translation
    else if (strcmp(mode, "rb") != 0)
        return nullptr;
    const DWORD attributes = Attributes(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
    SSysFile* file = new SSysFile{};
    if (writing) {
        if (strlen(path) >= sizeof(file->target)) {
            delete file;
            return nullptr;
        }
        CopyText(file->target, path);
        RemoveStaleTemporaries(path);
        file->stream = CreateTemporary(path, file->temporary, int(sizeof(file->temporary)));
    } else {
        file->stream = fopen(path, streamMode);
    }
    if (!file->stream) {
        delete file;
        return nullptr;
    }
    return file;
}

bool Sys_CloseFile(SSysFile* file) {
    if (!file) return false;
    bool ok = true;
    if (file->temporary[0]) {
        ok = fflush(file->stream) == 0 && !ferror(file->stream) && _commit(_fileno(file->stream)) == 0;
        ok = fclose(file->stream) == 0 && ok;
        ok = ok && MoveFileExA(file->temporary, file->target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!ok) DeleteFileA(file->temporary);
    } else {
        fclose(file->stream);
    }
    delete file;
    return ok;
}

size_t Sys_ReadFile(SSysFile* file, void* dst, size_t count) {
    if (!file || count == 0) return 0;
    return fread(dst, 1, count, file->stream);
}

size_t Sys_WriteFile(SSysFile* file, const void* src, size_t count) {
    if (!file || count == 0) return 0;
    return fwrite(src, 1, count, file->stream);
}

bool Sys_SeekFile(SSysFile* file, int64_t offset) {
    if (!file || offset < 0) return false;
    return _fseeki64(file->stream, offset, SEEK_SET) == 0;
}

int64_t Sys_FileLength(SSysFile* file) {
    if (!file) return -1;
    if (_fseeki64(file->stream, 0, SEEK_END) != 0) return -1;
    const int64_t length = _ftelli64(file->stream);
    if (_fseeki64(file->stream, 0, SEEK_SET) != 0) return -1;
    return length < 0 ? -1 : length;
}

bool Sys_ResolvePath(const char* base, const char* name, char* out, int size) {
    if (!out || size <= 0) return false;
    out[0] = 0;
    if (!name) return false;
    int length = 0;
    const bool absolute = Sys_IsAbsolutePath(name);
    if (!absolute) {
        char folder[kMaxText * 4];
        if (base && base[0])
            CopyText(folder, base);
        else if (!Sys_GetProgramFolder(folder, int(sizeof(folder))))
            CopyText(folder, ".");
        int folderLength = int(strlen(folder));
        // A trailing separator goes, except the root's ("C:\").
        while (folderLength > 1 && IsSeparator(folder[folderLength - 1]) &&
               !(folderLength == 3 && folder[1] == ':'))
            folder[--folderLength] = 0;
        for (int i = 0; i < folderLength; ++i)
            if (folder[i] == '/') folder[i] = '\\';
        if (!Append(out, size, &length, folder, folderLength)) {
            out[0] = 0;
            return false;
        }
        while (IsSeparator(*name)) ++name;
        if (length > 0 && out[length - 1] != '\\' && !Append(out, size, &length, "\\", 1)) {
            out[0] = 0;
            return false;
        }
    }
    for (const char* c = name; *c; ++c) {
        const char ch = *c == '/' ? '\\' : *c;
        if (!Append(out, size, &length, &ch, 1)) {
            out[0] = 0;
            return false;
        }
    }
    return true;
}

bool Sys_CreateFolder(const char* path) {
    if (!path || !path[0]) return false;
    if (CreateDirectoryA(path, nullptr)) return true;
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Sys_PathExists(const char* path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

// Windows has no cheap question for this: a file is made and removed again.
bool Sys_IsWritableFolder(const char* path) {
    if (!Sys_IsFolder(path)) return false;
    char probe[kMaxText * 2];
    static unsigned counter = 0;
    char name[64];
    snprintf(name, sizeof(name), ".write-probe-%lu-%u.tmp", static_cast<unsigned long>(GetCurrentProcessId()),
             counter++);
    if (!Sys_JoinPath(path, name, probe, int(sizeof(probe)))) return false;
    HANDLE handle = CreateFileA(probe, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handle);
    return true;
}

bool Sys_IsFile(const char* path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Sys_IsFolder(const char* path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

char Sys_PathSeparator() { return '\\'; }

bool Sys_JoinPath(const char* folder, const char* name, char* out, int size) {
    if (!out || size <= 0) return false;
    out[0] = 0;
    if (!folder || !name) return false;
    size_t folderLength = strlen(folder);
    while (folderLength > 1 && IsSeparator(folder[folderLength - 1]) && !(folderLength == 3 && folder[1] == ':'))
        --folderLength;
    while (IsSeparator(name[0])) ++name;
    const bool needsSeparator = folderLength > 0 && !IsSeparator(folder[folderLength - 1]);
    const int n = snprintf(out, size_t(size), "%.*s%s%s", int(folderLength), folder, needsSeparator ? "\\" : "", name);
    if (n < 0 || n >= size) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool Sys_CreateTempFolder(const char* stem, char* out, int size) {
    if (!out || size <= 0) return false;
    out[0] = 0;
    char temp[MAX_PATH + 1];
    const DWORD n = GetTempPathA(DWORD(sizeof(temp)), temp);
    if (n == 0 || n >= sizeof(temp)) return false;
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[96];
        snprintf(name, sizeof(name), "%s-%lu-%u-%lu", stem && stem[0] ? stem : "tmp",
                 static_cast<unsigned long>(GetCurrentProcessId()), counter++,
                 static_cast<unsigned long>(GetTickCount() & 0xFFFF));
        if (!Sys_JoinPath(temp, name, out, size)) return false;
        if (CreateDirectoryA(out, nullptr)) return true;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    out[0] = 0;
    return false;
}

bool Sys_ListFolder(const char* path, SysFolderEntry each, void* user) {
    if (!path || !each) return false;
    char pattern[kMaxText * 4];
    if (!Sys_JoinPath(path, "*", pattern, int(sizeof(pattern)))) return false;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND && Sys_IsFolder(path);
    do {
        if (!strcmp(found.cFileName, ".") || !strcmp(found.cFileName, "..")) continue;
        each(found.cFileName, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, user);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return true;
}

bool Sys_RemoveFile(const char* path) {
    return path && path[0] && (DeleteFileA(path) || GetLastError() == ERROR_FILE_NOT_FOUND);
}

bool Sys_RemoveFolder(const char* path) {
    return path && path[0] &&
           (RemoveDirectoryA(path) || GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND);
}

void Sys_RemoveStaleTemporaries(const char* folder, const char* base) {
    if (folder && folder[0]) RemoveStaleIn(folder, base);
}

// A hold is an exclusive lock on one byte far beyond any content, so the
// file itself can still be read and written by anyone; the lock goes with
// its handle, also when the process ends. Handles live in a small table.
namespace {
constexpr int kMaxHolds = 16;
HANDLE        holds[kMaxHolds];
}  // namespace

int Sys_HoldFile(const char* path) {
    if (!path || !path[0]) return kSysFileHoldFailed;
    int slot = 0;
    while (slot < kMaxHolds && holds[slot]) ++slot;
    if (slot == kMaxHolds) return kSysFileHoldFailed;
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kSysFileHoldFailed;
    OVERLAPPED where = {};
    where.Offset = 0xFFFFFFFEu;
    where.OffsetHigh = 0x7FFFFFFFu;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
        const bool held = GetLastError() == ERROR_LOCK_VIOLATION;
        CloseHandle(file);
        return held ? kSysFileHeldByAnother : kSysFileHoldFailed;
    }
    holds[slot] = file;
    return slot;
}

void Sys_ReleaseFileHold(int hold) {
    if (hold < 0 || hold >= kMaxHolds || !holds[hold]) return;
    CloseHandle(holds[hold]);
    holds[hold] = nullptr;
}
