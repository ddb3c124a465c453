#include "platform/rtl/DiskCommit.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <utility>

namespace {

std::atomic<bool> g_flush{true}, g_unnamed{true};
constexpr size_t kJournalLimit = 1 << 16;
constexpr int kTurnWaitMs = 5000;
// Why a new file cannot stand for the old one: its owner, or a group that had access, cannot be given to it.
constexpr int kNotGiven = EOWNERDEAD;

int Err() { return errno != 0 ? errno : EIO; }

// 0, or why the file's bytes may not be on the disk. A file system that flushes nothing has nothing to wait for.
int Flush(int fd) {
    if (!g_flush.load(std::memory_order_relaxed)) return 0;
    while (::fsync(fd) != 0)
        if (errno != EINTR) return errno == EINVAL || errno == EROFS ? 0 : Err();
    return 0;
}

std::string FolderOf(const std::string& disk) { return disk.substr(0, disk.rfind('/') + 1); }
std::string NameOf(const std::string& disk) { return disk.substr(disk.rfind('/') + 1); }
const char* Dir(const std::string& folder) { return folder.empty() ? "." : folder.c_str(); }
int OpenFolder(const std::string& folder) { return ::open(Dir(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// Names in a folder reach the disk; one that cannot be flushed fails nothing.
void FlushFolders(const std::set<std::string>& folders) {
    if (!g_flush.load(std::memory_order_relaxed)) return;
    for (const std::string& f : folders)
        if (const int fd = OpenFolder(f); fd >= 0) {
            Flush(fd);
            ::close(fd);
        }
}

// Every file of the unit is opened so: a link is not followed, a FIFO does not block; `st` gets its status.
int Open(const std::string& path, int flags, struct stat& st, mode_t mode = 0) {
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd >= 0 && ::fstat(fd, &st) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the files open in this process can be opened again by their /proc names; asked once.
bool ProcFdsOpen() {
    static const bool open = ::access("/proc/self/fd", X_OK) == 0;
    return open;
}
std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A new file without a name in `folder`, where the file system makes one: a kill leaves nothing of it.
int Unnamed(const std::string& folder, mode_t mode) {
    if (!ProcFdsOpen() || !g_unnamed.load(std::memory_order_relaxed)) return errno = EOPNOTSUPP, -1;
    return ::open(Dir(folder), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

// Whether the kernel's rule for a sticky folder all may write to (as /tmp), held whatever its settings, keeps this
// user from the link, FIFO or file `path` (status `st`): neither the user's, the folder owner's nor (a file) that of
// the set's first file `first` where it holds bytes none but its owner may write (else it is a name taken, no set).
bool Foreign(const std::string& path, const struct stat& st, const struct stat& first) {
    const bool file = S_ISREG(st.st_mode);
    if ((!file && !S_ISLNK(st.st_mode) && !S_ISFIFO(st.st_mode)) || st.st_uid == ::geteuid() ||
        (file && st.st_uid == first.st_uid && first.st_size > 0 && !(first.st_mode & S_IWOTH)))
        return false;
    struct stat d {};
    return ::stat(Dir(FolderOf(path)), &d) == 0 && (d.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) &&
           st.st_uid != d.st_uid;
}

// The file a name stands for, the kernel following a link by its rules; with `made`, one to a file not there yet
// has the kernel make it (empty), so that the save knows where it goes. A link not followed (kept from this user by
// the rule above, or refused by the kernel, errno saying why) is what the name stands for.
std::string Resolve(const std::string& disk, bool* made = nullptr) {
    struct stat st {};
    if (::lstat(disk.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || Foreign(disk, st, st)) return disk;
    int fd = ::open(disk.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && made) {
        fd = ::open(disk.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
        *made = fd >= 0;
    }
    char buf[PATH_MAX];
    const ssize_t n = fd >= 0 && ProcFdsOpen() ? ::readlink(ProcPath(fd).c_str(), buf, sizeof buf) : -1;
    if (fd >= 0) ::close(fd);
    return n > 0 && size_t(n) < sizeof buf ? std::string(buf, size_t(n)) : disk;
}

// A working name beside the file `disk`, its own: ".name.qm-what", or where that would pass the longest name a
// folder takes, one made of the name's hash; a name is never cut, so two names never share a working name.
std::string Working(const std::string& disk, const char* what) {
    std::string base = NameOf(disk);
    const std::string tail = std::string(".qm-") + what;
    if (1 + base.size() + tail.size() > NAME_MAX) {
        unsigned long long h = 14695981039346656037ULL;
        for (const unsigned char c : base) h = (h ^ c) * 1099511628211ULL;
        char hex[20];
        std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)h);
        base = hex;
    }
    return FolderOf(disk) + "." + base + tail;
}

std::string Gbk(const std::string& disk) {
    std::string gbk;
    return DiskNameToGbk(disk, gbk) ? gbk : disk;
}

// What a file was, to know it again: the same inode, or where inodes are not kept (a set copied elsewhere, a
// rename on FAT) a regular file of one name with its owner, size and, `timed`, modification time.
using Id = std::array<unsigned long long, 5>;  // device, inode, owner, size, modification time (ns)
Id IdOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_uid, (unsigned long long)st.st_size,
            (unsigned long long)st.st_mtim.tv_sec * 1000000000ULL + (unsigned long long)st.st_mtim.tv_nsec};
}
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }
// The same inode, and unchanged: a number freed by a killed save's unnamed file may come back for another.
bool Exact(const Id& now, const Id& id) {
    return id[1] != 0 && now[0] == id[0] && now[1] == id[1] && now[3] == id[3] && now[4] == id[4];
}
bool Is(const struct stat& st, const Id& id, bool timed) {
    const Id now = IdOf(st);
    if (!S_ISREG(st.st_mode) || (id[1] == 0 && id[3] == 0 && id[4] == 0)) return false;
    if (Exact(now, id)) return true;
    return st.st_nlink == 1 && now[2] == id[2] && now[3] == id[3] && (!timed || now[4] == id[4]);
}

// Gives the file `fd`, before any byte goes in, the owner, group, mode and extended attributes (ACL) of `old` (status
// `st`). `mustOwn`: an owner or group not given is kNotGiven; else a group not given closes the file to all others.
int Adopt(int fd, const std::string& old, const struct stat& st, bool mustOwn) {
    // The folder's default ACL gave the new file entries the old one does not have (its owner took them away).
    if (::lgetxattr(old.c_str(), "system.posix_acl_access", nullptr, 0) < 0 && errno == ENODATA)
        ::fremovexattr(fd, "system.posix_acl_access");
    struct stat mine {};
    if (::fstat(fd, &mine) != 0) return Err();
    mode_t mode = st.st_mode & 0777;
    const bool other = mine.st_uid != st.st_uid || mine.st_gid != st.st_gid;
    if (other && ::fchown(fd, st.st_uid, st.st_gid) != 0 && ::fchown(fd, mine.st_uid, st.st_gid) != 0) {
        if (mustOwn && (mine.st_uid != st.st_uid || (st.st_mode & 070))) return kNotGiven;
        mode &= 0700;
    } else if (other && mustOwn && ::fstat(fd, &mine) == 0 && mine.st_uid != st.st_uid) {
        return kNotGiven;
    }
    if (other || (mine.st_mode & 0777) != mode) ::fchmod(fd, mode);  // FAT takes no mode: it stays as made
    // Sized first: the kernel makes a buffer of the size asked for.
    ssize_t size = ::llistxattr(old.c_str(), nullptr, 0);
    if (size <= 0) return 0;
    std::string names(size_t(size), '\0'), value;
    size = ::llistxattr(old.c_str(), names.data(), names.size());
    for (size_t at = 0; size > 0 && at < size_t(size);) {
        const char* name = names.c_str() + at;
        at += std::strlen(name) + 1;
        ssize_t got = ::lgetxattr(old.c_str(), name, nullptr, 0);
        if (got < 0 || got > ssize_t(kJournalLimit)) continue;
        value.resize(size_t(got));
        got = ::lgetxattr(old.c_str(), name, value.data(), value.size());
        // What the system keeps (security., trusted.) this user never gave either.
        if (got >= 0 && ::fsetxattr(fd, name, value.data(), size_t(got), 0) != 0 &&
            std::strncmp(name, "security.", 9) != 0 && std::strncmp(name, "trusted.", 8) != 0)
            return Err();
    }
    return 0;
}

// Copies the bytes of `in` over those of `out` from their starts, `out` cut to their length and flushed.
int CopyBytes(int in, int out) {
    static thread_local char buf[1 << 16];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(in, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Err();
        if (n == 0) break;
        for (ssize_t put = 0; put < n;) {
            const ssize_t w = ::pwrite(out, buf + put, size_t(n - put), at + put);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return w < 0 ? Err() : EIO;
            put += w;
        }
        at += n;
    }
    struct stat st {};
    if (::fstat(out, &st) != 0 || (st.st_size > at && ::ftruncate(out, at) != 0)) return Err();
    return Flush(out);
}

// The bytes of the open file `in` written over the regular file `to`, which stays the same file.
int WriteOver(int in, const std::string& to) {
    struct stat st {};
    const int out = Open(to, O_WRONLY, st);
    if (out < 0) return Err();
    int code = S_ISREG(st.st_mode) ? CopyBytes(in, out) : EINVAL;
    if (::close(out) != 0 && !code) code = Err();
    return code;
}

// One call renames everywhere (a rename's number among a save's calls says which step it is).
int Rename(const std::string& from, const std::string& to) {
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) return 0;
    if (errno != ENOSYS && errno != EINVAL) return Err();
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : Err();
}

// `from` takes the name `to`, which must be free: a file standing there meanwhile is never replaced.
int RenameFree(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno == EEXIST ? kDiskNameTaken : Err();
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return kDiskNameTaken;
    return Rename(from, to);
}

// Another name `to` for the file `from` (an unnamed one by its /proc name), which must be free.
int NameAt(const std::string& from, const std::string& to) {
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno == EEXIST ? kDiskNameTaken : Err();
}

// Frees the working name `name` for this save: what a journal names was settled before, so a file there is no
// save's (kDiskNameTaken, untouched), but for a second name of `of`, which goes.
int Clear(const std::string& name, const struct stat* of = nullptr) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) return errno == ENOENT ? 0 : Err();
    if (!of || !S_ISREG(st.st_mode) || !SameFile(st, *of) || (::unlink(name.c_str()) != 0 && errno != ENOENT))
        return kDiskNameTaken;
    return 0;
}

// The journal (see the header): its state, then per target its name, its backup's, how its old file is kept and
// the old, kept and new files' Ids. Only its state changes once it has its name: naming (working files named before
// the save knows what they are), moving, committed (what is left is what the save made, the journal last).
enum Mode { kNew = 0, kKept = 1, kCopied = 2 };
enum State : char { kNaming = 'n', kMoving = 'm', kCommitted = 'c' };
struct Entry {
    int mode = kNew;
    std::string name, backup;
    Id old{}, kept{}, made{};
    std::string file, keep, fresh, back;  // the file the name stands for, its working names and its backup's
};
const char kMagic[] = "qm-journal 4\n";
constexpr size_t kStateAt = sizeof kMagic - 1;

std::string JournalText(const std::vector<Entry>& set, State state) {
    std::string text = kMagic + std::string(1, state) + "\n" + std::to_string(set.size()) + "\n";
    for (const Entry& e : set) {
        text += std::to_string(e.mode);
        for (const std::string* s : {&e.name, &e.backup}) text += " " + std::to_string(s->size()) + ":" + *s;
        for (const Id* id : {&e.old, &e.kept, &e.made})
            for (unsigned long long v : *id) (text += ' ') += std::to_string(v);
        text += "\n";
    }
    return text + "end\n";
}

// False for a text that is no whole journal of this form: what is read of it must write back the same text.
bool ParseJournal(const std::string& text, std::vector<Entry>& set, char& state) {
    if (!text.starts_with(kMagic) || text.size() < kStateAt + 2) return false;
    state = text[kStateAt];
    size_t pos = kStateAt + 2;
    auto number = [&] {  // digits, and the character after them
        unsigned long long v = 0;
        for (int n = 0; pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && n < 20; ++pos, ++n)
            v = v * 10 + unsigned(text[pos] - '0');
        return ++pos, v;
    };
    auto name = [&] {  // "<length>:<name> "
        const size_t len = size_t(std::min(number(), 255ULL));
        const std::string s = text.substr(std::min(pos, text.size()), len);
        return pos += len + 1, s;
    };
    auto plain = [](const std::string& s) { return s != "." && s != ".." && s.find_first_of({'/', '\0'}) == s.npos; };
    const unsigned long long count = number();
    if (count == 0 || count > 64 || (state != kNaming && state != kMoving && state != kCommitted)) return false;
    set.resize(count);
    for (Entry& e : set) {
        e.mode = int(std::min(number(), 3ULL));
        e.name = name();
        e.backup = name();
        for (Id* id : {&e.old, &e.kept, &e.made})
            for (unsigned long long& v : *id) v = number();
        if (e.mode > kCopied || e.name.empty() || !plain(e.name) || !plain(e.backup)) return false;
    }
    return JournalText(set, State(state)) == text;
}

using Clock = std::chrono::steady_clock;

// A record lock of the whole file `fd`: 0, or -1 with errno; with F_OFD_GETLK, F_UNLCK where no other is in its way.
int Lock(int fd, short type, int how = F_OFD_SETLK) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    const int got = ::fcntl(fd, how, &l);
    return got == 0 && how == F_OFD_GETLK ? l.l_type : got;
}

