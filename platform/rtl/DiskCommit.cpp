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

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>
#include <utility>

namespace {

std::atomic<bool> g_flush{true};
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

// Names in a folder reach the disk; one that cannot be flushed fails nothing.
void FlushFolders(const std::set<std::string>& folders) {
    if (!g_flush.load(std::memory_order_relaxed)) return;
    for (const std::string& f : folders)
        if (const int fd = ::open(Dir(f), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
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
    if (!ProcFdsOpen()) return errno = EOPNOTSUPP, -1;
    return ::open(Dir(folder), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

// Whether the kernel's rule for a sticky folder all may write to (as /tmp) keeps this user from following the
// link, opening the FIFO or writing into the file `path` (status `st`): it is neither the user's nor the folder
// owner's, nor (a file) of `owner`, whose set it is. Held whatever the system's settings are.
bool Foreign(const std::string& path, const struct stat& st, uid_t owner) {
    const bool file = S_ISREG(st.st_mode);
    if ((!file && !S_ISLNK(st.st_mode) && !S_ISFIFO(st.st_mode)) || st.st_uid == ::geteuid() || (file && st.st_uid == owner))
        return false;
    struct stat d {};
    return ::stat(Dir(FolderOf(path)), &d) == 0 && (d.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) &&
           st.st_uid != d.st_uid;
}

// The file a name stands for: a symbolic link is followed to the file it names (which may not exist yet), as the
// kernel follows it where that file is there. A link on the way that the rule above keeps from this user is not
// followed: it is what the name stands for, and `foreign` (where given) gets it.
std::string Resolve(const std::string& disk, std::string* foreign = nullptr) {
    std::string path = disk;
    char buf[PATH_MAX];
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        const bool there = ::lstat(path.c_str(), &st) == 0;
        if (there && S_ISLNK(st.st_mode) && Foreign(path, st, st.st_uid)) {
            if (foreign) *foreign = path;
            return path;
        }
        const ssize_t n = there && S_ISLNK(st.st_mode) ? ::readlink(path.c_str(), buf, sizeof buf) : -1;
        if (n <= 0 || size_t(n) >= sizeof buf) {
            if (path == disk) return path;
            if (const int fd = ::open(disk.c_str(), O_PATH | O_CLOEXEC); fd >= 0) {
                const ssize_t got = ProcFdsOpen() ? ::readlink(ProcPath(fd).c_str(), buf, sizeof buf) : -1;
                ::close(fd);
                if (got > 0 && size_t(got) < sizeof buf) return std::string(buf, size_t(got));
            }
            if (::realpath(Dir(FolderOf(path)), buf)) return std::string(buf) + "/" + NameOf(path);
            return path;
        }
        const std::string to(buf, size_t(n));
        path = to[0] == '/' ? to : FolderOf(path) + to;
    }
    return disk;
}

// A working name beside the file `disk`, fixed for it: ".name.qm-keep". A long name is cut to whole characters.
std::string Working(const std::string& disk, const char* what) {
    std::string base = NameOf(disk);
    if (base.size() > 160) {
        size_t cut = 160;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
        base.resize(cut);
    }
    return FolderOf(disk) + "." + base + ".qm-" + what;
}

std::string Gbk(const std::string& disk) {
    std::string gbk;
    return DiskNameToGbk(disk, gbk) ? gbk : disk;
}

// A user as the system judges their rights: by their own groups, never by the group a file carries. A writer
// without an account has no group.
struct Who {
    uid_t uid = 0;
    std::vector<gid_t> groups;
    bool In(gid_t g) const {
        for (gid_t m : groups)
            if (m == g) return true;
        return false;
    }
};

Who Me() {
    Who me{::geteuid(), {::getegid()}};
    const int n = ::getgroups(0, nullptr);
    if (n > 0) {
        std::vector<gid_t> more(static_cast<size_t>(n));
        if (::getgroups(n, more.data()) == n) me.groups.insert(me.groups.end(), more.begin(), more.end());
    }
    return me;
}

Who Writer(uid_t uid) {
    Who w{uid, {}};
    struct passwd pw {}, *got = nullptr;
    char buf[4096];
    if (uid == 0 || ::getpwuid_r(uid, &pw, buf, sizeof buf, &got) != 0 || !got) return w;
    int n = 64;
    for (int tries = 0; tries < 2; ++tries) {
        w.groups.resize(size_t(n));
        if (::getgrouplist(got->pw_name, got->pw_gid, w.groups.data(), &n) >= 0) {
            w.groups.resize(size_t(n));
            return w;
        }
    }
    w.groups.assign(1, got->pw_gid);
    return w;
}

// Whether `w` may `want` (bits of rwx) the file `path` (status `st`), by its mode and access list.
bool May(const Who& w, const std::string& path, const struct stat& st, unsigned want) {
    if (w.uid == 0) return true;
    if (w.uid == st.st_uid) return ((st.st_mode >> 6) & want) == want;
    unsigned char acl[4 + 8 * 64];
    const ssize_t n = ::lgetxattr(path.c_str(), "system.posix_acl_access", acl, sizeof acl);
    bool inGroup = w.In(st.st_gid);
    unsigned group = inGroup ? (st.st_mode >> 3) & 7 : 0, mask = 7;
    if (n >= 4 && (n - 4) % 8 == 0) {
        auto word = [&](ssize_t at, int bytes) {
            uint32_t v = 0;
            for (int b = bytes - 1; b >= 0; --b) v = v << 8 | acl[at + b];
            return v;
        };
        int user = -1;
        for (ssize_t at = 4; at < n; at += 8) {
            const uint32_t tag = word(at, 2), perm = word(at + 2, 2), id = word(at + 4, 4);
            if (tag == 0x02 && id == w.uid) user = int(perm);
            if (tag == 0x04 && inGroup) group |= perm;
            if (tag == 0x08 && w.In(gid_t(id))) inGroup = true, group |= perm;
            if (tag == 0x10) mask = perm;
        }
        if (user >= 0) return (unsigned(user) & mask & want) == want;
    }
    if (inGroup) return (group & mask & want) == want;
    return (st.st_mode & want) == want;
}

// Whether `w` may give a name in `folder` to another file or take it away, the files losing or moving a name
// there being of `owners`: a sticky folder keeps the names of other users' files for them.
bool MayName(const Who& w, const std::string& folder, std::initializer_list<uid_t> owners) {
    struct stat d {};
    if (::stat(Dir(folder), &d) != 0 || !May(w, Dir(folder), d, 3)) return false;
    if (!(d.st_mode & S_ISVTX) || w.uid == 0 || w.uid == d.st_uid) return true;
    for (uid_t o : owners)
        if (o != w.uid) return false;
    return true;
}

// What a file was, to know it again: the same inode, or where inodes are not kept (a set copied elsewhere, a
// rename on FAT) a regular file of one name with its owner, size and, `timed`, modification time.
struct Id {
    unsigned long long v[5] = {};  // device, inode, owner, size, modification time (ns)
};
Id IdOf(const struct stat& st) {
    return {{st.st_dev, st.st_ino, st.st_uid, (unsigned long long)st.st_size,
             (unsigned long long)st.st_mtim.tv_sec * 1000000000ULL + (unsigned long long)st.st_mtim.tv_nsec}};
}
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }
// The same inode, and unchanged: a number freed by a killed save's unnamed file may come back for another.
bool Exact(const Id& now, const Id& id) {
    return id.v[1] != 0 && now.v[0] == id.v[0] && now.v[1] == id.v[1] && now.v[3] == id.v[3] && now.v[4] == id.v[4];
}
bool Is(const struct stat& st, const Id& id, bool timed) {
    const Id now = IdOf(st);
    if (!S_ISREG(st.st_mode) || (id.v[1] == 0 && id.v[3] == 0 && id.v[4] == 0)) return false;
    if (Exact(now, id)) return true;
    return st.st_nlink == 1 && now.v[2] == id.v[2] && now.v[3] == id.v[3] && (!timed || now.v[4] == id.v[4]);
}

// Gives the file `fd` what made the file `old` (status `st`) the user's: owner and group, mode, extended
// attributes (its ACL among them), before any byte goes in. `mustOwn`: an owner or group not given is kNotGiven;
// else the file is closed to everyone but its maker where its group could not be given.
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
    if (other || (mine.st_mode & 0777) != mode) ::fchmod(fd, mode);  // where modes cannot be set (FAT) it stays as made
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
    if (::fstat(out, &st) != 0) return Err();
    if (st.st_size > at && ::ftruncate(out, at) != 0) return Err();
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

// Frees the working name `name` for this save. What a save of this user's left there (a regular file of one
// name) goes, and so does a second name of `of`; anything else is another's: kDiskNameTaken, untouched.
int Clear(const std::string& name, const struct stat* of = nullptr) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) return errno == ENOENT ? 0 : Err();
    const bool mine = S_ISREG(st.st_mode) &&
                      ((st.st_nlink == 1 && st.st_uid == ::geteuid()) || (of && SameFile(st, *of)));
    if (!mine || (::unlink(name.c_str()) != 0 && errno != ENOENT)) return kDiskNameTaken;
    return 0;
}

// The journal: every target by its name beside the journal, how its old file is kept, and what the old file,
// the kept one and the new one were.
enum Mode { kNew = 0, kKept = 1, kCopied = 2 };
struct Entry {
    int mode = kNew;
    std::string name;
    Id old, kept, made;
    std::string file, keep, fresh;  // the file the name stands for, and its working names
};
const char kMagic[] = "qm-journal 3\n";

void Place(Entry& e, const std::string& folder) {
    e.file = Resolve(folder + e.name);
    e.keep = Working(e.file, "keep");
    e.fresh = Working(e.file, "new");
}

std::string JournalText(const std::vector<Entry>& set) {
    std::string text = kMagic + std::to_string(set.size()) + "\n";
    for (const Entry& e : set) {
        text += std::to_string(e.mode) + " " + std::to_string(e.name.size()) + ":" + e.name;
        for (const Id* id : {&e.old, &e.kept, &e.made})
            for (unsigned long long v : id->v) (text += ' ') += std::to_string(v);
        text += "\n";
    }
    return text + "end\n";
}

// Digits at `pos`, then the character `end`.
bool Number(const std::string& text, size_t& pos, unsigned long long& out, char end) {
    const size_t from = pos;
    out = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - from < 20; ++pos)
        out = out * 10 + (unsigned long long)(text[pos] - '0');
    return pos > from && pos < text.size() && text[pos++] == end;
}

