/*
 * Gives CConfig its configuration-file reader and writer, both working through a CFileManager
 * passed as an opaque owner pointer. Reading opens the file with errors thrown, gathers each line
 * one byte at a time, cuts its comment and hands it to the callback. Writing opens a text file and
 * lets the source push lines through WriteConfigLine.
 */
#include "engine/files/config_file.h"

#include "engine/base/exceptions.h"
#include "engine/files/file.h"
#include "engine/files/file_manager.h"

namespace {

EConfigFileState ReadConfigFile(void* owner, const char* path, ConfigLineFn line, void* target) {
    CFileManager* files = static_cast<CFileManager*>(owner);
    CFile file;
    try {
        files->Open(&file, path, kFileReadText, true);
        // Lines longer than the file's line reader takes (a quoted value with
        // its escapes): up to kMaxConfigLine - 1 characters, the rest of a
        // longer line dropped; "//" inside a quoted value is no comment.
        char text[kMaxConfigLine];
        while (!file.AtEnd()) {
            int stored = 0;
            char ch = 0;
            while (!file.AtEnd() && file.Read(&ch, 1) && ch != '\n')
                if (stored < kMaxConfigLine - 1) text[stored++] = ch;
            text[stored] = 0;
            ConfigCutComment(text);
            line(target, text);
        }
        file.Close();
        return kConfigFileRead;
    } catch (const SFileErrorExceptionStruct&) {
        // A throw from Open or Read ends up here; a file that can be found in a pack or on disk
        // but not read is reported as unreadable rather than missing.
        const bool present = files->LookUp(path) >= 0 || files->FileExists(path);
        return present ? kConfigFileUnreadable : kConfigFileMissing;
    }
}

void WriteConfigLine(void* out, const char* line) { static_cast<CFile*>(out)->WriteText("%s\n", line); }

void WriteConfigFile(void* owner, const char* path, void (*lines)(const void* source, ConfigLineFn put, void* out),
                     const void* source) {
    CFileManager* files = static_cast<CFileManager*>(owner);
    CFile file;
    if (!files->Open(&file, path, kFileWriteText, true)) return;
    lines(source, &WriteConfigLine, &file);
    file.Close();
}

}  // namespace

SConfigFileAccess ConfigFileAccess(CFileManager* files) {
    // Without a file manager the access stays value-initialized, so no reader or writer is
    // installed.
    if (!files) return SConfigFileAccess{};
    return SConfigFileAccess{files, &ReadConfigFile, &WriteConfigFile};
}
