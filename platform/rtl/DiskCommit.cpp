#include "platform/rtl/DiskCommit.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>

#include "platform/rtl/FileIO.h"

namespace {

std::atomic<bool> g_flush{true};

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

// The file a name stands for: a symbolic link is followed to the file it names (which may not exist yet).
std::string Resolve(const std::string& disk) {
    std::string path = disk;
    char buf[PATH_MAX];
    for (int hops = 0; hops < 40; ++hops) {
        const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
        if (n <= 0 || size_t(n) >= sizeof buf) return path;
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

// Why a new file cannot stand for the old one: its owner, or a group that had access, cannot be given to it.
constexpr int kNotGiven = EOWNERDEAD;

// Gives the file `fd` what made the file `old` (status `st`) the user's: owner and group, mode, extended
// attributes (its ACL among them), before any byte goes in. `mustOwn`: an owner or group not given is kNotGiven;
// else the file is closed to everyone but its maker where its group could not be given.
int Adopt(int fd, const std::string& old, const struct stat& st, bool mustOwn) {
    struct stat mine {};
    if (::fstat(fd, &mine) != 0) return Err();
    mode_t mode = st.st_mode & 0777;
    if ((mine.st_uid != st.st_uid || mine.st_gid != st.st_gid) && ::fchown(fd, st.st_uid, st.st_gid) != 0 &&
        ::fchown(fd, mine.st_uid, st.st_gid) != 0) {
        if (mustOwn && (mine.st_uid != st.st_uid || (st.st_mode & 070))) return kNotGiven;
        mode &= 0700;
    } else if (mustOwn && ::fstat(fd, &mine) == 0 && mine.st_uid != st.st_uid) {
        return kNotGiven;
    }
    ::fchmod(fd, mode);  // where modes cannot be set (FAT) it stays as made
    ssize_t size = ::listxattr(old.c_str(), nullptr, 0);
    if (size <= 0) return 0;
    std::string names(size_t(size), '\0'), value;
    size = ::listxattr(old.c_str(), names.data(), names.size());
    for (size_t at = 0; size > 0 && at < size_t(size);) {
        const char* name = names.c_str() + at;
        at += std::strlen(name) + 1;
        ssize_t got = ::getxattr(old.c_str(), name, nullptr, 0);
        if (got < 0) continue;
        value.resize(size_t(got));
        got = ::getxattr(old.c_str(), name, value.data(), value.size());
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

// The bytes of `from` (a path, or the open file `fd`) written over the file `to`, which stays the same file.
int WriteOver(const std::string& from, int fd, const std::string& to) {
    const int in = fd >= 0 ? fd : ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return Err();
    const int out = ::open(to.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    int code = out < 0 ? Err() : CopyBytes(in, out);
    if (in != fd) ::close(in);
    if (out >= 0 && ::close(out) != 0 && !code) code = Err();
    return code;
}

// A fresh file at a fixed working name: what a killed save left there goes first, and where this user may not
// remove it (another's, in a sticky folder) it is written over. The caller holds the set's turn.
int MakeAt(const std::string& name, mode_t mode, bool* reused = nullptr) {
    if (reused) *reused = false;
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
    if (::unlink(name.c_str()) == 0) return ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (reused) *reused = true;
    return ::open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

// Another name `to` for the file `from`, at a fixed working name a killed save may have left: 0 or errno.
int Link(const std::string& from, const std::string& to, int flags = 0) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0) return 0;
        if (errno != EEXIST) return Err();
        if (::unlink(to.c_str()) != 0) return EEXIST;  // another user's, which this one may not remove
    }
    return EEXIST;
}

int Rename(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : Err(); }

bool Unexchangeable(int code) { return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP; }

// The file `from` under the name `to`. Where `to` names a file the two are exchanged (a rename over a file makes
// some file systems, ext4, write the new one out at once, most of a small save): `from` then names the file
// `to` named, which goes unless `keep`.
int Put(const std::string& from, const std::string& to, bool keep) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
        if (!keep) ::unlink(from.c_str());
        return 0;
    }
    return errno == ENOENT || Unexchangeable(errno) ? Rename(from, to) : Err();
}

// A whole copy of the file `from` (status `st`) at `to`, with its owner where it may be given, group, mode and
// access, on the disk before it is used.
int CopyFile(const std::string& from, const struct stat& st, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return Err();
    bool reused = false;
    const int out = MakeAt(to, 0600, &reused);
    int code = out < 0 ? Err() : reused ? 0 : Adopt(out, from, st, false);
    if (!code) code = CopyBytes(in, out);
    ::close(in);
    if (out >= 0 && ::close(out) != 0 && !code) code = Err();
    return code;
}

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

// The journal: every target, its kept copy and its new file, with how the old file is kept. A journal that is
// not whole was cut before any target changed.
// No old file; another name of it; a whole copy, the new bytes written over it; a whole copy, the new file renamed.
enum Mode { kNone = 0, kLink = 1, kCopy = 2, kDup = 3 };
struct Entry {
    std::string target, keep, fresh;
    int mode = kNone;
};
const char kMagic[] = "qm-journal 1\n";
constexpr size_t kJournalLimit = 1 << 16;

void Field(std::string& out, const std::string& v) { out += std::to_string(v.size()) + ":" + v; }

bool ReadField(const std::string& text, size_t& pos, std::string& out) {
    const size_t colon = text.find(':', pos);
    if (colon == std::string::npos || colon == pos || colon - pos > 6) return false;
    size_t len = 0;
    for (size_t i = pos; i < colon; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        len = len * 10 + size_t(text[i] - '0');
    }
    if (len > text.size() - colon - 1) return false;
    out = text.substr(colon + 1, len);
    pos = colon + 1 + len;
    return true;
}

bool Plain(const std::string& n) { return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos; }

// A name in a journal: a plain name in the journal's folder (which holds when the set is copied elsewhere), or
// the whole path of a file elsewhere, without "." or "..".
std::string Relative(const std::string& path, const std::string& folder) {
    if (FolderOf(path) == folder) return NameOf(path);
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}
bool Absolute(const std::string& name, const std::string& folder, std::string& path) {
    if (name.find('\0') != std::string::npos) return false;
    if (Plain(name)) {
        path = folder + name;
        return true;
    }
    if (name.size() < 2 || name[0] != '/' || name.back() == '/') return false;
    for (size_t at = 1; at < name.size();) {
        const size_t end = std::min(name.find('/', at), name.size());
        if (!Plain(name.substr(at, end - at))) return false;
        at = end + 1;
    }
    path = name;
    return true;
}

std::string JournalText(const std::vector<Entry>& set, const std::string& folder) {
    std::string text = kMagic + std::to_string(set.size()) + "\n";
    for (const Entry& e : set) {
        text += std::to_string(e.mode) + " ";
        Field(text, Relative(e.target, folder));
        Field(text, Relative(e.keep, folder));
        Field(text, Relative(e.fresh, folder));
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
        Entry e;
        std::string t, k, f;
        if (pos + 2 > text.size() || text[pos] < '0' || text[pos] > '3' || text[pos + 1] != ' ') return false;
        e.mode = text[pos] - '0';
        pos += 2;
        if (!ReadField(text, pos, t) || !ReadField(text, pos, k) || !ReadField(text, pos, f) || pos >= text.size() ||
            text[pos++] != '\n' || !Absolute(t, folder, e.target) || !Absolute(k, folder, e.keep) ||
            !Absolute(f, folder, e.fresh))
            return false;
        // Only the working names of the target itself are ever moved back over it.
        if (e.keep != Working(e.target, "keep") || e.fresh != Working(e.target, "new")) return false;
        set.push_back(e);
    }
    return text.compare(pos, std::string::npos, "end\n") == 0;
}

std::string UserName(uid_t uid) {
    struct passwd pw {}, *got = nullptr;
    char buf[1024];
    return ::getpwuid_r(uid, &pw, buf, sizeof buf, &got) == 0 && got ? got->pw_name : std::to_string(uid);
}

std::string Gbk(const std::string& disk) {
    std::string gbk;
    return DiskNameToGbk(disk, gbk) ? gbk : disk;
}

// Whether this user may give the folder's name `path` to another file: a sticky folder keeps the names of
// other users' files for them.
bool MayRename(const std::string& path) {
    const std::string folder = FolderOf(path);
    struct stat d {}, f {};
    if (::access(Dir(folder), W_OK | X_OK) != 0 || ::stat(Dir(folder), &d) != 0) return false;
    const uid_t me = ::geteuid();
    return !(d.st_mode & S_ISVTX) || me == 0 || d.st_uid == me || ::lstat(path.c_str(), &f) != 0 || f.st_uid == me;
}

// Removes a working file; one this user may not remove is emptied, which leaves nothing to roll back.
void Drop(const std::string& name) {
    if (::unlink(name.c_str()) == 0 || errno == ENOENT) return;
    if (const int fd = ::open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK); fd >= 0)
        ::close(fd);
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
            if ((code = Link(e.keep, back)) == 0 && ::rename(back.c_str(), e.target.c_str()) != 0) code = Err();
            ::unlink(back.c_str());  // stays where the target already was the old file
        } else if (e.mode == kDup) {
            const std::string back = Working(e.target, "back");
            if (::stat(e.keep.c_str(), &st) != 0 || CopyFile(e.keep, st, back) != 0 || ::rename(back.c_str(), e.target.c_str()) != 0)
                code = Err();
        } else if (::unlink(e.target.c_str()) != 0 && errno != ENOENT) {
            code = Err();
        }
        if (code) return code;
    }
    FlushFolders(folders);
    if (!journal.empty()) Drop(journal);
    for (const Entry& e : set) {
        if (e.mode != kNone) Drop(e.keep);
        if (!e.fresh.empty()) Drop(e.fresh);
    }
    return 0;
}