// Locks the open file `fd` (a record lock; a folder's flock), `alone` or shared, waiting until `until`: 0, 1
// where another holds it past the wait, -1 where the file system takes no lock.
int Wait(int fd, bool alone, Clock::time_point until) {
    struct stat st {};
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    for (;;) {
        if ((folder ? ::flock(fd, (alone ? LOCK_EX : LOCK_SH) | LOCK_NB) : Lock(fd, alone ? F_WRLCK : F_RDLCK)) == 0)
            return 0;
        if (errno != EAGAIN && errno != EACCES && errno != EWOULDBLOCK && errno != EINTR) return -1;
        if (Clock::now() >= until) return 1;
        ::usleep(10000);
    }
}

// The turn `turn` taken also on `next`, the file about to take the first name ("": the folder, the name to stand for
// nothing); `extra` gets the new holder where one is needed. 0, or kDiskBeingSaved where another holds it too long.
int HoldToo(int turn, const std::string& next, const std::string& folder, int& extra) {
    struct stat held {}, st {};
    if (turn < 0 || ::fstat(turn, &held) != 0 || S_ISDIR(held.st_mode)) return 0;
    int fd = next.empty() ? OpenFolder(folder) : Open(next, O_RDWR, st);
    const bool write = fd >= 0 || next.empty();
    if (fd < 0 && !next.empty()) fd = Open(next, O_RDONLY, st);
    const int got = fd < 0 || (::fstat(fd, &st) == 0 && SameFile(st, held)) ? -1
                    : Wait(fd, write, Clock::now() + std::chrono::milliseconds(kTurnWaitMs));
    if (got == 0) extra = fd;
    else if (fd >= 0) ::close(fd);
    return got > 0 ? kDiskBeingSaved : 0;
}