// False for a text that is no whole journal; its names are plain names in the journal's folder.
bool ParseJournal(const std::string& text, std::vector<Entry>& set) {
    if (text.compare(0, sizeof kMagic - 1, kMagic) != 0) return false;
    size_t pos = sizeof kMagic - 1;
    unsigned long long count = 0, mode = 0, len = 0;
    if (!Number(text, pos, count, '\n') || count == 0 || count > 64) return false;
    for (size_t i = 0; i < count; ++i) {
        Entry e;
        if (!Number(text, pos, mode, ' ') || mode > kCopied || !Number(text, pos, len, ':') || len > 255 ||
            len >= text.size() - pos || text[pos + len] != ' ')
            return false;
        e.mode = int(mode);
        e.name = text.substr(pos, len);
        pos += len + 1;
        if (e.name.empty() || e.name == "." || e.name == ".." || e.name.find('/') != std::string::npos ||
            e.name.find('\0') != std::string::npos)
            return false;
        int k = 0;
        for (Id* id : {&e.old, &e.kept, &e.made})
            for (unsigned long long& v : id->v)
                if (!Number(text, pos, v, ++k == 15 ? '\n' : ' ')) return false;
        set.push_back(e);
    }
    return text.compare(pos, std::string::npos, "end\n") == 0;
}