// The logs of the two releases before (".name.qm<pid>-<hex>.log", beside the set's first name), which knew the
// old and new files by device and inode, and the second also by size and a hash of the bytes.
namespace legacy {

int Kind(const std::string& name, const std::string& prefix, long& pid) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
    size_t i = prefix.size();
    if (name[i] < '1' || name[i] > '9') return -1;
    long long v = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i)
        if ((v = v * 10 + (name[i] - '0')) > INT32_MAX) return -1;
    if (i >= name.size() || name[i++] != '-') return -1;
    for (size_t k = 0; k < 8; ++k, ++i)
        if (i >= name.size() || !std::isxdigit(static_cast<unsigned char>(name[i])) || std::isupper(name[i])) return -1;
    if (i >= name.size() || name[i++] != '.') return -1;
    pid = long(v);
    const std::string tail = name.substr(i);
    return tail == "new" ? 0 : tail == "old" ? 1 : tail == "log" ? 2 : -1;
}

struct Id {
    unsigned long long v[5] = {};  // device, inode, size, modification time, hash
    bool numbersOnly = false;
};
struct Old {
    std::string target, old;
    bool kept = false, hadOld = false, inPlace = false;
    Id oldId, newId;
};

bool Number(const std::string& text, size_t& pos, unsigned long long& out) {
    std::string s;
    if (!ReadField(text, pos, s) || s.empty() || s.size() > 20) return false;
    out = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + static_cast<unsigned long long>(c - '0');
    }
    return true;
}

