// Replacing a set of files that belong together (a shapefile's three, a MIF and its MID): each new file is made
// in its target's folder, written, and then all take their targets' names at once (TDiskSave), the previous
// files kept under GisBackupName. A killed save is rolled back by the set's next open or save.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/DiskCommit.h"

class TGIS_FileCommit {
public:
    explicit TGIS_FileCommit(std::vector<std::string> targets);
    // Without a Commit the new files vanish: the targets and their backups stay as they were.
    ~TGIS_FileCommit();
    TGIS_FileCommit(const TGIS_FileCommit&) = delete;
    TGIS_FileCommit& operator=(const TGIS_FileCommit&) = delete;

    // The path to write target i at, made on first use; 0032 when no new file can be made for it.
    std::string TempName(size_t i);
    const std::vector<std::string>& Targets() const { return targets_; }
    // Takes the set's turn, held to the commit, and puts back a set a killed save left; then raises 0032 for the
    // first target that may not be replaced (a read-only file, a folder, a folder that takes no new file).
    void CheckTargets();
    // The current targets become the backups, the new files take the targets' names. A target that may not be
    // replaced, a backup that cannot be made or a rename that fails raises 0032 (system error, target) with
    // every target as it was.
    void Commit();
    // Drops the new files.
    void Abandon();
    // Raises `error` again; a stream error on one of the new files becomes 0032 on its target.
    [[noreturn]] void Rethrow(std::exception_ptr error) const;

private:
    [[noreturn]] void Raise(int code) const;

    std::vector<std::string> targets_;
    std::unique_ptr<TDiskSave> save_;
    std::vector<std::string> paths_;  // of the new files, as their writers named them in errors
};

// 0032 for a file the user named, the cause in words after the kernel's numbered text, naming `failed` where that
// is another file (its backup, a working file), as an .ini's save does.
[[noreturn]] void GisRaiseWriteError(const std::string& path, int code, const std::string& failed = "");
// 0030 for a file that is there but cannot be read, the cause in words after the kernel's numbered text.
[[noreturn]] void GisRaiseReadError(const std::string& path, int code);
// The cause told of a file another program changed while the program had it open.
inline constexpr char kGisFileChanged[] = "文件已被另一个程序修改。";
// EReadError with 0030 (EIO, path) and that cause.
[[noreturn]] void GisRaiseChanged(const std::string& path);
// Held while a layer opens the set `set` (its first file first): no save moves the set's files meanwhile, and
// a set a killed save left half replaced is put back first. EFOpenError with 0030 when another program keeps
// saving it past the wait, or with the way on (naming the file in the way) when this user cannot put it back.
[[nodiscard]] TDiskReadTurn GisRecoverFiles(const std::vector<std::string>& set);
// What the user is told of a set a killed save left that this user cannot put back: why, the files, who can (or
// that the disk is read-only).
std::string GisUnfinishedText(const TDiskUnfinished& why);
