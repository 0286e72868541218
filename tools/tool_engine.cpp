#include "tools/tool_engine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

CToolEngine::CToolEngine(const char* toolName) : tool(toolName), logFolder{} {}

CToolEngine::~CToolEngine() {
    files.Shutdown();
    memory.Shutdown();
    messages.Shutdown();
    if (logFolder[0]) {
        std::string log = std::string(logFolder) + "/" + tool + ".html";
        unlink(log.c_str());
        rmdir(logFolder);
    }
}

bool CToolEngine::Init() {
    const char* tmp = getenv("TMPDIR");
    snprintf(logFolder, sizeof(logFolder), "%s/%s-XXXXXX", tmp && tmp[0] ? tmp : "/tmp", tool);
    if (!mkdtemp(logFolder)) {
        logFolder[0] = 0;
        fprintf(stderr, "%s: cannot create a temporary folder\n", tool);
        return false;
    }
    char cwd[kMaxText];
    if (!getcwd(cwd, sizeof(cwd))) {
        fprintf(stderr, "%s: cannot find the current folder\n", tool);
        return false;
    }
    messages.Init(logFolder, tool);
    memory.Init(&messages);
    files.SetBaseFolder(cwd);
    files.Init(&messages, &memory, logFolder);   // an empty folder: no packs
    return true;
}

void CToolEngine::PrintErrors(int mark) const {
    for (int i = mark; i < messages.GetStoreCount(); ++i) {
        if (messages.GetStoredKind(i) != 2) continue;
        std::string text = messages.GetStoredText(i);
        size_t begin = text.find_first_not_of("\n");
        size_t end = text.find_last_not_of("\n");
        if (begin == std::string::npos) continue;
        fprintf(stderr, "%s: %s\n", tool, text.substr(begin, end - begin + 1).c_str());
    }
}
