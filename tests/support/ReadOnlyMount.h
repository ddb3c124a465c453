// A folder mounted read-only over itself, as a write-protected stick or share is, for the tests of what the user
// is told there.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

class ReadOnlyMount {
public:
    ReadOnlyMount() = default;
    ~ReadOnlyMount() { Unmount(); }
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

    // "" when `dir` is now read-only, else why not.
    std::string Mount(const std::string& dir) {
        if (::geteuid() != 0) return "only the superuser can mount a folder read-only";
        if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return std::string("the folder cannot be mounted read-only: ") + std::strerror(errno);
        dir_ = dir;
        if (::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            const std::string why = std::strerror(errno);
            Unmount();
            return "the folder cannot be mounted read-only: " + why;
        }
        return "";
    }
    void Unmount() {
        if (!dir_.empty()) ::umount2(dir_.c_str(), MNT_DETACH);
        dir_.clear();
    }

private:
    std::string dir_;
};
