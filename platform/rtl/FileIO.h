// Files by their GBK names. Names on disk are UTF-8; a name that is not valid GBK (or holds a NUL) has no
// name on disk and is never opened under another one: the call fails with errno EILSEQ and touches nothing.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <cerrno>
#include <vector>

// Why a save or an open of a set of files did not go on (beside the errnos).
// Another program is saving the set, or reading it, and did not finish in time.
inline constexpr int kDiskBeingSaved = EDEADLK;
inline constexpr int kDiskBeingRead = EALREADY;
// A killed save's journal that this user cannot roll back: it cannot be read, a file cannot be put back, or a
// kept copy is missing. Nothing of the set was read or moved.
inline constexpr int kDiskUnfinished = EUCLEAN;
// A file this user may write in a folder where they may make no file: the folder is what stands in the way.
inline constexpr int kDiskFolderDenied = ENOTUNIQ;
// A name the save must make is held by a file this save did not make and may not remove (another user's).
inline constexpr int kDiskNameTaken = ENOTEMPTY;

// False, with `out` untouched, when the name has no form on the other side.
bool GbkToDiskName(const std::string& gbk, std::string& disk);
bool DiskNameToGbk(const std::string& disk, std::string& gbk);

// A name that stands for no regular file (a FIFO, a device, a socket): it is neither read nor written.
inline constexpr int kDiskNotAFile = ENXIO;

// As open(2), rename, remove, stat and access, with GBK paths. Open truncates no file already empty, waits for
// nothing, and without O_CREAT opens a regular file only (EISDIR for a folder, kDiskNotAFile for the rest).
int DiskOpen(const std::string& path, int flags, mode_t mode = 0);
bool DiskRename(const std::string& from, const std::string& to);
bool DiskRemove(const std::string& path);
bool DiskStat(const std::string& path, struct stat& st);
bool DiskAccess(const std::string& path, int mode);
bool DiskExists(const std::string& path);
// Whether a file may be replaced: a missing one may; an existing one needs a write bit (the read-only mark,
// which holds for every user) and the caller's write access. False with errno set otherwise.
bool DiskWritable(const std::string& path);
// The same for a name on disk.
bool DiskNameWritable(const std::string& disk);
// The modification time of a file as a local date and time; -1 when it cannot be read.
double FileAge(const std::string& path);
// The whole file; false when it could not be opened or read (or, writing, written whole).
bool DiskReadAll(const std::string& path, std::string& bytes);
bool DiskWriteAll(const std::string& path, const std::string& bytes);
// Writes all the bytes to an open file: 0, or the errno of the write that failed.
int DiskWriteFd(int fd, const void* data, size_t size);

// Why a file could not be written (or, `reading`, read), from its errno: Chinese for the common causes (a
// missing file, writing, is taken for a missing folder), the number for the rest ("" for 0).
std::string FileErrorText(int code, bool reading = false);
// The same for a refused save of `path`, naming first the file that stood in the way where it is another (the
// backup, a working file).
std::string FileSaveErrorText(const std::string& path, const std::string& failed, int code);
// Of a file held by another user at a name a save must make: the file and its owner.
std::string FileHeldText(const std::string& file);
// A user's account name, or their number where the system has none.
std::string DiskUserName(uid_t uid);
// Whether the file system holding `path` (its folder, where it is not there) is mounted read-only.
bool DiskReadOnly(const std::string& path);

// The full form of a path: a relative one starts in the current folder; "." and ".." parts are resolved by
// name, and repeated '/' collapse.
std::string ExpandFileName(const std::string& path);