// What putting an entry back takes, judged by what its files are now; `from` holds the old file or its copy.
enum Step { kLeave, kPutBack, kWriteBack, kTakeAway, kLost };
struct Plan {
    Step step = kLeave;
    std::string from;
};

// Whether a file system keeps a file's inode number (FAT through FUSE numbers files as it meets them).
bool InodesKept(const std::string& folder) {
    struct statfs fs {};
    return ::statfs(Dir(folder), &fs) != 0 || (fs.f_type != 0x65735546 && fs.f_type != 0x4d44);
}

Plan PlanOf(Entry e) {
    if (!InodesKept(FolderOf(e.file)))
        for (Id* id : {&e.old, &e.kept, &e.made}) (*id)[0] = (*id)[1] = 0;
    struct stat file {}, at {};
    const bool hasFile = ::lstat(e.file.c_str(), &file) == 0;
    if (e.mode == kNew) return {hasFile && Is(file, e.made, true) ? kTakeAway : kLeave, ""};
    Plan p;
    // The kept file is known only as the journal recorded it, under its working name or the backup's.
    for (const std::string* where : {&e.keep, &e.back})
        if (!where->empty() && ::lstat(where->c_str(), &at) == 0 && Is(at, e.kept, false)) {
            p.from = *where;
            break;
        }
    const Id now = hasFile ? IdOf(file) : Id{};
    if (e.mode == kCopied)  // a copy is made whole before anything is written over the file
        p.step = !p.from.empty() ? kWriteBack
                 : hasFile && now[3] == e.old[3] && now[4] == e.old[4] ? kLeave : kLost;
    else if (!p.from.empty())
        p.step = hasFile && SameFile(file, at) ? kLeave : kPutBack;
    else  // the old file is kept before the new one takes its name: the new one there without it is a copy lost
        p.step = !hasFile || Exact(now, e.made) ? kLost : kLeave;
    return p;
}

// A working file the journal's writer made: as the journal recorded it, or where it could not yet say what it is,
// one of one name, the writer's or `owner`'s (a new file has its target's owner from its first byte).
bool Made(const std::string& name, uid_t writer, const Id& id, uid_t owner = uid_t(-1)) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (id[1] || id[3] || id[4]) return Is(st, id, false);
    return st.st_nlink == 1 && (st.st_uid == writer || st.st_uid == owner);
}

