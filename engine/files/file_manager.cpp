// CFileManager and CPackFile: pack directories and the one door to data files.
//
// Ten pack slots, loaded once at Init and kept until Shutdown. A slot owns its
// pack's CFile (open with the complement switch on), a table of N names of
// kMaxText bytes and a table of N entries, both from the memory manager. The
// directory is checked against the pack's size before anything is allocated:
// a count that cannot fit is an incorrect format, never an allocation. Look-up
// is a linear, case-insensitive scan of the open slots in slot order.
//
// Reports: "Initialization of File Manager...", "...Pack file %s found..."
// and "......It contains %d files..." as messages; a rejected pack as an
// error on the "......" line. A missing pack is not reported by itself; when
// no pack at all could be opened, one warning says so.

#include "engine/files/file_manager.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/platform/sys_files.h"
#include "engine/core/message_manager.h"

namespace {

// ASCII-only case folding, so names compare the same whatever the locale.

// Compares a zero-terminated name with a stored name of at most kMaxText bytes.
bool SameName(const char* name, const char* stored) {
    int i = 0;
    for (; i < kMaxText && stored[i]; ++i) {
        if (LowerAscii(name[i]) != LowerAscii(stored[i])) return false;
    }
    return i == kMaxText || name[i] == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// CPackFile

CPackFile::CPackFile()
    : messages(nullptr), memory(nullptr), closed(true), fileCount(0), names(nullptr), entries(nullptr) {}

CPackFile::~CPackFile() { Close(); }

void CPackFile::Close() {
    closed = true;
    file.Close();
    if (memory) {
        memory->Free(names);
        memory->Free(entries);
    }
    names = nullptr;
    entries = nullptr;
    fileCount = 0;
}

bool CPackFile::Load(CMessageManager* messageManager, CMemoryManager* memoryManager, const char* path) {
    Close();
    messages = messageManager;
    memory = memoryManager;
    try {
        file.Open(messages, memory, path, kFileReadBytes, true);
    } catch (const SFileErrorExceptionStruct&) {
        return false;   // no pack here: nothing to report
    }
    closed = false;
    messages->Message("...Pack file %s found...", path);

    char problem[kMaxText];
    problem[0] = 0;
    try {
        const EHeaderCheck header = file.CheckHeader("ZPPAK", kVersion);
        if (header == kHeaderWrongFormat) {
            CopyText(problem, "Incorrect pack file format");
        } else if (header == kHeaderWrongVersion) {
            snprintf(problem, sizeof(problem), "Incorrect pack file version, current is %d", int(kVersion));
        } else {
            file.SetComplement(true);
            const int32_t count = file.ReadValue<int32_t>();
            // Each file needs at least its length byte and its 8-byte entry.
            int64_t room = int64_t(file.GetSize()) - file.GetPosition();
            if (count < 0 || count > kMaxFiles || int64_t(count) * 9 > room) {
                CopyText(problem, "Incorrect pack file format");
            } else {
                fileCount = count;
                messages->Message("......It contains %d files...", count);
                names = static_cast<char*>(memory->Allocate(size_t(count) * kMaxText, false));
                entries = static_cast<SPackEntry*>(memory->Allocate(size_t(count) * sizeof(SPackEntry), false));
                file.ReadStringList(names, count);
                for (int32_t i = 0; i < count; ++i) {
                    file.ReadValue(entries[i].offset);
                    file.ReadValue(entries[i].size);
                }
            }
        }
    } catch (const SFileErrorExceptionStruct&) {
        CopyText(problem, "Incorrect pack file format");
    }
    if (!problem[0]) return true;

    messages->SetSpacing(false);
    messages->Message("......");
    messages->Error("%s", problem);
    messages->SetSpacing(true);
    Close();
    return false;
}

int32_t CPackFile::Find(const char* name) const {
    if (closed || !name) return -1;
    for (int32_t i = 0; i < fileCount; ++i) {
        if (SameName(name, names + size_t(i) * kMaxText)) return i;
    }
    return -1;
}

uint32_t CPackFile::GetEntrySize(int32_t index) const {
    const SPackEntry* entry = GetEntry(index);
    return entry ? entry->size : 0;
}

const char* CPackFile::GetEntryName(int32_t index) const {
    if (closed || index < 0 || index >= fileCount) return nullptr;
    return names + size_t(index) * kMaxText;
}

const SPackEntry* CPackFile::GetEntry(int32_t index) const {
    if (closed || index < 0 || index >= fileCount) return nullptr;
    return &entries[index];
}

bool CPackFile::EntryFits(int32_t index) const {
    const SPackEntry* entry = GetEntry(index);
    return entry && uint64_t(entry->offset) + entry->size <= uint64_t(file.GetSize());
}

bool CPackFile::ReadEntry(int32_t index, void* dst) {
    const SPackEntry* entry = GetEntry(index);
    if (!entry) return false;
    if (entry->size == 0) return true;
    // Seek clamps to the pack's last byte, so an entry that starts or ends past
    // the pack is refused here rather than read from the wrong place.
    if (!EntryFits(index)) {
        SFileErrorExceptionStruct error{};
        snprintf(error.message, sizeof(error.message), "Failed to read %d bytes from \"%s\" file",
                 int32_t(entry->size), file.GetName());
        throw error;
    }
    file.Seek(kSeekStart, int32_t(entry->offset));
    return file.Read(dst, int32_t(entry->size));
}

// ---------------------------------------------------------------------------
// CFileManager

CFileManager::CFileManager() : messages(nullptr), memory(nullptr) {}

CFileManager::~CFileManager() { Shutdown(); }

bool CFileManager::Init(CMessageManager* messageManager, CMemoryManager* memoryManager, const char* packFolder) {
    messages = messageManager;
    memory = memoryManager;
    messages->Message("Initialization of File Manager...");
    bool result = false;
    bool anyPack = false;
    for (int i = 0; i < kPackSlots; ++i) {
        char path[kMaxText];
        if (packFolder)
            snprintf(path, sizeof(path), "%s%cpack%d.pak", packFolder, Sys_PathSeparator(), i);
        else
            snprintf(path, sizeof(path), "pack%d.pak", i);
        result = packs[i].Load(messages, memory, path);
        if (!packs[i].IsClosed()) anyPack = true;
    }
    // Said before the errors of the files that are then missing, so that the
    // log starts with the cause.
    if (!anyPack)
        messages->Warning("No pack file could be opened (pack0.pak to pack9.pak in %s): every file is read from the disk",
                          packFolder ? packFolder : "the program's folder");
    return result;
}

void CFileManager::Shutdown() {
    for (int i = 0; i < kPackSlots; ++i) packs[i].Close();
}

int32_t CFileManager::LookUp(const char* name) const {
    if (!name) return -1;
    char normal[kMaxText];
    int length = 0;
    for (const char* c = name; *c && length < kMaxText - 1; ++c) {
        if (c[0] == '\\' && c[1] == '\\') continue;
        normal[length++] = *c;
    }
    normal[length] = 0;
    for (int slot = 0; slot < kPackSlots; ++slot) {
        if (packs[slot].IsClosed()) continue;
        int32_t index = packs[slot].Find(normal);
        if (index >= 0) return slot * kSlotStride + index;
    }
    return -1;
}

bool CFileManager::Open(CFile* file, const char* name, int mode, bool throwOnError) {
    if (mode == kFileReadText || mode == kFileReadBytes) {
        int32_t id = LookUp(name);
        if (id >= 0) {
            CPackFile& pack = packs[id / kSlotStride];
            int32_t index = id % kSlotStride;
            uint32_t size = pack.GetEntrySize(index);
            // The block is only taken once the entry is known to lie inside the
            // pack, so a forged size never reaches the allocator. The file
            // takes it over: the entry is read once, into the file's own copy.
            void* block = nullptr;
            try {
                if (size > 0 && !pack.EntryFits(index)) pack.ReadEntry(index, nullptr);   // raises
                block = memory->Allocate(size > 0 ? size : 1, true);
                pack.ReadEntry(index, block);
            } catch (const SFileErrorExceptionStruct& error) {
                memory->Free(block);
                file->Close();
                if (throwOnError) throw;
                messages->Error("%s", error.message);
                return false;
            }
            return file->OpenBlock(messages, memory, name, mode, throwOnError, int32_t(size), block);
        }
    } else if (mode == kFileWriteText || mode == kFileWriteBytes) {
        CreateFolders(name);
    }
    return file->Open(messages, memory, name, mode, throwOnError, -1, nullptr);
}

bool CFileManager::Locate(const char* name, bool diskFirst, SFileLocation* where) {
    *where = SFileLocation{};
    const int32_t id = diskFirst && FileExists(name) ? -1 : LookUp(name);
    if (id >= 0) {
        CPackFile& pack = packs[id / kSlotStride];
        const int32_t index = id % kSlotStride;
        const SPackEntry* entry = pack.GetEntry(index);
        if (!pack.EntryFits(index)) {
            try {
                pack.ReadEntry(index, nullptr);   // raises the pack's read message
            } catch (const SFileErrorExceptionStruct& error) {
                messages->Error("%s", error.message);
            }
            return false;
        }
        if (!CFile::ResolvePath(pack.GetFile().GetName(), where->path, kMaxText)) return false;
        where->offset = entry->offset;
        where->size = entry->size;
        where->complemented = true;
        return true;
    }
    // On disk: the file must open, and its length must be what a CFile can hold.
    SSysFile* stream = name && CFile::ResolvePath(name, where->path, kMaxText) ? Sys_OpenFile(where->path, "rb") : nullptr;
    const int64_t length = stream ? Sys_FileLength(stream) : -1;
    if (stream) Sys_CloseFile(stream);
    if (length < 0 || length > INT32_MAX) {
        messages->Error("Failed to open %s file", name ? name : "");
        return false;
    }
    where->size = uint32_t(length);
    return true;
}

void CFileManager::CreateFolders(const char* name) const {
    if (!name) return;
    char part[kMaxText];
    for (int i = 0; name[i] && i < kMaxText - 1; ++i) {
        if ((name[i] != '\\' && name[i] != '/') || i == 0) continue;
        memcpy(part, name, size_t(i));
        part[i] = 0;
        char path[kMaxText];
        if (CFile::ResolvePath(part, path, kMaxText)) Sys_CreateFolder(path);
    }
}

bool CFileManager::FileExists(const char* name) const {
    char path[kMaxText];
    return name && name[0] && CFile::ResolvePath(name, path, kMaxText) && Sys_PathExists(path);
}
