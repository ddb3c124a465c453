/*
 * Implements the string list over a vector, the stream's whole-buffer reads and writes on top of
 * the virtual Read, Write and Seek, and a file stream that keeps its own position and moves bytes
 * with pread and pwrite at it, leaving the descriptor's offset unused. Loading a list first has
 * DiskRecover put back a save cut short over the path. Saving goes through DiskReplace. Open and
 * write failures are raised as exceptions that carry the path and the errno.
 */
#include "platform/rtl/Classes.h"

#include "platform/rtl/DiskCommit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"

void TStringList::Check(int index) const {
    if (index < 0 || index >= Count()) throw ERangeError("List index out of bounds (" + std::to_string(index) + ")");
}

int TStringList::Add(const std::string& s) {
    items_.push_back(s);
    return Count() - 1;
}

void TStringList::Insert(int index, const std::string& s) {
    // Unlike Check, Count itself is accepted here, so Insert(Count(), s) appends.
    if (index < 0 || index > Count()) throw ERangeError("List index out of bounds (" + std::to_string(index) + ")");
    items_.insert(items_.begin() + index, s);
}

void TStringList::Delete(int index) {
    Check(index);
    items_.erase(items_.begin() + index);
}

int TStringList::IndexOf(const std::string& s) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[i] == s) return i;
    return -1;
}

const std::string& TStringList::operator[](int index) const {
    Check(index);
    return items_[index];
}

std::string& TStringList::operator[](int index) {
    Check(index);
    return items_[index];
}

std::string TStringList::Text() const {
    std::string t;
    // Every line gets its own CR LF: {"a","b"} gives "a\r\nb\r\n", and an empty list gives "".
    for (auto& s : items_) t += s + "\r\n";
    return t;
}

void TStringList::SetText(const std::string& text) {
    items_.clear();
    size_t i = 0;
    while (i < text.size()) {
        // Each CR or LF ends a line, so a final line break adds no empty item: "a\r\n" gives
        // {"a"}, while "\n\n" gives two empty items.
        size_t e = text.find_first_of("\r\n", i);
        if (e == std::string::npos) {
            items_.push_back(text.substr(i));
            break;
        }
        items_.push_back(text.substr(i, e - i));
        i = e + 1;
        // A CR directly followed by LF counts as one break. "a\r\rb" is still three lines: "a",
        // "", "b".
        if (text[e] == '\r' && i < text.size() && text[i] == '\n') ++i;
    }
}

void TStringList::LoadFromFile(const std::string& path) {
    // A save cut in its write over the file is put back before anything is read.
    TDiskUnfinished why;
    if (const int err = DiskRecover({path}, &why); err != 0) {
        // The asking sentence is added only for an unfinished save on a writable disk. Otherwise
        // RaiseFileOpenError words the error, including the read-only case.
        const std::string ask = err == kDiskUnfinished && !DiskReadOnly(path) ? FileUnfinishedAsk(why, "这个文件") : "";
        if (ask.empty()) RaiseFileOpenError(path, err);
        throw EFOpenError("无法打开文件“" + path + "”。" + FileErrorText(err, true) + ask, path, err);
    }
    std::string text;
    // errno is cleared first, so the code passed on is the one DiskReadAll leaves.
    errno = 0;
    if (!DiskReadAll(path, text)) RaiseFileOpenError(path, errno);
    SetText(text);
}

void TStringList::SaveToFile(const std::string& path) const {
    // Written beside the target and renamed over it, so a failed write leaves an older file whole.
    std::string failed;
    if (int err = DiskReplace(path, Text(), "", &failed)) {
        EWriteError e("无法保存文件“" + path + "”。" + FileSaveErrorText(path, failed, err), path, err);
        errno = err;  // the caller may report why
        throw e;
    }
}

