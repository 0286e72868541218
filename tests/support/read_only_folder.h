#pragma once
// A folder that this process cannot write while a CReadOnlyFolder lives.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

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
