#include "platform/rtl/DiskCommit.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <set>
#include <utility>

#include "platform/rtl/DiskFiles.h"
#include "platform/rtl/DiskOldLogs.h"
#include "platform/rtl/FileIO.h"

namespace {

using namespace diskfile;

// Whether the files open in this process can be opened again by their /proc names; asked once.
bool ProcFdsOpen() {
    static const bool open = ::access("/proc/self/fd", X_OK) == 0;
    return open;
}

// Saves and opens of one set take turns. The turn is a lock on the set's first file, the one its name stands
// for now (a set whose first file is not there is stood for by its folder); readers share theirs. A holder
// that keeps it past the wait makes the other side give up. A file system that takes no lock is used without.
constexpr int kTurnWaitMs = 5000;

int TakeTurn(const std::string& file, bool shared, std::vector<int>& held, int waitMs = kTurnWaitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        bool byFolder = false;
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            if (errno != ENOENT) return 0;  // a file this user may not read: no turn to take
            if ((fd = ::open(Dir(FolderOf(file)), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) return 0;
            byFolder = true;
        }
        if (::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
            const int code = errno;
            ::close(fd);
            if (code != EWOULDBLOCK && code != EINTR) return 0;
            if (std::chrono::steady_clock::now() >= until) {
                if (shared || byFolder) return kDiskBeingSaved;
                // Readers share their turn, a save takes it alone.
                const int probe = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
                const bool readers = probe >= 0 && ::flock(probe, LOCK_SH | LOCK_NB) == 0;
                if (probe >= 0) ::close(probe);
                return readers ? kDiskBeingRead : kDiskBeingSaved;
            }
            ::usleep(10000);
            continue;
        }
        // The name may stand for another file by now: the turn is that one's.
        struct stat h {}, now {};
        const bool there = ::stat(file.c_str(), &now) == 0;
        if (byFolder ? !there : !there || (::fstat(fd, &h) == 0 && h.st_dev == now.st_dev && h.st_ino == now.st_ino)) {
            held.push_back(fd);
            return 0;
        }
        ::close(fd);
        if (std::chrono::steady_clock::now() >= until) return kDiskBeingSaved;
    }
}

// The journal: every target, with how its old file is kept under its fixed working name. A journal that is
// not whole was cut before any target changed.
// No old file; another name of it; a whole copy, the new bytes written over it; a whole copy, the new file renamed.
enum Mode { kNone = 0, kLink = 1, kCopy = 2, kDup = 3 };
struct Entry {
    std::string target, keep, fresh;
    int mode = kNone;
};
Entry Of(const std::string& target, int mode) { return {target, Working(target, "keep"), Working(target, "new"), mode}; }
const char kMagic[] = "qm-journal 2\n";

std::string JournalText(const std::vector<Entry>& set, const std::string& folder) {
    std::string text = kMagic + std::to_string(set.size()) + "\n";
    for (const Entry& e : set) {
        text += std::to_string(e.mode) + " ";
        Field(text, Relative(e.target, folder));
        text += "\n";
    }
    return text + "end\n";
}

// False for a journal that is not whole; `set` holds what was read.
bool ParseJournal(const std::string& text, const std::string& folder, std::vector<Entry>& set) {
    if (text.compare(0, sizeof kMagic - 1, kMagic) != 0) return false;
    size_t pos = sizeof kMagic - 1, count = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && count < 1000; ++pos)
        count = count * 10 + size_t(text[pos] - '0');
    if (pos >= text.size() || text[pos++] != '\n' || count == 0 || count > 64) return false;
    for (size_t i = 0; i < count; ++i) {
        std::string t, target;
        if (pos + 2 > text.size() || text[pos] < '0' || text[pos] > '3' || text[pos + 1] != ' ') return false;
        const int mode = text[pos] - '0';
        pos += 2;
        if (!ReadField(text, pos, t) || pos >= text.size() || text[pos++] != '\n' || !Absolute(t, folder, target))
            return false;
        // Only the working names of the target itself are ever moved back over it.
        set.push_back(Of(target, mode));
    }
    return text.compare(pos, std::string::npos, "end\n") == 0;
}

