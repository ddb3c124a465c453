// A FAT file system, as on a USB stick, for the tests of saves there; exFAT and NTFS too.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "tests/engine/ExportTestUtil.h"

// A FAT file system, as on a USB stick, mounted through FUSE from a small image of this process's own: fusefat, or
// exfat-fuse (from a loop device, as it takes no file) or ntfs-3g for the other kinds.
class FatMount {
public:
    ~FatMount() { Unmount(); }

    // "" when mounted, else why not. `kind`: "fat", "exfat" or "ntfs".
    std::string Mount(const std::string& where, const std::string& kind = "fat") {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse cannot be opened";
        const bool fat = kind == "fat", exfat = kind == "exfat";
        const std::string name = fat ? "FAT" : exfat ? "exFAT" : "NTFS";
        const std::string mkfs = Tool(fat ? "mkfs.fat" : exfat ? "mkfs.exfat" : "mkntfs");
        const std::string fuse = Tool(fat ? "fusefat" : exfat ? "mount.exfat-fuse" : "ntfs-3g");
        if (mkfs.empty() || fuse.empty())
            return fat ? "fusefat or mkfs.fat (dosfstools) is not installed"
                       : exfat ? "exfat-fuse or exfatprogs is not installed" : "ntfs-3g is not installed";
        if (exfat && geteuid() != 0) return "only the superuser can attach the exFAT image to a loop device";
        point_ = where;
        image_ = where + ".img";
        Unmount();
        std::filesystem::create_directories(point_);
        const std::string made = "truncate -s 16M '" + image_ + "' && " + mkfs +
                                 (fat ? " -F 16 '" : exfat ? " '" : " -F -Q '") + image_ + "' 2>&1 >/dev/null && ";
        const std::string device = exfat ? "\"$(losetup -f --show '" + image_ + "')\"" : "'" + image_ + "'";
        const std::string said = RunCommand(made + fuse + (fat ? " -o rw+ " : " ") + device + " '" + point_ +
                                            "' 2>&1 >/dev/null || echo failed");
        struct stat in {}, out {};
        const std::string parent = std::filesystem::path(point_).parent_path().string();
        if (::stat(point_.c_str(), &in) == 0 && ::stat(parent.c_str(), &out) == 0 && in.st_dev != out.st_dev)
            return "";
        Unmount();
        return "the " + name + " image cannot be mounted: " + (said.empty() ? std::string("no mount") : said);
    }
    void Unmount() {
        if (point_.empty()) return;
        std::system(("fusermount -u '" + point_ + "' 2>/dev/null || umount '" + point_ + "' 2>/dev/null; " +
                     "losetup -j '" + image_ + "' 2>/dev/null | cut -d: -f1 | xargs -r losetup -d 2>/dev/null")
                        .c_str());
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
    // The tool's command: on the PATH, or where Debian puts the superuser's; "" for none.
    static std::string Tool(const std::string& name) {
        if (HaveTool(name)) return name;
        for (const char* dir : {"/usr/sbin/", "/sbin/"})
            if (::access((dir + name).c_str(), X_OK) == 0) return dir + name;
        return "";
    }

    std::string point_, image_;
};