int64_t TStream::GetSize() {
    int64_t pos = Seek(0, soFromCurrent);
    int64_t size = Seek(0, soFromEnd);
    Seek(pos, soFromBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
    // A zero count never calls Read, so it cannot fail.
    if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count == 0) return;
    errno = 0;
    if (Write(buffer, count) == count) return;
    // A short write that set no errno is reported as EIO.
    const int code = errno != 0 ? errno : EIO;
    const std::string file = DiskFileName();
    // A stream with no disk file under it gets only the generic message.
    if (file.empty()) throw EWriteError("Stream write error");
    RaiseFileWriteError(file, code);
}

void RaiseFileWriteError(const std::string& path, int code) {
    throw EWriteError("写入文件“" + path + "”失败！" + FileErrorText(code), path, code);
}

std::string FileUnfinishedAsk(const TDiskUnfinished& why, const std::string& what) {
    if (why.older) return "这是上一个版本的程序中断的保存，请先用那个版本打开" + what + "一次。";
    if (why.admin) return "这是管理员中断的保存，请管理员打开" + what + "。";
    return why.writer.empty() ? "" : "这是用户 " + why.writer + " 中断的保存，请用户 " + why.writer + " 打开" + what + "。";
}

void RaiseFileOpenError(const std::string& path, int code, bool create) {
    const std::string what = create ? "无法创建文件“" : "无法打开文件“";
    // A killed save's file that no user could put back on a read-only disk: the disk is what stands in the way.
    const std::string why = code == kDiskUnfinished && DiskReadOnly(path)
                                ? "上次保存中断，原来的文件需要恢复，但磁盘是只读的，不能恢复。"
                                : FileErrorText(code, !create);
    throw EFOpenError(what + path + "”。" + why, path, code);
}

TFileStream::TFileStream(const std::string& path, uint16_t mode) : path_(path) {
    // Only fmCreate creates or truncates; any other mode opens the file read-only.
    const int flags = mode == fmCreate ? O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC : O_RDONLY | O_CLOEXEC;
    fd_ = DiskOpen(path, flags, 0644);
    if (fd_ < 0) RaiseFileOpenError(path, errno, mode == fmCreate);
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

void TFileStream::Close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    // The descriptor is dropped before closing, so a failing close that throws still leaves the
    // stream closed, and later calls do nothing.
    fd_ = -1;
    if (::close(fd) != 0) RaiseFileWriteError(path_, errno);
}

namespace {

// Whole transfers at a position, resumed after interruptions; the bytes moved.
template <class Buffer, class Call>
int64_t Transfer(Buffer* buffer, int64_t count, int64_t position, Call call) {
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = call(buffer + done, size_t(count - done), off_t(position + done));
        // An interrupted call is retried. A call that returns zero (end of file on a read) or
        // fails ends the loop with the count moved so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

}  // namespace

int64_t TFileStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || position_ < 0) return 0;
    const int fd = fd_;
    const int64_t done = Transfer(static_cast<char*>(buffer), count, position_,
                                  [fd](char* p, size_t n, off_t at) { return pread(fd, p, n, at); });
    position_ += done;
    return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    if (count <= 0 || position_ < 0) return 0;
    const int fd = fd_;
    const int64_t done = Transfer(static_cast<const char*>(buffer), count, position_,
                                  [fd](const char* p, size_t n, off_t at) { return pwrite(fd, p, n, at); });
    position_ += done;
    return done;
}

int64_t TFileStream::Seek(int64_t offset, int origin) {
    int64_t base = 0;
    switch (origin) {
    case soFromBeginning: base = 0; break;
    case soFromCurrent: base = position_; break;
    case soFromEnd: {
        struct stat st {};
        // If fstat fails, the end is taken as offset 0.
        base = fstat(fd_, &st) == 0 ? int64_t(st.st_size) : 0;
        break;
    }
    default: return position_;
    }
    int64_t target = 0;
    // A sum that overflows or falls below zero keeps the old position: Seek(-10, soFromBeginning)
    // returns the current one.
    if (__builtin_add_overflow(base, offset, &target) || target < 0) return position_;
    position_ = target;
    return position_;
}
