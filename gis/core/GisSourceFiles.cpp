#include "gis/core/GisSourceFiles.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "gis/core/GisFileCommit.h"
#include "platform/rtl/FileIO.h"

namespace {

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// FAT (in the kernel or through FUSE) and FUSE at large number a file anew once the kernel has let it go from
// its cache; elsewhere a file keeps its number for its life. One that cannot be told counts as renumbering.
bool Renumbers(int fd) {
    constexpr long kExfat = 0x2011BAB0;
    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0) return true;
    const long type = static_cast<long>(fs.f_type);
    return type == FUSE_SUPER_MAGIC || type == MSDOS_SUPER_MAGIC || type == kExfat;
}

}  // namespace

TGIS_SourceFiles::TFile TGIS_SourceFiles::Look(const std::string& path) {
    TFile f;
    f.path = path;
    errno = 0;
    if (!DiskStat(path, f.st)) f.err = errno ? errno : EIO;
    return f;
}

void TGIS_SourceFiles::Add(const std::string& path) {
    errno = 0;
    const int fd = DiskOpen(path, O_RDONLY | O_CLOEXEC);
    // One that is there but cannot be read fails the open, as its reader would.
    if (fd < 0 && errno != ENOENT) GisRaiseReadError(path, errno ? errno : EIO);
    TFile f = Look(path);
    // A stat tells all the check needs where numbers last; a held file keeps its number where they do not.
    if (fd >= 0 && Renumbers(fd)) f.fd = fd;
    else if (fd >= 0) ::close(fd);
    files_.push_back(std::move(f));
}

void TGIS_SourceFiles::Clear() {
    for (const TFile& f : files_)
        if (f.fd >= 0) ::close(f.fd);
    files_.clear();
}

void TGIS_SourceFiles::Check() const {
    for (const TFile& was : files_) {
        const TFile now = Look(was.path);
        // A rewrite in place keeps the file and its size: only its times tell; the change time also catches a
        // modification time set back.
        const bool same = now.err == was.err &&
                          (now.err != 0 ||
                           (now.st.st_dev == was.st.st_dev && now.st.st_ino == was.st.st_ino &&
                            now.st.st_size == was.st.st_size && SameTime(now.st.st_mtim, was.st.st_mtim) &&
                            SameTime(now.st.st_ctim, was.st.st_ctim)));
        if (!same) GisRaiseChanged(was.path);
    }
}
