#include "engine/platform/sys_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

// The file a write of path replaces: path itself, or the file its chain of
// symbolic links ends at (which need not exist yet), so that the links stay.
// False when the chain is too long or loops.
bool FollowLinks(const char* path, char* out, int size) {
    if (strlen(path) >= size_t(size)) return false;
    CopyText(out, size_t(size), path);
    for (int hop = 0; hop < 40; ++hop) {
        char link[kMaxText * 4];
        const ssize_t length = readlink(out, link, sizeof(link) - 1);
        if (length < 0) return true;   // not a link (or nothing there): the target itself
        link[length] = 0;
        char next[kMaxText * 4];
        const char* slash = strrchr(out, '/');
        int n;
        if (link[0] == '/' || !slash)
            n = snprintf(next, sizeof(next), "%s", link);
        else
            n = snprintf(next, sizeof(next), "%.*s/%s", int(slash - out), out, link);
        if (n < 0 || n >= size) return false;
        CopyText(out, size_t(size), next);
    }
    return false;
}

// Creates "<path>.<pid>-<n>.tmp" beside path and opens it for writing. It
// takes the mode of the file it will replace (and, where allowed, its owner);
// a new file gets 0666 less the umask, like fopen.
FILE* CreateTemporary(const char* path, char* temporary, int size) {
    static unsigned counter = 0;
    struct stat replaced;
    const bool exists = stat(path, &replaced) == 0 && S_ISREG(replaced.st_mode);
    for (int attempt = 0; attempt < 100; ++attempt) {
        int n = snprintf(temporary, size_t(size), "%s.%d-%u.tmp", path, int(getpid()), counter++);
        if (n < 0 || n >= size) return nullptr;
        int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (exists) {
                if (fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
                    // Not allowed for another's file: the file becomes this user's.
                }
                fchmod(fd, replaced.st_mode & 07777);
            }
            FILE* stream = fdopen(fd, "wb");
            if (!stream) {
                close(fd);
                unlink(temporary);
            }
            return stream;
        }
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

// The process id in name when name is "<base>.<pid>-<n>.tmp" (a temporary
// of CreateTemporary for the target base; any target when base is null); 0
// for any other name.
long TemporaryOwner(const char* name, const char* base) {
    const char* at = nullptr;
    if (base) {
        const size_t baseLength = strlen(base);
        if (strncmp(name, base, baseLength) != 0 || name[baseLength] != '.') return 0;
        at = name + baseLength + 1;
    } else {
        // "<target>.<pid>-<n>.tmp": the dot before the process id is the last
        // dot before the last '-'.
        const char* dash = strrchr(name, '-');
        if (!dash) return 0;
        for (const char* c = dash; c > name; --c)
            if (c[-1] == '.') {
                at = c;
                break;
            }
        if (!at || at - 1 == name) return 0;
    }
    long pid = 0;
    for (; *at >= '0' && *at <= '9'; ++at) {
        if (pid > 99999999) return 0;
        pid = pid * 10 + (*at - '0');
    }
    if (pid <= 0 || *at++ != '-' || *at < '0' || *at > '9') return 0;
    while (*at >= '0' && *at <= '9') ++at;
    return strcmp(at, ".tmp") == 0 ? pid : 0;
}

}  // namespace

void Sys_RemoveStaleTemporaries(const char* folder, const char* base) {
    if (!folder || !folder[0]) return;
    DIR* dir = opendir(folder);
    if (!dir) return;
    const long self = long(getpid());
    while (struct dirent* entry = readdir(dir)) {
        const long pid = TemporaryOwner(entry->d_name, base);
        if (pid == 0 || pid == self || Sys_IsProcessRunning(pid)) continue;
        char stale[2 * kMaxText + 2];
        const int length = snprintf(stale, sizeof(stale), "%s/%s", folder, entry->d_name);
        struct stat info;
        if (length > 0 && length < int(sizeof(stale)) && lstat(stale, &info) == 0 && S_ISREG(info.st_mode))
            unlink(stale);
    }
    closedir(dir);
}

namespace {

// Sys_RemoveStaleTemporaries for the target path.
void RemoveStaleTemporaries(const char* path) {
    const char* slash = strrchr(path, '/');
    const char* base = slash ? slash + 1 : path;
    const size_t folderLength = slash ? size_t(slash - path) : 0;
    if (!base[0] || folderLength >= kMaxText) return;
    char folder[kMaxText] = ".";
    if (slash == path) CopyText(folder, "/");
    else if (slash) {
        memcpy(folder, path, folderLength);
        folder[folderLength] = 0;
    }
    Sys_RemoveStaleTemporaries(folder, base);
}

}  // namespace

