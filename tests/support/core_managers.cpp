// The core managers on a scratch folder; see core_managers.h.
#include "tests/support/core_managers.h"

#include "engine/files/config_file.h"
#include "engine/files/file.h"

// Start first calls Stop, so calling it again brings down the managers of the earlier start. The
// message and memory managers always come up; the others follow the bits of parts. The
// configuration reads through the file manager only when kCoreFiles is asked too, otherwise it
// gets nullptr.
void CCoreManagers::Start(const char* appName, unsigned parts) {
    Stop();
    const char* path = folder.Path().c_str();
    messages.Init(path, appName);
    memory.Init(&messages);
    running = true;
    // Relative file names resolve against the scratch folder from here until Stop passes nullptr.
    CFile::SetBaseFolder(path);
    if (parts & kCoreFiles) files.Init(&messages, &memory, path);
    if (parts & kCoreConfig)
        config.Init(&messages, &memory, ConfigFileAccess((parts & kCoreFiles) ? &files : nullptr), path, appName);
    if (parts & kCoreTimer) timer.Init();
}

void CCoreManagers::Stop() {
    // The running flag makes a second Stop, such as the destructor's after an explicit one, do
    // nothing.
    if (!running) return;
    // Every Shutdown is safe for a manager that a test started itself or never.
    config.Shutdown();
    files.Shutdown();
    CFile::SetBaseFolder(nullptr);
    // Memory and messages go last because the managers above were handed them in Start.
    memory.Shutdown();
    messages.Shutdown();
    running = false;
}

std::vector<std::string> CCoreManagers::Reports(int from) const {
    std::vector<std::string> out;
    for (int i = from; i < messages.GetStoreCount(); ++i) {
        std::string text = messages.GetStoredText(i);
        size_t first = text.find_first_not_of('\n');
        size_t last = text.find_last_not_of('\n');
        // A report made only of line feeds gives an empty string; "\nError: x!\n" gives "Error:
        // x!".
        out.push_back(first == std::string::npos ? std::string() : text.substr(first, last - first + 1));
    }
    return out;
}

int CCoreManagers::CountReports(const std::string& text, int kind, int from) const {
    int n = 0;
    for (int i = from; i < messages.GetStoreCount(); ++i)
        if ((kind < 0 || messages.GetStoredKind(i) == kind) &&
            std::string(messages.GetStoredText(i)).find(text) != std::string::npos)
            ++n;
    return n;
}

std::string CCoreManagers::Unframed(const std::string& text) {
    size_t start = text.find(": ");
    size_t end = text.rfind('!');
    // Takes the text between the first ": " and the last '!', so "Error: no file!" gives "no
    // file". Without either mark, or with the '!' before the ": ", the text comes back unchanged.
    if (start == std::string::npos || end == std::string::npos || end < start) return text;
    return text.substr(start + 2, end - start - 2);
}

std::string CCoreManagers::LastReportText() const {
    int n = messages.GetStoreCount();
    return Unframed(n > 0 ? messages.GetStoredText(n - 1) : "");
}