// Puts every kept copy back over its target; the copies stay until the journal is gone, so a rollback cut
// short is rolled back again. 0, or the errno of the step that failed.
int Rollback(const std::vector<Entry>& set, const std::string& journal) {
    std::set<std::string> folders;
    for (const Entry& e : set) {
        folders.insert(FolderOf(e.target));
        struct stat st {};
        int code = 0;
        if (e.mode == kCopy) {
            code = WriteOver(e.keep, -1, e.target);
        } else if (e.mode == kLink) {
            const std::string back = Working(e.target, "back");
            if ((code = Link(e.keep, back)) == 0) code = Rename(back, e.target);
            ::unlink(back.c_str());  // stays where the target already was the old file
        } else if (e.mode == kDup) {
            const std::string back = Working(e.target, "back");
            code = ::stat(e.keep.c_str(), &st) != 0 ? Err() : CopyFile(e.keep, st, back);
            if (!code) code = Rename(back, e.target);
        } else if (::unlink(e.target.c_str()) != 0 && errno != ENOENT) {
            code = Err();
        }
        if (code) return code;
    }
    FlushFolders(folders);
    Drop(journal);
    for (const Entry& e : set) {
        if (e.mode != kNone) Drop(e.keep);
        Drop(e.fresh);
    }
    return 0;
}


// Whether the journal's writer (`w`: the journal's status; `k`: the kept copy's) could have done to the target
// what putting it back does. A journal is a file like any other, which whoever may write its folder can leave
// there: beside its own folder it may name only the set's files, and another's file it may name only where its
// writer could replace it (a folder of theirs that is not sticky) or, to be written over, write it.
bool ByItsWriter(const Entry& e, const struct stat& w, const struct stat& k, const std::string& folder,
                 const std::set<std::string>& files) {
    const bool beside = FolderOf(e.target) == folder;
    if (!beside && !files.count(e.target)) return false;
    struct stat t {}, d {};
    if (::lstat(e.target.c_str(), &t) != 0 || w.st_uid == 0 || w.st_uid == t.st_uid) return true;
    if (e.mode == kCopy) {
        // The copy is its writer's, who gave it the file's group where that let them write it.
        const int acl = AclLetsWrite(e.target, w.st_uid, k.st_gid, t.st_gid);
        return k.st_uid == w.st_uid &&
               ((t.st_mode & 0002) || acl == 1 || (acl < 0 && (t.st_mode & 0020) && k.st_gid == t.st_gid));
    }
    return beside && ::stat(Dir(folder), &d) == 0 && (!(d.st_mode & S_ISVTX) || d.st_uid == w.st_uid);
}

