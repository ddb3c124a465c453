// A FAT file system, as on a USB stick, for the tests of saves there.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "tests/engine/ExportTestUtil.h"

// A FAT file system, as on a USB stick, mounted through fusefat from a small image of this process's own.
class FatMount {
public:
    // "" when mounted, else why not.
    std::string Mount(const std::string& where) {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse cannot be opened";
        const std::string mkfs = HaveTool("mkfs.fat") ? "mkfs.fat" : "/usr/sbin/mkfs.fat";
        if (!HaveTool("fusefat") || (!HaveTool("mkfs.fat") && ::access(mkfs.c_str(), X_OK) != 0))
            return "fusefat or mkfs.fat (dosfstools) is not installed";
        point_ = where;
        image_ = where + ".img";
        Unmount();
        std::filesystem::create_directories(point_);
        const std::string said = RunCommand("truncate -s 16M '" + image_ + "' && " + mkfs + " -F 16 '" + image_ +
                                            "' 2>&1 >/dev/null && fusefat -o rw+ '" + image_ + "' '" + point_ +
                                            "' 2>&1 >/dev/null || echo failed");
        struct stat in {}, out {};
        const std::string parent = std::filesystem::path(point_).parent_path().string();
        if (::stat(point_.c_str(), &in) == 0 && ::stat(parent.c_str(), &out) == 0 && in.st_dev != out.st_dev)
            return "";
        Unmount();
        return "the FAT image cannot be mounted: " + (said.empty() ? std::string("no mount") : said);
    }
    void Unmount() {
        if (point_.empty()) return;
        std::system(("fusermount -u '" + point_ + "' 2>/dev/null || umount '" + point_ + "' 2>/dev/null").c_str());
        std::error_code ec;
        std::filesystem::remove(point_, ec);
        std::filesystem::remove(image_, ec);
    }

    // fusefat stands in ".fuse_hidden" files for removed files a process had open until it hears, some time after the
    // process closed them or died, that they are closed; a real stick has no such files. Waits for them to go.
    static void Settle(const std::string& dir) {
        for (int tries = 0; tries < 500; ++tries) {
            bool hidden = false;
            std::error_code ec;
            for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
                hidden |= it->path().filename().string().starts_with(".fuse_hidden");
            if (!hidden) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    std::string point_, image_;
};

