// Saving a set of the user's files (a MIF and its MID, a shapefile's files, one .ini) all or none, a kill or a
// power cut included, with a rollback journal per set. A save takes the set's turn (a lock that dies with its
// process) and holds it to the end. Each new file is written apart; at the commit each old file is kept under a
// fixed working name beside it (".name.qm-keep": another name of it, or a whole copy where the file must stay
// the one it is), the journal naming every target and its kept copy is written and flushed with its folder
// (".first.qm-journal"), then the new files take the targets' names, or are written over them in place where
// the file's owner, group or other names could not be given to a new one; the journal's removal is the commit.
// Every open and save first takes the turn and rolls back a journal it finds: each kept copy goes back over its
// target. The journal and kept copies get their file's group, mode and access (its owner too where the saver
// may give it), so whoever may write the set may finish its recovery; one who may not is refused, told by whom.
// A target that is a symbolic link stands for the file it names, which is replaced in its own folder.
#pragma once

#include <cerrno>
#include <string>
#include <vector>

// Why a set's turn could not be had: another program is saving it, or reading it, and did not finish in time.
inline constexpr int kDiskBeingSaved = EDEADLK;
inline constexpr int kDiskBeingRead = EALREADY;
// A killed save's journal that this user cannot roll back: it cannot be read, a file cannot be put back, or a
// kept copy is missing. Nothing of the set was read or moved.
inline constexpr int kDiskUnfinished = EUCLEAN;
// A file this user may write in a folder where they may make no file: the folder is what stands in the way.
inline constexpr int kDiskFolderDenied = ENOTUNIQ;
// A working name or backup held by what the save may not take over: another user's file, a FIFO, a link, a folder.
inline constexpr int kDiskNameTaken = ENOTEMPTY;

// What a refused recovery is about, for the message.
struct TDiskUnfinished {
    std::string failed;               // the file that stood in the way (GBK)
    std::vector<std::string> set;     // the set's files
    std::string writer;               // the user whose save was cut, "" when unknown
    bool missing = false;             // `failed` is a kept copy that is gone
};

class TDiskSave {
public:
    // `targets`: GBK names; the first names the set (its turn and journal).
    explicit TDiskSave(std::vector<std::string> targets);
    // Without a commit every new file goes and the targets stay as they were.
    ~TDiskSave();
    TDiskSave(const TDiskSave&) = delete;
    TDiskSave& operator=(const TDiskSave&) = delete;

    // Takes the set's turn and rolls back what a killed save left. 0, kDiskBeingSaved/kDiskBeingRead, or
    // kDiskUnfinished (Unfinished() says more) or the errno of a file that could not be put back.
    int Begin();
    // The new file of target i, made on first use: 0, or why no new file can take the target's place (EISDIR
    // for a folder, EACCES for a file this user may not write). `reserve`: only a name is chosen, for a writer
    // that creates the file itself.
    int Create(size_t i, bool reserve = false);
    // A path that opens the new file of target i (GBK); -1 and "" before Create.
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
        std::string asked, disk, fresh, path;  // disk names but `path`
        int fd = -1;
        bool named = false, inPlace = false;
    };
    int Fail(size_t i, int code, const std::string& name = "");
    int Move(const std::vector<std::string>& backups);

    std::vector<std::string> targets_;
    std::vector<File> files_;
    std::vector<int> turn_;
    std::string failed_;
    size_t which_ = 0;
    bool begun_ = false;
    TDiskUnfinished unfinished_;
};

// Before a set whose files are `set` (the first naming it) is read: the set's turn, a killed save rolled back.
// 0, or as TDiskSave::Begin.
int DiskRecover(const std::vector<std::string>& set, TDiskUnfinished* why = nullptr);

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

// A work file of a save in the folder of `target`: its descriptor, or -errno. It has no name where the file
// system allows; else `named` gets its name on disk, to remove once it is closed (a killed writer's goes with the
// set's next recovery: its lock is gone).
int DiskScratchFile(const std::string& target, std::string& named);

// For measurement only (a benchmark separating the cost of the flushes from the rest): false commits without
// flushing anything to the disk, for the whole process. Never called by the program.
void DiskCommitFlushes(bool on);
