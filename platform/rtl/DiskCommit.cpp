#include "platform/rtl/DiskCommit.h"

#include <fcntl.h>
#include <pwd.h>
#include <grp.h>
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
#include <utility>

namespace {

std::atomic<bool> g_flush{true}, g_unnamed{true};
std::atomic<void (*)()> g_held{nullptr};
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

// While a Within lives each folder acted in is opened once (a save's kept to its last call); outside one, by path.
thread_local std::map<std::string, int>* t_folders = nullptr;
struct Within {
    std::map<std::string, int> own, *in, *was;
    bool last;
    explicit Within(std::map<std::string, int>* folders = nullptr, bool end = false)
        : in(folders ? folders : &own), was(std::exchange(t_folders, in)), last(!folders || end) {}
    ~Within() {
        for (auto& [name, fd] : *in)
            if (last && fd >= 0) ::close(fd);
        t_folders = was;
    }
};

// A name relative to its folder's descriptor ("." for the folder itself).
struct At {
    int dir;
    std::string name;
};
At Place(const std::string& path) {
    const std::string folder = FolderOf(path);
    int* fd = t_folders ? &t_folders->try_emplace(folder, -2).first->second : nullptr;
    if (fd && *fd == -2) *fd = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const bool in = fd && *fd >= 0;
    const std::string name = in ? NameOf(path) : path;
    return {in ? *fd : AT_FDCWD, name.empty() ? "." : name};
}
bool Lstat(const std::string& path, struct stat& st, int flags = AT_SYMLINK_NOFOLLOW) {
    const At a = Place(path);
    return ::fstatat(a.dir, a.name.c_str(), &st, flags) == 0;
}

// Names in the folders acted in reach the disk; one that cannot be flushed fails nothing.
void FlushFolders() {
    if (!t_folders || !g_flush.load(std::memory_order_relaxed)) return;
    for (auto& [folder, dir] : *t_folders)
        if (const int fd = dir >= 0 ? ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1; fd >= 0)
            Flush(fd), ::close(fd);
}

// Every file of the unit is opened so: a link is not followed, a FIFO does not block; `st` gets its status.
int Open(const std::string& path, int flags, struct stat& st, mode_t mode = 0) {
    const At a = Place(path);
    const int fd = ::openat(a.dir, a.name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    return fd >= 0 && ::fstat(fd, &st) != 0 ? ::close(fd), -1 : fd;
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
    const At a = Place(folder);
    return ::openat(a.dir, a.name.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

// Whether the sticky folder's rule (see the header) keeps this user from the link, FIFO or file `path` (status `st`):
// one of another than the folder's owner and, a file, than the owner of `first` holding bytes only they may write.
bool Foreign(const std::string& path, const struct stat& st, const struct stat& first) {
    const bool file = S_ISREG(st.st_mode);
    if ((!file && !S_ISLNK(st.st_mode) && !S_ISFIFO(st.st_mode)) || st.st_uid == ::geteuid() ||
        (file && st.st_uid == first.st_uid && first.st_size > 0 && !(first.st_mode & S_IWOTH)))
        return false;
    struct stat d {};
    return Lstat(FolderOf(path), d) && (d.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) &&
           st.st_uid != d.st_uid;
}

// The file a name stands for, a link not followed (errno says why) for itself; `made`: one not there yet made empty.
std::string Resolve(const std::string& disk, bool* made = nullptr) {
    struct stat st {};
    if (!Lstat(disk, st) || !S_ISLNK(st.st_mode) || Foreign(disk, st, st)) return disk;
    const At a = Place(disk);
    int fd = ::openat(a.dir, a.name.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && made) {
        fd = ::openat(a.dir, a.name.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
        *made = fd >= 0;
    }
    char buf[PATH_MAX];
    const ssize_t n = fd >= 0 && ProcFdsOpen() ? ::readlink(ProcPath(fd).c_str(), buf, sizeof buf) : -1;
    if (fd >= 0) ::close(fd);
    return n > 0 && size_t(n) < sizeof buf ? std::string(buf, size_t(n)) : disk;
}

// The working name `what` beside the file `disk` (see the header).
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

// What a file was, to know it again: device, inode, size, modification time (ns).
using Id = std::array<unsigned long long, 4>;
unsigned long long Ns(const timespec& t) { return (unsigned long long)t.tv_sec * 1000000000ULL + t.tv_nsec; }
Id IdOf(const struct stat& st) { return {st.st_dev, st.st_ino, (unsigned long long)st.st_size, Ns(st.st_mtim)}; }
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether a file system keeps inode numbers and modes: not FAT, exFAT or what FUSE serves (numbered as met).
bool KeepsFiles(const std::string& folder) {
    struct statfs fs {};
    return ::fstatfs(Place(folder).dir, &fs) != 0 ||
           (fs.f_type != 0x65735546 && fs.f_type != 0x4d44 && fs.f_type != 0x2011BAB0);
}

// By size where inodes are not kept (FAT times a file anew as it renames it; a set copied since has other times).
enum How { kByInode, kBySize };
// `st` is the regular file `id` recorded; `whole`: unchanged too (a freed inode number may come back for another).
bool Is(const struct stat& st, const Id& id, How how, bool whole = true) {
    const Id now = IdOf(st);
    if (!S_ISREG(st.st_mode) || id == Id{} || (how == kByInode && (now[0] != id[0] || now[1] != id[1]))) return false;
    return !whole || (now[2] == id[2] && (how == kBySize || now[3] == id[3]));
}

// The name of `path` through its folder's descriptor, for the calls that take none (extended attributes).
std::string Through(const std::string& path) {
    const At a = Place(path);
    return a.dir == AT_FDCWD || !ProcFdsOpen() ? path : ProcPath(a.dir) + "/" + a.name;
}

// Gives the file `fd`, before any byte goes in, the owner, group, mode and extended attributes (ACL) of `old` (status
// `st`). `mustOwn`: an owner or group not given is kNotGiven; else a group not given closes the file to all others.
int Adopt(int fd, const std::string& path, const struct stat& st, bool mustOwn) {
    const std::string old = Through(path);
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
    const At f = Place(from), t = Place(to);
    if (::syscall(SYS_renameat2, f.dir, f.name.c_str(), t.dir, t.name.c_str(), 0) == 0) return 0;
    if (errno != ENOSYS && errno != EINVAL) return Err();
    return ::renameat(f.dir, f.name.c_str(), t.dir, t.name.c_str()) == 0 ? 0 : Err();
}

// `from` takes the name `to`, which must be free: a file standing there meanwhile is never replaced.
int RenameFree(const std::string& from, const std::string& to) {
    const At f = Place(from), t = Place(to);
    if (::renameat2(f.dir, f.name.c_str(), t.dir, t.name.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno == EEXIST ? kDiskNameTaken : Err();
    struct stat st {};
    return Lstat(to, st) ? kDiskNameTaken : Rename(from, to);
}

// Another name `to`, which must be free, for the open file `fd` (by its /proc name), else for the file `from`.
int NameAt(const std::string& to, int fd, const std::string& from = "") {
    const At f = fd >= 0 ? At{AT_FDCWD, ProcPath(fd)} : Place(from), t = Place(to);
    if (::linkat(f.dir, f.name.c_str(), t.dir, t.name.c_str(), fd >= 0 ? AT_SYMLINK_FOLLOW : 0) == 0) return 0;
    return errno == EEXIST ? kDiskNameTaken : Err();
}

int Remove(const std::string& name) {
    const At a = Place(name);
    return ::unlinkat(a.dir, a.name.c_str(), 0) == 0 || errno == ENOENT ? 0 : Err();
}

// Frees a working name, journals settled first: this user's file or `of`'s other name goes; another's: kDiskNameTaken.
int Clear(const std::string& name, const struct stat* of = nullptr) {
    struct stat st {};
    if (!Lstat(name, st)) return errno == ENOENT ? 0 : Err();
    if (!S_ISREG(st.st_mode) || (st.st_uid != ::geteuid() && !(of && SameFile(st, *of)))) return kDiskNameTaken;
    return Remove(name);
}

// The journal (see the header): its state, its own device and inode (to know a set copied since), its entries. Only
// its state changes once named: naming (working files named before the save says what they are), moving, committed.
enum Mode { kNew = 0, kKept = 1, kCopied = 2 };
enum State : char { kNaming = 'n', kMoving = 'm', kCommitted = 'c' };
struct Entry {
    int mode = kNew;
    std::string name;
    Id old{}, kept{}, made{};
    std::string file, keep, fresh, back;  // the file the name stands for, its working names and its backup's
};
const char kMagic[] = "qm-journal 5\n";
constexpr size_t kStateAt = sizeof kMagic - 1;

// `self` "0 0" until the journal's file is made and knows its own.
std::string JournalText(const std::vector<Entry>& set, State state, const std::string& self = "0 0") {
    std::string text = kMagic + std::string(1, state) + "\n" + self + "\n" + std::to_string(set.size()) + "\n";
    for (const Entry& e : set) {
        text += std::to_string(e.mode) + " " + std::to_string(e.name.size()) + ":" + e.name;
        for (const Id* id : {&e.old, &e.kept, &e.made})
            for (unsigned long long v : *id) (text += ' ') += std::to_string(v);
        text += "\n";
    }
    return text + "end\n";
}

// False for a text that is no whole journal of this form: what is read of it must write back the same text.
bool ParseJournal(const std::string& text, std::vector<Entry>& set, char& state, struct stat& self) {
    if (!text.starts_with(kMagic) || text.size() < kStateAt + 2) return false;
    state = text[kStateAt];
    size_t pos = kStateAt + 2;
    auto number = [&] {  // digits, and the character after them
        unsigned long long v = 0;
        for (int n = 0; pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && n < 20; ++pos, ++n)
            v = v * 10 + unsigned(text[pos] - '0');
        return ++pos, v;
    };
    self.st_dev = dev_t(number());
    self.st_ino = ino_t(number());
    const unsigned long long count = number();
    if (count == 0 || count > 64 || (state != kNaming && state != kMoving && state != kCommitted)) return false;
    set.resize(count);
    for (Entry& e : set) {
        e.mode = int(std::min(number(), 3ULL));
        const size_t len = size_t(std::min(number(), 255ULL));
        e.name = text.substr(std::min(pos, text.size()), len);
        pos += len + 1;
        for (Id* id : {&e.old, &e.kept, &e.made})
            for (unsigned long long& v : *id) v = number();
        const bool plain = e.name != "." && e.name != ".." && e.name.find_first_of({'/', '\0'}) == e.name.npos;
        if (e.mode > kCopied || e.name.empty() || !plain) return false;
    }
    return JournalText(set, State(state), std::to_string(self.st_dev) + " " + std::to_string(self.st_ino)) == text;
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

// Locks `fd` (a folder by flock) alone or shared: 0, 1 where another holds it at `until`, -1 where none is taken.
int Wait(int fd, bool alone, Clock::time_point until) {
    struct stat st {};
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    for (;; ::usleep(10000)) {
        if ((folder ? ::flock(fd, (alone ? LOCK_EX : LOCK_SH) | LOCK_NB) : Lock(fd, alone ? F_WRLCK : F_RDLCK)) == 0)
            return 0;
        if (errno != EAGAIN && errno != EACCES && errno != EWOULDBLOCK && errno != EINTR) return -1;
        if (Clock::now() >= until) return 1;
    }
}

// The turn `turn` taken also on `next`, the file about to take the first name ("": the folder, the name to stand for
// nothing); `extra` gets the new holder where one is needed. 0, or kDiskBeingSaved where another holds it too long.
int HoldToo(int turn, const std::string& next, const std::string& folder, int& extra) {
    struct stat held {}, st {};
    if (turn < 0 || ::fstat(turn, &held) != 0 || S_ISDIR(held.st_mode)) return 0;
    int fd = Open(next.empty() ? folder : next, next.empty() ? O_RDONLY | O_DIRECTORY : O_RDWR, st);
    const bool write = fd >= 0 || next.empty();
    if (fd < 0 && !next.empty()) fd = Open(next, O_RDONLY, st);
    const int got = fd < 0 || (::fstat(fd, &st) == 0 && SameFile(st, held)) ? -1
                    : Wait(fd, write, Clock::now() + std::chrono::milliseconds(kTurnWaitMs));
    if (got == 0) extra = fd;
    else if (fd >= 0) ::close(fd);
    return got > 0 ? kDiskBeingSaved : 0;
}

// What putting an entry back takes, judged by what its files are now; `from` holds the old file or its copy.
enum Step { kLeave, kPutBack, kWriteBack, kTakeAway, kLost, kOther };
struct Plan {
    Step step = kLeave;
    std::string from;
};

// A step acts only on a file the journal recorded for it: another there (kOther) stops the put-back.
Plan PlanOf(const Entry& e, How how) {
    struct stat file {}, at {};
    const bool hasFile = Lstat(e.file, file);
    const bool isNew = hasFile && Is(file, e.made, how);
    if (e.mode == kNew) return {isNew ? kTakeAway : kLeave, ""};
    // The kept file is known only as the journal recorded it, at its working name.
    const bool kept = Lstat(e.keep, at) && Is(at, e.kept, how);
    if (e.mode == kCopied && kept)  // a copy is made whole before anything is written over the file
        return {!hasFile ? kLost : Is(file, e.old, how, false) ? kWriteBack : kOther, e.keep};
    if (e.mode == kCopied) return {hasFile && Is(file, e.old, how) ? kLeave : kLost, ""};
    if (kept && hasFile && SameFile(file, at) && how == kByInode) return {kLeave, ""};
    if (kept) return {!hasFile || isNew || Is(file, e.old, how) ? kPutBack : kOther, e.keep};
    // The old file is kept before the new one takes its name: the new one there without it is a copy lost.
    return {!hasFile || (isNew && !Is(file, e.old, how)) ? kLost : kLeave, ""};
}

// A working file the journal's writer made: as recorded, else of one name, the writer's or `owner`'s (its target's).
bool Made(const std::string& name, uid_t writer, const Id& id, How how, uid_t owner = uid_t(-1)) {
    struct stat st {};
    if (!Lstat(name, st) || !S_ISREG(st.st_mode) || (writer != ::geteuid() && st.st_uid != writer)) return false;
    if (id != Id{}) return Is(st, id, how);
    return st.st_nlink == 1 && (st.st_uid == writer || st.st_uid == owner);
}

// The journal `text` made at `name` (unnamed until whole where `unnamed` and it can be), then renamed `onto` where
// given, of `gid` and `mode`, knowing its own device and inode: 0, or the failed step's errno, nothing of it left.
int MakeJournal(std::string text, const std::string& name, gid_t gid, mode_t mode, bool flush, bool unnamed,
                const std::string& onto = "") {
    struct stat self {};
    int code = Clear(name), fd = !code && unnamed ? Unnamed(FolderOf(name), mode) : -1;
    unnamed = fd >= 0;
    if (!code && !unnamed && (fd = Open(name, O_RDWR | O_CREAT | O_EXCL, self, mode)) < 0)
        code = errno == EEXIST ? kDiskNameTaken : Err();
    if (code) return code;
    if (::fstat(fd, &self) == 0 && self.st_gid != gid) ::fchown(fd, uid_t(-1), gid);
    ::fchmod(fd, mode);
    text.replace(kStateAt + 2, text.find('\n', kStateAt + 2) - kStateAt - 2,
                 std::to_string(self.st_dev) + " " + std::to_string(self.st_ino));
    code = DiskWriteFd(fd, text.data(), text.size());
    if (!code && flush) code = Flush(fd);
    if (!code && unnamed) code = NameAt(name, fd);
    ::close(fd);
    if (!code && !onto.empty()) code = Rename(name, onto);
    if (code && !unnamed) Remove(name);
    return code;
}

// The journal, moving, marked committed (a put-back: finished), on the disk: 0, or the errno of the step that failed.
// Its other names (a snapshot by cp -al), there or come meanwhile, keep their state for their set: it is remade aside.
int Mark(const std::string& journal, const std::string& aside) {
    struct stat js {};
    const int fd = Open(journal, O_RDWR, js);
    if (fd < 0) return Err();
    const bool alone = js.st_nlink == 1;
    int code = alone ? ::pwrite(fd, "c", 1, kStateAt) == 1 ? Flush(fd) : Err() : 0;
    if (!code && (!alone || (::fstat(fd, &js) == 0 && js.st_nlink > 1))) {
        std::string text(size_t(std::min(js.st_size, off_t(kJournalLimit))), '\0');
        code = ::pread(fd, text.data(), text.size(), 0) == ssize_t(text.size()) && text.size() > kStateAt ? 0 : EIO;
        if (!code) text[kStateAt] = kCommitted;
        if (!code) code = MakeJournal(text, aside, js.st_gid, js.st_mode & 0644, true, false, journal);
        if (alone && ::pwrite(fd, "m", 1, kStateAt) == 1) Flush(fd);
    }
    ::close(fd);
    return code;
}

// Settles this user's journal `set`, the turn `turn` kept across renames; none is put back where one is lost: 0, or
// kDiskUnfinished or the failed step's errno, the journal staying.
int Settle(std::vector<Entry>& set, const std::string& journal, How how, char state, TDiskUnfinished& why,
           int* turn = nullptr) {
    auto refuse = [&](const std::string& file, int code, bool missing = false) {
        return why.failed = Gbk(file), why.missing = missing, code;
    };
    std::vector<Plan> plans(set.size());
    for (size_t i = 0; i < set.size() && state == kMoving; ++i)
        if (const Step step = (plans[i] = PlanOf(set[i], how)).step; step == kLost || step == kOther)
            return refuse(step == kLost ? set[i].keep : set[i].file, kDiskUnfinished, step == kLost);
    if (void (*held)() = g_held.load()) held();
    for (size_t i = 0; i < set.size(); ++i) {
        const Entry& e = set[i];
        const Plan& p = plans[i];
        // The turn goes with the first name: to the old file put back, or to the folder where none is left.
        int next = -1, code = 0;
        if (i == 0 && turn && (p.step == kPutBack || p.step == kTakeAway))
            code = HoldToo(*turn, p.step == kPutBack ? p.from : "", FolderOf(e.file), next);
        struct stat st {}, at {};
        const int in = !code && p.step == kWriteBack ? Open(p.from, O_RDONLY, st) : -1;
        if (!code && p.step == kPutBack) code = Rename(p.from, e.file);
        // Where inodes are not compared the kept file may be the target under another name, which a rename leaves.
        if (!code && p.step == kPutBack && Lstat(p.from, st) && Lstat(e.file, at) && SameFile(st, at))
            code = Remove(p.from);
        if (!code && p.step == kWriteBack) code = in < 0 ? Err() : WriteOver(in, e.file);
        if (!code && p.step == kTakeAway) code = Remove(e.file);
        if (in >= 0) ::close(in);
        if (next >= 0) ::close(code ? next : std::exchange(*turn, next));
        if (code) return refuse(e.file, code);
    }
    if (state == kMoving) FlushFolders();
    const std::string aside = Working(set[0].file, "journal-new");
    if (int code = state == kMoving ? Mark(journal, aside) : 0)
        return refuse(code == kDiskNameTaken ? aside : journal, code);
    const uid_t me = ::geteuid();
    for (size_t i = 0; i < set.size(); ++i) {
        const Entry& e = set[i];
        // A copy named before the journal could say what it is (its entry names the set only) is the writer's own.
        if ((e.mode != kNew || e.made == Id{}) && plans[i].step != kPutBack && Made(e.keep, me, e.kept, how))
            if (int code = Remove(e.keep)) return refuse(e.keep, code);
        struct stat of {};
        const bool owned = Lstat(e.file, of, 0) || Lstat(set[0].file, of, 0);
        if (Made(e.fresh, me, e.made, how, owned ? of.st_uid : me))
            if (int code = Remove(e.fresh)) return refuse(e.fresh, code);
    }
    if (Made(aside, me, Id{}, how)) Remove(aside);
    const int code = Remove(journal);
    return code ? refuse(journal, code) : 0;
}

// Whether `writer` could have written a file of the set `files` (see the header): one this machine has no account
// for could have, by whatever groups they had; a file's access list has its mask in its mode's group bits.
bool CouldWrite(const std::vector<std::string>& files, uid_t writer) {
    struct passwd pw {}, *got = nullptr;
    char buf[4096];
    gid_t groups[256];
    int n = 256;
    return !writer || ::getpwuid_r(writer, &pw, buf, sizeof buf, &got) || !got ||
           ::getgrouplist(got->pw_name, got->pw_gid, groups, &n) < 0 ||
           std::any_of(files.begin(), files.end(), [&](const std::string& f) {
               struct stat st {};
               return Lstat(f, st, 0) && (st.st_uid == writer || (st.st_mode & S_IWOTH) ||
                                          ((st.st_mode & S_IWGRP) && (std::count(groups, groups + n, st.st_gid) ||
                                           ::getxattr(Through(f).c_str(), "system.posix_acl_access", nullptr, 0) > 0)));
           });
}

// Settles a killed save's journal of the set (disk names) under its turn `turn`, as the header says.
int Recover(const std::vector<std::string>& set, TDiskUnfinished& why, int& turn, bool save) {
    std::vector<std::string> files;
    for (const std::string& s : set) files.push_back(Resolve(s));
    const std::string journal = Working(files[0], "journal"), folder = FolderOf(journal);
    const bool keeps = KeepsFiles(folder);
    struct stat js {};
    // Only a regular file nobody else may write is a journal; anything else at its name is in a save's way.
    if (!Lstat(journal, js) || !S_ISREG(js.st_mode) || (keeps && (js.st_mode & 022))) return 0;
    const int fd = Open(journal, O_RDONLY, js);
    const bool read = fd >= 0 && S_ISREG(js.st_mode);
    std::string text(read ? size_t(std::min(js.st_size, off_t(kJournalLimit))) : 0, '\0');
    if (read && ::pread(fd, text.data(), text.size(), 0) != ssize_t(text.size())) text.clear();
    if (fd >= 0) ::close(fd);
    // Another name of a file that is no journal of any form (a local user's link) is none.
    if (read && js.st_nlink > 1 && !text.starts_with("qm-journal")) return 0;
    std::vector<Entry> entries;
    char state = 0;
    struct stat self {};
    const bool ours = read && ParseJournal(text, entries, state, self);
    const uid_t writer = js.st_uid;
    auto refuse = [&](int code) {
        for (const std::string& t : set) why.set.push_back(Gbk(t));
        return why.failed = why.failed.empty() ? Gbk(journal) : why.failed, code;
    };
    // The file of the open an entry stands for, by its name (beside the journal where two are so named); "" for none.
    for (Entry& e : entries) {
        for (const std::string& f : files)
            if (NameOf(f) == e.name && (e.file.empty() || FolderOf(f) == folder)) e.file = f;
        if (!e.file.empty()) e.keep = Working(e.file, "keep"), e.fresh = Working(e.file, "new");
    }
    if (writer != ::geteuid()) {
        // Another's journal: it stops the open only where it may stand for a change of the set its writer made.
        if ((!ours || state == kMoving) && CouldWrite(files, writer))
            return why.writer = DiskUserName(writer), why.admin = writer == 0, refuse(kDiskUnfinished);
        if (!save || turn < 0) return 0;
        // By inode; another name of an entry's file goes at the commit, not as another program's change of it.
        for (const Entry& e : entries)
            for (const auto& [name, id] : {std::pair(e.keep, e.kept), std::pair(e.fresh, e.made)})
                if (struct stat of {}; Made(name, writer, id, kByInode) &&
                                       !(Lstat(e.file, of, 0) && Is(of, id, kByInode, false)))
                    Remove(name);
        return Remove(journal) == 0 ? 0 : (why.failed = Gbk(journal), refuse(kDiskNameTaken));
    }
    if (!ours && read && std::string(kMagic).starts_with(text)) return Remove(journal);  // cut in its making
    // One of the release before (or of another form) is that release's to put back.
    if (!ours) return why.older = read, refuse(kDiskUnfinished);
    // An entry naming no file of the open stops a put-back; else nothing of it is left to act on.
    for (const Entry& e : entries)
        if (e.file.empty() && state == kMoving) return why.failed = Gbk(folder + e.name), refuse(kDiskUnfinished);
    std::erase_if(entries, [](const Entry& e) { return e.file.empty(); });
    if (entries.empty()) return Remove(journal);
    const How how = keeps && SameFile(self, js) ? kByInode : kBySize;
    const int code = Settle(entries, journal, how, state, why, &turn);
    return code ? refuse(code) : 0;
}

// The set's turn into `held`, alone for a save that may write the first file (a folder's shared holder reads); none
// where the file system takes no lock.
int TakeTurn(const std::string& file, bool save, int& held) {
    const auto until = Clock::now() + std::chrono::milliseconds(kTurnWaitMs);
    const bool byFolder = !KeepsFiles(FolderOf(file));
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
        if (absent && byFolder && (fd = Open(FolderOf(file), O_RDONLY | O_DIRECTORY, st)) < 0) return 0;
        if (absent && !byFolder) {
            // Made by this save or left by this user's; another's, which they could hold, is refused.
            const bool made = save && (fd = Open(own, O_RDWR | O_CREAT | O_EXCL, st, 0600)) >= 0;
            if (save && !made && errno != EEXIST) return 0;  // a folder that takes no file: no turn to take
            if (!made) fd = Open(own, save ? O_RDWR : O_RDONLY, st);
            if (fd >= 0 && (!S_ISREG(st.st_mode) || (!made && st.st_uid != ::geteuid())))
                ::close(std::exchange(fd, -1)), errno = EEXIST;
            if (fd < 0 && save && errno == ENOENT && Clock::now() < until) continue;
            if (fd < 0) return save && Lstat(own, now) ? kDiskNameTaken : 0;
        }
        // One try at a time: the name may stand for another file meanwhile, or come to stand for one.
        const int got = !byFolder && !S_ISREG(st.st_mode) ? -1 : Wait(fd, absent ? save : write, Clock::now());
        const bool there = Lstat(file, now);
        const bool same = (absent ? !there && Lstat(own, now) : there) && SameFile(now, st);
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

// Lets the turn `fd` go (where not `always`, only on the turn file), the turn file first where only it holds it and it
// is this turn's or this user's file (one a killed save left).
void EndTurn(int& fd, const std::string& first, bool always = true) {
    struct stat st {}, at {};
    const std::string own = Working(first, "turn");
    const int t = Open(own, O_RDWR, st);
    const bool onOwn = t >= 0 && fd >= 0 && ::fstat(fd, &at) == 0 && SameFile(st, at);
    if ((onOwn || (t >= 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())) && Lock(onOwn ? fd : t, F_WRLCK) == 0 &&
        Lstat(own, at) && SameFile(st, at))
        Remove(own);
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
void DiskCommitHeld(void (*held)()) { g_held.store(held); }

// A target: its journal entry, its new file and, at the commit, its old file's status and copy (written in place).
struct TDiskSave::File {
    Entry e;
    std::string path;
    struct stat old {};
    int fd = -1, copy = -1;
    bool named = false, inPlace = false, keepNamed = false, made = false;  // made: the file a link names, made empty
};

TDiskSave::TDiskSave(std::vector<std::string> targets) : targets_(std::move(targets)), files_(targets_.size()) {}

TDiskSave::~TDiskSave() {
    const Within in(&folders_, true);
    for (File& f : files_) {
        if (f.fd >= 0) ::close(f.fd);
        if (f.named) Remove(f.e.fresh);
        struct stat st {};
        if (f.made && Lstat(f.e.file, st, 0) && st.st_size == 0) Remove(f.e.file);
    }
    if (prepared_) Remove(journal_);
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
    const Within in(&folders_);
    if (begun_ || targets_.empty()) return 0;
    if (!DiskNames(targets_, disks_)) return Fail(0, EILSEQ);
    const std::string first = Resolve(disks_[0]);
    journal_ = Working(first, "journal");
    if (int code = TakeTurn(first, true, turn_))
        return Fail(0, code, code == kDiskNameTaken ? Working(first, "turn") : "");
    if (int code = Recover(disks_, unfinished_, turn_, true))
        return Fail(0, code), failed_ = unfinished_.failed.empty() ? failed_ : unfinished_.failed, code;
    begun_ = true;
    return 0;
}

// The journal; with `text` "", one naming the set only, replaced by a whole one made aside: FAT through FUSE writes
// wrong over what a handle wrote before, or to a file renamed since, so each handle writes once, before any rename.
int TDiskSave::Journal(const std::string& text, bool flush) {
    if (prepared_ && text.empty()) return 0;
    const std::string first = Resolve(disks_[0]), aside = Working(first, "journal-new");
    struct stat st {};
    const bool hasFirst = Lstat(first, st, 0);
    std::string body = text;
    if (body.empty()) {
        std::vector<Entry> set(disks_.size());
        for (size_t i = 0; i < set.size(); ++i) set[i].name = NameOf(Resolve(disks_[i]));
        body = JournalText(set, kNaming);
    }
    const std::string& made = prepared_ ? aside : journal_;
    int code = MakeJournal(body, made, hasFirst ? st.st_gid : gid_t(-1), hasFirst ? 0600 | (st.st_mode & 044) : 0644,
                           flush, !prepared_ && !text.empty(), prepared_ ? journal_ : "");
    if (code) return Fail(0, code, code == kDiskNameTaken ? made : journal_);
    if (flush) FlushFolders();
    prepared_ = true;
    return 0;
}

int TDiskSave::Create(size_t i) {
    const Within in(&folders_);
    if (int code = Begin()) return code;
    File& f = files_.at(i);
    if (f.fd >= 0) return 0;
    std::string& disk = f.e.file;
    disk = Resolve(disks_[i], &f.made);
    const int unfollowed = errno;
    f.e.fresh = Working(disk, "new");
    struct stat old {}, first {};
    const bool had = Lstat(disk, old);
    if (!had && errno != ENOENT) return Fail(i, Err());
    // A link not followed is not replaced by a file.
    if (had && S_ISLNK(old.st_mode))
        return Fail(i, Foreign(disk, old, old) ? kDiskNameTaken : unfollowed ? unfollowed : ELOOP, disk);
    const std::string firstFile = i == 0 ? disk : Resolve(disks_[0]);
    const bool hasFirst = Lstat(firstFile, first, 0) && S_ISREG(first.st_mode);
    if (had && Foreign(disk, old, hasFirst ? first : decltype(first){})) return Fail(i, kDiskNameTaken, disk);
    if (had && S_ISDIR(old.st_mode)) return Fail(i, EISDIR);
    // A read-only disk says so (EROFS); a file nobody may write is refused to the superuser too.
    if (const At a = Place(disk); had && ::faccessat(a.dir, a.name.c_str(), W_OK, 0) != 0) return Fail(i, Err());
    if (had && (old.st_mode & 0222) == 0) return Fail(i, EACCES);
    // A file this user may write in a folder that takes no new file: the folder is what stands in the way.
    auto refused = [&](int c) { return Fail(i, had && (c == EACCES || c == EPERM) ? kDiskFolderDenied : c); };
    // A file with other names stays the file it is: the new content is written over it at the commit.
    f.inPlace = had && S_ISREG(old.st_mode) && old.st_nlink > 1;
    const mode_t mode = f.inPlace ? 0600 : had ? old.st_mode & 0777 : 0666;
    int fd = Unnamed(FolderOf(disk), mode);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOENT || errno == ENOTDIR)
            return refused(errno);
        if (int code = Journal("", false))
            return code == EACCES || code == EPERM || code == EROFS ? refused(code) : code;
        if (int code = Clear(f.e.fresh)) return Fail(i, code, f.e.fresh);
        struct stat st {};
        if ((fd = Open(f.e.fresh, O_RDWR | O_CREAT | O_EXCL, st, mode)) < 0)
            return errno == EEXIST ? Fail(i, kDiskNameTaken, f.e.fresh) : refused(Err());
        f.named = true;
    }
    f.fd = fd;
    f.path = f.named ? Gbk(f.e.fresh) : ProcPath(fd);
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
    const Within in(&folders_);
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
    e.name = NameOf(e.file);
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
    const bool had = !f.made && Lstat(e.file, st);
    if (had && S_ISDIR(st.st_mode)) return Fail(i, EISDIR);
    if (had && Foreign(e.file, st, files_[0].old)) return Fail(i, kDiskNameTaken, e.file);
    // Two targets that are one file (a link to another of the set) cannot each take a new file.
    for (size_t j = 0; had && j < i; ++j)
        if (SameFile(files_[j].old, st)) return Fail(i, kDiskNameTaken, e.file);
    // Another's file at the backup's name gives way only where a sticky folder lets the saver; one with other names
    // is a keepsake and stays. A name the folder cannot take is refused here: the backup goes after the commit.
    if (!back.empty() && !Lstat(back, b)) {
        if (had && errno != ENOENT) return Fail(i, Err(), back);
    } else if (!back.empty()) {
        if (S_ISDIR(b.st_mode)) return Fail(i, EISDIR, back);
        if (!S_ISREG(b.st_mode)) return Fail(i, kDiskNameTaken, back);
        if (b.st_nlink > 1 && !(had && SameFile(b, st))) back.clear();
        struct stat d {};
        if (!back.empty() && b.st_uid != ::geteuid() && (!had || b.st_uid != st.st_uid) && ::geteuid() != 0 &&
            Lstat(FolderOf(back), d) && (d.st_mode & S_ISVTX) && d.st_uid != ::geteuid())
            return Fail(i, kDiskNameTaken, back);
    }
    e.mode = !had ? kNew : S_ISREG(st.st_mode) && (f.inPlace || st.st_nlink > 1) ? kCopied : kKept;
    if (had) e.old = e.kept = IdOf(st);
    if (int code = e.mode != kCopied ? Flush(f.fd) : 0) return Fail(i, code);
    if (::fstat(f.fd, &made) != 0) return Fail(i, Err());
    e.made = IdOf(made);
    if (int code = Clear(e.keep, had ? &st : nullptr)) return Fail(i, code, e.keep);
    if (int code = f.named ? 0 : Clear(e.fresh)) return Fail(i, code, e.fresh);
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

// One file with no copy: its name holds the old or new file whole all along, the old given the backup's name first; its
// journal names the set only, unflushed (a kill, not a power cut, leaves working files). 1: no link to the old file.
int TDiskSave::Single() {
    const Entry& e = files_[0].e;
    if (int code = Journal(JournalText({e}, kNaming), false)) return code;
    if (e.mode == kKept && !e.back.empty()) {
        if (NameAt(e.keep, -1, e.file) != 0) return 1;
        const int code = Rename(e.keep, e.back);
        if (code) Remove(e.keep);
        // A backup the folder keeps for another than the saver stays as it is.
        if (code && code != EPERM && code != EACCES) return Fail(0, code, e.back);
    }
    if (int code = Swap(0, false)) return Fail(0, code, code == kDiskNameTaken ? e.fresh : "");
    FlushFolders();
    Remove(journal_);
    prepared_ = false;
    return 0;
}

// Target i takes its new file, its old one kept first (`keep`).
int TDiskSave::Swap(size_t i, bool keep) {
    File& f = files_[i];
    const Entry& e = f.e;
    int code = 0;
    // Where a file has one name only (FAT) the old one is renamed aside.
    if (keep && e.mode == kKept && (code = NameAt(e.keep, -1, e.file)) != 0 &&
        (code == EPERM || code == EOPNOTSUPP || code == EMLINK || code == ENOSYS || code == EXDEV))
        code = RenameFree(e.file, e.keep);
    if (e.mode == kCopied && !f.keepNamed) f.keepNamed = (code = NameAt(e.keep, f.copy)) == 0;
    if (e.mode == kCopied) return code ? code : WriteOver(f.fd, e.file);
    if (!code && !f.named) f.named = (code = NameAt(e.fresh, f.fd)) == 0;
    if (!code) f.named = (code = Rename(e.fresh, e.file)) != 0;
    return code;
}

int TDiskSave::Move(const std::vector<std::string>& backups) {
    const size_t n = files_.size();
    if (n == 0) return 0;
    // Nothing stays open as files go (FAT through FUSE hangs removing an open one); copies named early go on a give-up.
    auto close = [&](int code, bool drop) {
        for (File& f : files_) {
            if (f.copy >= 0) ::close(std::exchange(f.copy, -1));
            if (drop && f.keepNamed) Remove(f.e.keep);
        }
        return code;
    };
    for (size_t i = 0; i < n; ++i)
        if (int code = Enter(i, i < backups.size() ? backups[i] : std::string())) return close(code, true);
    if (int code = n == 1 && files_[0].e.mode != kCopied && !prepared_ ? Single() : 1; code != 1) return code;
    std::vector<Entry> set;
    for (File& f : files_) set.push_back(f.e);
    if (int code = Journal(JournalText(set, kMoving), true)) return close(code, true);
    // From here a kill or a failed step (`code`) leaves a journal that puts the old set back.
    auto settle = [&](char state, int code = 0, size_t at = 0, const std::string& about = "") {
        TDiskUnfinished ignored;
        close(0, false);
        prepared_ = false;
        Settle(set, journal_, KeepsFiles(FolderOf(journal_)) ? kByInode : kBySize, state, ignored);
        return code ? Fail(at, code, about) : 0;
    };
    // A reader coming meanwhile waits for the new first file too.
    if (set[0].mode != kCopied) Lock(files_[0].fd, F_WRLCK);
    if (void (*held)() = g_held.load()) held();
    for (size_t i = 0; i < n; ++i)
        if (int code = Swap(i)) return settle(kMoving, code, i, code == kDiskNameTaken ? set[i].keep : "");
    FlushFolders();
    // The commit: the journal says so, on the disk. What the save made goes after, the journal last.
    const std::string aside = Working(files_[0].e.file, "journal-new");
    if (int code = Mark(journal_, aside)) return settle(kMoving, code, 0, code == kDiskNameTaken ? aside : journal_);
    // Backups: a copy only where its file's owner and access can be given; one the folder keeps for another stays.
    for (const File& f : files_) {
        struct stat c {};
        if (f.e.back.empty() || f.e.mode == kNew ||
            (f.e.mode == kCopied &&
             (Adopt(f.copy, f.e.file, f.old, false) != 0 || ::fstat(f.copy, &c) != 0 || c.st_uid != f.old.st_uid)))
            continue;
        Rename(f.e.keep, f.e.back);
    }
    return settle(kCommitted);
}

TDiskReadTurn::TDiskReadTurn(const std::vector<std::string>& set) {
    const Within in;
    std::vector<std::string> disks;
    if (set.empty() || !DiskNames(set, disks)) return;
    const std::string first = Resolve(disks[0]);
    err_ = TakeTurn(first, false, fd_);
    struct stat st {};
    const bool there = !err_ && Lstat(Working(first, "journal"), st);
    // Another's journal moves nothing here: judged under the reader's turn, so readers never wait for each other.
    if (there && st.st_uid != ::geteuid()) err_ = Recover(disks, why_, fd_, false);
    if (there && st.st_uid == ::geteuid()) {
        // A killed save's journal: rolled back under the turn a save takes, which the reader then shares.
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
        err_ = TakeTurn(first, true, fd_);
        if (!err_) err_ = Recover(disks, why_, fd_, false);
        EndTurn(fd_, first, false);
        // A folder's lock stays whole: flock changes its kind in two steps, between which another may take it.
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && !S_ISDIR(st.st_mode)) Lock(fd_, F_RDLCK);
    }
    if (err_ && why_.failed.empty()) why_.failed = set[0];
}

TDiskReadTurn::~TDiskReadTurn() { if (fd_ >= 0) ::close(fd_); }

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
    // Else in a temporary folder or memory: a named one stays where a kill leaves it, and fusefat mixes named ones up.
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp && *tmp ? tmp : "/tmp";
    if ((fd = Unnamed(folder, 0600)) >= 0) return temporary = Gbk(folder), fd;
    fd = ::memfd_create("qm-work", MFD_CLOEXEC);
    return fd >= 0 ? fd : -Err();
}
