// File stream of the fixed-record layer formats: read mode maps the whole file once and serves
// every read from the view; write mode writes a newly created file, holding its bytes and writing them in large
// pieces (a write's error may surface at a later call, at the latest at Close).
// Another program may cut the file short while it is mapped. The pages it took away read as zeros instead of
// stopping the program, and the stream remembers that they did: Read, and CheckView for readers that look at
// the view in place, then raise EReadError with message 0030 and the cause "文件已被另一个程序修改。".
// The bytes after the new end on its own page read as zeros without a fault: readers check what they read with
// CheckThrough, and call CheckSize where the data seems to end before the file did.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/rtl/Classes.h"

class TGIS_MappedStream : public TStream {
public:
    // Raises EFOpenError with message 0030 (system error code, path) and the cause in Chinese when the file
    // cannot be mapped (missing, unreadable, empty, a folder) or created.
    TGIS_MappedStream(const std::string& path, bool writable);
    // Releases what Close has not, and writes what is held; a failure there cannot be reported.
    ~TGIS_MappedStream() override;
    // Unmaps the view (read mode holds no descriptor) or closes the file written; a failing step stops the
    // release and raises EFOpenError with message 0030 (system error code, path). Write mode writes what is held
    // first, and reads back from the disk the last bytes written over bytes already there (a header written after
    // the records), raising EWriteError naming the file when they did not arrive. Writers close before they
    // commit, so a file the system could not finish is not taken for saved. Later calls do nothing.
    void Close();
    TGIS_MappedStream(const TGIS_MappedStream&) = delete;
    TGIS_MappedStream& operator=(const TGIS_MappedStream&) = delete;
    // Views mapped under a guard at once; one more is read into memory of its own.
    static constexpr int kGuardedViews = 16384;

    // Read mode: exactly `count` bytes or EReadError naming the failed check.
    int64_t Read(void* buffer, int64_t count) override;
    // Write mode: writes at Position; Position and Size follow the file.
    int64_t Write(const void* buffer, int64_t count) override;
    // No bounds check: the next Read catches a position outside the file.
    int64_t Seek(int64_t offset, int origin) override;

    int64_t Position() const { return position_; }
    int64_t Size() const { return size_; }
    const std::string& Path() const { return path_; }
    std::string DiskFileName() const override { return path_; }
    // The mapped file (read mode), for readers that look at records in place; they call CheckView after
    // looking.
    const uint8_t* Memory() const { return view_; }
    // Raises the read error when some part of the view has been read as zeros because the file lost it.
    void CheckView() const {
        if (lost_ && lost_->load(std::memory_order_relaxed)) RaiseChanged();
    }
    // The read error when bytes before `end` may have read as zeros a cut left: a cut that reached them leaves
    // the page after theirs wholly past the end, which is touched; on the file's last page only its size tells.
    void CheckThrough(int64_t end) const {
        if (!lost_) return;  // memory of its own holds what was there at the open
        const int64_t next = (end + pageMask_) & ~pageMask_;
        if (next >= 0 && next < size_)
            static_cast<void>(*static_cast<const volatile uint8_t*>(view_ + next));
        else
            CheckSize();
        CheckView();
    }
    // The read error when the file is now shorter than when it was opened.
    void CheckSize() const;
    // For bytes of a guarded view that no longer hold together after they were checked: the read error when the
    // file of the view holding `at` was cut. Nothing for memory of no view.
    static void CheckMemory(const void* at);

private:
    // 0030 with the system error code and the path, then the cause in words (`why`, else the code's).
    [[noreturn]] void Raise(int code, const char* why = nullptr) const;
    [[noreturn]] void RaiseChanged() const;
    // Read mode: maps the open file under a guard, or, where it cannot or on FUSE, reads it into memory of its own.
    // 0, or the system error code and `why`, the cause.
    int Load(const char*& why);
    void Unload();
    // Write mode: writes what is held; false, with errno, when the system did not take all of it.
    bool Flush();

    int fd_ = -1;  // write mode only
    bool writable_;
    // The file of the view, to tell whether its name still leads to it.
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    const uint8_t* view_ = nullptr;
    // The guard's flag while the view is a guarded map; nullptr for a view of its own.
    const std::atomic<bool>* lost_ = nullptr;
    int guard_ = -1;
    int64_t pageMask_ = 4095;
    int64_t position_ = 0;
    int64_t size_ = 0;
    std::string path_;
    // Write mode: bytes held from heldAt_ on; the end of what is on the disk; the last bytes written over what
    // was on the disk, at lastAt_.
    static constexpr size_t kHeldBytes = 8 << 20;
    std::string held_;
    int64_t heldAt_ = 0, diskEnd_ = 0, lastAt_ = -1;
    std::string last_;
};

// Raises EWriteError naming `path` unless the disk holds `bytes` at `at` of it, read through a descriptor of its
// own: some file systems (FAT through FUSE) drop a write over a small file's start and say it was done.
void GisCheckWritten(const std::string& path, int64_t at, const std::string& bytes);