// Rolls back what a killed save left of the set whose disk names are `set` (links followed but the first),
// under its turn.
int Recover(const std::vector<std::string>& set, bool open, TDiskUnfinished& why) {
    if (set.empty()) return 0;
    const std::string journal = Working(set[0], "journal");
    auto refuse = [&](const std::string& file, int code, uid_t writer, bool missing) {
        why.failed = Gbk(file);
        why.missing = missing;
        why.writer = UserName(writer);
        for (const std::string& t : set) why.set.push_back(Gbk(t));
        return code;
    };
    const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && errno != ENOENT && errno != ELOOP) {
        struct stat st {};
        return refuse(journal, kDiskUnfinished, ::lstat(journal.c_str(), &st) == 0 ? st.st_uid : ::geteuid(), false);
    }
    if (fd >= 0) {
        struct stat st {};
        std::string text;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= off_t(kJournalLimit)) {
            text.resize(size_t(st.st_size));
            if (::pread(fd, text.data(), text.size(), 0) != ssize_t(text.size())) text.clear();
        }
        ::close(fd);
        std::vector<Entry> entries;
        if (!ParseJournal(text, FolderOf(journal), entries)) {
            // A journal cut in its writing was cut before any target changed: its kept copies are spare. A whole
            // one this program cannot read is another's, and nothing is done on its behalf.
            if (text.ends_with("\nend\n")) return refuse(journal, kDiskUnfinished, st.st_uid, false);
            Drop(journal);
            for (const Entry& e : entries) Drop(e.keep);
        } else {
            // Nothing moves unless every file can go back, and only as the journal's writer could have moved it.
            std::set<std::string> files;
            for (const std::string& t : set) files.insert(Resolve(t));
            for (const Entry& e : entries) {
                struct stat k {};
                const bool kept = ::lstat(e.keep.c_str(), &k) == 0;
                if (e.mode != kNone && !kept) return refuse(e.keep, kDiskUnfinished, st.st_uid, true);
                const bool may = e.mode == kCopy ? ::access(e.target.c_str(), W_OK) == 0 && ::access(e.keep.c_str(), R_OK) == 0
                                                 : MayRename(e.target);
                if (!may || !ByItsWriter(e, st, k, FolderOf(journal), files)) return refuse(e.target, kDiskUnfinished, st.st_uid, false);
            }
            if (const int code = Rollback(entries, journal)) return refuse(journal, code, st.st_uid, false);
        }
    }
    // An open: what a save killed before its journal, or after it, left is spare, and so are work files no
    // writer holds, and the logs of the releases before are looked for. A save writes over its fixed names.
    if (!open) return 0;
    for (const std::string& t : set) {
        const std::string file = Resolve(t);
        Drop(Working(file, "keep"));
        Drop(Working(file, "new"));
    }
    const std::string first = Resolve(set[0]);
    for (int i = 0, gone = 0; gone < 2; ++i) {
        const std::string work = Working(first, ("work" + std::to_string(i)).c_str());
        const int fd = ::open(work.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        gone = fd < 0 ? gone + 1 : 0;
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(work.c_str());
        if (fd >= 0) ::close(fd);
    }
    std::string failed;
    if (int code = DiskRecoverOldLogs(set[0], failed)) return refuse(failed, code, ::geteuid(), false);
    return 0;
}

bool DiskNames(const std::vector<std::string>& gbk, std::vector<std::string>& disk) {
    disk.resize(gbk.size());
    for (size_t i = 0; i < gbk.size(); ++i)
        if (!GbkToDiskName(gbk[i], disk[i])) return false;
    return true;
}

}  // namespace

TDiskSave::TDiskSave(std::vector<std::string> targets) : targets_(std::move(targets)), files_(targets_.size()) {}

TDiskSave::~TDiskSave() {
    for (File& f : files_) {
        if (f.fd >= 0) ::close(f.fd);
        if (f.named) ::unlink(f.fresh.c_str());
    }
    for (int fd : turn_) ::close(fd);
}

int TDiskSave::Fail(size_t i, int code, const std::string& name) {
    which_ = i;
    failed_ = name.empty() ? (i < targets_.size() ? targets_[i] : "") : Gbk(name);
    return code;
}

int TDiskSave::Begin() {
    if (begun_) return 0;
    std::vector<std::string> disks;
    if (targets_.empty()) return 0;
    if (!DiskNames(targets_, disks)) return Fail(0, EILSEQ);
    if (int code = TakeTurn(Resolve(disks[0]), false, turn_)) return Fail(0, code);
    if (int code = Recover(disks, false, unfinished_)) {
        Fail(0, code);
        if (!unfinished_.failed.empty()) failed_ = unfinished_.failed;
        return code;
    }
    begun_ = true;
    return 0;
}