// The turn held by `turn` taken also on `next` (a file about to take the first name, or with "" the folder,
// where the name is about to stand for nothing), so that whoever holds the turn keeps it across the rename:
// `extra` gets the descriptor that then holds it, -1 where `turn` holds it already or there is nothing to lock.
// 0, or kDiskBeingSaved where another holds it past the wait.
int HoldToo(int turn, const std::string& next, const std::string& folder, int& extra) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTurnWaitMs);
    struct stat held {}, st {};
    if (turn < 0 || ::fstat(turn, &held) != 0) return 0;
    for (;;) {
        int fd = next.empty() ? ::open(Dir(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : Open(next, O_RDWR, st);
        const bool write = fd >= 0 || next.empty();
        if (fd < 0 && !next.empty()) fd = Open(next, O_RDONLY, st);
        if (fd < 0 || (::fstat(fd, &st) == 0 && SameFile(st, held))) {
            if (fd >= 0) ::close(fd);
            return 0;
        }
        struct flock l {};
        l.l_type = write ? F_WRLCK : F_RDLCK;
        l.l_whence = SEEK_SET;
        if ((next.empty() ? ::flock(fd, LOCK_EX | LOCK_NB) : ::fcntl(fd, F_OFD_SETLK, &l)) == 0) {
            extra = fd;
            return 0;
        }
        const int code = errno;
        ::close(fd);
        if (code != EAGAIN && code != EACCES && code != EWOULDBLOCK && code != EINTR) return 0;  // no locks here
        if (std::chrono::steady_clock::now() >= until) return kDiskBeingSaved;
        ::usleep(10000);
    }
}

// What putting an entry back takes, judged by what its files are now.
enum Step { kLeave, kPutBack, kWriteBack, kTakeAway, kLost };
struct Plan {
    Step step = kLeave;
    struct stat file {}, keep {};
    bool hasFile = false, keepOk = false;
};

// Whether a file system keeps a file's inode number (FAT through FUSE numbers files as it meets them).
bool InodesKept(const std::string& folder) {
    struct statfs fs {};
    return ::statfs(Dir(folder), &fs) != 0 || (fs.f_type != 0x65735546 && fs.f_type != 0x4d44);
}

Plan PlanOf(Entry e) {
    if (!InodesKept(FolderOf(e.file)))
        for (Id* id : {&e.old, &e.kept, &e.made}) id->v[0] = id->v[1] = 0;
    Plan p;
    p.hasFile = ::lstat(e.file.c_str(), &p.file) == 0;
    const bool hasKeep = ::lstat(e.keep.c_str(), &p.keep) == 0;
    p.keepOk = hasKeep && e.mode != kNew && Is(p.keep, e.kept, false);
    if (e.mode == kNew) {
        p.step = p.hasFile && Is(p.file, e.made, true) ? kTakeAway : kLeave;
    } else if (e.mode == kCopied) {
        // A copy is made whole before anything is written over the file: without it the file is untouched.
        const Id now = p.hasFile ? IdOf(p.file) : Id{};
        p.step = p.keepOk ? kWriteBack : p.hasFile && now.v[3] == e.old.v[3] && now.v[4] == e.old.v[4] ? kLeave : kLost;
    } else if (p.keepOk) {
        p.step = p.hasFile && SameFile(p.file, p.keep) ? kLeave : kPutBack;
    } else {
        // The old file is kept before the new one takes its name: the new one there without it is a copy lost.
        p.step = !p.hasFile || Exact(IdOf(p.file), e.made) ? kLost : kLeave;
    }
    return p;
}

// Whether `w` may take the step.
bool MayStep(const Who& w, const Entry& e, const Plan& p) {
    const std::string folder = FolderOf(e.file);
    switch (p.step) {
        case kPutBack: return MayName(w, folder, {p.keep.st_uid, p.hasFile ? p.file.st_uid : w.uid});
        case kTakeAway: return MayName(w, folder, {p.file.st_uid});
        case kWriteBack: return p.hasFile && May(w, e.file, p.file, 2);
        default: return true;
    }
}

// Puts back every old file of a journal written by `writer`, and only as that writer could have; nothing moves
// unless every file can go back. The working files go once the journal is gone. 0; -1 where the writer could not
// have made the save, which is then no save's; or kDiskUnfinished or the errno of the step that failed, the
// journal staying for the next try.
int Rollback(std::vector<Entry>& set, const std::string& journal, const Who& writer, TDiskUnfinished& why,
             int* turn = nullptr) {
    const Who me = Me();
    auto refuse = [&](const std::string& file, int code, bool missing) {
        why.failed = Gbk(file);
        why.missing = missing;
        why.writer = DiskUserName(writer.uid);
        return code;
    };
    std::vector<Plan> plans;
    for (const Entry& e : set) {
        plans.push_back(PlanOf(e));
        const Plan& p = plans.back();
        if (!MayStep(writer, e, p)) return -1;
        if (p.step == kLost) return refuse(e.keep, kDiskUnfinished, true);
        if (!MayStep(me, e, p)) return refuse(e.file, kDiskUnfinished, false);
    }
    std::set<std::string> folders{FolderOf(journal)};
    for (size_t i = 0; i < set.size(); ++i) {
        const Entry& e = set[i];
        // The turn goes with the first name: to the old file it is given back, or to the folder where it is to
        // stand for nothing.
        int next = -1, code = 0;
        if (i == 0 && turn && (plans[i].step == kPutBack || plans[i].step == kTakeAway))
            code = HoldToo(*turn, plans[i].step == kPutBack ? e.keep : "", FolderOf(e.file), next);
        if (!code && plans[i].step == kPutBack) {
            code = Rename(e.keep, e.file);
            plans[i].keepOk = false;
        } else if (!code && plans[i].step == kWriteBack) {
            struct stat st {};
            const int in = Open(e.keep, O_RDONLY, st);
            code = in < 0 ? Err() : WriteOver(in, e.file);
            if (in >= 0) ::close(in);
        } else if (!code && plans[i].step == kTakeAway) {
            code = ::unlink(e.file.c_str()) == 0 || errno == ENOENT ? 0 : Err();
        }
        if (next >= 0) ::close(code ? next : std::exchange(*turn, next));
        if (code) return refuse(e.file, code, false);
        folders.insert(FolderOf(e.file));
    }
    FlushFolders(folders);
    if (::unlink(journal.c_str()) != 0 && errno != ENOENT) {
        // Another's journal in a sticky folder stays theirs to remove: emptied, it is a cut one that moves nothing.
        const int code = Err();
        struct stat st {};
        const int fd = Open(journal, O_WRONLY, st);
        const bool cut = fd >= 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && ::ftruncate(fd, 0) == 0 && Flush(fd) == 0;
        if (fd >= 0) ::close(fd);
        if (!cut) return refuse(journal, code, false);
    }
    FlushFolders({FolderOf(journal)});
    for (size_t i = 0; i < set.size(); ++i) {
        if (plans[i].keepOk) ::unlink(set[i].keep.c_str());
        struct stat st {};
        if (::lstat(set[i].fresh.c_str(), &st) == 0 && Is(st, set[i].made, true)) ::unlink(set[i].fresh.c_str());
    }
    return 0;
}

// What a save of this user's killed before its journal left at the set's working names goes.
void Tidy(const std::vector<std::string>& set) {
    for (const std::string& t : set) {
        const std::string file = Resolve(t);
        struct stat st {};
        const bool there = ::lstat(file.c_str(), &st) == 0;
        Clear(Working(file, "keep"), there ? &st : nullptr);
        Clear(Working(file, "new"));
    }
    Clear(Working(set[0], "journal-new"));
}

// Whether `w` could have saved the set whose first file is `first`.
bool CouldSave(const Who& w, const std::string& first) {
    struct stat st {};
    if (::lstat(first.c_str(), &st) != 0) return MayName(w, FolderOf(first), {});
    return MayName(w, FolderOf(first), {st.st_uid}) || (S_ISREG(st.st_mode) && May(w, first, st, 2));
}

// Rolls back what a killed save left of the set whose disk names are `set`, under its turn, which `turn` holds
// and keeps across the rollback's renames.
int Recover(const std::vector<std::string>& set, TDiskUnfinished& why, int& turn) {
    const std::string journal = Working(set[0], "journal"), first = Resolve(set[0]);
    struct stat js {};
    const int fd = Open(journal, O_RDONLY, js);
    int code = 0;
    if (fd < 0) {
        // One this user may not read is a save's where its writer could have saved the set.
        if (errno != ENOENT && errno == EACCES && ::lstat(journal.c_str(), &js) == 0 && S_ISREG(js.st_mode) &&
            js.st_nlink == 1 && CouldSave(Writer(js.st_uid), first)) {
            why.failed = Gbk(journal);
            why.writer = DiskUserName(js.st_uid);
            code = kDiskUnfinished;
        }
    } else {
        std::string text;
        const bool file = S_ISREG(js.st_mode) && js.st_nlink == 1 && js.st_size <= off_t(kJournalLimit);
        if (file) {
            text.resize(size_t(js.st_size));
            if (::pread(fd, text.data(), text.size(), 0) != ssize_t(text.size())) text.clear();
        }
        ::close(fd);
        std::vector<Entry> entries;
        if (!ParseJournal(text, entries) || entries[0].name != NameOf(set[0])) {
            // A whole journal of another form (another release's) is not this program's to drop; a cut one, this
            // user's own, goes; anything else is left as it is.
            if (text.starts_with("qm-journal ") && text.ends_with("\nend\n") && CouldSave(Writer(js.st_uid), first)) {
                why.failed = Gbk(journal);
                why.writer = DiskUserName(js.st_uid);
                code = kDiskUnfinished;
            } else if (file && js.st_uid == ::geteuid()) {
                ::unlink(journal.c_str());
            }
        } else {
            for (Entry& e : entries) Place(e, FolderOf(journal));
            code = Rollback(entries, journal, Writer(js.st_uid), why, &turn);
            if (code < 0) code = 0;
        }
    }
    if (code) {
        for (const std::string& t : set) why.set.push_back(Gbk(t));
        return code;
    }
    Tidy(set);
    return 0;
}

// Saves and opens of one set take turns: a record lock of the set's first file (the one its name stands for
// now), which a save takes alone and only a writer of the file can take so; readers share theirs. A set whose
// first file is not there is stood for by its folder. A holder that keeps it past the wait makes the other side
// give up. A file system that takes no lock is used without. `held` gets the descriptor holding the turn.
int FolderTurn(const std::string& file, bool save, int& held, std::chrono::steady_clock::time_point until) {
    for (;;) {
        const int fd = ::open(Dir(FolderOf(file)), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return 0;
        if (::flock(fd, (save ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
            struct stat st {};
            if (::lstat(file.c_str(), &st) != 0) {
                held = fd;
                return 0;
            }
            ::close(fd);
            return -1;  // the file came meanwhile: its own turn
        }
        const int code = errno;
        ::close(fd);
        if (code != EWOULDBLOCK && code != EINTR) return 0;
        if (std::chrono::steady_clock::now() >= until) return kDiskBeingSaved;
        ::usleep(10000);
    }
}

int TakeTurn(const std::string& file, bool save, int& held, int waitMs = kTurnWaitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        struct stat st {};
        bool write = save;
        int fd = Open(file, save ? O_RDWR : O_RDONLY, st);
        if (fd < 0 && save && errno != ENOENT) {
            write = false;  // one who may only read the file only reads the set
            fd = Open(file, O_RDONLY, st);
        }
        if (fd < 0) {
            if (errno != ENOENT) return 0;  // nothing this user may lock: no turn to take
            const int code = FolderTurn(file, save, held, until);
            if (code >= 0) return code;
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            ::close(fd);
            return 0;
        }
        struct flock l {};
        l.l_type = write ? F_WRLCK : F_RDLCK;
        l.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &l) != 0) {
            const int code = errno;
            if (code != EAGAIN && code != EACCES && code != EINTR) {
                ::close(fd);
                return 0;
            }
            if (std::chrono::steady_clock::now() >= until) {
                // A save's lock stops a reader too: only readers in the way are told as such.
                struct flock q {};
                q.l_type = F_RDLCK;
                q.l_whence = SEEK_SET;
                const bool saving = !write || ::fcntl(fd, F_OFD_GETLK, &q) != 0 || q.l_type != F_UNLCK;
                ::close(fd);
                return saving ? kDiskBeingSaved : kDiskBeingRead;
            }
            ::close(fd);
            ::usleep(10000);
            continue;
        }
        // The name may stand for another file by now: the turn is that one's.
        struct stat now {};
        if (::lstat(file.c_str(), &now) == 0 && SameFile(now, st)) {
            held = fd;
            return 0;
        }
        ::close(fd);
        if (std::chrono::steady_clock::now() >= until) return kDiskBeingSaved;
    }
}

bool DiskNames(const std::vector<std::string>& gbk, std::vector<std::string>& disk) {
    disk.resize(gbk.size());
    for (size_t i = 0; i < gbk.size(); ++i)
        if (!GbkToDiskName(gbk[i], disk[i])) return false;
    return true;
}

}  // namespace

