#pragma once
// The engine's managers as a content maker's command-line tool needs them.
//
// The log goes to a temporary folder that is removed when the tool ends;
// relative names are taken from the current folder and pack files are never
// consulted. Every error the engine records can be printed to standard error
// with the tool's name in front, without the log's framing.

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/base/types.h"
#include "engine/files/file_manager.h"

class CToolEngine {
public:
    explicit CToolEngine(const char* toolName);
    ~CToolEngine();
    CToolEngine(const CToolEngine&) = delete;
    CToolEngine& operator=(const CToolEngine&) = delete;

    // Creates the log folder and starts the managers; false (reason printed) on failure.
    bool Init();
    // The number of reports so far, to pass to PrintErrors later.
    int  Mark() const { return messages.GetStoreCount(); }
    // Prints the errors reported since mark.
    void PrintErrors(int mark) const;

    CMessageManager messages;
    CMemoryManager  memory;
    CFileManager    files;

private:
    const char* tool;
    char        logFolder[kMaxText];
};