int TDiskSave::Create(size_t i, bool reserve) {
    if (int code = Begin()) return code;
    File& f = files_.at(i);
    if (f.fd >= 0 || f.named) return 0;
    if (!GbkToDiskName(targets_[i], f.asked)) return Fail(i, EILSEQ);
    f.disk = Resolve(f.asked);
    f.fresh = Working(f.disk, "new");
    struct stat old {};
    const bool had = ::stat(f.disk.c_str(), &old) == 0;
    if (!had && errno != ENOENT) return Fail(i, Err());
    if (had && S_ISDIR(old.st_mode)) return Fail(i, EISDIR);
    // A read-only disk says so (EROFS), not that the user lacks a right. The superuser may write anything: a file
    // nobody may write is still refused, as on any other account.
    if (had && ::access(f.disk.c_str(), W_OK) != 0) return Fail(i, Err());
    if (had && (old.st_mode & 0222) == 0) return Fail(i, EACCES);
    // A file this user may write in a folder that takes no new file: the folder is what stands in the way.
    auto refused = [&](int code) { return Fail(i, had && (code == EACCES || code == EPERM) ? kDiskFolderDenied : code); };
    // A file with other names stays the file it is: the new content is written over it at the commit.
    f.inPlace = had && S_ISREG(old.st_mode) && old.st_nlink > 1;
    const mode_t mode = f.inPlace ? 0600 : had ? old.st_mode & 0777 : 0666;
    if (reserve) {
        if (::access(Dir(FolderOf(f.disk)), W_OK | X_OK) != 0) return refused(Err());
        if (::unlink(f.fresh.c_str()) != 0 && errno != ENOENT) return Fail(i, Err(), f.fresh);
        f.named = true;
        f.path = Gbk(f.fresh);
        return 0;
    }
    int fd = ProcFdsOpen() ? ::open(Dir(FolderOf(f.disk)), O_TMPFILE | O_RDWR | O_CLOEXEC, mode) : -1;
    if (fd >= 0) {
        f.path = "/proc/self/fd/" + std::to_string(fd);
    } else {
        if (errno == EACCES || errno == EPERM || errno == EROFS) return refused(errno);
        if ((fd = MakeAt(f.fresh, mode)) < 0) return errno == EACCES || errno == EPERM ? refused(errno) : Fail(i, Err(), f.fresh);
        f.named = true;
        f.path = Gbk(f.fresh);
    }
    f.fd = fd;
    // A file new to the set is the set's as its first file is: another user's save leaves it theirs.
    struct stat first {};
    if (!had && i > 0 && !files_[0].disk.empty() && ::stat(files_[0].disk.c_str(), &first) == 0 &&
        S_ISREG(first.st_mode)) {
        if (::fchown(fd, first.st_uid, first.st_gid) != 0) ::fchown(fd, uid_t(-1), first.st_gid);
        struct stat mine {};
        if (::fstat(fd, &mine) == 0 && mine.st_gid == first.st_gid) ::fchmod(fd, first.st_mode & 0777);
    }
    if (had && !f.inPlace && S_ISREG(old.st_mode)) {
        const int code = Adopt(fd, f.disk, old, true);
        if (code == kNotGiven) {
            f.inPlace = true;
            ::fchmod(fd, 0600);
        } else if (code) {
            return Fail(i, code);
        }
    }
    return 0;
}

int TDiskSave::Write(size_t i, const void* data, size_t size) {
    const File& f = files_.at(i);
    if (f.fd >= 0) return DiskWriteFd(f.fd, data, size);
    return EBADF;
}

int TDiskSave::Commit(const std::vector<std::string>& backups) {
    if (int code = Begin()) return code;
    const int code = Move(backups);
    // The turn ends with the save: what the caller does next (a reopen) takes its own.
    if (!files_.empty() && files_[0].fd >= 0) ::flock(files_[0].fd, LOCK_UN);
    for (int fd : turn_) ::close(fd);
    turn_.clear();
    begun_ = false;
    return code;
}

