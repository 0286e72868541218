// The platform layer's files, folders, paths and environment, as every
// backend promises them (sys_files.h, sys_paths.h, sys_process.h), and on
// Windows the backend's own forms: drive paths, short and long names, the
// system and settings folders and the quoting of a started program's
// command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/sys_files.h"
#include "engine/platform/sys_paths.h"
#include "engine/platform/sys_process.h"
#include "tests/support/scratch_folder.h"

#ifdef _WIN32
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include "engine/platform/win32/win32_process.h"
#endif

namespace {

// The separator as a one-character string, to build the paths the tests expect.
const std::string kSep(1, Sys_PathSeparator());

std::string Join(const std::string& folder, const std::string& name) {
    char out[4096];
    // The 4096-byte buffer holds every path used here; "<too long>" makes a failed join show in
    // the comparison.
    return Sys_JoinPath(folder.c_str(), name.c_str(), out, int(sizeof(out))) ? out : "<too long>";
}

bool WriteThrough(const std::string& path, const std::string& bytes) {
    SSysFile* f = Sys_OpenFile(path.c_str(), "wb");
    if (!f) return false;
    const bool wrote = Sys_WriteFile(f, bytes.data(), bytes.size()) == bytes.size();
    // The file is closed even after a short write, and the result needs both to succeed, because
    // the written bytes only replace the target on close.
    return Sys_CloseFile(f) && wrote;
}

std::string ReadThrough(const std::string& path) {
    SSysFile* f = Sys_OpenFile(path.c_str(), "rb");
    if (!f) return "<missing>";
    const int64_t length = Sys_FileLength(f);
    // A zero or negative length gives an empty string and skips the read; a short read gives
    // "<short>" rather than partial bytes.
    std::string bytes(size_t(length > 0 ? length : 0), '\0');
    const size_t got = bytes.empty() ? 0 : Sys_ReadFile(f, bytes.data(), bytes.size());
    Sys_CloseFile(f);
    return got == bytes.size() ? bytes : "<short>";
}

std::vector<std::string> Listing(const std::string& folder, bool* ok) {
    std::vector<std::string> names;
    *ok = Sys_ListFolder(
        folder.c_str(),
        [](const char* name, bool isFolder, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(std::string(name) + (isFolder ? "/" : ""));
        },
        &names);
    // Sorted, so the comparisons do not depend on the order in which entries are listed.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(PlatformPaths, JoinPutsOneSeparatorBetweenFolderAndName) {
    struct {
        // A separator at the end of the folder or the start of the name is not doubled, and an
        // empty folder gives back the name alone.
        std::string folder, name, joined;
    } cases[] = {
        {"a", "b", "a" + kSep + "b"},
        {"a" + kSep, "b", "a" + kSep + "b"},
        {"a", kSep + "b" + kSep + "c", "a" + kSep + "b" + kSep + "c"},
        {"", "b", "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(Join(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
    char small[4];
    // Four bytes cannot hold the join of "abc" and "def"; on failure the buffer is left holding an
    // empty string.
    EXPECT_FALSE(Sys_JoinPath("abc", "def", small, int(sizeof(small))));
    EXPECT_STREQ(small, "");
}

TEST(PlatformPaths, AbsoluteNamesAreTheSystemsOwn) {
    struct {
        const char* name;
        bool        absolute;
    } cases[] = {
#ifdef _WIN32
        {"C:\\Windows", true}, {"z:/tmp", true}, {"\\\\server\\share", true}, {"\\Data", false},
#else
        {"/tmp", true}, {"C:\\Windows", false},
#endif
        {"Data\\Models\\a.mlf", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Sys_IsAbsolutePath(c.name), c.absolute) << c.name;
}

TEST(PlatformPaths, EngineNamesResolveUnderTheBaseWithTheSystemsSeparator) {
    CScratchFolder scratch;
    char out[4096];
    ASSERT_TRUE(Sys_ResolvePath(scratch.Path().c_str(), "Data\\Models\\a.mlf", out, int(sizeof(out))));
    std::string expected = scratch.Path() + kSep + "Data" + kSep + "Models" + kSep + "a.mlf";
#ifdef _WIN32
    // Windows paths are compared with backslashes, so any '/' in the scratch folder's path is
    // converted.
    std::replace(expected.begin(), expected.end(), '/', '\\');
#endif
    EXPECT_EQ(std::string(out), expected);
    const std::string absolute = Join(scratch.Path(), "x.txt");
    // An absolute name is returned unchanged and the base folder is ignored.
    ASSERT_TRUE(Sys_ResolvePath("elsewhere", absolute.c_str(), out, int(sizeof(out))));
    EXPECT_EQ(std::string(out), absolute);
    char small[8];
    // Eight bytes cannot hold the scratch path plus the name, so the call fails and leaves the
    // buffer empty.
    EXPECT_FALSE(Sys_ResolvePath(scratch.Path().c_str(), "name", small, int(sizeof(small))));
    EXPECT_STREQ(small, "");
}

TEST(PlatformPaths, CurrentAndProgramFoldersExist) {
    char folder[4096];
    ASSERT_TRUE(Sys_GetCurrentFolder(folder, int(sizeof(folder))));
    EXPECT_TRUE(Sys_IsFolder(folder));
    ASSERT_TRUE(Sys_GetProgramFolder(folder, int(sizeof(folder))));
    EXPECT_TRUE(Sys_IsFolder(folder)) << folder;
    char tiny[2];
    // Two bytes are too small for the current folder, so the call fails instead of returning a cut
    // path.
    EXPECT_FALSE(Sys_GetCurrentFolder(tiny, int(sizeof(tiny))));
}

TEST(PlatformFolders, TemporaryFoldersAreNewEmptyAndWritable) {
    char first[4096], second[4096];
    ASSERT_TRUE(Sys_CreateTempFolder("platform", first, int(sizeof(first))));
    ASSERT_TRUE(Sys_CreateTempFolder("platform", second, int(sizeof(second))));
    // Two calls with the same prefix give different folders.
    EXPECT_STRNE(first, second);
    for (const char* folder : {first, second}) {
        EXPECT_TRUE(Sys_IsFolder(folder));
        EXPECT_FALSE(Sys_IsFile(folder));
        EXPECT_TRUE(Sys_IsWritableFolder(folder));
        bool ok = false;
        EXPECT_TRUE(Listing(folder, &ok).empty());
        EXPECT_TRUE(ok);
        EXPECT_TRUE(Sys_RemoveFolder(folder));
        EXPECT_FALSE(Sys_PathExists(folder));
    }
}

TEST(PlatformFolders, ListingNamesEveryEntryAndTellsFoldersApart) {
    CScratchFolder scratch;
    scratch.Write("b.txt", "b");
    scratch.Write("sub/inner.txt", "i");
    scratch.Write("a.bin", "a");
    bool ok = false;
    EXPECT_EQ(Listing(scratch.Path(), &ok), (std::vector<std::string>{"a.bin", "b.txt", "sub/"}));
    EXPECT_TRUE(ok);
    Listing(Join(scratch.Path(), "missing"), &ok);
    EXPECT_FALSE(ok);
    const std::string sub = Join(scratch.Path(), "sub");
    EXPECT_TRUE(Sys_IsFolder(sub.c_str()));
    // A folder is only removed when it is empty.
    EXPECT_FALSE(Sys_RemoveFolder(sub.c_str())) << "a folder that holds a file is not removed";
    EXPECT_TRUE(Sys_RemoveFile(Join(sub, "inner.txt").c_str()));
    EXPECT_TRUE(Sys_RemoveFile(Join(sub, "inner.txt").c_str())) << "removing what is gone is no failure";
    EXPECT_TRUE(Sys_RemoveFolder(sub.c_str()));
    EXPECT_TRUE(Sys_CreateFolder(sub.c_str()));
    // Creating a folder that already exists succeeds, but a file with that name makes it fail.
    EXPECT_TRUE(Sys_CreateFolder(sub.c_str())) << "a folder that exists counts as made";
    EXPECT_FALSE(Sys_CreateFolder(Join(scratch.Path(), "a.bin").c_str())) << "a file is no folder";
}

TEST(PlatformFiles, AWrittenFileReplacesItsTargetOnlyWhenClosed) {
    CScratchFolder scratch;
    const std::string target = Join(scratch.Path(), "settings.dat");
    ASSERT_TRUE(WriteThrough(target, "old"));
    // The open file does not write to the target directly; the target keeps "old" until
    // Sys_CloseFile.
    SSysFile* f = Sys_OpenFile(target.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(Sys_WriteFile(f, "new bytes", 9), 9u);
    EXPECT_EQ(ReadThrough(target), "old") << "the target is untouched while the file is written";
    ASSERT_TRUE(Sys_CloseFile(f));
    EXPECT_EQ(ReadThrough(target), "new bytes");
    bool ok = false;
    // Only the target remains after close, so the bytes went into a temporary that the close moved
    // into place.
    EXPECT_EQ(Listing(scratch.Path(), &ok), (std::vector<std::string>{"settings.dat"})) << "no temporary is left";
    EXPECT_EQ(Sys_OpenFile(scratch.Path().c_str(), "rb"), nullptr) << "a folder does not open as a file";
    // "ab" is refused, so appending is not a supported mode.
    EXPECT_EQ(Sys_OpenFile(target.c_str(), "ab"), nullptr) << "an unknown mode is refused";
}

TEST(PlatformFiles, TemporariesOfEndedProcessesGoWhenTheTargetIsWrittenAgain) {
    CScratchFolder scratch;
    const std::string target = Join(scratch.Path(), "Lumeria.ini");
    // No process has this id on either system (above Linux's largest, and
    // not a multiple of four as Windows' ids are).
    scratch.Write("Lumeria.ini.99999998-0.tmp", "left by a killed run");
    scratch.Write("Lumeria.ini.keep.tmp", "not a temporary of ours");
    ASSERT_TRUE(WriteThrough(target, "x"));
    bool ok = false;
    EXPECT_EQ(Listing(scratch.Path(), &ok), (std::vector<std::string>{"Lumeria.ini", "Lumeria.ini.keep.tmp"}));
}

TEST(PlatformFiles, SeekAndLengthWorkOnWhatWasWritten) {
    CScratchFolder scratch;
    const std::string path = Join(scratch.Path(), "data.bin");
    // CR, LF and 0x1A are included so any text-mode translation would change the length or the
    // bytes.
    ASSERT_TRUE(WriteThrough(path, std::string("0123456789\r\n\x1a", 13)));
    SSysFile* f = Sys_OpenFile(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Sys_FileLength(f), 13) << "bytes go out and come back unchanged";
    // Seeking to 10 leaves 3 of the 13 bytes, so a 4-byte read returns 3.
    ASSERT_TRUE(Sys_SeekFile(f, 10));
    char tail[4] = {};
    EXPECT_EQ(Sys_ReadFile(f, tail, 4), 3u);
    EXPECT_EQ(std::string(tail, 3), std::string("\r\n\x1a", 3));
    // A negative position is refused.
    EXPECT_FALSE(Sys_SeekFile(f, -1));
    Sys_CloseFile(f);
}

TEST(PlatformEnvironment, ASetVariableIsSeenByTheProcess) {
    ASSERT_TRUE(Sys_SetEnvironment("LUMERIA_PLATFORM_TEST", "a value with spaces"));
    const char* value = getenv("LUMERIA_PLATFORM_TEST");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "a value with spaces");
    // An empty variable name is refused.
    EXPECT_FALSE(Sys_SetEnvironment("", "x"));
}

#ifdef _WIN32

namespace {

std::string Narrow(const wchar_t* text) {
    std::string out;
    // Each wide character is cut to its low byte.
    for (; *text; ++text) out += char(*text);   // the cases are ASCII
    return out;
}

}  // namespace

// The command line a started program gets is parsed back into exactly the
// arguments that were handed over (the parser is the system's own).
TEST(Win32Process, CommandLinesGiveBackEveryArgumentUnchanged) {
    const std::vector<std::string> arguments = {
        "/u", "12 34", "", "quote\"inside", "trailing\\", "two\\\\", "back\\\\\"quote", "tab\there", "C:\\Program Files\\x\\",
    };
    std::vector<const char*> list;
    for (const std::string& a : arguments) list.push_back(a.c_str());
    list.push_back(nullptr);
    char line[4096];
    ASSERT_TRUE(Win32_CommandLine("C:\\Hollin\\Fennick.exe", list.data(), line, int(sizeof(line))));
    std::wstring wide(line, line + strlen(line));
    int count = 0;
    // The line is parsed back with the system's own parser, which gives the program path as
    // parsed[0], so there is one more element than there are arguments.
    wchar_t** parsed = CommandLineToArgvW(wide.c_str(), &count);
    ASSERT_NE(parsed, nullptr);
    ASSERT_EQ(count, int(arguments.size()) + 1) << line;
    EXPECT_EQ(Narrow(parsed[0]), "C:\\Hollin\\Fennick.exe");
    for (size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ(Narrow(parsed[i + 1]), arguments[i]) << line;
    LocalFree(parsed);
    char small[8];
    // An 8-byte buffer cannot hold the line, so the call returns false.
    EXPECT_FALSE(Win32_CommandLine("C:\\a.exe", list.data(), small, int(sizeof(small))));
}

TEST(Win32Paths, SystemAndUserFoldersAreWindowsOwn) {
    char folder[4096];
    ASSERT_TRUE(Sys_GetSystemFolder(folder, int(sizeof(folder))));
    char expected[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryA(expected, MAX_PATH), 0u);
    EXPECT_STREQ(folder, expected);
    char tiny[4];
    // A buffer that is too small makes the call fail rather than return part of the path.
    EXPECT_FALSE(Sys_GetSystemFolder(tiny, int(sizeof(tiny)))) << "the system folder is never cut";

    ASSERT_TRUE(Sys_GetUserSettingsFolder("Lumeria", folder, int(sizeof(folder))));
    const char* appData = getenv("APPDATA");
    ASSERT_NE(appData, nullptr);
    // The settings folder is the company folder and then the program name under APPDATA, and an
    // empty program name is refused.
    EXPECT_EQ(std::string(folder), std::string(appData) + "\\Hollin\\Lumeria");
    EXPECT_FALSE(Sys_GetUserSettingsFolder("", folder, int(sizeof(folder))));
}

TEST(Win32Paths, ShortNamesHoldNoSpacesAndExpandBack) {
    CScratchFolder scratch;
    scratch.Write("My Music/a long song name.mp3", "ID3");
    std::string path = scratch.Join("My Music/a long song name.mp3");
    // Backslashes are used so the path compares with what Sys_GetLongPath returns; the comparison
    // ignores case.
    std::replace(path.begin(), path.end(), '/', '\\');
    char shortPath[4096], longPath[4096];
    ASSERT_TRUE(Sys_GetShortPath(path.c_str(), shortPath, int(sizeof(shortPath))));
    EXPECT_EQ(strchr(shortPath, ' '), nullptr) << shortPath;
    ASSERT_TRUE(Sys_GetLongPath(shortPath, longPath, int(sizeof(longPath))));
    EXPECT_EQ(_stricmp(longPath, path.c_str()), 0) << longPath;
    // A missing file has no short name; the call fails and leaves the buffer empty.
    EXPECT_FALSE(Sys_GetShortPath(scratch.Join("missing.mp3").c_str(), shortPath, int(sizeof(shortPath))));
    EXPECT_STREQ(shortPath, "");
}

#endif
