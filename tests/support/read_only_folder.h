#pragma once
// A folder that cannot be written while a CReadOnlyFolder lives, and one on
// a full disk while a CFullDiskFolder lives.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

// Makes a folder read-only: a read-only bind mount when running as root
// (whom permissions do not stop), the permission bits for anyone else. Undone
// at destruction.
class CReadOnlyFolder {
public:
    explicit CReadOnlyFolder(const std::string& folder) : path(folder) {
        if (geteuid() != 0) {
            active = chmod(path.c_str(), 0555) == 0;
            return;
        }
        mounted = mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0;
        active = mounted &&
                 mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    ~CReadOnlyFolder() {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
        else chmod(path.c_str(), 0755);
    }
    CReadOnlyFolder(const CReadOnlyFolder&) = delete;
    CReadOnlyFolder& operator=(const CReadOnlyFolder&) = delete;
    bool Active() const { return active; }

private:
    std::string path;
    bool        mounted = false;
    bool        active = false;
};

// Puts a small disk of its own (a tmpfs, which needs root) over a folder,
// copies the given files into it and fills the rest, so that every later
// write there fails with "No space left on device". Undone at destruction
// (what the folder held before shows again).
class CFullDiskFolder {
public:
    CFullDiskFolder(const std::string& folder, const std::vector<std::string>& files) : path(folder) {
        if (geteuid() != 0) return;
        size_t bytes = 64 * 1024;
        std::vector<std::string> contents;
        for (const std::string& file : files) {
            std::ifstream in(file, std::ios::binary);
            contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            bytes += contents.back().size() + 4096;
        }
        const std::string options = "size=" + std::to_string(bytes);
        mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted) return;
        for (size_t i = 0; i < files.size(); ++i) {
            const std::string to = path + "/" + files[i].substr(files[i].rfind('/') + 1);
            std::ofstream(to, std::ios::binary) << contents[i];
            chmod(to.c_str(), 0755);
        }
        // Fill what is left.
        std::ofstream filler(path + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
        active = true;
    }
    ~CFullDiskFolder() {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
    CFullDiskFolder(const CFullDiskFolder&) = delete;
    CFullDiskFolder& operator=(const CFullDiskFolder&) = delete;
    bool Active() const { return active; }

private:
    std::string path;
    bool        mounted = false;
    bool        active = false;
};