int TDiskSave::Move(const std::vector<std::string>& backups) {
    const size_t n = files_.size();
    if (n == 0) return 0;
    std::vector<std::string> backs(n);
    std::vector<Entry> set(n);
    std::set<std::string> folders;
    for (size_t i = 0; i < n; ++i) {
        File& f = files_[i];
        if (f.fd < 0 && !f.named) return Fail(i, EBADF);
        if (i < backups.size() && !backups[i].empty() && !GbkToDiskName(backups[i], backs[i])) return Fail(i, EILSEQ);
        // A backup named after a link goes beside the file the link names.
        if (!backs[i].empty() && f.asked != f.disk && backs[i].rfind(f.asked, 0) == 0)
            backs[i] = f.disk + backs[i].substr(f.asked.size());
        struct stat st {};
        if (!backs[i].empty() && ::lstat(backs[i].c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return Fail(i, EISDIR, backs[i]);
        const bool had = ::lstat(f.disk.c_str(), &st) == 0;
        if (had && S_ISDIR(st.st_mode)) return Fail(i, EISDIR);
        const bool over = S_ISREG(st.st_mode) && (f.inPlace || st.st_nlink > 1);
        set[i] = Of(f.disk, !had ? kNone : over ? kCopy : kLink);
        folders.insert(FolderOf(f.disk));
        if (!over && f.fd >= 0)
            if (int code = Flush(f.fd)) return Fail(i, code);
    }
    // A new file without a name gets its working name.
    auto name = [&](size_t i) {
        File& f = files_[i];
        if (f.named) return 0;
        const int code = Link(f.path, f.fresh, AT_SYMLINK_FOLLOW);
        f.named = code == 0;
        return code;
    };
    // One file replaced by a rename needs no journal: its name holds the old or the new file whole. It is
    // exchanged with the new one where the file system can, which leaves the old file under the working name.
    if (n == 1 && set[0].mode != kCopy) {
        Entry& e = set[0];
        if (int code = name(0)) return Fail(0, code);
        bool done = e.mode == kLink && ::renameat2(AT_FDCWD, e.fresh.c_str(), AT_FDCWD, e.target.c_str(), RENAME_EXCHANGE) == 0;
        if (!done && e.mode == kLink && !Unexchangeable(errno) && errno != ENOENT) return Fail(0, Err());
        // Where nothing is exchanged, a backup needs the journal: the old file must be kept before it is replaced.
        if (!done && (e.mode == kNone || backs[0].empty())) {
            if (int code = Rename(e.fresh, e.target)) return Fail(0, code);
            done = true;
            e.mode = kNone;
        }
        if (done) {
            files_[0].named = false;
            FlushFolders(folders);
            if (e.mode != kNone && !backs[0].empty()) Backup(e.fresh, backs[0]);
            if (e.mode != kNone) ::unlink(e.fresh.c_str());
            return 0;
        }
    }
    // The old files are kept before the journal names them: another name where the file system gives one, else
    // a whole copy, so each name holds a whole file all along.
    for (size_t i = 0; i < n; ++i) {
        Entry& e = set[i];
        folders.insert(FolderOf(e.keep));
        int code = 0;
        if (e.mode == kLink) {
            if ((code = Link(e.target, e.keep)) != 0) {
                if (code == EPERM || code == EOPNOTSUPP || code == EMLINK || code == ENOSYS || code == EXDEV)
                    e.mode = kDup;
                else if (code == EEXIST)
                    e.mode = kCopy;  // another user's leftover this user may only write over
                if (e.mode != kLink) code = 0;
            }
        }
        if (!code && (e.mode == kCopy || e.mode == kDup)) {
            struct stat st {};
            code = ::stat(e.target.c_str(), &st) == 0 ? CopyFile(e.target, st, e.keep) : Err();
        }
        if (!code && e.mode != kCopy) code = name(i);
        if (code) {
            for (size_t k = 0; k <= i; ++k)
                if (set[k].mode != kNone) ::unlink(set[k].keep.c_str());
            return Fail(i, code);
        }
    }
    const std::string journal = Working(files_[0].asked, "journal");
    folders.insert(FolderOf(journal));
    // A failed step puts the old set back; where even that fails, the journal stays for the next open.
    auto undo = [&](int code, size_t at, const std::string& about = "") {
        Rollback(set, journal);
        return Fail(at, code, about);
    };
    {
        const std::string text = JournalText(set, FolderOf(journal));
        bool reused = false;
        const int fd = MakeAt(journal, 0600, &reused);
        if (fd < 0) return undo(Err(), 0, journal);
        struct stat st {};
        int code = !reused && ::stat(set[0].target.c_str(), &st) == 0 ? Adopt(fd, set[0].target, st, false) : 0;
        if (!code) code = DiskWriteFd(fd, text.data(), text.size());
        if (!code) code = Flush(fd);
        if (::close(fd) != 0 && !code) code = Err();
        if (code) return undo(code, 0, journal);
        FlushFolders(folders);
    }
    // From here a kill leaves a journal that puts the old set back. A reader coming meanwhile waits for the
    // new first file too.
    if (set[0].mode != kCopy && files_[0].fd >= 0) ::flock(files_[0].fd, LOCK_EX | LOCK_NB);
    else if (set[0].mode != kCopy) TakeTurn(set[0].fresh, false, turn_);
    std::vector<char> exchanged(n);
    bool exchange = true;
    for (size_t i = 0; i < n; ++i) {
        Entry& e = set[i];
        File& f = files_[i];
        int code = 0;
        if (e.mode == kCopy) {
            code = WriteOver(e.fresh, f.fd, e.target);
        } else if (e.mode == kLink && exchange) {
            // A rename over a file makes some file systems (ext4) write the new one out at once.
            if (::renameat2(AT_FDCWD, e.fresh.c_str(), AT_FDCWD, e.target.c_str(), RENAME_EXCHANGE) == 0) exchanged[i] = 1;
            else if (!Unexchangeable(errno)) code = Err();
            else exchange = false;
        }
        if (!code && e.mode != kCopy && !exchanged[i]) code = Rename(e.fresh, e.target);
        if (code) return undo(code, i);
    }
    FlushFolders(folders);
    // The commit.
    Drop(journal);
    for (size_t i = 0; i < n; ++i) {
        const Entry& e = set[i];
        if (exchanged[i] || (e.mode == kCopy && files_[i].named)) ::unlink(e.fresh.c_str());
        files_[i].named = false;
        if (e.mode == kNone) continue;
        if (!backs[i].empty()) Backup(e.keep, backs[i]);
        Drop(e.keep);
    }
    return 0;
}

int DiskRecover(const std::vector<std::string>& set, TDiskUnfinished* why) {
    std::vector<std::string> disks;
    if (set.empty() || !DiskNames(set, disks)) return 0;
    std::vector<int> turn;
    int code = TakeTurn(Resolve(disks[0]), false, turn);
    TDiskUnfinished found;
    if (!code) code = Recover(disks, true, found);
    if (why) *why = found;
    for (int fd : turn) ::close(fd);
    return code;
}

TDiskReadTurn::TDiskReadTurn(const std::vector<std::string>& set) {
    std::vector<std::string> disks;
    if (set.empty() || !DiskNames(set, disks)) return;
    // Readers share their turn: one that finds the set read by others and no journal goes on with them.
    std::vector<int> turn;
    const std::string first = Resolve(disks[0]);
    int got = TakeTurn(first, false, turn, 0);
    const bool journal = got != 0 && ::access(Working(disks[0], "journal").c_str(), F_OK) == 0;
    if (journal) got = TakeTurn(first, false, turn);
    if (got == 0) err_ = Recover(disks, true, why_);
    else if (journal) err_ = got;
    for (int fd : turn) ::close(fd);
    turn.clear();
    if (!err_) err_ = TakeTurn(first, true, turn);
    if (!err_ && !turn.empty()) fd_ = turn.back();
    if (err_ && why_.failed.empty()) why_.failed = set[0];
}

TDiskReadTurn::~TDiskReadTurn() {
    if (fd_ >= 0) ::close(fd_);
}

TDiskReadTurn::TDiskReadTurn(TDiskReadTurn&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), err_(other.err_), why_(std::move(other.why_)) {}

int DiskScratchFile(const std::string& target, std::string& named) {
    std::string disk;
    named.clear();
    if (!GbkToDiskName(target, disk)) return -EILSEQ;
    disk = Resolve(disk);
    int fd = ::open(Dir(FolderOf(disk)), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // A file removed while open lingers under another name on some file systems (FAT through FUSE): each work
    // file is named, and held by its lock while it is in use.
    for (int i = 0; i < 1000; ++i) {
        const std::string name = Working(disk, ("work" + std::to_string(i)).c_str());
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        else if (fd < 0) return -Err();
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::ftruncate(fd, 0) == 0) {
            named = name;
            return fd;
        }
        if (fd >= 0) ::close(fd);
    }
    return -EEXIST;
}

