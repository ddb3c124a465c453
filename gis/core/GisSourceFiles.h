// The files a layer read, as they were when it opened them. A save or an export from the layer asks before it
// writes, and again before its new files take their names, whether another program has changed one since:
// written over (at the same size too), cut, replaced, touched, removed, or made where there was none. The
// layer's content then no longer is what the files hold, and writing it out would lose the other program's.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

class TGIS_SourceFiles {
public:
    TGIS_SourceFiles() = default;
    ~TGIS_SourceFiles() { Clear(); }
    TGIS_SourceFiles(const TGIS_SourceFiles&) = delete;
    TGIS_SourceFiles& operator=(const TGIS_SourceFiles&) = delete;

    // Called before the reader opens `path`, so a file replaced between this and the open counts as changed.
    // A file that is not there is remembered as missing; one that cannot be opened raises 0030. What a stat tells
    // (device, number, size, times to the nanosecond) is kept; the file is held open until Clear only on FAT and
    // FUSE, which number a file anew once it leaves the kernel's cache, which would pass for a replaced file.
    void Add(const std::string& path);
    void Clear();
    // Raises 0030 with "文件已被另一个程序修改。" (GisRaiseChanged) for the first file that is not as it was.
    void Check() const;

private:
    struct TFile {
        std::string path;
        int err = 0;  // why it could not be looked at; ENOENT for a missing one
        struct stat st {};
        int fd = -1;  // held on file systems that renumber files
    };
    static TFile Look(const std::string& path);
    std::vector<TFile> files_;
};
