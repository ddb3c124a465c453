// Saving a set of the user's files (a MIF and its MID, a shapefile's files, one .ini) all or none, a kill or a
// power cut included, with a rollback journal per set. A save takes the set's turn (a record lock on its first
// file that dies with its process) and holds it to the end. Each new file is written apart; at the commit the
// journal (".first.qm-journal") naming every target, its old and new file is made whole aside and given its
// name, then each old file is kept under ".name.qm-keep" (another name of it, or it renamed aside where the file
// system gives no second name, or a whole copy where the file must stay the one it is) and the new files take the
// targets' names, or are written over them in place. The journal's removal is the commit. One file replaced by a
// rename needs none: its name holds the old or the new file whole all along.
// Every open and save first rolls back a journal it finds, and only as its writer could have acted. A save acts
// only on the set's files and on working files it made itself: a working name held by a file it did not make is
// left as it is and the save refused, naming the file.
// The turn goes with the first name: before a rename gives it to another file (or leaves it to none) the holder
// locks that file (or the folder) too, so an open held anywhere in a rollback or a save keeps others out.
// In a sticky folder all may write to, another user's link is not followed, nor their file or FIFO at a target
// written (the kernel's own rule, held whatever its settings): the save is refused naming it.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/FileIO.h"

// What a refused recovery is about, for the message.
struct TDiskUnfinished {
    std::string failed;               // the file that stood in the way (GBK)
    std::vector<std::string> set;     // the set's files
    std::string writer;               // the user whose save was cut, "" when unknown
    bool missing = false;             // `failed` is a kept copy that is gone
};

class TDiskSave {
public:
    // `targets`: GBK names in one folder; the first names the set (its turn and journal).
    explicit TDiskSave(std::vector<std::string> targets);
    // Without a commit every new file goes and the targets stay as they were.
    ~TDiskSave();
    TDiskSave(const TDiskSave&) = delete;
    TDiskSave& operator=(const TDiskSave&) = delete;

    // Takes the set's turn and rolls back what a killed save left. 0, kDiskBeingSaved/kDiskBeingRead, or
    // kDiskUnfinished (Unfinished() says more) or the errno of a file that could not be put back.
    int Begin();
    // The new file of target i, made on first use: 0, or why no new file can take the target's place (EISDIR
    // for a folder, EACCES for a file this user may not write, kDiskNameTaken with Failed()).
    int Create(size_t i);
    // A path that opens the new file of target i (GBK); "" before Create.
    const std::string& Path(size_t i) const { return files_.at(i).path; }
    int Fd(size_t i) const { return files_.at(i).fd; }
    // Appends the bytes: 0, or the errno of the failed write.
    int Write(size_t i, const void* data, size_t size);
    // Every new file takes its target's place, all or none; the old files stay under `backups` where given.
    // 0, or the errno of the failed step with every target as it was; Which() and Failed() say where.
    int Commit(const std::vector<std::string>& backups = {});
    size_t Which() const { return which_; }
    const std::string& Failed() const { return failed_; }
    const TDiskUnfinished& Unfinished() const { return unfinished_; }

private:
    struct File {
        std::string disk, fresh, path;  // `disk`: the file the target name stands for
        int fd = -1;
        bool named = false, inPlace = false;
    };
    int Fail(size_t i, int code, const std::string& disk = "");
    int Move(const std::vector<std::string>& backups);

    std::vector<std::string> targets_, disks_;
    std::vector<File> files_;
    int turn_ = -1;
    std::string failed_;
    size_t which_ = 0;
    bool begun_ = false;
    TDiskUnfinished unfinished_;
};

// A reader's turn at a set, shared with other readers: while it is held no save of the set moves a file. The
// set is rolled back first where a killed save left a journal.
class TDiskReadTurn {
public:
    explicit TDiskReadTurn(const std::vector<std::string>& set);
    ~TDiskReadTurn();
    TDiskReadTurn(TDiskReadTurn&& other) noexcept;
    TDiskReadTurn& operator=(TDiskReadTurn&&) = delete;

    int Error() const { return err_; }
    const TDiskUnfinished& Unfinished() const { return why_; }

private:
    int fd_ = -1;
    int err_ = 0;
    TDiskUnfinished why_;
};

// Before a set whose files are `set` (the first naming it) is read: a killed save rolled back. 0, or as
// TDiskReadTurn::Error.
int DiskRecover(const std::vector<std::string>& set, TDiskUnfinished* why = nullptr);

// Writes the bytes into a new file beside the target and gives it the target's name (a commit of one file), so
// the name holds the whole old or the whole new file at every instant; a file that may not be written is refused
// as a write in place would be. With a backup name, the old file (when there is one) stays under it. 0, or the
// errno of the failed step: the file is as it was then, and `failed` (when given) names the file of that step.
int DiskReplace(const std::string& path, const std::string& bytes, const std::string& backup = "",
                std::string* failed = nullptr);

// A work file of a save, without a name: in the folder of `target`, else in a temporary folder, else in memory.
// Its descriptor, or -errno.
int DiskScratchFile(const std::string& target);

// For measurement only (a benchmark separating the cost of the flushes from the rest): false commits without
// flushing anything to the disk, for the whole process. Never called by the program.
void DiskCommitFlushes(bool on);