// Settles `writer`'s journal with this user's rights, keeping the turn `turn` (where given) across the renames; no
// file is put back where one is lost. 0, or kDiskUnfinished or the failed step's errno, the journal staying.
int Settle(std::vector<Entry>& set, const std::string& journal, uid_t writer, char state, TDiskUnfinished& why,
           int* turn = nullptr) {
    auto refuse = [&](const std::string& file, int code, bool missing) {
        why.failed = Gbk(file);
        why.missing = missing;
        why.writer = DiskUserName(writer);
        return code;
    };
    std::vector<Plan> plans(set.size());
    if (state == kMoving)
        for (size_t i = 0; i < set.size(); ++i)
            if ((plans[i] = PlanOf(set[i])).step == kLost) return refuse(set[i].keep, kDiskUnfinished, true);
    std::set<std::string> folders{FolderOf(journal)};
    for (size_t i = 0; i < set.size(); ++i) {
        const Entry& e = set[i];
        const Plan& p = plans[i];
        // The turn goes with the first name: to the old file put back, or to the folder where none is left.
        int next = -1, code = 0;
        if (i == 0 && turn && (p.step == kPutBack || p.step == kTakeAway))
            code = HoldToo(*turn, p.step == kPutBack ? p.from : "", FolderOf(e.file), next);
        if (!code && p.step == kPutBack) {
            code = Rename(p.from, e.file);
        } else if (!code && p.step == kWriteBack) {
            struct stat st {};
            const int in = Open(p.from, O_RDONLY, st);
            code = in < 0 ? Err() : WriteOver(in, e.file);
            if (in >= 0) ::close(in);
        } else if (!code && p.step == kTakeAway) {
            code = ::unlink(e.file.c_str()) == 0 || errno == ENOENT ? 0 : Err();
        }
        if (next >= 0) ::close(code ? next : std::exchange(*turn, next));
        if (code) return refuse(e.file, code, false);
        folders.insert(FolderOf(e.file));
    }
    if (state == kMoving) FlushFolders(folders);
    for (size_t i = 0; i < set.size(); ++i) {
        const Entry& e = set[i];
        // A copy named before the journal could say what it is (its entry names the set only) is the writer's own.
        if ((e.mode != kNew || e.made == Id{}) && plans[i].step != kPutBack && Made(e.keep, writer, e.kept))
            ::unlink(e.keep.c_str());
        struct stat of {};
        const bool owned = ::stat(e.file.c_str(), &of) == 0 || ::stat(set[0].file.c_str(), &of) == 0;
        if (Made(e.fresh, writer, e.made, owned ? of.st_uid : writer)) ::unlink(e.fresh.c_str());
    }
    const std::string aside = Working(FolderOf(journal) + set[0].name, "journal-new");
    if (Made(aside, writer, Id{})) ::unlink(aside.c_str());
    // One the opener may not remove (another's in a sticky folder) stays: settled again, it moves nothing.
    ::unlink(journal.c_str());
    return 0;
}

// This thread's file rights narrowed to those of the user `uid` and their groups (`gid` where the system knows none)
// until it ends: the superuser acts on another's journal as its writer would, the kernel judging what they may do.
class Narrowed {
public:
    Narrowed(uid_t uid, gid_t gid) : saved_(size_t(std::max(0, ::getgroups(0, nullptr)))) {
        saved_.resize(size_t(std::max(0, ::getgroups(int(saved_.size()), saved_.data()))));
        std::vector<gid_t> groups(256, gid);
        int n = 1;
        struct passwd pw {}, *found = nullptr;
        char buf[4096];
        if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found) {
            n = int(groups.size());
            if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &n) < 0) n = 1, groups[0] = pw.pw_gid;
            gid = pw.pw_gid;
        }
        // The calls themselves, not the library's, which would change every thread's.
        ok_ = ::syscall(SYS_setgroups, size_t(n), groups.data()) == 0;
        ::syscall(SYS_setfsgid, gid);
        ::syscall(SYS_setfsuid, uid);
        ok_ = ok_ && ::syscall(SYS_setfsuid, -1) == long(uid) && ::syscall(SYS_setfsgid, -1) == long(gid);
    }
    ~Narrowed() {
        ::syscall(SYS_setfsuid, 0);
        ::syscall(SYS_setfsgid, ::getegid());
        ::syscall(SYS_setgroups, saved_.size(), saved_.data());
    }
    bool Ok() const { return ok_; }

private:
    std::vector<gid_t> saved_;
    bool ok_ = false;
};

// Settles a killed save's journal of the set (disk names) under its turn `turn`, as the header says; a file there
// that is no whole journal of the set moves nothing, nor does another's journal that only names the set.
int Recover(const std::vector<std::string>& set, TDiskUnfinished& why, int& turn) {
    const std::string journal = Working(set[0], "journal");
    struct stat js {};
    const int fd = Open(journal, O_RDONLY, js);
    if (fd < 0 && (errno != EACCES || ::lstat(journal.c_str(), &js) != 0)) return 0;
    std::string text;
    if (fd >= 0 && S_ISREG(js.st_mode) && js.st_nlink == 1 && js.st_size <= off_t(kJournalLimit)) {
        text.resize(size_t(js.st_size));
        if (::pread(fd, text.data(), text.size(), 0) != ssize_t(text.size())) text.clear();
    }
    if (fd >= 0) ::close(fd);
    std::vector<Entry> entries;
    char state = 0;
    const bool ours = ParseJournal(text, entries, state) && entries[0].name == NameOf(set[0]);
    // A whole journal of another form (another release's) is not this program's to settle.
    const bool other = !ours && text.starts_with("qm-journal ") && text.ends_with("\nend\n");
    struct stat first {};
    const uid_t me = ::geteuid();
    const bool mayUndo = js.st_uid == me || js.st_uid == 0 ||
                         (::stat(Resolve(set[0]).c_str(), &first) == 0 && first.st_uid == js.st_uid);
    int code = 0;
    // One this user may not read is a save's where its writer's would be put back: it cannot be here.
    const bool unread = fd < 0 && S_ISREG(js.st_mode) && js.st_nlink == 1 && mayUndo;
    const bool as = me == 0 && !mayUndo && ours;  // the superuser, as the journal's writer
    std::optional<Narrowed> rights;
    if (as) rights.emplace(js.st_uid, js.st_gid);
    if (other || unread || (ours && state == kMoving && !mayUndo && !as) || (as && !rights->Ok())) {
        why.failed = Gbk(journal);
        why.writer = DiskUserName(js.st_uid);
        code = kDiskUnfinished;
    } else if (ours && (mayUndo || as || state == kCommitted)) {
        for (Entry& e : entries) {
            e.file = Resolve(FolderOf(journal) + e.name);
            e.keep = Working(e.file, "keep");
            e.fresh = Working(e.file, "new");
            e.back = e.backup.empty() ? "" : FolderOf(e.file) + e.backup;
        }
        code = Settle(entries, journal, js.st_uid, state, why, &turn);
        if (as && (code == EACCES || code == EPERM)) code = kDiskUnfinished;  // what its writer may not do
    } else if (!ours && !other && fd >= 0 && js.st_uid == me && S_ISREG(js.st_mode) && js.st_nlink == 1 &&
               text.size() == size_t(js.st_size) && std::string(kMagic).starts_with(text.substr(0, kStateAt))) {
        ::unlink(journal.c_str());  // one of this user's cut in its making, which named nothing yet
    }
    if (code)
        for (const std::string& t : set) why.set.push_back(Gbk(t));
    return code;
}

