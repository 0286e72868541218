#pragma once
// Where the generator's files go: each is written under a staging folder
// through the engine's own writers, kept in memory for the pack, and reported
// with one progress line (name, size, time).

#include <chrono>
#include <string>
#include <vector>

#include "content/content.h"
#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/file_manager.h"

class CContentOutput {
public:
    CContentOutput();
    ~CContentOutput();
    CContentOutput(const CContentOutput&) = delete;
    CContentOutput& operator=(const CContentOutput&) = delete;

    // Creates the staging folder and brings up the engine services the writers use.
    bool Init(const std::string& stagingFolder);
    void Shutdown();

    // Starts the clock for the next file.
    void Begin() { started = std::chrono::steady_clock::now(); }
    // An image under Data\Textures\ (type by extension; depth 8, 24 or 32).
    bool AddImage(const std::string& name, const CPicture& picture, int depth);
    // Bytes made by the caller, under their full engine name.
    bool AddBytes(const std::string& name, std::vector<uint8_t> bytes);
    // A file the caller has written under the staging folder by its engine name.
    bool AddWritten(const std::string& name);

    const std::vector<SGeneratedFile>& Files() const { return generated; }
    const std::string& Staging() const { return staging; }
    CMessageManager* Messages() { return &messages; }
    CMemoryManager*  Memory() { return &memory; }
    CFileManager*    FileManager() { return &files; }
    // Any error the engine's writers reported so far.
    bool             HadError() const;

private:
    void Report(const std::string& name, size_t size);

    std::string                           staging;
    CMessageManager                       messages;
    CMemoryManager                        memory;
    CFileManager                          files;
    bool                                  up;
    std::vector<SGeneratedFile>           generated;
    std::chrono::steady_clock::time_point started;
};

// Disk path of an engine name under a folder.
std::string DiskPath(const std::string& folder, const std::string& name);
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes);
