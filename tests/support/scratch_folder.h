#pragma once
// A temporary folder for tests that work on real files: created in the
// system's folder for temporary files ($TMPDIR or /tmp; on Windows its
// temporary folder), removed with everything in it when the object goes away.
// Relative names are given '/' separated and joined with the system's separator.

#include <string>
#include <vector>

class CScratchFolder {
public:
    CScratchFolder();
    ~CScratchFolder();
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    const std::string& Path() const { return path; }
    // path, the system's separator and relative ('/' separated, each '/'
    // turned into the system's separator).
    std::string Join(const std::string& relative) const;
    // Writes bytes to relative, creating its folders.
    void Write(const std::string& relative, const std::string& bytes) const;
    // The whole file, or an empty string with ok false when it cannot be read.
    std::string Read(const std::string& relative, bool* ok = nullptr) const;
    bool Exists(const std::string& relative) const;

private:
    std::string path;
};