SSysFile* Sys_OpenFile(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    bool writing = false;
    if (strcmp(mode, "wt") == 0 || strcmp(mode, "wb") == 0)
        writing = true;   // no line-end translation on this system
    else if (strcmp(mode, "rb") != 0)
        return nullptr;
    // A folder opens as a stream on Linux but cannot be read; refuse it here.
    struct stat info;
    if (stat(path, &info) == 0 && S_ISDIR(info.st_mode)) return nullptr;
    SSysFile* file = new SSysFile{};
    if (writing) {
        // A link stays a link: the file it leads to is the one replaced.
        if (!FollowLinks(path, file->target, int(sizeof(file->target)))) {
            delete file;
            return nullptr;
        }
        RemoveStaleTemporaries(file->target);
        file->stream = CreateTemporary(file->target, file->temporary, int(sizeof(file->temporary)));
    } else {
        file->stream = fopen(path, "rb");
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
        ok = fflush(file->stream) == 0 && !ferror(file->stream) && fsync(fileno(file->stream)) == 0;
        ok = fclose(file->stream) == 0 && ok;
        ok = ok && rename(file->temporary, file->target) == 0;
        if (!ok) unlink(file->temporary);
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
    return fseeko(file->stream, off_t(offset), SEEK_SET) == 0;
}

int64_t Sys_FileLength(SSysFile* file) {
    if (!file) return -1;
    if (fseeko(file->stream, 0, SEEK_END) != 0) return -1;
    off_t length = ftello(file->stream);
    if (fseeko(file->stream, 0, SEEK_SET) != 0) return -1;
    return length < 0 ? -1 : int64_t(length);
}

namespace {

// Appends text to out (used length *length), failing when it does not fit.
bool Append(char* out, int size, int* length, const char* text, int count) {
    if (*length + count >= size) return false;
    memcpy(out + *length, text, size_t(count));
    *length += count;
    out[*length] = 0;
    return true;
}

// Finds an entry of folder whose name equals part without regard to case.
// On success part is replaced by the entry's real name (same length).
bool FindIgnoringCase(const char* folder, char* part) {
    DIR* dir = opendir(folder[0] ? folder : "/");
    if (!dir) return false;
    bool found = false;
    while (struct dirent* entry = readdir(dir)) {
        if (SameTextNoCase(entry->d_name, part)) {
            memcpy(part, entry->d_name, strlen(part));
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

// Tries every spelling of the parts of out from offset at on (the one as
// written first, then the folder entries that differ only in case) until the
// whole path exists. On failure out is as it was.
bool SearchIgnoringCase(char* out, int at, int length) {
    while (at < length && out[at] == '/') ++at;
    if (at >= length) return Sys_PathExists(out);
    int end = at;
    while (end < length && out[end] != '/') ++end;
    int partLength = end - at;
    char written[kMaxText];   // a folder entry's name has at most 255 characters
    if (partLength >= int(sizeof(written))) return false;
    memcpy(written, out + at, size_t(partLength));
    written[partLength] = 0;

    char saved = out[end];
    out[end] = 0;
    bool exists = Sys_PathExists(out);
    out[end] = saved;
    if (exists && SearchIgnoringCase(out, end, length)) return true;

    out[at - 1] = 0;   // out now names the folder that holds the part
    DIR* dir = opendir(out[0] ? out : "/");
    out[at - 1] = '/';
    if (!dir) return false;
    bool found = false;
    while (struct dirent* entry = readdir(dir)) {
        if (!SameTextNoCase(entry->d_name, written) || strcmp(entry->d_name, written) == 0) continue;
        memcpy(out + at, entry->d_name, size_t(partLength));
        if (SearchIgnoringCase(out, end, length)) {
            found = true;
            break;
        }
    }
    closedir(dir);
    if (!found) memcpy(out + at, written, size_t(partLength));
    return found;
}

}  // namespace

bool Sys_ResolvePath(const char* base, const char* name, char* out, int size) {
    if (!out || size <= 0) return false;
    out[0] = 0;
    if (!name) return false;
    int length = 0;
    char folder[kMaxText * 4];
    bool absolute = name[0] == '/';
    if (!absolute) {
        if (base && base[0])
            CopyText(folder, base);
        else if (!Sys_GetProgramFolder(folder, int(sizeof(folder))))
            CopyText(folder, ".");
        int folderLength = int(strlen(folder));
        while (folderLength > 1 && folder[folderLength - 1] == '/') folder[--folderLength] = 0;
        if (!Append(out, size, &length, folder, folderLength)) {
            out[0] = 0;
            return false;
        }
    }
    int start = length;   // where the name's own part begins

    // The name as written, with the engine's separator turned into '/'.
    for (const char* c = name; *c; ++c) {
        char ch = *c == '\\' ? '/' : *c;
        if (length == start && !absolute) {
            if (!Append(out, size, &length, "/", 1)) {
                out[0] = 0;
                return false;
            }
            if (ch == '/') continue;
        }
        if (!Append(out, size, &length, &ch, 1)) {
            out[0] = 0;
            return false;
        }
    }
    if (absolute || Sys_PathExists(out)) return true;
    if (SearchIgnoringCase(out, start, length)) return true;

    // Nothing of that name exists (a file about to be written): keep the
    // longest run of folders that exists in some case, the rest as written.
    int at = start;
    while (at < length) {
        while (at < length && out[at] == '/') ++at;
        int end = at;
        while (end < length && out[end] != '/') ++end;
        if (end == at) break;
        char savedEnd = out[end];
        out[end] = 0;
        bool exists = Sys_PathExists(out);
        out[end] = savedEnd;
        if (!exists) {
            char part[kMaxText];   // a folder entry's name has at most 255 characters
            int partLength = end - at;
            if (partLength >= int(sizeof(part))) break;
            memcpy(part, out + at, size_t(partLength));
            part[partLength] = 0;
            out[at - 1] = 0;   // out now names the folder that holds the part
            bool found = FindIgnoringCase(out, part);
            out[at - 1] = '/';
            if (!found) break;
            memcpy(out + at, part, size_t(partLength));
        }
        at = end;
    }
    return true;
}

bool Sys_CreateFolder(const char* path) {
    if (!path || !path[0]) return false;
    if (mkdir(path, 0755) == 0) return true;
    struct stat info;
    return errno == EEXIST && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool Sys_PathExists(const char* path) {
    struct stat info;
    return path && path[0] && stat(path, &info) == 0;
}

bool Sys_IsWritableFolder(const char* path) {
    struct stat info;
    return path && path[0] && stat(path, &info) == 0 && S_ISDIR(info.st_mode) && access(path, W_OK) == 0;
}

bool Sys_IsFile(const char* path) {
    struct stat info;
    return path && path[0] && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// The hold is an flock on a descriptor kept open (and closed on exec, so a
// program started meanwhile does not inherit it).
int Sys_HoldFile(const char* path) {
    if (!path || !path[0]) return kSysFileHoldFailed;
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return kSysFileHoldFailed;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? kSysFileHeldByAnother : kSysFileHoldFailed;
    }
    return fd;
}

void Sys_ReleaseFileHold(int hold) {
    if (hold >= 0) close(hold);
}

bool Sys_IsFolder(const char* path) {
    struct stat info;
    return path && path[0] && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

char Sys_PathSeparator() {
    return '/';
}

bool Sys_JoinPath(const char* folder, const char* name, char* out, int size) {
    if (!out || size <= 0) return false;
    out[0] = 0;
    if (!folder || !name) return false;
    size_t folderLength = strlen(folder);
    while (folderLength > 1 && folder[folderLength - 1] == '/') --folderLength;
    while (name[0] == '/') ++name;
    const int n = folderLength ? snprintf(out, size_t(size), "%.*s/%s", int(folderLength), folder, name)
                               : snprintf(out, size_t(size), "%s", name);
    if (n < 0 || n >= size) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool Sys_CreateTempFolder(const char* stem, char* out, int size) {
    if (!out || size <= 0) return false;
    out[0] = 0;
    const char* tmp = getenv("TMPDIR");
    if (!tmp || tmp[0] != '/') tmp = "/tmp";
    const int n = snprintf(out, size_t(size), "%s/%s-XXXXXX", tmp, stem && stem[0] ? stem : "tmp");
    if (n < 0 || n >= size || !mkdtemp(out)) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool Sys_ListFolder(const char* path, SysFolderEntry each, void* user) {
    if (!path || !each) return false;
    DIR* dir = opendir(path);
    if (!dir) return false;
    while (const struct dirent* entry = readdir(dir)) {
        if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
        char full[kMaxText * 4];
        bool folder = false;
        if (Sys_JoinPath(path, entry->d_name, full, int(sizeof(full)))) folder = Sys_IsFolder(full);
        each(entry->d_name, folder, user);
    }
    closedir(dir);
    return true;
}

bool Sys_RemoveFile(const char* path) {
    return path && path[0] && (unlink(path) == 0 || errno == ENOENT);
}

bool Sys_RemoveFolder(const char* path) {
    return path && path[0] && (rmdir(path) == 0 || errno == ENOENT);
}
