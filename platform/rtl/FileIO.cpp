#include "platform/rtl/FileIO.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sstream>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DiskCommit.h"
#include "platform/rtl/SysUtils.h"

namespace {

bool Ascii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A NUL would end the name early, so the file named would be another one.
bool Convert(const std::string& in, const char* to, const char* from, std::string& out) {
    if (in.find('\0') != std::string::npos) return false;
    if (Ascii(in)) {
        out = in;
        return true;
    }
    return TryConvertEncoding(in, to, from, out);
}

// The name on disk, or false with errno EILSEQ.
bool Disk(const std::string& path, std::string& disk) {
    if (GbkToDiskName(path, disk)) return true;
    errno = EILSEQ;
    return false;
}

// The owner of the file `file` (GBK): false where it cannot be looked at.
bool OwnerOf(const std::string& file, uid_t& uid) {
    std::string disk;
    struct stat st {};
    if (!GbkToDiskName(file, disk) || ::lstat(disk.c_str(), &st) != 0) return false;
    return uid = st.st_uid, true;
}

}  // namespace

bool GbkToDiskName(const std::string& gbk, std::string& disk) { return Convert(gbk, "UTF-8", "GBK", disk); }
bool DiskNameToGbk(const std::string& disk, std::string& gbk) { return Convert(disk, "GBK", "UTF-8", gbk); }

int DiskOpen(const std::string& path, int flags, mode_t mode) {
    std::string d;
    if (!Disk(path, d)) return -1;
    // An empty file is not truncated again: ext4 writes a file it saw truncated to nothing out at its close, and
    // a save's new file, opened again by its writer, is always empty.
    const bool truncate = (flags & O_TRUNC) && (flags & O_ACCMODE) != O_RDONLY;
    // Not waiting, which a file ignores: a FIFO someone put under the name would wait for its other end for good.
    const int fd = ::open(d.c_str(), (truncate ? flags & ~O_TRUNC : flags) | O_NONBLOCK, mode);
    if (fd < 0) return -1;
    // One there to be read is a file; a writer may be given a device (/dev/null) on purpose.
    struct stat st {};
    int code = ::fstat(fd, &st) != 0 ? errno : 0;
    if (!code && !(flags & O_CREAT)) code = S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? kDiskNotAFile : 0;
    if (!code && truncate && st.st_size > 0 && ::ftruncate(fd, 0) != 0) code = errno;
    if (!code) return fd;
    ::close(fd);
    errno = code;
    return -1;
}

bool DiskRename(const std::string& from, const std::string& to) {
    std::string f, t;
    return Disk(from, f) && Disk(to, t) && std::rename(f.c_str(), t.c_str()) == 0;
}

bool DiskRemove(const std::string& path) {
    std::string d;
    return Disk(path, d) && std::remove(d.c_str()) == 0;
}

bool DiskStat(const std::string& path, struct stat& st) {
    std::string d;
    return Disk(path, d) && ::stat(d.c_str(), &st) == 0;
}

bool DiskAccess(const std::string& path, int mode) {
    std::string d;
    return Disk(path, d) && ::access(d.c_str(), mode) == 0;
}

bool DiskExists(const std::string& path) { return DiskAccess(path, F_OK); }

bool DiskWritable(const std::string& path) {
    std::string d;
    return Disk(path, d) && DiskNameWritable(d);
}

bool DiskNameWritable(const std::string& disk) {
    struct stat st {};
    if (::stat(disk.c_str(), &st) != 0) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    // The superuser may write anything: a file nobody may write is still refused, as on any other account.
    if ((st.st_mode & 0222) == 0) {
        errno = EACCES;
        return false;
    }
    return ::access(disk.c_str(), W_OK) == 0;
}

