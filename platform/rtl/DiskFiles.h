// The file steps a save is made of, on disk names (UTF-8 paths): working names beside a file, bytes copied over
// a file that stays the same file, a file given another's owner, group, mode and access, names given and taken.
// Each returns 0 or an errno unless it says otherwise.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <set>
#include <string>

namespace diskfile {

// A journal or a log of the releases before is never larger.
inline constexpr size_t kJournalLimit = 1 << 16;
// Why a new file cannot stand for the old one: its owner, or a group that had access, cannot be given to it.
inline constexpr int kNotGiven = EOWNERDEAD;

int Err();  // errno, EIO where it is 0
int Flush(int fd);
void FlushFolders(const std::set<std::string>& folders);
std::string FolderOf(const std::string& disk);  // with its '/', "" for a bare name
std::string NameOf(const std::string& disk);
const char* Dir(const std::string& folder);
std::string Resolve(const std::string& disk);
std::string Working(const std::string& disk, const char* what);
int Adopt(int fd, const std::string& old, const struct stat& st, bool mustOwn);
int CopyBytes(int in, int out);
int WriteOver(const std::string& from, int fd, const std::string& to);
int MakeAt(const std::string& name, mode_t mode, bool* reused = nullptr);  // a descriptor, or -1 with errno
int Link(const std::string& from, const std::string& to, int flags = 0);
int Rename(const std::string& from, const std::string& to);
bool Unexchangeable(int code);
int Put(const std::string& from, const std::string& to, bool keep);
int CopyFile(const std::string& from, const struct stat& st, const std::string& to);
void Backup(const std::string& from, const std::string& backup);
// Whether the file's access list lets the user `uid`, whose files take the group `gid`, write the file (whose
// group is `fileGid`) but as others may: 1 or 0, -1 for a file without one.
int AclLetsWrite(const std::string& path, uid_t uid, gid_t gid, gid_t fileGid);
void Drop(const std::string& name);
bool MayRename(const std::string& path);
std::string UserName(uid_t uid);
std::string Gbk(const std::string& disk);  // the GBK name of a disk name (itself where it has none)

// Names in journals and logs: fields "length:bytes"; a plain name in the journal's folder, or a whole path.
void Field(std::string& out, const std::string& v);
bool ReadField(const std::string& text, size_t& pos, std::string& out);
std::string Relative(const std::string& path, const std::string& folder);
bool Absolute(const std::string& name, const std::string& folder, std::string& path);

}  // namespace diskfile
