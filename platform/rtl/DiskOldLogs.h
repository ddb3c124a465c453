// The logs of the two releases before (".name.qm<pid>-<hex>.log", beside a set's first name), which knew the old
// and new files by device and inode, and the second also by size and a hash of the bytes.
#pragma once

#include <string>

// Puts back every set a log beside `first` (a disk name) names as cut, and removes the logs and the working
// files of writers that are gone. 0, or kDiskUnfinished or the errno of the file `failed` that could not be proven
// or put back; its log and old files then stay.
int DiskRecoverOldLogs(const std::string& first, std::string& failed);