bool DiskReadAll(const std::string& path, std::string& bytes) {
    const int fd = DiskOpen(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A read that fails half way fails the whole: a caller given the first part would take it for the file.
    auto fail = [fd](int code) {
        ::close(fd);
        errno = code;
        return false;
    };
    struct stat st;
    if (::fstat(fd, &st) != 0) return fail(errno);
    std::string out;
    size_t size = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    out.resize(size + 1);  // one more byte finds the end of a file that did not grow
    size_t have = 0;
    for (;;) {
        if (have == out.size()) out.resize(out.size() * 2 + 4096);
        const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(have);
    bytes = std::move(out);
    return true;
}

int DiskWriteFd(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t w = ::write(fd, p, size);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return w < 0 && errno != 0 ? errno : w < 0 ? EIO : ENOSPC;
        p += w;
        size -= static_cast<size_t>(w);
    }
    return 0;
}

bool DiskWriteAll(const std::string& path, const std::string& bytes) {
    const int fd = DiskOpen(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    int code = DiskWriteFd(fd, bytes.data(), bytes.size());
    if (::close(fd) != 0 && !code) code = errno;
    errno = code;
    return code == 0;
}

std::string FileErrorText(int code, bool reading) {
    switch (code) {
        case 0: return "";
        case ENOENT: return reading ? "文件不存在。" : "文件夹不存在。";
        case ENOTDIR: return "文件夹不存在。";
        case EISDIR: return "这是一个文件夹，不是文件。";
        case EEXIST: return "文件已存在。";
        case ELOOP: return "这是一个符号链接，或链接的层数太多。";
        case ENAMETOOLONG: return "文件名太长。";
        case EFBIG: return "文件太大。";
        case EIO: return "磁盘读写错误。";
        case EACCES:
        case EPERM: return "没有访问权限。";
        case EROFS: return "磁盘是只读的，不能写入。";
        case ENOSPC:
        case EDQUOT: return "磁盘已满。";
        case kDiskNotAFile: return "这不是一个普通文件。";
        case EMFILE:
        case ENFILE: return "打开的文件太多。";
        case ENOMEM: return "内存不足。";
        case kDiskBeingRead:
            return reading ? "另一个程序正在读取这些文件。" : "另一个程序正在读取这些文件，文件没有保存。";
        case ETXTBSY:
        case EBUSY:
        case EAGAIN:
        case ENOLCK: return "文件正在使用或已被锁定。";
        case EILSEQ: return "文件名含有磁盘文件名不能表示的字符。";
        case kDiskFolderDenied: return "没有在这个文件夹中保存文件的权限。";
        case kDiskNameTaken: return "保存要用的文件名被另一个用户的文件占着，保存不能覆盖或删除它。";
        case kDiskUnfinished: return "上次保存中断，原来的文件需要恢复，当前用户不能恢复。";
        case kDiskBeingSaved:
            return reading ? "另一个程序正在保存这些文件，文件没有打开。" : "另一个程序正在保存这些文件，文件没有保存。";
        default: break;
    }
    // The system's own text would be English; the number still tells a technician the cause.
    return "文件操作失败（错误 " + std::to_string(code) + "）。";
}

std::string FileHeldText(const std::string& file) {
    uid_t uid = 0;
    if (!OwnerOf(file, uid)) return FileErrorText(kDiskNameTaken);
    return "“" + file + "”是用户 " + DiskUserName(uid) + " 的文件，保存不能覆盖或删除它。";
}

std::string DiskUserName(uid_t uid) {
    struct passwd pw {}, *got = nullptr;
    char buf[1024];
    return ::getpwuid_r(uid, &pw, buf, sizeof buf, &got) == 0 && got ? got->pw_name : std::to_string(uid);
}

std::string FileSaveErrorText(const std::string& path, const std::string& failed, int code) {
    if (code == kDiskNameTaken && !failed.empty()) return FileHeldText(failed);
    std::string why = FileErrorText(code);
    // Another's cut save is its journal's owner's to put back: told as an open tells it.
    uid_t uid = 0;
    if (code == kDiskUnfinished && failed.ends_with(".qm-journal") && OwnerOf(failed, uid) && uid != ::geteuid()) {
        TDiskUnfinished by;
        by.writer = DiskUserName(uid), by.admin = uid == 0;
        why += FileUnfinishedAsk(by, "这个文件");
    }
    return failed.empty() || failed == path ? why : "“" + failed + "”：" + why;
}

bool DiskReadOnly(const std::string& path) {
    std::string d;
    if (!Disk(path, d)) return false;
    struct statvfs fs {};
    if (::statvfs(d.c_str(), &fs) != 0) {
        const size_t slash = d.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : d.substr(0, slash);
        if (::statvfs(folder.c_str(), &fs) != 0) return false;
    }
    return (fs.f_flag & ST_RDONLY) != 0;
}

std::string ExpandFileName(const std::string& path) {
    std::string full = path;
    if (path.empty() || path[0] != '/') {
        char buf[4096];
        std::string cwd, gbk;
        if (getcwd(buf, sizeof buf)) cwd = buf;
        full = (DiskNameToGbk(cwd, gbk) ? gbk : cwd) + "/" + path;
    }
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= full.size()) {
        size_t e = full.find('/', i);
        if (e == std::string::npos) e = full.size();
        std::string p = full.substr(i, e - i);
        if (p == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!p.empty() && p != ".") {
            parts.push_back(p);
        }
        i = e + 1;
    }
    std::string r;
    for (auto& p : parts) r += "/" + p;
    if (r.empty() || (!full.empty() && full.back() == '/' && !parts.empty())) r += "/";
    return r;
}

double FileAge(const std::string& path) {
    struct stat st {};
    return DiskStat(path, st) ? FileDateToDateTime(st.st_mtime) : -1;
}