// The set's turn, taken alone by a save that may write the first file, shared by readers; where that file is not
// there, on a file of the saver's own beside it (see the header; an open has nothing to read), on FAT on the folder,
// a shared holder of which is a reader. A file system that takes no lock is used without. `held` gets its holder.
int TakeTurn(const std::string& file, bool save, int& held) {
    const auto until = Clock::now() + std::chrono::milliseconds(kTurnWaitMs);
    const bool byFolder = !InodesKept(FolderOf(file));
    const std::string own = Working(file, "turn");
    for (;; ::usleep(10000)) {
        struct stat st {}, now {};
        bool write = save;
        int fd = byFolder ? (errno = ENOENT, -1) : Open(file, save ? O_RDWR : O_RDONLY, st);
        if (fd < 0 && save && errno != ENOENT) {
            write = false;  // one who may only read the file only reads the set
            fd = Open(file, O_RDONLY, st);
        }
        if (fd < 0 && errno != ENOENT) return 0;  // nothing this user may lock: no turn to take
        const bool absent = fd < 0;
        if (absent && byFolder && (fd = OpenFolder(FolderOf(file))) < 0) return 0;
        if (absent && !byFolder) {
            // Made by this save or left by this user's; another's, which they could hold, is refused.
            const bool made = save && (fd = Open(own, O_RDWR | O_CREAT | O_EXCL, st, 0600)) >= 0;
            if (save && !made && errno != EEXIST) return 0;  // a folder that takes no file: no turn to take
            if (!made) fd = Open(own, save ? O_RDWR : O_RDONLY, st);
            if (fd >= 0 && (!S_ISREG(st.st_mode) || (!made && st.st_uid != ::geteuid())))
                ::close(std::exchange(fd, -1)), errno = EEXIST;
            if (fd < 0 && save && errno == ENOENT && Clock::now() < until) continue;
            if (fd < 0) return save && ::lstat(own.c_str(), &now) == 0 ? kDiskNameTaken : 0;
        }
        // One try at a time: the name may stand for another file meanwhile, or come to stand for one.
        const int got = !byFolder && !S_ISREG(st.st_mode) ? -1 : Wait(fd, absent ? save : write, Clock::now());
        const bool there = ::lstat(file.c_str(), &now) == 0;
        const bool same = (absent ? !there && ::lstat(own.c_str(), &now) == 0 : there) && SameFile(now, st);
        if (got == 0 && (byFolder || same)) return held = fd, 0;
        // A save's lock stops a reader too: only readers in the way are told as such.
        const bool late = Clock::now() >= until;
        const bool reading = late && got > 0 && write && (byFolder ? ::flock(fd, LOCK_SH | LOCK_NB) == 0
                                                                   : Lock(fd, F_RDLCK, F_OFD_GETLK) == F_UNLCK);
        ::close(fd);
        if (got < 0) return 0;
        if (late) return reading ? kDiskBeingRead : kDiskBeingSaved;
    }
}

// Lets the turn `fd` go where it is on the set's turn file, or `always`; the turn file goes first where none but
// this turn holds it and it is this turn's or this user's (one a killed save left).
void EndTurn(int& fd, const std::string& first, bool always = true) {
    struct stat st {}, at {};
    const std::string own = Working(first, "turn");
    const int t = Open(own, O_RDWR, st);
    const bool onOwn = t >= 0 && fd >= 0 && ::fstat(fd, &at) == 0 && SameFile(st, at);
    if ((onOwn || (t >= 0 && st.st_uid == ::geteuid())) && Lock(onOwn ? fd : t, F_WRLCK) == 0 &&
        ::lstat(own.c_str(), &at) == 0 && SameFile(st, at))
        ::unlink(own.c_str());
    if (t >= 0) ::close(t);
    if (fd >= 0 && (onOwn || always)) ::close(std::exchange(fd, -1));
}

bool DiskNames(const std::vector<std::string>& gbk, std::vector<std::string>& disk) {
    disk.resize(gbk.size());
    for (size_t i = 0; i < gbk.size(); ++i)
        if (!GbkToDiskName(gbk[i], disk[i])) return false;
    return true;
}

}  // namespace

void DiskCommitFlushes(bool on) { g_flush.store(on, std::memory_order_relaxed); }
void DiskCommitUnnamedFiles(bool on) { g_unnamed.store(on, std::memory_order_relaxed); }

// A target: its journal entry (`e.file`: the file its name stands for; `e.fresh`: its new file's working name), its
// new file and, at the commit, its old file's status and the whole copy of it where it is written over in place.
struct TDiskSave::File {
    Entry e;
    std::string path;
    struct stat old {};
    int fd = -1, copy = -1;
    bool named = false, inPlace = false, made = false;  // made: the file a link names, made empty to save to
    bool keepNamed = false, foreign = false;            // foreign: another's file at the backup's name
};

TDiskSave::TDiskSave(std::vector<std::string> targets) : targets_(std::move(targets)), files_(targets_.size()) {}

