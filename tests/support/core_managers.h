#pragma once
// The engine's core managers for a test, on a scratch folder of their own.
//
// Start brings up the message manager (log "<folder>/<appName>.html") and the
// memory manager, resolves relative file names against the folder and, as
// asked, starts the file manager (packs read from the folder), the
// configuration (file "<folder>/<appName>.ini", not loaded) and the timer.
// Stop, which the destructor also runs, shuts every manager down in the
// reverse order (also one that the test started itself) and gives relative
// names back to the program's folder. The managers are plain members: hand
// them to the code under test, add entries, execute lines.
#include <string>
#include <vector>

#include "engine/core/config.h"
#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/core/timer.h"
#include "engine/files/file_manager.h"
#include "tests/support/scratch_folder.h"

enum : unsigned {
    kCoreFiles  = 1,   // the file manager
    kCoreConfig = 2,   // the configuration (with the file manager when that is asked too)
    kCoreTimer  = 4,   // the timer, started from the clock
    kCoreAll    = kCoreFiles | kCoreConfig | kCoreTimer,
};

class CCoreManagers {
public:
    CCoreManagers() = default;
    ~CCoreManagers() { Stop(); }
    CCoreManagers(const CCoreManagers&) = delete;
    CCoreManagers& operator=(const CCoreManagers&) = delete;

    void Start(const char* appName, unsigned parts = kCoreAll);
    void Stop();

    // The reports the message manager kept, from index from on, without the
    // line feeds around them.
    std::vector<std::string> Reports(int from = 0) const;
    // How many reports from index from on contain text; kind -1 any, else
    // 0 message, 1 warning, 2 error.
    int CountReports(const std::string& text, int kind = -1, int from = 0) const;
    // The text of the last report without the "Error: ...!" framing.
    std::string LastReportText() const;
    // A report's text without that framing (the text itself when it has none).
    static std::string Unframed(const std::string& text);

    CScratchFolder  folder;
    CMessageManager messages;
    CMemoryManager  memory;
    CFileManager    files;
    CConfig         config;
    CTimer          timer;

private:
    bool running = false;
};
