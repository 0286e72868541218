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
        while (!file.AtEnd()) {
            int32_t before = file.GetPosition();
            line(target, file.ReadLine());
            if (file.GetPosition() <= before) break;   // no progress: stop rather than spin
        }
        file.Close();
        return kConfigFileRead;
    } catch (const SFileErrorExceptionStruct&) {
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
    if (!files) return SConfigFileAccess{};
    return SConfigFileAccess{files, &ReadConfigFile, &WriteConfigFile};
}