TDiskSave::~TDiskSave() {
    for (File& f : files_) {
        if (f.fd >= 0) ::close(f.fd);
        if (f.named) ::unlink(f.e.fresh.c_str());
        struct stat st {};
        if (f.made && ::stat(f.e.file.c_str(), &st) == 0 && st.st_size == 0) ::unlink(f.e.file.c_str());
    }
    if (prepared_) ::unlink(Working(disks_[0], "journal").c_str());
    if (turn_ >= 0) EndTurn(turn_, Resolve(disks_[0]));
}

const std::string& TDiskSave::Path(size_t i) const { return files_.at(i).path; }
int TDiskSave::Fd(size_t i) const { return files_.at(i).fd; }

int TDiskSave::Fail(size_t i, int code, const std::string& disk) {
    which_ = i;
    failed_ = disk.empty() ? (i < targets_.size() ? targets_[i] : "") : Gbk(disk);
    return code;
}

int TDiskSave::Begin() {
    if (begun_ || targets_.empty()) return 0;
    if (!DiskNames(targets_, disks_)) return Fail(0, EILSEQ);
    const std::string first = Resolve(disks_[0]);
    if (int code = TakeTurn(first, true, turn_))
        return Fail(0, code, code == kDiskNameTaken ? Working(first, "turn") : "");
    if (int code = Recover(disks_, unfinished_, turn_)) {
        Fail(0, code);
        if (!unfinished_.failed.empty()) failed_ = unfinished_.failed;
        return code;
    }
    begun_ = true;
    return 0;
}

// The journal, readable by whoever may read the first file (so that its owner may settle it); with `text` "", one
// naming the set only (see the header), which a whole one made aside replaces. FAT through FUSE writes wrong
// through a handle over what it wrote before, or to a file renamed since: each handle writes once, before any rename.
int TDiskSave::Journal(const std::string& text, bool flush) {
    if (prepared_ && text.empty()) return 0;
    const std::string journal = Working(disks_[0], "journal"), aside = Working(disks_[0], "journal-new");
    struct stat st {};
    const mode_t mode = ::stat(Resolve(disks_[0]).c_str(), &st) == 0 ? 0600 | (st.st_mode & 044) : 0644;
    std::string body = text;
    if (body.empty()) {
        std::vector<Entry> set(disks_.size());
        for (size_t i = 0; i < set.size(); ++i) set[i].name = NameOf(disks_[i]);
        body = JournalText(set, kNaming);
    }
    int fd = prepared_ || text.empty() ? -1 : Unnamed(FolderOf(journal), mode);
    const bool unnamed = fd >= 0;
    const std::string& made = prepared_ ? aside : journal;
    int code = prepared_ ? Clear(aside) : 0;
    if (!code && !unnamed && (fd = Open(made, O_RDWR | O_CREAT | O_EXCL, st, mode)) < 0)
        code = errno == EEXIST ? kDiskNameTaken : Err();
    if (code) return Fail(0, code, made);
    ::fchmod(fd, mode);
    code = DiskWriteFd(fd, body.data(), body.size());
    if (!code && flush) code = Flush(fd);
    if (!code && unnamed) code = NameAt(ProcPath(fd), journal);
    ::close(fd);
    if (!code && prepared_) code = Rename(aside, journal);
    if (code && !unnamed) ::unlink(made.c_str());
    if (code) return Fail(0, code, journal);
    if (flush) FlushFolders({FolderOf(journal)});
    prepared_ = true;
    return 0;
}

int TDiskSave::Create(size_t i) {
    if (int code = Begin()) return code;
    File& f = files_.at(i);
    if (f.fd >= 0) return 0;
    std::string& disk = f.e.file;
    disk = Resolve(disks_[i], &f.made);
    const int unfollowed = errno;
    f.e.fresh = Working(disk, "new");
    struct stat old {}, first {};
    const bool had = ::lstat(disk.c_str(), &old) == 0;
    if (!had && errno != ENOENT) return Fail(i, Err());
    // A link not followed is not replaced by a file.
    if (had && S_ISLNK(old.st_mode))
        return Fail(i, Foreign(disk, old, old) ? kDiskNameTaken : unfollowed ? unfollowed : ELOOP, disk);
    const std::string firstFile = i == 0 ? disk : Resolve(disks_[0]);
    const bool hasFirst = ::stat(firstFile.c_str(), &first) == 0 && S_ISREG(first.st_mode);
    if (had && Foreign(disk, old, hasFirst ? first : decltype(first){})) return Fail(i, kDiskNameTaken, disk);
    if (had && S_ISDIR(old.st_mode)) return Fail(i, EISDIR);
    // A read-only disk says so (EROFS); a file nobody may write is refused to the superuser too.
    if (had && ::access(disk.c_str(), W_OK) != 0) return Fail(i, Err());
    if (had && (old.st_mode & 0222) == 0) return Fail(i, EACCES);
    // A file this user may write in a folder that takes no new file: the folder is what stands in the way.
    auto refused = [&](int c) { return Fail(i, had && (c == EACCES || c == EPERM) ? kDiskFolderDenied : c); };
    // A file with other names stays the file it is: the new content is written over it at the commit.
    f.inPlace = had && S_ISREG(old.st_mode) && old.st_nlink > 1;
    const mode_t mode = f.inPlace ? 0600 : had ? old.st_mode & 0777 : 0666;
    int fd = Unnamed(FolderOf(disk), mode);
    if (fd >= 0) {
        f.path = ProcPath(fd);
    } else {
        if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOENT || errno == ENOTDIR)
            return refused(errno);
        if (int code = Journal("", false))
            return code == EACCES || code == EPERM || code == EROFS ? refused(code) : code;
        if (int code = Clear(f.e.fresh)) return Fail(i, code, f.e.fresh);
        struct stat st {};
        if ((fd = Open(f.e.fresh, O_RDWR | O_CREAT | O_EXCL, st, mode)) < 0)
            return errno == EEXIST ? Fail(i, kDiskNameTaken, f.e.fresh) : refused(Err());
        f.named = true;
        f.path = Gbk(f.e.fresh);
    }
    f.fd = fd;
    // A file new to the set is the set's as its first file is: another user's save leaves it theirs.
    if (!had && i > 0 && hasFirst) Adopt(fd, firstFile, first, false);
    const int code = had && !f.inPlace && S_ISREG(old.st_mode) ? Adopt(fd, disk, old, true) : 0;
    if (code != kNotGiven) return code ? Fail(i, code) : 0;
    f.inPlace = true;  // its owner cannot be given: written over in place
    ::fchmod(fd, 0600);
    return 0;
}