void DiskCommitFlushes(bool on) { g_flush.store(on, std::memory_order_relaxed); }

TDiskSave::TDiskSave(std::vector<std::string> targets) : targets_(std::move(targets)), files_(targets_.size()) {}

TDiskSave::~TDiskSave() {
    for (File& f : files_) {
        if (f.fd >= 0) ::close(f.fd);
        if (f.named) ::unlink(f.fresh.c_str());
    }
    if (turn_ >= 0) ::close(turn_);
}

int TDiskSave::Fail(size_t i, int code, const std::string& disk) {
    which_ = i;
    failed_ = disk.empty() ? (i < targets_.size() ? targets_[i] : "") : Gbk(disk);
    return code;
}

int TDiskSave::Begin() {
    if (begun_ || targets_.empty()) return 0;
    if (!DiskNames(targets_, disks_)) return Fail(0, EILSEQ);
    if (int code = TakeTurn(Resolve(disks_[0]), true, turn_)) return Fail(0, code);
    if (int code = Recover(disks_, unfinished_, turn_)) {
        Fail(0, code);
        if (!unfinished_.failed.empty()) failed_ = unfinished_.failed;
        return code;
    }
    begun_ = true;
    return 0;
}

int TDiskSave::Create(size_t i) {
    if (int code = Begin()) return code;
    File& f = files_.at(i);
    if (f.fd >= 0) return 0;
    std::string foreign;
    f.disk = Resolve(disks_[i], &foreign);
    if (!foreign.empty()) return Fail(i, kDiskNameTaken, foreign);
    f.fresh = Working(f.disk, "new");
    struct stat old {}, first {};
    const bool had = ::stat(f.disk.c_str(), &old) == 0;
    if (!had && errno != ENOENT) return Fail(i, Err());
    const std::string firstFile = i == 0 ? f.disk : Resolve(disks_[0]);
    const bool hasFirst = ::stat(firstFile.c_str(), &first) == 0 && S_ISREG(first.st_mode);
    if (had && Foreign(f.disk, old, hasFirst ? first.st_uid : ::geteuid())) return Fail(i, kDiskNameTaken, f.disk);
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
    int fd = Unnamed(FolderOf(f.disk), mode);
    if (fd >= 0) {
        f.path = ProcPath(fd);
    } else {
        if (errno == EACCES || errno == EPERM || errno == EROFS) return refused(errno);
        if (errno == ENOENT || errno == ENOTDIR) return Fail(i, errno);
        if (int code = Clear(f.fresh)) return Fail(i, code, f.fresh);
        struct stat st {};
        if ((fd = Open(f.fresh, O_RDWR | O_CREAT | O_EXCL, st, mode)) < 0)
            return errno == EACCES || errno == EPERM ? refused(errno) : errno == EEXIST ? Fail(i, kDiskNameTaken, f.fresh) : Fail(i, Err());
        f.named = true;
        f.path = Gbk(f.fresh);
    }
    f.fd = fd;
    // A file new to the set is the set's as its first file is: another user's save leaves it theirs.
    if (!had && i > 0 && hasFirst) Adopt(fd, firstFile, first, false);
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
    return f.fd >= 0 ? DiskWriteFd(f.fd, data, size) : EBADF;
}

