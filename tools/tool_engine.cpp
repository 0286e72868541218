/*
 * Runs the engine's managers for a command-line tool around a temporary log folder. Init starts
 * messages, memory and files in that order, each later manager given the earlier ones; the
 * destructor shuts them down in reverse, then deletes the log and its folder. Mark and PrintErrors
 * both index the message store.
 */
#include "tools/tool_engine.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/platform/sys_files.h"
#include "engine/platform/sys_paths.h"

CToolEngine::CToolEngine(const char* toolName) : tool(toolName), logFolder{} {}

CToolEngine::~CToolEngine() {
    files.Shutdown();
    memory.Shutdown();
    messages.Shutdown();
    // logFolder stays empty when Init failed or never ran, so nothing is removed.
    if (logFolder[0]) {
        char log[kMaxText * 2];
        std::string name = std::string(tool) + ".html";
        // The log file is named after the tool plus ".html" and must go before its folder can be
        // removed.
        if (Sys_JoinPath(logFolder, name.c_str(), log, int(sizeof(log)))) Sys_RemoveFile(log);
        Sys_RemoveFolder(logFolder);
    }
}

bool CToolEngine::Init() {
    if (!Sys_CreateTempFolder(tool, logFolder, int(sizeof(logFolder)))) {
        // Cleared so the destructor skips removal.
        logFolder[0] = 0;
        fprintf(stderr, "%s: cannot create a temporary folder\n", tool);
        return false;
    }
    char cwd[kMaxText];
    if (!Sys_GetCurrentFolder(cwd, int(sizeof(cwd)))) {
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
        // Only stored entries of kind 2 are printed.
        if (messages.GetStoredKind(i) != 2) continue;
        std::string text = messages.GetStoredText(i);
        size_t begin = text.find_first_not_of("\n");
        size_t end = text.find_last_not_of("\n");
        // Entries made only of newlines are skipped; "\nBad\n\n" prints as "tool: Bad".
        if (begin == std::string::npos) continue;
        fprintf(stderr, "%s: %s\n", tool, text.substr(begin, end - begin + 1).c_str());
    }
}
