// Saving a set of the user's files (a MIF and its MID, a shapefile's files, one .ini) all or none, a kill or a power
// cut included. The mechanisms, and the case each serves:
// - The set's turn, a record lock on its first file (its folder's lock where a rename makes a file another, as on FAT
//   through FUSE) held by a save to its end and shared by opens, so saves and opens never meet half way. A set not
//   there yet has it on the saver's own file beside it, which no other user can hold.
// - New files written apart, unnamed where the file system can, with the old file's owner and access from their first
//   byte; a file with other names, or whose owner cannot be given, is written over after a whole copy is on disk.
// - Working names (".name.qm-new", ".name.qm-keep", ".first.qm-journal", ".first.qm-journal-new", ".first.qm-turn"),
//   never cut: a hash of the name where the full one is too long, so no two files or sets share one.
// - One journal per set, beside the file the first name stands for (a second hard name finds none): per target its
//   file's name, how its old file is kept, the old, kept and new files' device, inode, size and time, and how far the
//   save went. Its writer's, with the first file's group and read access, whole before it takes its name, marked and
//   flushed as the commit (a save's or a put-back's; one with other names, a cp -al snapshot, remade first at
//   ".first.qm-journal-new", the others keeping their state); then the backups ("~": the old file, or its copy given
//   the file's owner; a kill leaves the one before) and what the save made go, the journal last (kept where a removal
//   fails). It names the set before any working file is named (where no unnamed file can be made, and for one file
//   replaced by a rename, needed only for what a kill leaves).
// - Only a journal's writer acts on it, with its own rights: its open or save puts back one not committed (marking it
//   finished first) or finishes one that was, acting only on the open's own files and the working names beside each,
//   and only on a file the journal recorded (by inode; by size where inodes are not kept or the set was copied since);
//   any other stops the open naming it, as does a journal of another form (its release puts it back). A file with other
//   names that is no journal of any form is none. Another's journal, a regular file only they may write, stops the open
//   naming them where it is not committed or cannot be read and they could have written a file of the set (root, one
//   with no account here, its owner, or one its mode lets: all, a group of theirs, an access list's mask); else it is
//   passed over, and a save holding the turn removes it and the working files it records that are theirs by owner and
//   inode (another name of a target waits for the commit), or is refused naming it. A save removes its user's own files
//   at the working names; another's there, or at the backup's name in a folder that keeps it for them, refuses it.
// - Each folder the set's files lie in opened once, every later check and step taken through it (never a path resolved
//   again): a folder above renamed or swapped for a link meanwhile changes nothing they touch.
// - The turn goes with the first name: before a rename gives it to another file (or to none) the holder locks that file
//   (or the folder) too, so an open held anywhere in a rollback or a save keeps others out.
// - A link is followed by the kernel, by its rules, one to a file not there yet making it. In a sticky folder all may
//   write to, another user's link is not followed, nor their file or FIFO at a target written (the kernel's own rule,
//   held whatever its settings): the save is refused naming it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/rtl/FileIO.h"

// What a refused recovery is about, for the message.
struct TDiskUnfinished {
    std::string failed;               // the file that stood in the way (GBK)
    std::vector<std::string> set;     // the set's files
    std::string writer;               // the user whose save was cut, theirs to put back; "" when it is this user's
    bool admin = false;               // the writer is the superuser
    bool older = false;               // the journal is of another form: the release that wrote it puts it back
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

    // Takes the set's turn and settles what a killed save left. 0, kDiskBeingSaved/kDiskBeingRead, or
    // kDiskUnfinished (Unfinished() says more) or the errno of a file that could not be put back.
    int Begin();
    // The new file of target i, made on first use: 0, or why no new file can take the target's place (EISDIR
    // for a folder, EACCES for a file this user may not write, kDiskNameTaken with Failed()).
    int Create(size_t i);
    // A path that opens the new file of target i (GBK); "" before Create.
    const std::string& Path(size_t i) const;
    int Fd(size_t i) const;
    // Appends the bytes: 0, or the errno of the failed write.
    int Write(size_t i, const void* data, size_t size);
    // Every new file takes its target's place, all or none; the old files stay under `backups` where given.
    // 0, or the errno of the failed step with every target as it was; Which() and Failed() say where.
    int Commit(const std::vector<std::string>& backups = {});
    size_t Which() const { return which_; }
    const std::string& Failed() const { return failed_; }
    const TDiskUnfinished& Unfinished() const { return unfinished_; }

private:
    struct File;
    int Fail(size_t i, int code, const std::string& disk = "");
    int Journal(const std::string& text, bool flush);
    int Enter(size_t i, const std::string& backup);
    int Single();
    int Swap(size_t i, bool keep = true);
    int Move(const std::vector<std::string>& backups);

    std::vector<std::string> targets_, disks_;
    std::string journal_;
    std::vector<File> files_;
    std::map<std::string, int> folders_;  // each folder it acts in, opened once
    int turn_ = -1;
    std::string failed_;
    size_t which_ = 0;
    bool begun_ = false, prepared_ = false;  // prepared_: a journal of this save is at its name
    TDiskUnfinished unfinished_;
};

// A reader's turn at a set, shared with readers: no save moves a file of it while held; a killed save settled first.
class TDiskReadTurn {
public:
    explicit TDiskReadTurn(const std::vector<std::string>& set);
    ~TDiskReadTurn();
    TDiskReadTurn(TDiskReadTurn&& other) noexcept;

    int Error() const { return err_; }
    const TDiskUnfinished& Unfinished() const { return why_; }

private:
    int fd_ = -1, err_ = 0;
    TDiskUnfinished why_;
};

// A killed save of the set `set` (the first naming it) settled before it is read: 0, or as TDiskReadTurn::Error.
int DiskRecover(const std::vector<std::string>& set, TDiskUnfinished* why = nullptr);

// The bytes written as a commit of one file: the name holds the whole old or the whole new file at every instant;
// a file that may not be written is refused as a write in place would be. With `backup`, the old file (if any)
// stays under it. 0, or the errno of the failed step, the file as it was; `failed` (if given) names its file.
int DiskReplace(const std::string& path, const std::string& bytes, const std::string& backup = "",
                std::string* failed = nullptr);

// A work file of a save, without a name: in the folder of `target`, else in a temporary folder (named in
// `temporary`, GBK), else in memory. Its descriptor, or -errno.
int DiskScratchFile(const std::string& target, std::string& temporary);

// For a benchmark only (the flushes' cost apart from the rest): false commits flushing nothing, for the process.
void DiskCommitFlushes(bool on);
// For tests only: false makes every working file named, as on a file system that makes no unnamed file.
void DiskCommitUnnamedFiles(bool on);
// For tests only: `held` runs in each save and put-back after its checks, before its first step.
void DiskCommitHeld(void (*held)());