int TDiskSave::Commit(const std::vector<std::string>& backups) {
    if (int code = Begin()) return code;
    const int code = Move(backups);
    // The turn ends with the save: what the caller does next (a reopen) takes its own. The file the name no
    // longer stands for is let go first.
    if (turn_ >= 0) ::close(turn_);
    turn_ = -1;
    struct flock l {};
    l.l_type = F_UNLCK;
    l.l_whence = SEEK_SET;
    if (!files_.empty() && files_[0].fd >= 0) ::fcntl(files_[0].fd, F_OFD_SETLK, &l);
    begun_ = false;
    return code;
}

int TDiskSave::Move(const std::vector<std::string>& backups) {
    const size_t n = files_.size();
    if (n == 0) return 0;
    std::vector<std::string> backs(n);
    std::vector<Entry> set(n);
    std::vector<int> copies(n, -1);
    std::vector<char> keepNamed(n);
    std::set<std::string> folders;
    const std::string journal = Working(disks_[0], "journal");
    struct Closer {
        std::vector<int>& fds;
        ~Closer() {
            for (int fd : fds)
                if (fd >= 0) ::close(fd);
        }
    } closer{copies};
    auto bare = [&](size_t i, int code, const std::string& about = "") {
        for (size_t k = 0; k < n; ++k)
            if (keepNamed[k]) ::unlink(set[k].keep.c_str());
        return Fail(i, code, about);
    };
    for (size_t i = 0; i < n; ++i) {
        File& f = files_[i];
        Entry& e = set[i];
        if (f.fd < 0) return Fail(i, EBADF);
        e.name = NameOf(disks_[i]);
        e.file = f.disk;
        e.keep = Working(f.disk, "keep");
        e.fresh = f.fresh;
        folders.insert(FolderOf(f.disk));
        if (i < backups.size() && !backups[i].empty() && !GbkToDiskName(backups[i], backs[i])) return Fail(i, EILSEQ);
        // A backup named after a link goes beside the file the link names.
        if (!backs[i].empty() && disks_[i] != f.disk && backs[i].rfind(disks_[i], 0) == 0)
            backs[i] = f.disk + backs[i].substr(disks_[i].size());
        struct stat st {}, b {};
        const bool had = ::lstat(f.disk.c_str(), &st) == 0;
        if (had && S_ISDIR(st.st_mode)) return Fail(i, EISDIR);
        const uid_t owner = i == 0 ? st.st_uid : set[0].mode == kNew ? ::geteuid() : uid_t(set[0].old.v[2]);
        if (had && Foreign(f.disk, st, owner)) return Fail(i, kDiskNameTaken, f.disk);
        // The backup takes the old file's name only from a backup of the set's: a file of the user's, of the set's
        // owner or of another who may write the file (the superuser's saves leave the owner's). One with other
        // names is someone's keepsake, and one this user may not replace stays too: neither is written into.
        if (!backs[i].empty() && ::lstat(backs[i].c_str(), &b) == 0) {
            if (S_ISDIR(b.st_mode)) return Fail(i, EISDIR, backs[i]);
            if (S_ISREG(b.st_mode) && b.st_nlink > 1) backs[i].clear();
            else if (!S_ISREG(b.st_mode) || (b.st_uid != ::geteuid() && (!had || b.st_uid != st.st_uid) &&
                                             (b.st_uid == 0 || !May(Writer(b.st_uid), f.disk, st, 2))))
                return Fail(i, kDiskNameTaken, backs[i]);
        }
        e.mode = !had ? kNew : S_ISREG(st.st_mode) && (f.inPlace || st.st_nlink > 1) ? kCopied : kKept;
        if (had) e.old = e.kept = IdOf(st);
        if (e.mode != kCopied)
            if (int code = Flush(f.fd)) return Fail(i, code);
        struct stat made {};
        if (::fstat(f.fd, &made) != 0) return Fail(i, Err());
        e.made = IdOf(made);
        if (int code = Clear(e.keep, had ? &st : nullptr)) return bare(i, code, e.keep);
        if (!f.named)
            if (int code = Clear(e.fresh)) return bare(i, code, e.fresh);
        if (e.mode == kCopied) {
            // A whole copy of the old file, on the disk before anything is written over it.
            struct stat c {};
            int in = Open(f.disk, O_RDONLY, c), code = 0;
            if (in < 0) return bare(i, Err());
            int& out = copies[i];
            out = Unnamed(FolderOf(f.disk), 0600);
            if (out < 0 && (out = Open(e.keep, O_RDWR | O_CREAT | O_EXCL, c, 0600)) >= 0) keepNamed[i] = 1;
            code = out < 0 ? (errno == EEXIST ? kDiskNameTaken : Err()) : Adopt(out, f.disk, st, false);
            if (!code) code = CopyBytes(in, out);
            ::close(in);
            if (!code && ::fstat(out, &c) != 0) code = Err();
            if (code) return bare(i, code, out < 0 ? e.keep : "");
            e.kept = IdOf(c);
        }
    }
    // One file replaced by a rename needs no journal: its name holds the old or the new file whole all along, and
    // the old one is kept by another name for its backup. Where a file has no second name (FAT) the journal's way
    // keeps it.
    if (n == 1 && set[0].mode != kCopied) {
        Entry& e = set[0];
        File& f = files_[0];
        const bool keep = e.mode == kKept && !backs[0].empty();
        if (!keep || ::linkat(AT_FDCWD, e.file.c_str(), AT_FDCWD, e.keep.c_str(), 0) == 0) {
            int code = f.named ? 0 : NameAt(f.path, e.fresh);
            f.named = code == 0;
            if (!code) code = Rename(e.fresh, e.file);
            if (code) {
                if (keep) ::unlink(e.keep.c_str());
                return Fail(0, code, code == kDiskNameTaken ? e.fresh : "");
            }
            f.named = false;
            FlushFolders(folders);
            if (keep && Rename(e.keep, backs[0]) != 0) ::unlink(e.keep.c_str());
            return 0;
        }
    }
    // The journal, whole and with its final owner and access before it takes its name.
    {
        struct stat first {}, js {};
        const std::string aside = Working(disks_[0], "journal-new");
        int fd = Unnamed(FolderOf(journal), 0666);
        const bool named = fd < 0;
        if (named) {
            if (int code = Clear(aside)) return bare(0, code, aside);
            fd = Open(aside, O_RDWR | O_CREAT | O_EXCL, js, 0666);
            if (fd < 0) return bare(0, errno == EEXIST ? kDiskNameTaken : Err(), aside);
        }
        const std::string text = JournalText(set);
        int code = ::stat(set[0].file.c_str(), &first) == 0 ? Adopt(fd, set[0].file, first, false) : 0;
        if (!code) code = DiskWriteFd(fd, text.data(), text.size());
        if (!code) code = Flush(fd);
        if (!code && !named) code = NameAt(ProcPath(fd), journal);
        if (!code && named) code = RenameFree(aside, journal);
        if (::close(fd) != 0 && !code) code = Err();
        if (code) {
            if (named) ::unlink(aside.c_str());
            return bare(0, code, journal);
        }
        folders.insert(FolderOf(journal));
        FlushFolders({FolderOf(journal)});
    }
    // From here a kill leaves a journal that puts the old set back; so does a failed step.
    auto undo = [&](int code, size_t at, const std::string& about = "") {
        TDiskUnfinished ignored;
        Rollback(set, journal, Me(), ignored);
        return Fail(at, code, about);
    };
    // A reader coming meanwhile waits for the new first file too.
    if (set[0].mode != kCopied) {
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        ::fcntl(files_[0].fd, F_OFD_SETLK, &l);
    }
    for (size_t i = 0; i < n; ++i) {
        Entry& e = set[i];
        File& f = files_[i];
        int code = 0;
        if (e.mode == kKept && ::linkat(AT_FDCWD, e.file.c_str(), AT_FDCWD, e.keep.c_str(), 0) != 0) {
            code = errno;
            // Where a file has one name only (FAT) the old one is renamed aside.
            if (code == EPERM || code == EOPNOTSUPP || code == EMLINK || code == ENOSYS || code == EXDEV)
                code = RenameFree(e.file, e.keep);
            else if (code == EEXIST)
                code = kDiskNameTaken;
        }
        if (!code && e.mode == kCopied) {
            if (!keepNamed[i]) {
                code = NameAt(ProcPath(copies[i]), e.keep);
                keepNamed[i] = code == 0;
            }
            if (!code) code = WriteOver(f.fd, e.file);
        }
        if (!code && e.mode != kCopied && !f.named) {
            code = NameAt(f.path, e.fresh);
            f.named = code == 0;
        }
        if (!code && e.mode != kCopied) {
            code = Rename(e.fresh, e.file);
            f.named = code != 0;
        }
        if (code) return undo(code, i, code == kDiskNameTaken ? e.keep : "");
    }
    FlushFolders(folders);
    // The commit.
    if (::unlink(journal.c_str()) != 0) return undo(Err(), 0, journal);
    FlushFolders({FolderOf(journal)});
    for (size_t i = 0; i < n; ++i) {
        const Entry& e = set[i];
        if (files_[i].named) ::unlink(e.fresh.c_str());
        files_[i].named = false;
        if (e.mode == kNew) continue;
        if (backs[i].empty() || Rename(e.keep, backs[i]) != 0) ::unlink(e.keep.c_str());
    }
    return 0;
}