int TDiskSave::Write(size_t i, const void* data, size_t size) {
    const File& f = files_.at(i);
    return f.fd >= 0 ? DiskWriteFd(f.fd, data, size) : EBADF;
}

int TDiskSave::Commit(const std::vector<std::string>& backups) {
    if (int code = Begin()) return code;
    const int code = Move(backups);
    for (File& f : files_) f.made = f.made && code;
    // The turn ends with the save (a reopen takes its own), the file the name no longer stands for let go first.
    if (turn_ >= 0) EndTurn(turn_, Resolve(disks_[0]));
    if (!files_.empty() && files_[0].fd >= 0) Lock(files_[0].fd, F_UNLCK);
    begun_ = false;
    return code;
}

// Target i's journal entry, its backup checked, its old file copied whole where it is written over in place.
int TDiskSave::Enter(size_t i, const std::string& backup) {
    File& f = files_[i];
    Entry& e = f.e;
    if (f.fd < 0) return Fail(i, EBADF);
    e.name = NameOf(disks_[i]);
    e.keep = Working(e.file, "keep");
    std::string& back = e.back;
    if (!backup.empty() && !GbkToDiskName(backup, back)) return Fail(i, EILSEQ);
    // A backup named after a link goes beside the file the link names.
    if (!back.empty() && disks_[i] != e.file && back.rfind(disks_[i], 0) == 0)
        back = e.file + back.substr(disks_[i].size());
    if (!back.empty() && FolderOf(back) != FolderOf(e.file)) return Fail(i, EXDEV, back);
    struct stat& st = f.old;
    struct stat b {}, made {}, c {};
    // The empty file a link was followed to for this save is no old file to keep.
    const bool had = !f.made && ::lstat(e.file.c_str(), &st) == 0;
    if (had && S_ISDIR(st.st_mode)) return Fail(i, EISDIR);
    if (had && Foreign(e.file, st, files_[0].old)) return Fail(i, kDiskNameTaken, e.file);
    // Another's file at the backup's name gives way only where the folder lets the saver (the move says); one with
    // other names is a keepsake and stays, unless it is the file itself.
    if (!back.empty() && ::lstat(back.c_str(), &b) == 0) {
        if (S_ISDIR(b.st_mode)) return Fail(i, EISDIR, back);
        if (!S_ISREG(b.st_mode)) return Fail(i, kDiskNameTaken, back);
        if (b.st_nlink > 1 && !(had && SameFile(b, st))) back.clear();
        f.foreign = b.st_uid != ::geteuid() && (!had || b.st_uid != st.st_uid);
    }
    e.backup = NameOf(back);
    e.mode = !had ? kNew : S_ISREG(st.st_mode) && (f.inPlace || st.st_nlink > 1) ? kCopied : kKept;
    if (had) e.old = e.kept = IdOf(st);
    if (e.mode != kCopied)
        if (int code = Flush(f.fd)) return Fail(i, code);
    if (::fstat(f.fd, &made) != 0) return Fail(i, Err());
    e.made = IdOf(made);
    if (int code = Clear(e.keep, had ? &st : nullptr)) return Fail(i, code, e.keep);
    if (!f.named)
        if (int code = Clear(e.fresh)) return Fail(i, code, e.fresh);
    if (e.mode != kCopied) return 0;
    // A whole copy of the old file, the saver's, on the disk before anything is written over it.
    const int in = Open(e.file, O_RDONLY, c);
    if (in < 0) return Fail(i, Err());
    int& out = f.copy;
    int code = 0;
    if ((out = Unnamed(FolderOf(e.file), 0600)) < 0 && !(code = Journal("", false))) {
        if ((out = Open(e.keep, O_RDWR | O_CREAT | O_EXCL, c, 0600)) >= 0) f.keepNamed = true;
        else code = errno == EEXIST ? kDiskNameTaken : Err();
    }
    if (!code) code = CopyBytes(in, out);
    ::close(in);
    if (!code && ::fstat(out, &c) != 0) code = Err();
    e.kept = IdOf(c);
    return code ? Fail(i, code, out < 0 ? e.keep : "") : 0;
}

// One file with no copy to make: its name holds the old or the new file whole all along, the old one given the
// backup's name first; its journal only names the set, unflushed (a kill, not a power cut, leaves working files).
// 1 where the old file takes no second name: the journal's way keeps it.
int TDiskSave::Single() {
    const Entry& e = files_[0].e;
    if (int code = Journal(JournalText({e}, kNaming), false)) return code;
    if (e.mode == kKept && !e.back.empty()) {
        if (::linkat(AT_FDCWD, e.file.c_str(), AT_FDCWD, e.keep.c_str(), 0) != 0) return 1;
        const int code = Rename(e.keep, e.back);
        if (code) ::unlink(e.keep.c_str());
        // A backup the folder keeps for another than the saver stays as it is.
        if (code && (files_[0].foreign || (code != EPERM && code != EACCES)))
            return Fail(0, files_[0].foreign ? kDiskNameTaken : code, e.back);
    }
    if (int code = Swap(0, false)) return Fail(0, code, code == kDiskNameTaken ? e.fresh : "");
    FlushFolders({FolderOf(e.file)});
    ::unlink(Working(disks_[0], "journal").c_str());
    prepared_ = false;
    return 0;
}

// Target i takes its new file, its old one kept first (`keep`).
int TDiskSave::Swap(size_t i, bool keep) {
    File& f = files_[i];
    const Entry& e = f.e;
    int code = 0;
    if (keep && e.mode == kKept && ::linkat(AT_FDCWD, e.file.c_str(), AT_FDCWD, e.keep.c_str(), 0) != 0) {
        code = errno;
        // Where a file has one name only (FAT) the old one is renamed aside.
        if (code == EPERM || code == EOPNOTSUPP || code == EMLINK || code == ENOSYS || code == EXDEV)
            code = RenameFree(e.file, e.keep);
        else if (code == EEXIST)
            code = kDiskNameTaken;
    }
    if (e.mode == kCopied) {
        if (!f.keepNamed) f.keepNamed = (code = NameAt(ProcPath(f.copy), e.keep)) == 0;
        return code ? code : WriteOver(f.fd, e.file);
    }
    if (!code && !f.named) f.named = (code = NameAt(f.path, e.fresh)) == 0;
    if (!code) f.named = (code = Rename(e.fresh, e.file)) != 0;
    return code;
}

