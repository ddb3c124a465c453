/*
 * Finds the logs that writers of the two releases before left beside a set's first name, puts a
 * cut set back from them, and then removes the working files of writers that no longer run.
 * DiskRecoverOldLogs lists the folder once with Kind and hands each log to Recover. Recover reads
 * the log with Parse into one Old per target, then uses Is and Hash to prove each target old, new
 * or cut before it moves anything. A log is unlinked only after its set is put back or found
 * whole. The first failing log stops the run, so later logs and all leftover working files stay on
 * disk.
 */
#include "platform/rtl/DiskOldLogs.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <vector>

#include "platform/rtl/DiskCommit.h"
#include "platform/rtl/DiskFiles.h"
#include "platform/rtl/FileIO.h"

namespace {

using namespace diskfile;

// Matches `prefix`, then a pid, then '-', eight lowercase hex digits, '.' and a tail. It returns 0
// for "new", 1 for "old", 2 for "log" and -1 for any other shape. With prefix ".a.qm", the name
// ".a.qm123-00ff00ff.old" gives pid 123 and kind 1. A pid starting with '0', one over INT32_MAX,
// or an uppercase hex digit gives -1.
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

// A version-1 log recorded only device and inode, so numbersOnly makes Is compare just those two.
struct Id {
    unsigned long long v[5] = {};  // device, inode, size, modification time, hash
    bool numbersOnly = false;
};
struct Old {
    std::string target, old;
    bool kept = false, hadOld = false, inPlace = false;
    Id oldId, newId;
};

// One field made only of decimal digits; an empty field, one over 20 characters, or one with a
// non-digit fails.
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

// Version 1 has no count, at most 64 entries, and four ids per entry: device and inode of the old
// file, then of the new, stored at 0, 1, 5 and 6. Version 2 gives a count of 1 to 64 on its own
// line, then all ten ids per entry. pos 12 is just past either 12-byte header line. Any malformed
// entry fails the whole log, and version 2 also fails unless exactly `count` entries are read.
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
        // With no old file, kind is 1, so the check below passes. A kept old file must be the
        // target's '~' backup or an .old working file; any other old file must be a .new or .old
        // working file of this prefix.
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
    // A 2 MiB file is read as 16 slices at offsets 135441 * i, so the last slice starts at
    // 2031615.
    std::vector<char> buf(size <= kWhole ? size : kSlice);
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ size;
    const int slices = size <= kWhole ? 1 : 16;
    bool ok = true;
    for (int i = 0; ok && i < slices; ++i) {
        const unsigned long long at = slices == 1 ? 0 : (size - kSlice) / (slices - 1) * i;
        // A short read, as of a file that shrank after its size was taken, fails the hash.
        ok = ::pread(fd, buf.data(), buf.size(), off_t(at)) == ssize_t(buf.size());
        for (size_t k = 0; ok && k < buf.size(); k += 8) {
            uint64_t w = 0;
            // Each word takes eight bytes, little-endian; a last word shorter than 8 bytes has
            // zeros above its bytes.
            for (size_t b = 0; b < 8 && k + b < buf.size(); ++b) w |= uint64_t(static_cast<unsigned char>(buf[k + b])) << (8 * b);
            h = (h ^ w) * 0x100000001B3ULL;
            h ^= h >> 29;
        }
    }
    ::close(fd);
    hash = h;
    return ok;
}

// A match of device and inode proves the file itself; version 2 also needs the size to match. For
// version 2, a regular file of the recorded size whose bytes give the recorded hash also counts,
// so a copy at another inode is still known. lstat keeps a symlink from passing for the file.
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
    // The log is read by its GBK name, as DiskReadAll expects. An unreadable or oversized log
    // counts as nothing to do, and the caller then unlinks it.
    if (!DiskReadAll(Gbk(log), text) || text.size() > kJournalLimit) return 0;
    std::vector<Old> set;
    if (!Parse(text, folder, prefix, set)) return 0;  // cut before any target moved, or not the set's
    // Only a mixed set, or a file cut in its write over, is put back.
    std::vector<char> isNew(set.size());
    size_t news = 0, cuts = 0;
    for (size_t i = 0; i < set.size(); ++i) {
        const Old& e = set[i];
        struct stat st {};
        // Every target is classed before any is moved: old if it proves the old identity, new if
        // it proves the new one. An in-place target that proves neither counts as new and cut,
        // because its write over stopped part way.
        const bool there = ::lstat(e.target.c_str(), &st) == 0;
        const bool old = e.hadOld && there && Is(e.target, e.oldId);
        isNew[i] = there && !old && Is(e.target, e.newId);
        news += isNew[i];
        if (!isNew[i] && !old && e.inPlace && there) isNew[i] = 1, ++cuts;
    }
    // All old, or all new with nothing cut, is a whole set. For example, 3 entries with 1 new and
    // 0 cuts put back only that one target.
    if ((news == 0 && cuts == 0) || (news == set.size() && cuts == 0)) return 0;
    for (size_t i = 0; i < set.size(); ++i) {
        const Old& e = set[i];
        if (!isNew[i]) continue;
        // The old file must still prove its recorded identity before it replaces the target;
        // otherwise the target is named in `failed`.
        if (e.hadOld && !Is(e.old, e.oldId)) {
            failed = e.target;
            return kDiskUnfinished;
        }
        int code = 0;
        // A target with no old file is removed. An in-place target gets the old bytes written over
        // the same file. Any other target gets its old file renamed back.
        if (!e.hadOld) code = ::unlink(e.target.c_str()) == 0 ? 0 : Err();
        else if (e.inPlace) code = WriteOver(e.old, -1, e.target);
        else if (e.kept) {
            // The backup stays: a second name of it, or a copy, goes over the target.
            const std::string back = Working(e.target, "back");
            struct stat st {};
            ::unlink(back.c_str());
            // A hard link is tried first, and the backup is copied only where the link fails;
            // either way the working name is renamed over the target.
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

}  // namespace

int DiskRecoverOldLogs(const std::string& first, std::string& failed) {
    const std::string folder = FolderOf(first), working = Working(first, "");
    // Takes the working name made for an empty `what`, without its folder and its last character;
    // Kind matches this set's working files against it.
    const std::string prefix = working.substr(folder.size(), working.size() - folder.size() - 1);  // ".name.qm"
    DIR* dir = ::opendir(Dir(folder));
    if (!dir) return 0;
    std::vector<std::string> logs, rest;
    // Logs are collected whoever wrote them. A .new or .old file is kept for removal only where
    // kill reports that its pid names no process, so a running writer's files stay.
    while (const dirent* d = ::readdir(dir)) {
        long pid = 0;
        const int kind = Kind(d->d_name, prefix, pid);
        if (kind == 2) logs.push_back(folder + d->d_name);
        else if (kind >= 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) rest.push_back(folder + d->d_name);
    }
    ::closedir(dir);
    // Every log is recovered before any leftover file is removed, because a log's old file may be
    // one of them.
    for (const std::string& log : logs) {
        if (int code = Recover(log, folder, prefix, failed)) return code;
        ::unlink(log.c_str());
    }
    for (const std::string& f : rest) ::unlink(f.c_str());
    return 0;
}