bool Parse(const std::string& text, const std::string& folder, const std::string& prefix, std::vector<Old>& set) {
    const bool first = text.rfind("qm-commit 1\n", 0) == 0;
    if (!first && text.rfind("qm-commit 2\n", 0) != 0) return false;
    size_t pos = 12;
    unsigned long long count = 64;
    if (!first && (!Number(text, pos, count) || count == 0 || count > 64 || pos >= text.size() || text[pos++] != '\n'))
        return false;
    while (pos < text.size()) {
        Old e;
        std::string t, o;
        unsigned long long mode = 0, had = 0, ids[10] = {};
        if (set.size() >= count || !ReadField(text, pos, t) || !ReadField(text, pos, o) || !Number(text, pos, mode) ||
            !Number(text, pos, had))
            return false;
        for (int i : first ? std::vector<int>{0, 1, 5, 6} : std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})
            if (!Number(text, pos, ids[i])) return false;
        if (pos >= text.size() || text[pos++] != '\n') return false;
        e.kept = mode & 1;
        e.inPlace = !first && (mode & 2);
        e.hadOld = had || e.inPlace;
        if (!Absolute(t, folder, e.target) || (e.hadOld && (!Absolute(o, folder, e.old) || FolderOf(e.old) != FolderOf(e.target))))
            return false;
        // Only the set's own working names, or the target's backup, are ever moved back.
        long pid = 0;
        const int kind = e.hadOld ? Kind(NameOf(e.old), prefix, pid) : 1;
        if (e.hadOld && (e.kept ? e.old != e.target + "~" && kind != 1 : kind != 0 && kind != 1)) return false;
        for (int i = 0; i < 5; ++i) e.oldId.v[i] = ids[i], e.newId.v[i] = ids[5 + i];
        e.oldId.numbersOnly = e.newId.numbersOnly = first;
        set.push_back(e);
    }
    return !set.empty() && (first || set.size() == count);
}

