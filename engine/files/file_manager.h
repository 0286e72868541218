#pragma once
// CFileManager: the engine's single door to data files.
//
// At init it loads the directories of up to ten pack files "pack%d.pak"
// (0..9) from the pack folder, or from the program's folder when none is
// given. Opening for reading looks the name up in the packs first (slot 0
// first, and in a slot the first matching entry), without regard to letter
// case and with runs of backslashes taken as one; only a name that no pack
// holds is opened on disk. Opening for writing creates the folders of the
// name first and always writes to disk.
//
// Pack format (little-endian): total size (4, must equal the file's size),
// "ZPPAK", version 100 (4); then, every byte complemented: file count N (4),
// N names (length byte and that many bytes), N entries (offset from the start
// of the pack, size; 4 bytes each), and the files' bytes at their offsets.
//
// A missing pack is skipped silently. A malformed one is reported as an error
// ("Incorrect pack file format" or "Incorrect pack file version, current is
// 100") after "......" on the same log line, and its slot stays closed. A
// count that the pack's size cannot hold, or one above 65,536 (file
// identifiers keep the entry index in 16 bits), is an incorrect format. An
// entry that reaches past the end of its pack fails its open with the pack's
// read message instead of being read.

#include <cstdint>

#include "engine/base/types.h"
#include "engine/files/file.h"

class CMessageManager;
class CMemoryManager;

// Where the bytes of a file lie on disk, for a reader that reads them itself
// as it goes: a whole disk file (offset 0, its length, bytes as they are) or
// an entry of a pack (inside the pack file, every byte complemented).
struct SFileLocation {
    char     path[kMaxText];   // disk path
    uint32_t offset;
    uint32_t size;
    bool     complemented;
};

struct SPackEntry {
    uint32_t offset;   // from the start of the pack file
    uint32_t size;     // bytes
};

// One pack slot: its open file and its directory.
class CPackFile {
public:
    static constexpr uint32_t kVersion    = 100;
    static constexpr int32_t  kMaxFiles   = 65536;

    CPackFile();
    ~CPackFile();
    CPackFile(const CPackFile&) = delete;
    CPackFile& operator=(const CPackFile&) = delete;

    // Loads the directory of the pack at path; false (slot closed) when missing or malformed.
    bool        Load(CMessageManager* messages, CMemoryManager* memory, const char* path);
    void        Close();
    // Index of the first entry whose name equals name (ASCII case ignored), or -1.
    int32_t     Find(const char* name) const;
    uint32_t    GetEntrySize(int32_t index) const;
    // True when the entry lies wholly inside the pack file.
    bool        EntryFits(int32_t index) const;
    // Reads the entry's bytes into dst (GetEntrySize bytes). Raises the pack
    // file's read failure (SFileErrorExceptionStruct) when the entry reaches
    // past the end of the pack; false for an index outside the directory.
    bool        ReadEntry(int32_t index, void* dst);

    bool        IsClosed() const { return closed; }
    int32_t     GetFileCount() const { return fileCount; }
    const char* GetEntryName(int32_t index) const;      // null outside 0..count-1
    const SPackEntry* GetEntry(int32_t index) const;    // null outside 0..count-1
    const CFile& GetFile() const { return file; }

private:
    CMessageManager* messages;   // not owned
    CMemoryManager*  memory;     // not owned
    bool             closed;     // true while the slot holds no pack
    CFile            file;       // the pack, open with complement while loaded
    int32_t          fileCount;
    char*            names;      // fileCount * kMaxText, owned
    SPackEntry*      entries;    // fileCount, owned
};

class CFileManager {
public:
    static constexpr int     kPackSlots   = 10;
    static constexpr int32_t kSlotStride  = 65536;   // identifier = slot * stride + index

    CFileManager();
    ~CFileManager();
    CFileManager(const CFileManager&) = delete;
    CFileManager& operator=(const CFileManager&) = delete;

    // Loads pack0..pack9 from packFolder ("<folder>/pack%d.pak"), or "pack%d.pak"
    // relative to the base folder when packFolder is null. Returns the last slot's result.
    bool        Init(CMessageManager* messages, CMemoryManager* memory, const char* packFolder);
    void        Shutdown();

    // Reading modes: from a pack when one holds name, else from disk.
    // Writing modes: creates the name's folders, then opens on disk.
    bool        Open(CFile* file, const char* name, int mode, bool throwOnError);
    // Where a read of name finds its bytes, the places tried in Open's order
    // (packs, then the disk), or the disk first when diskFirst is set. False,
    // with the error Open would report, when no place holds them whole.
    bool        Locate(const char* name, bool diskFirst, SFileLocation* where);
    // slot * 65536 + entry index of the first pack entry named name, or -1.
    int32_t     LookUp(const char* name) const;
    // True when name (resolved like CFile names, packs not consulted) exists on disk.
    bool        FileExists(const char* name) const;
    // Creates every folder of name before each of its separators ('\\' or '/');
    // failures are ignored.
    void        CreateFolders(const char* name) const;

    // Folder that relative names are resolved against instead of the program's
    // folder (null or "": the program's folder). Applies to every CFile.
    void        SetBaseFolder(const char* folder) { CFile::SetBaseFolder(folder); }

    const CPackFile& GetPack(int slot) const { return packs[slot]; }

private:
    CMessageManager* messages;   // not owned
    CMemoryManager*  memory;     // not owned
    CPackFile        packs[kPackSlots];
};