int TDiskSave::Move(const std::vector<std::string>& backups) {
    const size_t n = files_.size();
    if (n == 0) return 0;
    // Nothing of the save's stays open once its files go (FAT through FUSE hangs removing an open file); a copy named
    // before the journal names it goes with a save given up.
    auto close = [&](int code, bool drop) {
        for (File& f : files_) {
            if (f.copy >= 0) ::close(std::exchange(f.copy, -1));
            if (drop && f.keepNamed) ::unlink(f.e.keep.c_str());
        }
        return code;
    };
    std::set<std::string> folders;
    for (size_t i = 0; i < n; ++i) {
        if (int code = Enter(i, i < backups.size() ? backups[i] : std::string())) return close(code, true);
        folders.insert(FolderOf(files_[i].e.file));
    }
    if (n == 1 && files_[0].e.mode != kCopied && !prepared_)
        if (int code = Single(); code != 1) return code;
    std::vector<Entry> set;
    for (File& f : files_) set.push_back(f.e);
    const std::string journal = Working(disks_[0], "journal");
    if (int code = Journal(JournalText(set, kMoving), true)) return close(code, true);
    folders.insert(FolderOf(journal));
    // From here a kill leaves a journal that puts the old set back; so does a failed step (`code`).
    auto settle = [&](char state, int code = 0, size_t at = 0, const std::string& about = "") {
        TDiskUnfinished ignored;
        close(0, false);
        prepared_ = false;
        Settle(set, journal, ::geteuid(), state, ignored);
        return code ? Fail(at, code, about) : 0;
    };
    // A reader coming meanwhile waits for the new first file too.
    if (set[0].mode != kCopied) Lock(files_[0].fd, F_WRLCK);
    for (size_t i = 0; i < n; ++i)
        if (int code = Swap(i)) return settle(kMoving, code, i, code == kDiskNameTaken ? set[i].keep : "");
    // Each old file takes its backup's name, a copy with its file's owner and access (or none where they cannot be
    // given: a backup is its file owner's); one the folder keeps for another than the saver stays as it is.
    for (size_t i = 0; i < n; ++i) {
        const File& f = files_[i];
        const Entry& e = f.e;
        if (e.back.empty() || e.mode == kNew) continue;
        struct stat c {};
        if (e.mode == kCopied &&
            (Adopt(f.copy, e.file, f.old, false) != 0 || ::fstat(f.copy, &c) != 0 || c.st_uid != f.old.st_uid))
            continue;
        if (int code = Rename(e.keep, e.back); code && (f.foreign || (code != EPERM && code != EACCES)))
            return settle(kMoving, f.foreign ? kDiskNameTaken : code, i, e.back);
    }
    FlushFolders(folders);
    // The commit: the journal says so, on the disk. What the save made goes after, the journal last.
    struct stat js {};
    const int fd = Open(journal, O_WRONLY, js);
    int code = fd < 0 ? Err() : ::pwrite(fd, "c", 1, kStateAt) == 1 ? Flush(fd) : Err();
    if (fd >= 0) ::close(fd);
    return code ? settle(kMoving, code, 0, journal) : settle(kCommitted);
}

TDiskReadTurn::TDiskReadTurn(const std::vector<std::string>& set) {
    std::vector<std::string> disks;
    if (set.empty() || !DiskNames(set, disks)) return;
    const std::string first = Resolve(disks[0]);
    err_ = TakeTurn(first, false, fd_);
    struct stat st {};
    if (!err_ && ::lstat(Working(disks[0], "journal").c_str(), &st) == 0) {
        // A killed save's journal: rolled back under the turn a save takes, which the reader then shares.
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
        err_ = TakeTurn(first, true, fd_);
        if (!err_) err_ = Recover(disks, why_, fd_);
        EndTurn(fd_, first, false);
        // A folder's lock stays whole: flock changes its kind in two steps, between which another may take it.
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && !S_ISDIR(st.st_mode)) Lock(fd_, F_RDLCK);
    }
    if (err_ && why_.failed.empty()) why_.failed = set[0];
}

TDiskReadTurn::~TDiskReadTurn() {
    if (fd_ >= 0) ::close(fd_);
}

TDiskReadTurn::TDiskReadTurn(TDiskReadTurn&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), err_(other.err_), why_(std::move(other.why_)) {}

int DiskRecover(const std::vector<std::string>& set, TDiskUnfinished* why) {
    const TDiskReadTurn turn(set);
    if (why) *why = turn.Unfinished();
    return turn.Error();
}

int DiskReplace(const std::string& path, const std::string& bytes, const std::string& backup, std::string* failed) {
    TDiskSave save({path});
    int err = save.Create(0);
    if (!err) err = save.Write(0, bytes.data(), bytes.size());
    if (!err) err = save.Commit({backup});
    if (failed) *failed = err == 0 ? "" : save.Failed().empty() ? path : save.Failed();
    return err;
}

int DiskScratchFile(const std::string& target, std::string& temporary) {
    std::string disk;
    if (!GbkToDiskName(target, disk)) return -EILSEQ;
    disk = Resolve(disk);
    int fd = Unnamed(FolderOf(disk), 0600);
    if (fd >= 0) return fd;
    // Else one in a temporary folder or in memory: a named one would stay wherever a kill left it, and fusefat mixes
    // up named files written side by side.
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp && *tmp ? tmp : "/tmp";
    if ((fd = Unnamed(folder, 0600)) >= 0) return temporary = Gbk(folder), fd;
    fd = ::memfd_create("qm-work", MFD_CLOEXEC);
    return fd >= 0 ? fd : -Err();
}