// The hash the release before gave a file: the whole bytes, or 16 slices of 64 KiB of a file over 1 MiB.
bool Hash(const std::string& path, unsigned long long size, unsigned long long& hash) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    constexpr unsigned long long kSlice = 64 << 10, kWhole = 1 << 20;
    std::vector<char> buf(size <= kWhole ? size : kSlice);
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ size;
    const int slices = size <= kWhole ? 1 : 16;
    bool ok = true;
    for (int i = 0; ok && i < slices; ++i) {
        const unsigned long long at = slices == 1 ? 0 : (size - kSlice) / (slices - 1) * i;
        ok = ::pread(fd, buf.data(), buf.size(), off_t(at)) == ssize_t(buf.size());
        for (size_t k = 0; ok && k < buf.size(); k += 8) {
            uint64_t w = 0;
            for (size_t b = 0; b < 8 && k + b < buf.size(); ++b) w |= uint64_t(static_cast<unsigned char>(buf[k + b])) << (8 * b);
            h = (h ^ w) * 0x100000001B3ULL;
            h ^= h >> 29;
        }
    }
    ::close(fd);
    hash = h;
    return ok;
}

bool Is(const std::string& path, const Id& id) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (st.st_dev == id.v[0] && st.st_ino == id.v[1] && (id.numbersOnly || (unsigned long long)st.st_size == id.v[2]))
        return true;
    unsigned long long h = 0;
    return !id.numbersOnly && (unsigned long long)st.st_size == id.v[2] && S_ISREG(st.st_mode) && Hash(path, id.v[2], h) && h == id.v[4];
}

// Puts back what one log of the releases before names. 0 once it is done or there was nothing to do; else the
// target that could not be proven or put back, the log and its old files left for the user.
int Recover(const std::string& log, const std::string& folder, const std::string& prefix, std::string& failed) {
    std::string text;
    if (!DiskReadAll(Gbk(log), text) || text.size() > kJournalLimit) return 0;
    std::vector<Old> set;
    if (!Parse(text, folder, prefix, set)) return 0;  // cut before any target moved, or not the set's
    // Only a mixed set, or a file cut in its write over, is put back.
    std::vector<char> isNew(set.size());
    size_t news = 0, cuts = 0;
    for (size_t i = 0; i < set.size(); ++i) {
        const Old& e = set[i];
        struct stat st {};
        const bool there = ::lstat(e.target.c_str(), &st) == 0;
        const bool old = e.hadOld && there && Is(e.target, e.oldId);
        isNew[i] = there && !old && Is(e.target, e.newId);
        news += isNew[i];
        if (!isNew[i] && !old && e.inPlace && there) isNew[i] = 1, ++cuts;
    }
    if ((news == 0 && cuts == 0) || (news == set.size() && cuts == 0)) return 0;
    for (size_t i = 0; i < set.size(); ++i) {
        const Old& e = set[i];
        if (!isNew[i]) continue;
        if (e.hadOld && !Is(e.old, e.oldId)) {
            failed = e.target;
            return kDiskUnfinished;
        }
        int code = 0;
        if (!e.hadOld) code = ::unlink(e.target.c_str()) == 0 ? 0 : Err();
        else if (e.inPlace) code = WriteOver(e.old, -1, e.target);
        else if (e.kept) {
            // The backup stays: a second name of it, or a copy, goes over the target.
            const std::string back = Working(e.target, "back");
            struct stat st {};
            ::unlink(back.c_str());
            code = ::link(e.old.c_str(), back.c_str()) == 0 || (::stat(e.old.c_str(), &st) == 0 && CopyFile(e.old, st, back) == 0)
                       ? (::rename(back.c_str(), e.target.c_str()) == 0 ? 0 : Err())
                       : Err();
        }
        else code = ::rename(e.old.c_str(), e.target.c_str()) == 0 ? 0 : Err();
        if (code) {
            failed = e.target;
            return code;
        }
    }
    return 0;
}