TDiskReadTurn::TDiskReadTurn(const std::vector<std::string>& set) {
    std::vector<std::string> disks;
    if (set.empty() || !DiskNames(set, disks)) return;
    const std::string first = Resolve(disks[0]);
    err_ = TakeTurn(first, false, fd_);
    struct stat st {};
    if (!err_ && ::lstat(Working(disks[0], "journal").c_str(), &st) == 0) {
        // A killed save's journal: rolled back under the turn a save takes, which the reader then shares.
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        err_ = TakeTurn(first, true, fd_);
        if (!err_) err_ = Recover(disks, why_, fd_);
        struct flock l {};
        l.l_type = F_RDLCK;
        l.l_whence = SEEK_SET;
        if (fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &l) != 0) ::flock(fd_, LOCK_SH | LOCK_NB);
    } else if (!err_) {
        Tidy(disks);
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

int DiskScratchFile(const std::string& target) {
    std::string disk;
    if (!GbkToDiskName(target, disk)) return -EILSEQ;
    disk = Resolve(disk);
    int fd = Unnamed(FolderOf(disk), 0600);
    if (fd >= 0) return fd;
    // Where the file system makes no unnamed file (FAT through FUSE, which also reads back what a handle wrote
    // wrong), one in a temporary folder; else one in memory: a named one would stay beside the user's files
    // wherever a kill or a failed removal left it, and fusefat mixes up named files written side by side.
    const char* tmp = std::getenv("TMPDIR");
    for (const std::string& folder : {tmp && *tmp ? std::string(tmp) + "/" : std::string(), std::string("/tmp/"), std::string("/var/tmp/")})
        if (!folder.empty() && (fd = Unnamed(folder, 0600)) >= 0) return fd;
    fd = ::memfd_create("qm-work", MFD_CLOEXEC);
    return fd >= 0 ? fd : -Err();
}
