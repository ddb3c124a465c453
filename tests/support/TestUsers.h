// Accounts of the tests that save as other users. The save unit judges a writer by its account's own groups, so
// these must exist in the system's account files, not be bare numbers:
//   qmowner    42101, group qmowner 42101, also in qmshared 42103
//   qmmember   42102, group qmmemberown 42104, also in qmshared 42103
//   qmstranger 42105, group qmstranger 42106, in no shared group
// Each piece of work runs in a forked child as its user; "root" stays the superuser.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testusers {

inline constexpr uid_t kOwner = 42101, kMember = 42102, kStranger = 42105;
inline constexpr gid_t kOwnerOwn = 42101, kShared = 42103, kMemberOwn = 42104, kStrangerOwn = 42106;

// Makes the accounts where they are missing (the superuser only; taking turns with other test programs): "" when
// they are there, else why not.
std::string Ensure();

// In a child: takes on the account's own groups (getgrouplist), then its group and user ids. False where it
// cannot.
bool Become(const std::string& user);

// What a piece of work in a child did: its exit code and the text it handed back, or that it was killed.
struct TRan {
    bool finished = false;  // exited by itself
    bool hung = false;      // killed when its time was up
    bool bloated = false;   // killed when its memory grew past the limit
    int code = -1;          // its exit code; 100 where the user could not be taken on
    std::string said;
};

struct TJob {
    std::string user;                 // "root", "qmowner", ...; "" stays this process's own
    std::function<std::string()> run; // what it hands back
};

// Runs each job in a child of its own, `parallel` at a time; a child that outlives `seconds` or grows past
// `maxMb` of resident memory is killed.
std::vector<TRan> Run(const std::vector<TJob>& jobs, double seconds, unsigned parallel = 8, long maxMb = 1024);
TRan Run(const std::string& user, const std::function<std::string()>& run, double seconds = 60, long maxMb = 1024);
// The same for work that answers with an exit code: it, 100 where the user could not be taken on, 200 where the
// child was killed or crashed.
int RunCode(const std::string& user, const std::function<int()>& run, double seconds = 60);

// An ACL as the system stores it (system.posix_acl_access): a version, then per entry its tag, permissions and
// id (kAnyone for none).
inline constexpr uint32_t kAnyone = 0xFFFFFFFF;
std::string Acl(const std::vector<std::array<uint32_t, 3>>& entries);

}  // namespace testusers
