#include "platform/rtl/DiskFiles.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/rtl/DiskCommit.h"
#include "platform/rtl/FileIO.h"

namespace {
std::atomic<bool> g_flush{true};
}  // namespace

void DiskCommitFlushes(bool on) { g_flush.store(on, std::memory_order_relaxed); }

namespace diskfile {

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
        if (n <= 0 || size_t(n) >= sizeof buf) {
            // A link's folder ("../other/") is named as it is, so that a journal names the file by a plain path.
            if (path != disk && ::realpath(Dir(FolderOf(path)), buf)) return std::string(buf) + "/" + NameOf(path);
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

// Gives the file `fd` what made the file `old` (status `st`) the user's: owner and group, mode, extended
// attributes (its ACL among them), before any byte goes in. `mustOwn`: an owner or group not given is kNotGiven;
// else the file is closed to everyone but its maker where its group could not be given.
int Adopt(int fd, const std::string& old, const struct stat& st, bool mustOwn) {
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
int MakeAt(const std::string& name, mode_t mode, bool* reused) {
    if (reused) *reused = false;
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
    if (::unlink(name.c_str()) == 0) return ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (reused) *reused = true;
    return ::open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

// Another name `to` for the file `from`, at a fixed working name a killed save may have left: 0 or errno.
int Link(const std::string& from, const std::string& to, int flags) {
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

// The old file, or its whole copy, `from` becomes the backup. In a sticky folder another user's copy cannot be
// moved (the backup is a copy of it), nor another's backup replaced (it is written over).
void Backup(const std::string& from, const std::string& backup) {
    if (Put(from, backup, false) == 0) return;
    const std::string back = Working(backup, "back");
    struct stat st {}, b {};
    if (::stat(from.c_str(), &st) != 0 || CopyFile(from, st, back) != 0 || Rename(back, backup) != 0) {
        ::unlink(back.c_str());
        // A backup with other names is someone's keepsake too: it stays as it is.
        if (::lstat(backup.c_str(), &b) == 0 && S_ISREG(b.st_mode) && b.st_nlink == 1) WriteOver(from, -1, backup);
    }
}

int AclLetsWrite(const std::string& path, uid_t uid, gid_t gid, gid_t fileGid) {
    unsigned char acl[4 + 8 * 64];
    const ssize_t n = ::getxattr(path.c_str(), "system.posix_acl_access", acl, sizeof acl);
    if (n < 4 || (n - 4) % 8 != 0) return -1;
    auto word = [&](ssize_t at, int bytes) {
        uint32_t v = 0;
        for (int b = bytes - 1; b >= 0; --b) v = v << 8 | acl[at + b];
        return v;
    };
    bool entry = false, mask = true;
    for (ssize_t at = 4; at < n; at += 8) {
        const uint32_t tag = word(at, 2), perm = word(at + 2, 2), id = word(at + 4, 4);
        if (tag == 0x10) mask = perm & 2;
        else if ((tag == 0x02 && id == uid) || (tag == 0x04 && gid == fileGid) || (tag == 0x08 && id == gid))
            entry |= (perm & 2) != 0;
    }
    return entry && mask ? 1 : 0;
}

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

}  // namespace diskfile
