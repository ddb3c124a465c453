/*
 * Makes the test accounts in the system's account files and runs pieces of work in forked children
 * as those users. Ensure runs Make once per process, under a mutex and a file lock shared with
 * other test programs; Make adds the groups, then the users, through the shadow tools or by
 * appending lines to /etc/group and /etc/passwd, and then checks the result. Run starts each job
 * through Start, whose child hands its text back in a memfd, and polls the children every 2 ms,
 * killing those past their time or memory limit. The single-job Run and RunCode wrap it, and Acl
 * lays out the bytes of an ACL.
 */
#include "tests/support/TestUsers.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <thread>

// Passed to posix_spawn so that a tool gets this process's environment.
extern char** environ;

namespace testusers {
namespace {

struct TGroup {
    const char* name;
    gid_t gid;
    const char* members;  // as /etc/group lists them
};
struct TUser {
    const char* name;
    uid_t uid;
    gid_t gid;
    const char* also;  // "" or the one other group
};
const TGroup kGroups[] = {{"qmowner", kOwnerOwn, ""},
                          {"qmshared", kShared, "qmowner,qmmember"},
                          {"qmmemberown", kMemberOwn, ""},
                          {"qmstranger", kStrangerOwn, ""}};
const TUser kUsers[] = {{"qmowner", kOwner, kOwnerOwn, "qmshared"},
                        {"qmmember", kMember, kMemberOwn, "qmshared"},
                        {"qmstranger", kStranger, kStrangerOwn, ""}};

// A shadow tool's run, its output dropped: whether it succeeded.
bool Tool(const std::vector<std::string>& args) {
    // A tool that is not there counts as a failure, so Make falls back to appending the line
    // itself.
    if (::access(args[0].c_str(), X_OK) != 0) return false;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // The path in args[0] is run as given, not searched for.
    const int err = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    // Success only when the spawn worked, the child was reaped and it exited with 0; a tool killed
    // by a signal is a failure.
    return err == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Append(const char* file, const std::string& line) {
    // O_NOFOLLOW refuses a symbolic link at the path; O_APPEND puts the line after the file's last
    // one.
    const int fd = ::open(file, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // A short write counts as a failure, as does a failed fsync.
    const bool ok = ::write(fd, line.data(), line.size()) == ssize_t(line.size()) && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool InGroup(const char* user, gid_t gid, gid_t group) {
    gid_t groups[64];
    int n = 64;
    // getgrouplist fails when the user has more than 64 groups, which is then treated as not being
    // in `group`.
    if (getgrouplist(user, gid, groups, &n) < 0) return false;
    for (int i = 0; i < n; ++i)
        if (groups[i] == group) return true;
    return false;
}

std::string Make() {
    // Groups come first, since each user's useradd names its group by number.
    for (const TGroup& g : kGroups) {
        const struct group* byId = getgrgid(g.gid);
        // A number held under another name is reported, never taken over.
        if (byId && std::strcmp(byId->gr_name, g.name) != 0)
            return std::string("group number ") + std::to_string(g.gid) + " is " + byId->gr_name + "'s";
        if (byId) continue;
        if (getgrnam(g.name)) return std::string("group ") + g.name + " has another number";
        // The fallback line has the /etc/group layout name:x:gid:members.
        if (!Tool({"/usr/sbin/groupadd", "-g", std::to_string(g.gid), g.name}) &&
            !Append("/etc/group", std::string(g.name) + ":x:" + std::to_string(g.gid) + ":" + g.members + "\n"))
            return std::string("group ") + g.name + " cannot be made";
    }
    for (const TUser& u : kUsers) {
        const struct passwd* byId = getpwuid(u.uid);
        if (byId && std::strcmp(byId->pw_name, u.name) != 0)
            return std::string("user number ") + std::to_string(u.uid) + " is " + byId->pw_name + "'s";
        if (!byId) {
            if (getpwnam(u.name)) return std::string("user ") + u.name + " has another number";
            // -M and -N make neither a home nor a group of the user's own; the primary group is
            // given by number.
            std::vector<std::string> add = {"/usr/sbin/useradd", "-u", std::to_string(u.uid), "-g", std::to_string(u.gid),
                                            "-M", "-N", "-d", "/nonexistent", "-s", "/usr/sbin/nologin"};
            if (*u.also) add.insert(add.end(), {"-G", u.also});
            add.push_back(u.name);
            if (!Tool(add) && !Append("/etc/passwd", std::string(u.name) + ":x:" + std::to_string(u.uid) + ":" +
                                                         std::to_string(u.gid) + "::/nonexistent:/usr/sbin/nologin\n"))
                return std::string("user ") + u.name + " cannot be made";
        }
        // Checked for existing users too; where the group cannot be found by name, gid 0 is looked
        // for instead.
        if (*u.also && !InGroup(u.name, u.gid, getgrnam(u.also) ? getgrnam(u.also)->gr_gid : 0) &&
            !Tool({"/usr/sbin/usermod", "-a", "-G", u.also, u.name}))
            return std::string("user ") + u.name + " cannot be put in " + u.also;
    }
    // A final check that holds whichever way the accounts were made; every user with another group
    // must be in kShared.
    for (const TUser& u : kUsers)
        if (!getpwnam(u.name) || (*u.also && !InGroup(u.name, u.gid, kShared)))
            return std::string("user ") + u.name + " is not as the tests need";
    return "";
}

// A child: its number, where it hands back its text, and when it started.
struct TChild {
    pid_t pid = -1;
    int said = -1;
    std::chrono::steady_clock::time_point start;
};

TChild Start(const TJob& job) {
    TChild c;
    // The memfd outlives the fork in both processes; if it cannot be made, said stays -1 and the
    // child's text is lost.
    c.said = memfd_create("qm-said", MFD_CLOEXEC);
    c.start = std::chrono::steady_clock::now();
    c.pid = fork();
    if (c.pid == 0) {
        // Exit code 100 tells the parent that the user could not be taken on.
        if (!Become(job.user)) _exit(100);
        int code = 0;
        std::string said;
        try {
            said = job.run();
        } catch (const std::exception& e) {
            said = std::string("exception: ") + e.what();
            code = 101;
        } catch (...) {
            said = "exception";
            code = 101;
        }
        // Written at offset 0 so that the parent reads it from the start with pread; a short write
        // gives 102.
        if (c.said >= 0 && ::pwrite(c.said, said.data(), said.size(), 0) != ssize_t(said.size())) code = 102;
        // _exit runs no atexit handlers and flushes no stdio in the forked copy.
        _exit(code);
    }
    return c;
}

// The VmRSS figure in kB; 0 when the process or the line is gone, which never counts as bloated.
long ResidentKb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long kb = 0;
    while (f >> key)
        if (key == "VmRSS:" && (f >> kb)) return kb;
    return 0;
}

}  // namespace

std::string Ensure() {
    if (::geteuid() != 0) return "only the superuser can make the test accounts";
    static std::mutex once;
    // "?" means not tried yet; after the first call its verdict, failure included, is returned for
    // the rest of the process.
    static std::string made = "?";
    std::lock_guard<std::mutex> hold(once);
    if (made != "?") return made;
    // Test programs running side by side take turns at the account files.
    const int lock = ::open("/run/lock/qm-test-users.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Without the lock file the accounts are made all the same, without taking turns.
    if (lock >= 0) ::flock(lock, LOCK_EX);
    made = Make();
    // Closing the descriptor releases the flock.
    if (lock >= 0) ::close(lock);
    return made;
}

bool Become(const std::string& user) {
    if (user.empty()) return true;
    // "root" switches nothing; it only succeeds where this process already is the superuser.
    if (user == "root") return ::geteuid() == 0;
    struct passwd* pw = getpwnam(user.c_str());
    if (!pw) return false;
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;
    gid_t groups[64];
    int n = 64;
    if (getgrouplist(user.c_str(), gid, groups, &n) < 0) return false;
    // The user id goes last, since once it is dropped the groups can no longer be changed; setting
    // real, effective and saved ids leaves no way back.
    return ::setgroups(size_t(n), groups) == 0 && ::setresgid(gid, gid, gid) == 0 && ::setresuid(uid, uid, uid) == 0;
}

std::vector<TRan> Run(const std::vector<TJob>& jobs, double seconds, unsigned parallel, long maxMb) {
    std::vector<TRan> out(jobs.size());
    for (const TJob& job : jobs)
        if (!job.user.empty() && job.user != "root") {
            // Called once at most, whatever the number of jobs with named users.
            Ensure();  // a user it could not make fails in the child
            break;
        }
    std::vector<std::pair<size_t, TChild>> running;
    size_t next = 0;
    while (next < jobs.size() || !running.empty()) {
        // A `parallel` of 0 runs one at a time.
        while (next < jobs.size() && running.size() < std::max(parallel, 1u)) {
            running.emplace_back(next, Start(jobs[next]));
            ++next;
        }
        for (size_t k = 0; k < running.size();) {
            auto& [i, c] = running[k];
            TRan& r = out[i];
            int status = 0;
            // A failed fork leaves pid -1: done is -1, so the job is neither finished nor given a
            // code.
            pid_t done = c.pid < 0 ? -1 : ::waitpid(c.pid, &status, WNOHANG);
            if (done == 0) {
                const double age = std::chrono::duration<double>(std::chrono::steady_clock::now() - c.start).count();
                // With seconds 60, a child 60.5 s old is hung; memory is read only when it is not.
                r.hung = age > seconds;
                r.bloated = !r.hung && ResidentKb(c.pid) > maxMb * 1024;
                if (!r.hung && !r.bloated) {
                    ++k;
                    continue;
                }
                ::kill(c.pid, SIGKILL);
                done = ::waitpid(c.pid, &status, 0);
            }
            // finished only for a child that exited by itself, not one killed here.
            if (done == c.pid && WIFEXITED(status) && !r.hung && !r.bloated) {
                r.finished = true;
                r.code = WEXITSTATUS(status);
            } else if (done == c.pid && WIFSIGNALED(status)) {
                // The negated signal number: SIGKILL gives -9.
                r.code = -WTERMSIG(status);
            }
            struct stat st {};
            // The text is read even from a killed child, up to what it had written.
            if (c.said >= 0 && ::fstat(c.said, &st) == 0 && st.st_size > 0) {
                r.said.resize(size_t(st.st_size));
                if (::pread(c.said, r.said.data(), r.said.size(), 0) != st.st_size) r.said.clear();
            }
            if (c.said >= 0) ::close(c.said);
            // k stays, so the element moved into its place is checked next.
            running.erase(running.begin() + long(k));
        }
        if (!running.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return out;
}

TRan Run(const std::string& user, const std::function<std::string()>& run, double seconds, long maxMb) {
    return Run({{user, run}}, seconds, 1, maxMb).front();
}

int RunCode(const std::string& user, const std::function<int()>& run, double seconds) {
    // The child's int is handed back as its text.
    const TRan r = Run(user, [&] { return std::to_string(run()); }, seconds);
    // A finished child only exits with 100 when Become failed, since after the work it exits with
    // 0, 101 or 102.
    if (r.finished && r.code == 100) return 100;
    // Killed, crashed, an exception (101), a failed write (102) or no text all give 200.
    if (!r.finished || r.code != 0 || r.said.empty()) return 200;
    return std::stoi(r.said);
}

std::string Acl(const std::vector<std::array<uint32_t, 3>>& entries) {
    std::string out;
    // Writes v little-endian in `bytes` bytes: put(2, 4) appends 02 00 00 00.
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (auto& [tag, perm, id] : entries) {
        // Each entry takes 8 bytes: tag 2, permissions 2, id 4.
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    }
    return out;
}

}  // namespace testusers