// Every log of the set beside its first name, and the working files of writers that are gone.
int RecoverAll(const std::string& first, std::string& failed) {
    const std::string folder = FolderOf(first), working = Working(first, "");
    const std::string prefix = working.substr(folder.size(), working.size() - folder.size() - 1);  // ".name.qm"
    DIR* dir = ::opendir(Dir(folder));
    if (!dir) return 0;
    std::vector<std::string> logs, rest;
    while (const dirent* d = ::readdir(dir)) {
        long pid = 0;
        const int kind = Kind(d->d_name, prefix, pid);
        if (kind == 2) logs.push_back(folder + d->d_name);
        else if (kind >= 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) rest.push_back(folder + d->d_name);
    }
    ::closedir(dir);
    for (const std::string& log : logs) {
        if (int code = Recover(log, folder, prefix, failed)) return code;
        ::unlink(log.c_str());
    }
    for (const std::string& f : rest) ::unlink(f.c_str());
    return 0;
}

}  // namespace legacy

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
            // Cut before any target changed: its kept copies are spare.
            Drop(journal);
            for (const Entry& e : entries) Drop(e.keep);
        } else {
            // Nothing moves unless every file can go back.
            for (const Entry& e : entries) {
                struct stat k {};
                const bool kept = ::lstat(e.keep.c_str(), &k) == 0;
                if (e.mode != kNone && !kept) return refuse(e.keep, kDiskUnfinished, st.st_uid, true);
                const bool may = e.mode == kCopy ? ::access(e.target.c_str(), W_OK) == 0 && ::access(e.keep.c_str(), R_OK) == 0
                                                 : MayRename(e.target);
                if (!may) return refuse(e.target, kDiskUnfinished, st.st_uid, false);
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

    {
        std::string failed;
        if (int code = legacy::RecoverAll(set[0], failed)) return refuse(failed, code, ::geteuid(), false);
    }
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
        if (f.named && !f.taken) ::unlink(f.fresh.c_str());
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
    f.keep = Working(f.disk, "keep");
    f.fresh = Working(f.disk, "new");
    struct stat old {};
    const bool had = ::stat(f.disk.c_str(), &old) == 0;
    if (!had && errno != ENOENT) return Fail(i, Err());
    if (had && S_ISDIR(old.st_mode)) return Fail(i, EISDIR);
    // The superuser may write anything: a file nobody may write is still refused, as on any other account.
    if (had && ((old.st_mode & 0222) == 0 || ::access(f.disk.c_str(), W_OK) != 0)) return Fail(i, EACCES);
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

void TDiskSave::Take(size_t i, const std::string& made) {
    File& f = files_.at(i);
    GbkToDiskName(targets_.at(i), f.asked);
    f.disk = Resolve(f.asked);
    f.keep = Working(f.disk, "keep");
    GbkToDiskName(made, f.fresh);
    f.path = made;
    f.named = f.taken = true;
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
        if (f.taken && had && ((st.st_mode & 0222) == 0 || ::access(f.disk.c_str(), W_OK) != 0)) return Fail(i, EACCES);
        if (f.taken && ::access(f.fresh.c_str(), F_OK) != 0) return Fail(i, Err());
        if (f.taken && had && S_ISREG(st.st_mode))
            if (const int fd = ::open(f.fresh.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); fd >= 0) {
                const int code = Adopt(fd, f.disk, st, false);
                ::close(fd);
                if (code) return Fail(i, code);
            }
        const bool over = S_ISREG(st.st_mode) && (f.inPlace || (st.st_nlink > 1 && !f.taken));
        set[i] = {f.disk, f.keep, f.fresh, !had ? kNone : over ? kCopy : kLink};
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
            if (!files_[0].taken) files_[0].named = false;
            FlushFolders(folders);
            if (e.mode != kNone && (backs[0].empty() || Put(e.fresh, backs[0], false) != 0)) ::unlink(e.fresh.c_str());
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
                else if (code == EEXIST && !files_[i].taken)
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
    std::vector<char> moved(n);
    // A failed step puts the old set back; the caller's own new files get their names again.
    auto undo = [&](int code, size_t at, const std::string& about = "") {
        std::vector<Entry> back = set;
        for (size_t i = 0; i < n; ++i)
            if (files_[i].taken) {
                if (moved[i] && set[i].mode != kCopy) ::link(set[i].target.c_str(), set[i].fresh.c_str());
                back[i].fresh.clear();
            }
        // Where even that fails, the journal stays for the next open.
        Rollback(back, journal);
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
    if (set[0].mode != kCopy) TakeTurn(set[0].fresh, false, turn_);
    std::vector<char> exchanged(n);
    bool exchange = true;
    for (size_t i = 0; i < n; ++i) {
        Entry& e = set[i];
        File& f = files_[i];
        int code = 0;
        if (e.mode == kCopy) {
            code = WriteOver(e.fresh, f.fd, e.target);
        } else if (e.mode == kLink && !f.taken && exchange) {
            // A rename over a file makes some file systems (ext4) write the new one out at once.
            if (::renameat2(AT_FDCWD, e.fresh.c_str(), AT_FDCWD, e.target.c_str(), RENAME_EXCHANGE) == 0) exchanged[i] = 1;
            else if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) code = Err();
            else exchange = false;
        }
        if (!code && e.mode != kCopy && !exchanged[i]) code = ::rename(e.fresh.c_str(), e.target.c_str()) == 0 ? 0 : Err();
        moved[i] = 1;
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
        // The backup is the old file itself, or its whole copy with its access.
        if (backs[i].empty() || Put(e.keep, backs[i], false) != 0) Drop(e.keep);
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

void DiskCommitFlushes(bool on) { g_flush.store(on, std::memory_order_relaxed); }
