/*
 * Owns one temporary folder for a test. The constructor creates it through the platform layer and
 * throws if it cannot, so every object has a folder. The destructor removes the whole tree. Join
 * turns a '/'-separated relative name into a full path with the system's separator, and Write,
 * Read and Exists all build their paths through it, so callers always pass '/' names.
 */
#include "tests/support/scratch_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/platform/sys_files.h"

CScratchFolder::CScratchFolder() {
    char folder[4096];
    if (!Sys_CreateTempFolder("lumeria", folder, int(sizeof(folder))))
        throw std::runtime_error("cannot create a temporary folder");
    path = folder;
}

CScratchFolder::~CScratchFolder() {
    std::error_code ignored;
    // The error code keeps the destructor from throwing. A tree that cannot be fully removed is
    // left behind.
    std::filesystem::remove_all(path, ignored);
}

std::string CScratchFolder::Join(const std::string& relative) const {
    const char separator = Sys_PathSeparator();
    std::string joined = path + separator;
    // Only '/' is replaced: on Windows "a/b" gives path + "\a\b". An empty relative gives path
    // followed by the separator.
    for (char c : relative) joined += c == '/' ? separator : c;
    return joined;
}

void CScratchFolder::Write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::path full(Join(relative));
    // No error code is passed, so a failure to create folders throws.
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Checked after the write, so both a failed open and a failed write throw.
    if (!out) throw std::runtime_error("cannot write " + full.string());
}

std::string CScratchFolder::Read(const std::string& relative, bool* ok) const {
    std::ifstream in(Join(relative), std::ios::binary);
    // ok is set before the early return, so it is reported on both paths.
    if (ok) *ok = bool(in);
    if (!in) return std::string();
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool CScratchFolder::Exists(const std::string& relative) const { return Sys_PathExists(Join(relative).c_str()); }
