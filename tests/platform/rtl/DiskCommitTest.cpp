#include "platform/rtl/DiskCommit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/sched.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <array>
#include <map>
#include <set>
#include <sstream>

#include "platform/rtl/Classes.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/IniFiles.h"
#include "tests/engine/ExportTestUtil.h"
#include "tests/gis/layers/FatMount.h"
#include "tests/support/TestUsers.h"

namespace tu = testusers;

namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// A journal as a save writes it before the first target changes: per file how its old file is kept (0 none,
// 1 another name, 2 a whole copy, 3 a copy, the new file renamed) and the target.
std::string Journal(const std::vector<std::pair<int, std::string>>& entries) {
    std::string text = "qm-journal 2\n" + std::to_string(entries.size()) + "\n";
    for (auto& [mode, name] : entries) text += std::to_string(mode) + " " + std::to_string(name.size()) + ":" + name + "\n";
    return text + "end\n";
}

// The number of a process that has ended.
long DeadPid() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

std::string Working(const std::string& set, long pid, const std::string& hex, const char* kind) {
    return "." + set + ".qm" + std::to_string(pid) + "-" + hex + "." + kind;
}

// A log of one set as the release before wrote it: the count of files, then per file its name, where its old file
// is, whether that is kept, whether there was one, and the old and the new file's identity (Ids).
std::string Log(const std::vector<std::vector<std::string>>& entries) {
    std::string text = "qm-commit 2\n" + std::to_string(std::to_string(entries.size()).size()) + ":" +
                       std::to_string(entries.size()) + "\n";
    for (auto& fields : entries) {
        for (const std::string& f : fields) text += std::to_string(f.size()) + ":" + f;
        text += "\n";
    }
    return text;
}

std::vector<std::string> Ids(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    // Device, inode, size, modification time; the hash is only looked at where the others differ.
    return {std::to_string(st.st_dev), std::to_string(st.st_ino), std::to_string(st.st_size),
            std::to_string(st.st_mtim.tv_sec * 1000000000ULL + st.st_mtim.tv_nsec), "0"};
}


struct stat Status(const std::string& p) {
    struct stat st {};
    lstat(p.c_str(), &st);
    return st;
}

std::string Attribute(const std::string& p, const char* name) {
    char buf[256];
    const ssize_t n = getxattr(p.c_str(), name, buf, sizeof buf);
    return n < 0 ? "<none>" : std::string(buf, size_t(n));
}

}  // namespace

// Owners that are not the superuser: the tests run as the superuser, who can give files to any number.
constexpr uid_t kOwner = testusers::kOwner, kMember = testusers::kMember;
constexpr gid_t kShared = testusers::kShared, kMemberOwn = testusers::kMemberOwn;

// Runs `save` as qmmember (in the group kShared): its result, or 100 where no other user can be taken on.
int AsMember(const std::function<int()>& save) { return testusers::RunCode("qmmember", save); }

// A colleague's save in a sticky group folder, where the owner's backup can be neither replaced nor removed by
// them: the backup stays as it is, never written into, whether it has one name or others (the owner's keepsake).
TEST(DiskCommit, AColleaguesSaveLeavesABackupWithOtherNamesAsItIs) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users here";
    for (const int keepsake : {0, 1, 2}) {  // 2: a third user's keepsake, saved from within the folder
        const std::string d = TestDir("commit"), a = d + "/a.ini";
        ASSERT_EQ(chown(d.c_str(), 0, kShared), 0);
        ASSERT_EQ(chmod(d.c_str(), 03775), 0);
        for (auto& [name, text] : {std::pair<std::string, std::string>{a, "v2"}, {a + "~", "v1"}}) {
            ASSERT_TRUE(DiskWriteAll(name, text));
            ASSERT_EQ(chown(name.c_str(), name == a || keepsake < 2 ? kOwner : testusers::kStranger, kShared), 0);
            ASSERT_EQ(chmod(name.c_str(), 0664), 0);
        }
        if (keepsake) {
            ASSERT_EQ(link((a + "~").c_str(), (d + "/v1.ini").c_str()), 0);
        }
        EXPECT_EQ(AsMember([&] { return keepsake == 2 && chdir(d.c_str()) ? -1 : DiskReplace(a, "v3", a + "~"); }), 0)
            << keepsake;
        EXPECT_EQ(ReadFile(a), "v3") << keepsake;
        EXPECT_EQ(ReadFile(a + "~"), "v1") << keepsake;
    }
}

// Files whose new content cannot be in a new file: another user's that a colleague may write, the user's own
// whose group the user is not in, one with other hard links. Each is written over in place, so owner, group,
// mode and links stay; the superuser's save gives a new file the old one's owner instead. A file the user may
// not write at all is refused with that cause, and nothing is left beside any of them.
TEST(DiskCommit, AnotherUsersFileStaysTheirs) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users here";
    const std::string d = TestDir("commit");
    const std::string a = d + "/shared.txt", own = d + "/own.txt", linked = d + "/linked.txt", ro = d + "/ro.txt";
    ASSERT_TRUE(DiskWriteAll(a, "old"));
    ASSERT_EQ(chown(a.c_str(), kOwner, kShared), 0);
    ASSERT_EQ(chmod(a.c_str(), 0664), 0);
    ASSERT_EQ(chmod(d.c_str(), 0777), 0);
    ASSERT_EQ(DiskReplace(a, "root's"), 0);
    EXPECT_EQ(ReadFile(a), "root's");
    EXPECT_EQ(Status(a).st_uid, kOwner);
    EXPECT_EQ(Status(a).st_gid, kShared);
    EXPECT_EQ(Status(a).st_mode & 07777, 0664u);

    ASSERT_TRUE(DiskWriteAll(own, "own old"));
    ASSERT_EQ(chown(own.c_str(), kMember, 0), 0);
    ASSERT_EQ(chmod(own.c_str(), 0644), 0);
    ASSERT_TRUE(DiskWriteAll(linked, "linked old"));
    ASSERT_EQ(link(linked.c_str(), (d + "/other-name").c_str()), 0);
    ASSERT_EQ(chown(linked.c_str(), kMember, kMemberOwn), 0);
    ASSERT_TRUE(DiskWriteAll(ro, "read only"));
    ASSERT_EQ(chown(ro.c_str(), kOwner, kShared), 0);
    ASSERT_EQ(chmod(ro.c_str(), 0644), 0);
    const ino_t inode = Status(a).st_ino;
    const int rc = AsMember([&] {
        if (DiskReplace(a, "member's") != 0) return 1;
        if (DiskReplace(own, "own new", own + "~") != 0) return 2;
        if (DiskReplace(linked, "linked new") != 0) return 3;
        return DiskReplace(ro, "never") == EACCES ? 0 : 4;
    });
    if (rc == 100) GTEST_SKIP() << "no other user can be taken on here";
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadFile(a), "member's");
    EXPECT_EQ(Status(a).st_ino, inode);
    EXPECT_EQ(Status(a).st_uid, kOwner);
    EXPECT_EQ(Status(a).st_gid, kShared);
    EXPECT_EQ(Status(a).st_mode & 07777, 0664u);
    EXPECT_EQ(ReadFile(own), "own new");
    EXPECT_EQ(Status(own).st_gid, 0u);
    EXPECT_EQ(ReadFile(own + "~"), "own old");
    EXPECT_EQ(ReadFile(d + "/other-name"), "linked new");
    EXPECT_EQ(Status(linked).st_nlink, 2u);
    EXPECT_EQ(ReadFile(ro), "read only");
    EXPECT_EQ(Names(d), (std::set<std::string>{"shared.txt", "own.txt", "own.txt~", "linked.txt", "other-name", "ro.txt"}));
    EXPECT_EQ(FileErrorText(EACCES), "没有访问权限。");
}

// A link, into another folder or to a file not made yet, is written through: the file it names takes the new
// content in its own folder, its backup beside it, and the link stays a link. A set may hold one.
TEST(DiskCommit, ALinkIsWrittenThroughToTheFileItNames) {
    const std::string d = TestDir("commit");
    fs::create_directories(d + "/a");
    fs::create_directories(d + "/b");
    ASSERT_TRUE(DiskWriteAll(d + "/b/real.ini", "old"));
    ASSERT_EQ(symlink("../b/real.ini", (d + "/a/link.ini").c_str()), 0);
    ASSERT_EQ(DiskReplace(d + "/a/link.ini", "new", d + "/a/link.ini~"), 0);
    EXPECT_TRUE(fs::is_symlink(d + "/a/link.ini"));
    EXPECT_EQ(ReadFile(d + "/b/real.ini"), "new");
    EXPECT_EQ(ReadFile(d + "/b/real.ini~"), "old");

    ASSERT_EQ(symlink("../b/later.ini", (d + "/a/later.ini").c_str()), 0);
    ASSERT_EQ(DiskReplace(d + "/a/later.ini", "made", d + "/a/later.ini~"), 0);
    EXPECT_TRUE(fs::is_symlink(d + "/a/later.ini"));
    EXPECT_EQ(ReadFile(d + "/b/later.ini"), "made");
    // A link to a file that cannot be made stays a link: the save is refused.
    ASSERT_EQ(symlink("../nowhere/gone.ini", (d + "/a/gone.ini").c_str()), 0);
    EXPECT_EQ(DiskReplace(d + "/a/gone.ini", "lost"), ENOENT);
    EXPECT_TRUE(fs::is_symlink(d + "/a/gone.ini"));
    // The file such a link names is made for the save: a save given up leaves none.
    ASSERT_EQ(symlink("../b/never.ini", (d + "/a/never.ini").c_str()), 0);
    {
        TDiskSave save({d + "/a/never.ini"});
        ASSERT_EQ(save.Create(0), 0);
    }

    ASSERT_TRUE(DiskWriteAll(d + "/b/p.mif", "old mif"));
    ASSERT_TRUE(DiskWriteAll(d + "/a/p.mid", "old mid"));
    ASSERT_EQ(symlink((d + "/b/p.mif").c_str(), (d + "/a/p.mif").c_str()), 0);
    TDiskSave save({d + "/a/p.mif", d + "/a/p.mid"});
    ASSERT_EQ(save.Create(0), 0);
    ASSERT_EQ(save.Create(1), 0);
    ASSERT_EQ(save.Write(0, "new mif", 7), 0);
    ASSERT_EQ(save.Write(1, "new mid", 7), 0);
    ASSERT_EQ(save.Commit(), 0);
    EXPECT_TRUE(fs::is_symlink(d + "/a/p.mif"));
    EXPECT_EQ(ReadFile(d + "/a/p.mif"), "new mif");
    EXPECT_EQ(ReadFile(d + "/a/p.mid"), "new mid");
    // Two targets that are one file are refused before anything moves: no open is then stopped by a journal.
    ASSERT_EQ(symlink("p.mid", (d + "/a/q.mid").c_str()), 0);
    TDiskSave one({d + "/a/p.mid", d + "/a/q.mid"});
    ASSERT_TRUE(one.Create(0) == 0 && one.Create(1) == 0 && one.Write(0, "mid 1", 5) == 0 && one.Write(1, "mid 2", 5) == 0);
    EXPECT_EQ(one.Commit(), kDiskNameTaken);
    EXPECT_EQ(ReadFile(d + "/a/p.mid"), "new mid");
    EXPECT_EQ(DiskRecover({d + "/a/p.mid", d + "/a/q.mid"}), 0);
    fs::remove(d + "/a/q.mid");
    EXPECT_EQ(Names(d + "/a"), (std::set<std::string>{"link.ini", "later.ini", "gone.ini", "never.ini", "p.mif", "p.mid"}));
    EXPECT_EQ(Names(d + "/b"), (std::set<std::string>{"real.ini", "real.ini~", "later.ini", "p.mif"}));
}

// The new file has the old one's ACL and extended attributes, and its mode, from before its first byte: a
// private file's new content is never in a file others may read, even while it is written.
TEST(DiskCommit, TheNewFileHasTheOldOnesAccessBeforeItsContent) {
    const std::string d = TestDir("commit");
    const std::string a = d + "/acl.txt", p = d + "/private.txt";
    ASSERT_TRUE(DiskWriteAll(a, "old"));
    chmod(a.c_str(), 0640);
    // owner rw, user kOwner rw, group r, mask rw, others none
    const std::string acl = tu::Acl({{1, 6, tu::kAnyone}, {2, 6, kOwner}, {4, 4, tu::kAnyone}, {0x10, 6, tu::kAnyone},
                                 {0x20, 0, tu::kAnyone}});
    if (setxattr(a.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
        setxattr(a.c_str(), "user.note", "kept", 4, 0) != 0)
        GTEST_SKIP() << "this file system keeps no ACL or attributes: " << std::strerror(errno);
    const mode_t mode = Status(a).st_mode & 07777;
    ASSERT_EQ(DiskReplace(a, "new", a + "~"), 0);
    EXPECT_EQ(ReadFile(a), "new");
    EXPECT_EQ(Attribute(a, "system.posix_acl_access"), acl);
    EXPECT_EQ(Attribute(a, "user.note"), "kept");
    EXPECT_EQ(Status(a).st_mode & 07777, mode);

    const mode_t mask = umask(022);
    ASSERT_TRUE(DiskWriteAll(p, "old"));
    chmod(p.c_str(), 0600);
    TDiskSave f({p});
    ASSERT_EQ(f.Create(0), 0);
    struct stat st {};
    ASSERT_EQ(fstat(f.Fd(0), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "before its content";
    umask(mask);

    // The journal, which names the set where no unnamed file can be made, has the first file's group and read access.
    const std::string g = d + "/g.mif";
    if (geteuid() != 0) return;
    ASSERT_TRUE(DiskWriteAll(g, "old") && chown(g.c_str(), kOwner, kShared) == 0 && chmod(g.c_str(), 0640) == 0);
    DiskCommitUnnamedFiles(false);
    TDiskSave named({g});
    EXPECT_EQ(named.Create(0), 0);
    DiskCommitUnnamedFiles(true);
    EXPECT_EQ(Status(d + "/.g.mif.qm-journal").st_gid, kShared);
    EXPECT_EQ(Status(d + "/.g.mif.qm-journal").st_mode & 0777, 0640u);
}

namespace {

int SavePair(const std::string& mif, const std::string& text) {
    const std::string mid = mif.substr(0, mif.size() - 4) + ".mid";
    TDiskSave save({mif, mid});
    if (int err = save.Begin()) return err;
    if (save.Create(0) != 0 || save.Create(1) != 0) return -1;
    if (save.Write(0, text.data(), text.size()) != 0 || save.Write(1, text.data(), text.size()) != 0) return -1;
    return save.Commit();
}

int InotifyFds() {
    int n = 0;
    for (auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        n += fs::read_symlink(e.path(), ec).string().find("inotify") != std::string::npos;
    }
    return n;
}

}  // namespace

// Turns belong to a set: a reader of one set never holds up the save of another in its folder. A save that must
// wait for a reader of its own set, or an open for a save, gives up after the wait and says which.
TEST(DiskCommit, AReaderHoldsUpOnlyItsOwnSetAndEachSideSaysWhy) {
    const std::string d = TestDir("commit");
    ASSERT_EQ(SavePair(d + "/a.mif", "a1"), 0);
    ASSERT_EQ(SavePair(d + "/b.mif", "b1"), 0);
    {
        TDiskReadTurn reading({d + "/a.mif"});
        ASSERT_EQ(reading.Error(), 0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(SavePair(d + "/b.mif", "b2"), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
        EXPECT_EQ(ReadFile(d + "/b.mid"), "b2");
        TDiskReadTurn another({d + "/a.mif"});
        EXPECT_EQ(another.Error(), 0) << "readers share a turn";
        EXPECT_EQ(SavePair(d + "/a.mif", "a2"), kDiskBeingRead);
        EXPECT_EQ(ReadFile(d + "/a.mif"), "a1");
    }
    EXPECT_EQ(FileErrorText(kDiskBeingRead), "另一个程序正在读取这些文件，文件没有保存。");
    // A save holding the set: an open waits, then says the files are being saved, not written.
    const int held = open((d + "/a.mif").c_str(), O_RDWR | O_CLOEXEC);
    struct flock l {};
    l.l_type = F_WRLCK;
    ASSERT_EQ(fcntl(held, F_OFD_SETLK, &l), 0);
    TDiskReadTurn refused({d + "/a.mif"});
    EXPECT_EQ(refused.Error(), kDiskBeingSaved);
    close(held);
    EXPECT_EQ(FileErrorText(kDiskBeingSaved, true), "另一个程序正在保存这些文件，文件没有打开。");
    // Saves in many folders hold nothing of the system's for good.
    for (int i = 0; i < 40; ++i) {
        fs::create_directories(d + "/f" + std::to_string(i));
        ASSERT_EQ(DiskReplace(d + "/f" + std::to_string(i) + "/x.ini", "x"), 0);
    }
    EXPECT_EQ(InotifyFds(), 0);
}

// ---- The set's turn: a record lock on the open description of the set's first file ----------------------------

namespace {

// A user who may only read the set: the turn's lock must not let them hold a save off but as a reader.
constexpr uid_t kReader = 42105;
constexpr int kFlock = -1, kFlockShared = -2;  // an flock(LOCK_EX or LOCK_SH) in place of a record lock

// Another process holding `file`: `reader` opens it as kReader, read only; else as the superuser, for writing.
// It holds `lock` until the holder goes.
class THolder {
public:
    THolder(const std::string& file, bool reader, int lock) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            bool ok = !reader || (setgroups(0, nullptr) == 0 && setresgid(kReader, kReader, kReader) == 0 &&
                                  setresuid(kReader, kReader, kReader) == 0);
            const int fd = ok ? open(file.c_str(), (reader || lock < 0 ? O_RDONLY : O_RDWR) | O_CLOEXEC) : -1;
            struct flock l {};
            l.l_type = short(lock);
            l.l_whence = SEEK_SET;
            ok = fd >= 0 && (lock < 0 ? flock(fd, (lock == kFlock ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0
                                      : fcntl(fd, F_OFD_SETLK, &l) == 0);
            const char said = ok ? '1' : '0';
            if (write(ready[1], &said, 1) != 1) _exit(1);
            for (;;) pause();
        }
        close(ready[1]);
        char said = '0';
        held_ = pid_ > 0 && read(ready[0], &said, 1) == 1 && said == '1';
        close(ready[0]);
    }
    ~THolder() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    THolder(const THolder&) = delete;
    THolder& operator=(const THolder&) = delete;
    bool Held() const { return held_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

}  // namespace

// What another program holding the set's first file lets an open (a reader's turn), a recovery (what an open or
// a save does first) and a save do. A reader, even one who may only read the file, holds off a save only by a
// read lock and then only until the save's wait is over; an flock of a reader's holds off nothing. A save's write
// lock holds off an open. Each side that gives up says which side it met.
TEST(DiskCommitTurn, WhatAnotherProgramsHoldOfTheFirstFileHoldsOff) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can act as a reader who may not write the set";
    const struct {
        const char* what;
        bool reader;
        int lock;
        const char* act;  // "open", "recover" or "save"
        int code;         // what the act returns
        bool folder = false, fat = false;  // the holder holds the set's folder; the set is on FAT, else not there yet
    } cases[] = {
        {"a reader's flock", true, kFlock, "recover", 0},
        {"a reader's flock", true, kFlock, "save", 0},
        {"a reader's flock", true, kFlock, "open", 0},
        {"a reader's read lock", true, F_RDLCK, "open", 0},
        {"a reader's read lock", true, F_RDLCK, "save", kDiskBeingRead},
        {"a save's write lock", false, F_WRLCK, "open", kDiskBeingSaved},
        {"a reader's flock of the folder of a set not there yet", true, kFlock, "save", 0, true},
        {"a reader's turn on FAT", false, kFlockShared, "save", kDiskBeingRead, true, true},
        {"a save's turn on FAT", false, kFlock, "save", kDiskBeingSaved, true, true},
    };
    for (const auto& c : cases) {
        struct Fat : FatMount {
            ~Fat() { Unmount(); }
        } fat;
        std::string d = TestDir("turn"), why;
        if (c.fat && !(why = fat.Mount(d += "/fat")).empty()) GTEST_SKIP() << "no FAT here: " << why;
        const std::string file = d + "/s.ini", when = std::string(c.what) + ", " + c.act;
        if (!c.folder || c.fat) {
            ASSERT_TRUE(DiskWriteAll(file, "old") && (c.fat || chmod(file.c_str(), 0644) == 0));
        }
        const THolder holder(c.folder ? d : file, c.reader, c.lock);
        ASSERT_TRUE(holder.Held()) << when << ": the holder could not take its lock";
        const auto start = std::chrono::steady_clock::now();
        int got = -1;
        if (std::string(c.act) == "open") {
            const TDiskReadTurn turn({file});
            got = turn.Error();
        } else if (std::string(c.act) == "recover") {
            got = DiskRecover({file});
        } else {
            got = DiskReplace(file, "new");
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(got, c.code) << when;
        // Given up after the whole wait, or gone on at once, well within it.
        if (c.code) {
            EXPECT_GE(waited, std::chrono::seconds(4)) << when << ": gave up before the wait was over";
        } else {
            EXPECT_LT(waited, std::chrono::seconds(2)) << when << ": held off";
        }
        EXPECT_EQ(ReadFile(file), std::string(c.act) == "save" && c.code == 0 ? "new" : "old") << when;
        EXPECT_EQ(Names(d), std::set<std::string>{"s.ini"}) << when;
    }
    EXPECT_EQ(FileErrorText(kDiskBeingRead), "另一个程序正在读取这些文件，文件没有保存。");
    EXPECT_EQ(FileErrorText(kDiskBeingSaved, true), "另一个程序正在保存这些文件，文件没有打开。");
}

namespace {


// What a name holds, to tell whether anything changed it: kind and mode, inode, owner, names, and a file's
// bytes, a link's target or a folder's names.
struct TSeen {
    bool there = false;
    mode_t mode = 0;
    ino_t ino = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    nlink_t links = 0;
    std::string content;
    bool operator==(const TSeen&) const = default;
};

// A file's bytes, where it is a file: nothing a test reads may keep it waiting (a FIFO, a device).
std::string Bytes(const std::string& p) {
    const int fd = open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) close(fd);
        return "<not a file>";
    }
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    close(fd);
    return out;
}

TSeen Seen(const std::string& p) {
    TSeen s;
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0) return s;
    s = {true, st.st_mode, st.st_ino, st.st_uid, st.st_gid, st.st_nlink, ""};
    if (S_ISREG(st.st_mode)) {
        s.content = Bytes(p);
    } else if (S_ISLNK(st.st_mode)) {
        s.content = fs::read_symlink(p).string();
    } else if (S_ISDIR(st.st_mode)) {
        for (const std::string& n : Names(p)) s.content += n + "/";
    }
    return s;
}

std::ostream& operator<<(std::ostream& o, const TSeen& s) {
    if (!s.there) return o << "nothing";
    return o << std::oct << s.mode << std::dec << " inode " << s.ino << " of " << s.uid << ":" << s.gid << ", "
             << s.links << " names, \"" << s.content << "\"";
}

// Every name in a folder with what it holds.
std::map<std::string, TSeen> SeenAll(const std::string& dir) {
    std::map<std::string, TSeen> out;
    for (const std::string& n : Names(dir)) out[n] = Seen(dir + "/" + n);
    return out;
}

// A file's identity as a journal gives it: "dev ino size mtime_ns", zeros for none.
std::string Id(const std::string& p) {
    struct stat st {};
    if (stat(p.c_str(), &st) != 0) return "0 0 0 0";
    return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
           std::to_string(st.st_mtim.tv_sec * 1000000000ULL + st.st_mtim.tv_nsec);
}

// A journal of the form saves write now, of a save that had not committed, in `dir`, naming per entry (mode,
// name) with the identities of what is there: the old file (the kept one where it is another name of it), the kept
// copy, the file at the name; its own identity none, as a copied journal's. A name with a path in it is written as
// it is.
std::string JournalNow(const std::string& dir, const std::vector<std::pair<int, std::string>>& entries) {
    std::string text = "qm-journal 5\nm\n0 0\n" + std::to_string(entries.size()) + "\n";
    for (auto& [mode, name] : entries) {
        const std::string target = name[0] == '/' ? name : dir + "/" + name;
        const size_t slash = target.rfind('/');
        const std::string keep = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".qm-keep";
        const std::string none = "0 0 0 0";
        text += std::to_string(mode) + " " + std::to_string(name.size()) + ":" + name + " " +
                (mode == 0 ? none : Id(mode == 1 ? keep : target)) + " " + (mode == 0 ? none : Id(keep)) + " " +
                Id(target) + "\n";
    }
    return text + "end\n";
}

std::vector<std::string> Fields(const std::string& text) {
    std::vector<std::string> out(1);
    for (char ch : text)
        if (ch == '\n') out.emplace_back();
        else out.back() += ch;
    return out;
}

// A file of `bytes`, given to uid:gid with `mode`.
bool Give(const std::string& p, const std::string& bytes, uid_t uid, gid_t gid, mode_t mode) {
    return DiskWriteAll(p, bytes) && chown(p.c_str(), uid, gid) == 0 && chmod(p.c_str(), mode) == 0;
}
bool Folder(const std::string& p, uid_t uid, gid_t gid, mode_t mode) {
    fs::create_directories(p);
    return chown(p.c_str(), uid, gid) == 0 && chmod(p.c_str(), mode) == 0;
}

// What the child that ran a piece of work did, for a failure's message.
std::string Ended(const tu::TRan& r) {
    if (r.hung) return "hung";
    if (r.bloated) return "grew past the memory limit";
    return r.finished ? "exited " + std::to_string(r.code) + ": " + r.said : "was killed by signal " + std::to_string(-r.code);
}

// The faults of a table's many cases, told as a count per kind of case and the first few whole.
class TFaults {
public:
    void Add(const std::string& group, const std::string& fault) {
        if (shown_.size() < 300) shown_.push_back(group + ": " + fault);
        ++perGroup_[group];
    }
    bool Any() const { return !perGroup_.empty(); }
    std::string Report(size_t cases) const {
        std::ostringstream o;
        size_t wrong = 0;
        for (auto& [g, n] : perGroup_) wrong += n;
        o << wrong << " faults in " << cases << " cases\n";
        for (const std::string& s : shown_) o << "  " << s << "\n";
        o << "faults per case:\n";
        for (auto& [g, n] : perGroup_) o << "  " << n << "  " << g << "\n";
        return o.str();
    }

private:
    std::vector<std::string> shown_;
    std::map<std::string, int> perGroup_;
};

std::string Octal(mode_t mode) {
    std::ostringstream o;
    o << std::oct << mode;
    return o.str();
}

// A save's or open's result for a failure's message.
std::string Code(int rc) {
    switch (rc) {
        case 0: return "0";
        case kDiskNameTaken: return "kDiskNameTaken";
        case kDiskUnfinished: return "kDiskUnfinished";
        case kDiskBeingSaved: return "kDiskBeingSaved";
        case kDiskBeingRead: return "kDiskBeingRead";
        case kDiskFolderDenied: return "kDiskFolderDenied";
        default: return std::to_string(rc) + " (" + std::strerror(rc) + ")";
    }
}

std::string Old(const std::string& path) { return "private " + path.substr(path.rfind('/') + 1); }
std::string New(const std::string& path) { return "saved " + path.substr(path.rfind('/') + 1); }

}  // namespace

// Whatever holds a working name or the backup's name and is not the saver's to take over (another user's file, a
// FIFO, a link out, another name of a file the saver may not touch, a folder) stays exactly as it is: the save
// is refused naming it and whose it is, before anything moves, or goes on beside it where it never needed the
// name. No byte of the set lands in it, nothing waits on it, and the set opens as it was. Planted by a stranger,
// a colleague or the administrator, in every kind of shared folder, in the way of the owner's save and of the
// administrator's.
TEST(DiskCommit, APlantedNameIsNeverTakenOver) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users here";
    if (const std::string why = tu::Ensure(); !why.empty()) GTEST_SKIP() << "no other user can be taken on: " << why;
    enum Kind { kFile, kFifo, kSymlink, kHardlink, kSame, kFolder };
    const char* kinds[] = {"an empty file", "a FIFO", "a link to the owner's private file",
                           "another name of the administrator's private file", "another name of the file it shadows",
                           "a folder"};
    const struct {
        const char* what;
        mode_t mode;
        gid_t group;
    } folders[] = {{"sticky", 01777, 0}, {"setgid sticky", 03777, tu::kShared}, {"setgid", 02775, tu::kShared},
                   {"plain", 0777, 0}};
    // `needed`: every save of the set uses the name whatever the file system; the others only where no unnamed
    // file can be made, or (a journal of one file) where the file has no second name. `shadows`: the file the
    // name stands beside.
    const struct {
        bool set;
        const char* name;
        const char* shadows;
        bool needed, kept;
    } names[] = {{false, "a.ini~", "a.ini", true, true},
                 {false, ".a.ini.qm-keep", "a.ini", true, true},
                 {false, ".a.ini.qm-journal", "a.ini", false, false},
                 {false, ".a.ini.qm-new", "a.ini", true, false},
                 {false, ".a.ini.qm-journal-new", "a.ini", false, false},
                 {true, "a.mid~", "a.mid", true, true},
                 {true, ".a.mid.qm-keep", "a.mid", true, true},
                 {true, ".a.mif.qm-journal", "a.mif", true, false},
                 {true, ".a.mif.qm-journal-new", "a.mif", false, false},
                 {true, ".a.mif.qm-turn", "a.mif", false, false}};
    struct Case {
        int folder, name;
        Kind kind;
        bool unnamed;  // the file system makes unnamed files
        std::string planter, saver, root;
        std::vector<std::string> set;
        TSeen planted, secret, only;
        std::vector<TSeen> before;
    };
    std::vector<Case> cases;
    const std::string base = TestDir("planted");
    for (int f = 0; f < 4; ++f)
        for (const char* planter : {"qmstranger", "qmmember", "root"})
            for (int n = 0; n < int(std::size(names)); ++n)
                for (Kind k : {kFile, kFifo, kSymlink, kHardlink, kSame, kFolder})
                    for (const char* saver : {"qmowner", "root"})
                        for (const bool unnamed : {true, false}) {
                            // The stranger can make nothing in the group's folder. Another name of a file not
                            // one's own is the administrator's to make (the system stops others) and the same
                            // whoever made it.
                            if (std::string(planter) == "qmstranger" && folders[f].mode == 02775) continue;
                            if ((k == kHardlink || k == kSame) && std::string(planter) != "root") continue;
                            const std::string root = base + "/" + std::to_string(cases.size());
                            std::vector<std::string> set = {root + "/f/a.ini"};
                            if (names[n].set) set = {root + "/f/a.mif", root + "/f/a.mid"};
                            cases.push_back({f, n, k, unnamed, planter, saver, root, set, {}, {}, {}, {}});
                        }

    std::vector<tu::TJob> plants;
    std::vector<size_t> plantedBy;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string dir = c.root + "/f", at = dir + "/" + names[c.name].name;
        ASSERT_TRUE(Folder(c.root + "/priv", kOwner, tu::kOwnerOwn, 0700) && Folder(c.root + "/admin", 0, 0, 0700) &&
                    Folder(dir, 0, folders[c.folder].group, folders[c.folder].mode));
        ASSERT_TRUE(Give(c.root + "/priv/secret", "owner's secret", kOwner, tu::kOwnerOwn, 0600) &&
                    Give(c.root + "/admin/only", "administrator's only", 0, 0, 0600));
        for (const std::string& t : c.set)
            ASSERT_TRUE(Give(t, Old(t), kOwner, kShared, folders[c.folder].group ? 0660 : 0600));
        if (c.kind == kHardlink || c.kind == kSame) {
            const std::string to = c.kind == kHardlink ? c.root + "/admin/only" : dir + "/" + names[c.name].shadows;
            ASSERT_EQ(link(to.c_str(), at.c_str()), 0);
            continue;
        }
        plantedBy.push_back(i);
        plants.push_back({c.planter, [at, kind = c.kind, secret = c.root + "/priv/secret"] {
                              umask(0);
                              int fd = -1;
                              const bool made = kind == kFile   ? (fd = open(at.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666)) >= 0
                                                : kind == kFifo ? mkfifo(at.c_str(), 0666) == 0
                                                : kind == kSymlink ? symlink(secret.c_str(), at.c_str()) == 0
                                                                   : mkdir(at.c_str(), 0777) == 0;
                              if (fd >= 0) close(fd);
                              return made ? std::string() : std::string(std::strerror(errno));
                          }});
    }
    const std::vector<tu::TRan> planted = tu::Run(plants, 10, 16);
    for (size_t j = 0; j < planted.size(); ++j)
        ASSERT_TRUE(planted[j].finished && planted[j].code == 0 && planted[j].said.empty())
            << cases[plantedBy[j]].planter << " could not plant: " << Ended(planted[j]);

    std::vector<tu::TJob> saves;
    for (Case& c : cases) {
        c.planted = Seen(c.root + "/f/" + names[c.name].name);
        c.secret = Seen(c.root + "/priv/secret");
        c.only = Seen(c.root + "/admin/only");
        for (const std::string& t : c.set) c.before.push_back(Seen(t));
        saves.push_back({c.saver, [set = c.set, unnamed = c.unnamed] {
                             DiskCommitFlushes(false);  // what reaches the platter is not in question here
                             DiskCommitUnnamedFiles(unnamed);
                             int open = 0;
                             bool asItWas = true;
                             if (set.size() == 1) {
                                 open = DiskRecover(set);
                             } else {
                                 TDiskReadTurn turn(set);
                                 open = turn.Error();
                             }
                             for (const std::string& t : set) asItWas = asItWas && Bytes(t) == Old(t);
                             std::string failed;
                             int rc = 0;
                             if (set.size() == 1) {
                                 rc = DiskReplace(set[0], New(set[0]), set[0] + "~", &failed);
                             } else {
                                 TDiskSave save(set);
                                 rc = save.Begin();
                                 for (size_t i = 0; i < set.size() && !rc; ++i) rc = save.Create(i);
                                 for (size_t i = 0; i < set.size() && !rc; ++i)
                                     rc = save.Write(i, New(set[i]).data(), New(set[i]).size());
                                 if (!rc) rc = save.Commit({set[0] + "~", set[1] + "~"});
                                 failed = save.Failed();
                             }
                             return std::to_string(open) + "\n" + (asItWas ? "1" : "0") + "\n" + std::to_string(rc) +
                                    "\n" + failed;
                         }});
    }
    const std::vector<tu::TRan> ran = tu::Run(saves, 4, 16);

    TFaults faults;
    int refused = 0, saved = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const auto& nm = names[c.name];
        const std::string dir = c.root + "/f", at = dir + "/" + nm.name;
        const std::string group = std::string(kinds[c.kind]) + " at " + nm.name;
        const std::string who = std::string(" (") + c.planter + "'s, " + folders[c.folder].what + " folder, saved by " +
                                c.saver + (c.unnamed ? "" : ", no unnamed files") + ")";
        auto expect = [&](bool ok, const std::string& fault) {
            if (!ok) faults.Add(group, fault + who);
        };
        const tu::TRan& r = ran[i];
        const std::vector<std::string> said = Fields(r.said);
        if (!r.finished || r.code != 0 || said.size() != 4) {
            expect(false, "the open or the save " + Ended(r));
            continue;
        }
        const int open = std::stoi(said[0]), rc = std::stoi(said[2]);
        const std::string& failed = said[3];
        // Another name of a file at the journal's name is no journal: the set opens as it is, and a save takes the
        // name only where the file is the saver's. One the owner cannot read, the administrator's, counts as one of
        // theirs that had not committed.
        const bool journal = std::string(nm.name).ends_with("qm-journal") && c.kind == kHardlink && c.saver != "root";
        expect(open == (journal ? kDiskUnfinished : 0), "the open said " + Code(open));
        expect(said[1] == "1", "the set read otherwise after the open");
        const bool own = (c.kind == kFile && c.planter == c.saver) || (c.kind == kHardlink && c.saver == "root");
        const bool same = c.kind == kSame, foreign = !own && !same;
        const std::string got = "got " + Code(rc) + " naming \"" + failed + "\"";
        // A folder at the backup's name is told as a folder; a file with other names there is someone's keepsake,
        // which stays as it is while the save goes on.
        const bool atBackup = std::string(nm.name).ends_with("~");
        // The turn's name serves only a set not there yet.
        const bool turn = std::string(nm.name).ends_with("qm-turn");
        const bool folderAtBackup = c.kind == kFolder && atBackup, needed = nm.needed || (!c.unnamed && !turn);
        const bool keepsake = (c.kind == kHardlink || c.kind == kSame) && atBackup;
        // Another's file at the backup's name gives way where the folder lets the saver replace it (one not sticky,
        // or the administrator's save), never written into; elsewhere the save is refused before anything moves.
        const bool givesWay = c.kind == kFile && atBackup && foreign &&
                              (std::string(c.saver) == "root" || !(folders[c.folder].mode & S_ISVTX));
        if (journal) expect(rc == kDiskUnfinished, "expected refused as a cut save's, " + got);
        else if (keepsake || givesWay) expect(rc == 0, "expected saved, " + got);
        else if (foreign && needed && folderAtBackup) expect(rc == EISDIR, "expected refused as a folder, " + got);
        else if (foreign && needed) expect(rc == kDiskNameTaken, "expected refused as taken, " + got);
        else if ((same && nm.kept) || own) expect(rc == 0, "expected saved, " + got);
        else expect(rc == 0 || rc == kDiskNameTaken, "expected saved or refused as taken, " + got);
        (rc == 0 ? saved : refused)++;
        if (foreign && !givesWay) {
            const TSeen now = Seen(at);
            std::ostringstream changed;
            changed << "the planted thing changed: was " << c.planted << ", now " << now;
            expect(now == c.planted, changed.str());
        }
        if (rc == kDiskNameTaken) {
            expect(failed == at, "the refusal named \"" + failed + "\"");
            const std::string owner = c.kind == kHardlink ? "root" : same ? "qmowner" : c.planter;
            const std::string told = FileSaveErrorText(c.set[0], failed, rc);
            expect(told.find("“" + at + "”是用户 " + owner + " 的文件，保存不能覆盖或删除它。") != std::string::npos,
                   "told: " + told);
        }
        for (size_t t = 0; t < c.set.size(); ++t) {
            const TSeen now = Seen(c.set[t]);
            expect(now.content == (rc == 0 ? New(c.set[t]) : Old(c.set[t])), "the set holds \"" + now.content + "\"");
            expect(now.uid == kOwner && now.mode == c.before[t].mode, "the set's owner or mode changed");
            if (rc != 0) expect(now == c.before[t], "a refused save moved the set");
            if (rc == 0 && !keepsake) expect(Bytes(c.set[t] + "~") == Old(c.set[t]), "the backup is not the old file");
        }
        expect(Seen(c.root + "/priv/secret") == c.secret, "the owner's private file behind a link changed");
        TSeen only = Seen(c.root + "/admin/only");
        if (own && c.kind == kHardlink) only.links = c.only.links;  // the saver's own second name goes
        expect(only == c.only, "the administrator's private file changed");
        // Nothing is left beside the set, and its bytes are only where its owner's mode keeps them.
        std::set<std::string> want, there = Names(dir);
        for (const std::string& t : c.set) {
            want.insert(t.substr(t.rfind('/') + 1));
            if (rc == 0) want.insert(t.substr(t.rfind('/') + 1) + "~");
        }
        if (foreign || there.count(nm.name)) want.insert(nm.name);
        std::string left;
        for (const std::string& n : there) left += " " + n;
        expect(there == want, "left in the folder:" + left);
        for (const std::string& n : there) {
            const std::string p = dir + "/" + n;
            std::vector<std::string> files = {p};
            if (fs::is_directory(fs::symlink_status(p)))
                for (const std::string& in : Names(p)) files.push_back(p + "/" + in);
            for (const std::string& file : files) {
                const TSeen s = Seen(file);
                if (S_ISREG(s.mode) && s.content.find("private ") != std::string::npos)
                    expect(s.uid == kOwner && s.mode == c.before[0].mode, "the set's bytes are in " + file);
            }
        }
    }
    if (faults.Any()) ADD_FAILURE() << faults.Report(cases.size());
    RecordProperty("cases", int(cases.size()));
    RecordProperty("refused", refused);
    RecordProperty("saved", saved);
}

// The refusal for a planted name tells whose file it is, by the user's name, or number where the system has none:
// an .ini's save, a list's.
TEST(DiskCommit, ARefusalForAPlantedNameTellsWhoseFileItIs) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users here";
    if (const std::string why = tu::Ensure(); !why.empty()) GTEST_SKIP() << "no other user can be taken on: " << why;
    const struct {
        const char* name;
        const char* kind;
        uid_t uid;
        gid_t gid;
        const char* who;
    } cases[] = {
        {"a.ini~", "file", tu::kStranger, tu::kStrangerOwn, "qmstranger"},
        {".a.ini.qm-keep", "fifo", tu::kStranger, tu::kStrangerOwn, "qmstranger"},
        {".a.ini.qm-new", "folder", tu::kStranger, tu::kStrangerOwn, "qmstranger"},
        {".a.ini.qm-keep", "file", 42199, 42199, "42199"},
    };
    for (const auto& c : cases) {
        const std::string dir = TestDir("told"), a = dir + "/a.ini", at = dir + "/" + c.name;
        ASSERT_TRUE(Folder(dir, 0, 0, 01777) && Give(a, "[A]\r\nk=old\r\n", kOwner, tu::kOwnerOwn, 0600));
        const std::string kind = c.kind;
        if (kind == "file") ASSERT_TRUE(DiskWriteAll(at, ""));
        else if (kind == "fifo") ASSERT_EQ(mkfifo(at.c_str(), 0666), 0);
        else fs::create_directories(at);
        ASSERT_EQ(lchown(at.c_str(), c.uid, c.gid), 0);
        const tu::TRan ini = tu::Run("qmowner", [&] {
            TMemIniFile file(a);
            file.WriteString("A", "k", "new");
            try {
                file.UpdateFile(a + "~");
            } catch (const EWriteError& e) {
                return e.Message;
            }
            return std::string("saved");
        }, 10);
        const tu::TRan list = tu::Run("qmowner", [&] {
            TStringList lines;
            lines.Add("[A]");
            try {
                lines.SaveToFile(a);
            } catch (const EWriteError& e) {
                return e.Message;
            }
            return std::string("saved");
        }, 10);
        const std::string told = "“" + at + "”是用户 " + c.who + " 的文件，保存不能覆盖或删除它。";
        for (const tu::TRan* r : {&ini, &list}) {
            const char* by = r == &ini ? "the .ini" : "the list";
            if (r == &list && std::string(c.name) == "a.ini~") continue;  // a list keeps no backup
            ASSERT_TRUE(r->finished && r->code == 0) << c.name << ", " << by << ": " << Ended(*r);
            EXPECT_EQ(r->said.rfind("无法保存文件“" + a + "”。", 0), 0u) << c.name << ", " << by << ": " << r->said;
            EXPECT_NE(r->said.find(told), std::string::npos) << c.name << ", " << by << ": " << r->said;
        }
        // A list keeps no backup: a file at the backup's name is not in its way.
        EXPECT_EQ(Bytes(a), std::string(c.name) == "a.ini~" ? "[A]\r\n" : "[A]\r\nk=old\r\n") << c.name;
        EXPECT_EQ(Status(at).st_uid, c.uid) << c.name;
    }
}

// In a sticky folder all may write to (as /tmp), a stranger's link, file or FIFO at a name the save makes (an
// export's MID, a new companion) is neither followed, written into nor opened, whatever the system's settings:
// the save, the administrator's too, is refused naming it and its owner, and the file a link names, there or
// not, stays as it was.
TEST(DiskCommit, AStrangersLinkOrFileAtANameTheSaveMakesIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users here";
    if (const std::string why = tu::Ensure(); !why.empty()) GTEST_SKIP() << "no other user can be taken on: " << why;
    enum Plant { kToSecret, kToOnly, kToMissing, kEmpty, kFifo };
    const struct {
        const char* what;
        Plant plant;
        const char* saver;
        std::vector<std::string> set;  // the export's names; the last is planted
        bool first = false;            // the first is there, the owner's
    } cases[] = {
        {"a link to the owner's private file", kToSecret, "qmowner", {"sheets.mif", "sheets.mid"}},
        {"a link to the administrator's file", kToOnly, "root", {"sheets.mif", "sheets.mid"}},
        {"a link to a missing file", kToMissing, "qmowner", {"sheets.mif", "sheets.mid"}},
        {"an empty file open to all", kEmpty, "qmowner", {"sheets.mif", "sheets.mid"}},
        {"an empty file open to all, the administrator's save", kEmpty, "root", {"sheets.mif", "sheets.mid"}},
        {"an empty file beside the owner's first file, the administrator's save", kEmpty, "root", {"a.mif", "a.mid"}, true},
        {"an empty file open to all at the first name", kEmpty, "qmowner", {"sheets.mif"}},
        {"an empty file open to all at the first name, the administrator's save", kEmpty, "root", {"sheets.mif"}},
        {"a FIFO", kFifo, "qmowner", {"sheets.mif", "sheets.mid"}},
        {"a link at a shapefile's new companion", kToSecret, "qmowner", {"a.shp", "a.cpg"}, true},
        {"a link at the only file", kToSecret, "qmowner", {"a.ini"}},
    };
    for (const auto& c : cases) {
        const std::string root = TestDir("foreign"), dir = root + "/tmp", secret = root + "/home/thesis.txt",
                          only = root + "/admin/only", missing = root + "/home/missing.txt";
        ASSERT_TRUE(Folder(root + "/home", kOwner, tu::kOwnerOwn, 0700) && Folder(root + "/admin", 0, 0, 0700) &&
                    Folder(dir, 0, 0, 01777));
        ASSERT_TRUE(Give(secret, "thesis", kOwner, tu::kOwnerOwn, 0600) && Give(only, "only", 0, 0, 0600));
        std::vector<std::string> set;
        for (const std::string& n : c.set) set.push_back(dir + "/" + n);
        const std::string at = set.back(), to = c.plant == kToOnly ? only : c.plant == kToMissing ? missing : secret;
        if (c.first) {
            ASSERT_TRUE(Give(set[0], Old(set[0]), kOwner, tu::kOwnerOwn, 0644));
        }
        const tu::TRan planted = tu::Run("qmstranger", [&] {
            umask(0);
            const bool made = c.plant == kFifo    ? mkfifo(at.c_str(), 0666) == 0
                              : c.plant == kEmpty ? DiskWriteAll(at, "")
                                                  : symlink(to.c_str(), at.c_str()) == 0;
            return made ? std::string() : std::string(std::strerror(errno));
        }, 10);
        ASSERT_TRUE(planted.finished && planted.code == 0 && planted.said.empty()) << c.what << ": " << Ended(planted);
        const TSeen before = Seen(at), firstWas = Seen(set[0]), secretWas = Seen(secret), onlyWas = Seen(only);
        const tu::TRan ran = tu::Run(c.saver, [&] {
            TDiskSave save(set);
            int rc = 0;
            for (size_t i = 0; i < set.size() && !rc; ++i) rc = save.Create(i);
            for (size_t i = 0; i < set.size() && !rc; ++i) rc = save.Write(i, New(set[i]).data(), New(set[i]).size());
            if (!rc) rc = save.Commit();
            return Code(rc) + "\n" + FileSaveErrorText(set[0], save.Failed(), rc);
        }, 10);
        ASSERT_TRUE(ran.finished && ran.code == 0) << c.what << ": " << Ended(ran);
        const std::vector<std::string> said = Fields(ran.said);
        EXPECT_EQ(said[0], Code(kDiskNameTaken)) << c.what;
        EXPECT_NE(ran.said.find("“" + at + "”是用户 qmstranger 的文件"), std::string::npos) << c.what << ": " << ran.said;
        EXPECT_EQ(Seen(at), before) << c.what;
        EXPECT_EQ(Seen(secret), secretWas) << c.what;
        EXPECT_EQ(Seen(only), onlyWas) << c.what;
        EXPECT_FALSE(Seen(missing).there) << c.what;
        if (c.first) {
            EXPECT_EQ(Seen(set[0]), firstWas) << c.what;
        }
        std::set<std::string> left;
        for (size_t i = c.first ? 0 : set.size() - 1; i < set.size(); ++i) left.insert(set[i].substr(set[i].rfind('/') + 1));
        EXPECT_EQ(Names(dir), left) << c.what;
    }
}

// The logs of the releases before (".name.qm<pid>-<8 hex>.log") are no longer read: whatever one says, or
// whatever holds its name, the set's owner's open and the administrator's go on at once, leaving it and all
// else as it was; so do files named as working files that no journal names.
TEST(DiskCommit, TheLogsOfTheReleasesBeforeAreLeftAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users here";
    if (const std::string why = tu::Ensure(); !why.empty()) GTEST_SKIP() << "no other user can be taken on: " << why;
    const long dead = DeadPid();
    const std::string log = Working("a.mif", dead, "0000000a", "log"), aside = Working("a.mif", dead, "00000001", "old");
    auto field = [](const std::string& v) { return std::to_string(v.size()) + ":" + v; };
    auto numbers = [&](const std::string& path) {
        const std::vector<std::string> id = Ids(path);
        return field(id[0]) + field(id[1]);
    };
    // What the log holds for a folder: the set's file put back from the working file aside, or from a file of
    // the owner's in another folder.
    const std::vector<std::pair<const char*, std::function<bool(const std::string&, const std::string&)>>> logs = {
        {"a whole log naming the set's file",
         [&](const std::string& f, const std::string&) {
             std::vector<std::string> e = {"a.mif", aside, "0", "1"};
             for (const std::string& id : Ids(f + "/" + aside)) e.push_back(id);
             for (const std::string& id : Ids(f + "/a.mif")) e.push_back(id);
             return DiskWriteAll(f + "/" + log, Log({e}));
         }},
        {"a whole log naming a file elsewhere",
         [&](const std::string& f, const std::string& victim) {
             std::vector<std::string> e = {"a.mif", victim, "0", "1"};
             for (const std::string& id : Ids(victim)) e.push_back(id);
             for (const std::string& id : Ids(f + "/a.mif")) e.push_back(id);
             return DiskWriteAll(f + "/" + log, Log({e}));
         }},
        {"an older log naming the set's file",
         [&](const std::string& f, const std::string&) {
             return DiskWriteAll(f + "/" + log, "qm-commit 1\n" + field("a.mif") + field(aside) + "1:01:1" +
                                                    numbers(f + "/" + aside) + numbers(f + "/a.mif") + "\n");
         }},
        {"an older log naming a file elsewhere",
         [&](const std::string& f, const std::string& victim) {
             return DiskWriteAll(f + "/" + log, "qm-commit 1\n" + field("a.mif") + field(victim) + "1:01:1" +
                                                    numbers(victim) + numbers(f + "/a.mif") + "\n");
         }},
        {"a FIFO at a log's name",
         [&](const std::string& f, const std::string&) { return mkfifo((f + "/" + log).c_str(), 0600) == 0; }},
        {"a link to /dev/zero at a log's name",
         [&](const std::string& f, const std::string&) { return symlink("/dev/zero", (f + "/" + log).c_str()) == 0; }},
        // No journal names them: the user's own files, whatever their names.
        {"the user's own files named as working files",
         [&](const std::string& f, const std::string&) {
             return DiskWriteAll(f + "/.a.mif.qm-keep", "mine") && DiskWriteAll(f + "/.a.mid.qm-new", "mine too") &&
                    DiskWriteAll(f + "/" + log, "") && lchown((f + "/.a.mif.qm-keep").c_str(), kOwner, tu::kOwnerOwn) == 0 &&
                    lchown((f + "/.a.mid.qm-new").c_str(), kOwner, tu::kOwnerOwn) == 0;
         }},
    };
    struct Opened {
        std::string what, dir;
        std::map<std::string, TSeen> folder;
        TSeen victim;
    };
    std::vector<Opened> runs;
    std::vector<tu::TJob> opens;
    const std::string base = TestDir("oldlogs");
    for (auto& [what, write] : logs)
        for (const char* opener : {"qmowner", "root"}) {
            const std::string d = base + "/" + std::to_string(runs.size()), f = d + "/f", victim = d + "/o/victim";
            ASSERT_TRUE(Folder(f, kOwner, tu::kOwnerOwn, 0755) && Folder(d + "/o", kOwner, tu::kOwnerOwn, 0700));
            ASSERT_TRUE(Give(f + "/a.mif", "current mif", kOwner, tu::kOwnerOwn, 0644) &&
                        Give(f + "/a.mid", "current mid", kOwner, tu::kOwnerOwn, 0644) &&
                        Give(f + "/" + aside, "old mif", kOwner, tu::kOwnerOwn, 0644) &&
                        Give(victim, "victim", kOwner, tu::kOwnerOwn, 0600));
            ASSERT_TRUE(write(f, victim)) << what;
            ASSERT_EQ(lchown((f + "/" + log).c_str(), kOwner, tu::kOwnerOwn), 0);
            runs.push_back({std::string(what) + ", opened by " + opener, d, SeenAll(f), Seen(victim)});
            opens.push_back({opener, [set = std::vector<std::string>{f + "/a.mif", f + "/a.mid"}] {
                                 return std::to_string(DiskRecover(set));
                             }});
        }
    const std::vector<tu::TRan> ran = tu::Run(opens, 3, 12, 512);
    for (size_t i = 0; i < runs.size(); ++i) {
        const Opened& r = runs[i];
        EXPECT_TRUE(ran[i].finished && ran[i].code == 0 && ran[i].said == "0") << r.what << ": the open " << Ended(ran[i]);
        EXPECT_EQ(SeenAll(r.dir + "/f"), r.folder) << r.what;
        EXPECT_EQ(Seen(r.dir + "/o/victim"), r.victim) << r.what;
    }
}

// A shared folder (setgid and sticky): a stranger's files there get the folder's group, but the stranger is no
// member of it. Their journal and kept copy over a colleague's group-writable .ini are not believed: nothing is
// moved and the stranger's files stay, the .ini read as it is. One only they may write stops the .ini's owner's
// open and the administrator's where they could have written the .ini: the owner's, whose access list lets the
// stranger write it (its mode's group bits the mask, rw) while the group may only read it; so does a group
// member's over it. One writable by all is no journal.
TEST(DiskCommit, AStrangersJournalInAGroupFolderIsNotBelieved) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users here";
    if (const std::string why = tu::Ensure(); !why.empty()) GTEST_SKIP() << "no other user can be taken on: " << why;
    const std::string masked = tu::Acl(
        {{1, 6, tu::kAnyone}, {2, 6, tu::kStranger}, {4, 4, tu::kAnyone}, {0x10, 6, tu::kAnyone}, {0x20, 4, tu::kAnyone}});
    for (const int who : {0, 1, 2})  // a stranger's over the colleague's .ini, over the owner's, a member's over it
    for (const int mode : {1, 2})
        for (const mode_t access : {0666, 0644})  // writable by all: no journal; else one the .ini's group may write
        for (const char* reader : {who ? "qmowner" : "qmmember", "root"})
            for (const bool ini : {false, true}) {
                const std::string what = std::string(who == 2 ? "a member's" : "a stranger's") + " journal of mode " +
                                         std::to_string(mode) + ", access " + Octal(access) + ", " +
                                         (ini ? "the .ini read by " : "the set opened by ") + reader;
                const std::string d = TestDir("stranger"), a = d + "/a.ini", keep = d + "/.a.ini.qm-keep",
                                  journal = d + "/.a.ini.qm-journal";
                ASSERT_TRUE(Folder(d, 0, kShared, 03777) &&
                            Give(a, "[A]\r\nk=member\r\n", who ? kOwner : kMember, kShared, 0664));
                if (who) {
                    ASSERT_EQ(setxattr(a.c_str(), "system.posix_acl_access", masked.data(), masked.size(), 0), 0);
                }
                const tu::TRan planted = tu::Run(who == 2 ? "qmmember" : "qmstranger", [&] {
                    umask(0);
                    const bool ok = DiskWriteAll(keep, "[A]\r\nk=stranger\r\n") &&
                                    DiskWriteAll(journal, JournalNow(d, {{mode, "a.ini"}})) &&
                                    chmod(journal.c_str(), access) == 0;
                    return ok ? std::string() : std::string(std::strerror(errno));
                });
                ASSERT_TRUE(planted.finished && planted.code == 0 && planted.said.empty()) << Ended(planted);
                ASSERT_EQ(Status(keep).st_gid, kShared) << "the folder gives its group";
                const TSeen file = Seen(a), kept = Seen(keep), written = Seen(journal);
                const tu::TRan read = tu::Run(reader, [&] {
                    if (!ini) {
                        const int rc = DiskRecover({a});
                        return std::to_string(rc) + "\n" + Bytes(a);
                    }
                    try {
                        return "0\n" + TMemIniFile(a).ReadString("A", "k", "-");
                    } catch (const EFOpenError& e) {
                        return "refused\n" + e.Message;
                    }
                }, 10);
                EXPECT_TRUE(read.finished && read.code == 0) << what << ": " << Ended(read);
                const bool stops = access == 0644 && who;
                EXPECT_EQ(read.said.substr(0, read.said.find('\n')), !stops ? "0" : ini ? "refused" : std::to_string(kDiskUnfinished)) << what;
                EXPECT_EQ(Seen(a), file) << what;
                EXPECT_EQ(Seen(keep), kept) << what;
                EXPECT_EQ(Seen(journal), written) << what;
            }
}

// A FIFO where a journal or its kept copy should be is never opened to wait on: the owner's open and the
// administrator's end at once, the set as it was. Nor is a FIFO swapped in and out at the backup's name while the
// owner saves: each save ends within the turn's wait.
TEST(DiskCommit, AFifoAtAWorkingNameHoldsNothingUp) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users here";
    if (const std::string why = tu::Ensure(); !why.empty()) GTEST_SKIP() << "no other user can be taken on: " << why;
    const struct {
        const char* what;
        int mode;  // the journal's for the kept FIFO, -1 for a FIFO at the journal's name
        int form;  // the journal's, the release before's (2) or the present one
    } cases[] = {{"the kept copy, another name", 1, 3}, {"the kept copy, a whole copy", 2, 3},
                 {"the kept copy, another name, in the release before's journal", 1, 2},
                 {"the kept copy, a whole copy, in the release before's journal", 2, 2}, {"the journal", -1, 3}};
    for (const auto& c : cases)
        for (const char* opener : {"qmowner", "root"}) {
            const std::string d = TestDir("fifo"), mif = d + "/a.mif", mid = d + "/a.mid";
            ASSERT_TRUE(Folder(d, kOwner, tu::kOwnerOwn, 0755) && Give(mif, "current mif", kOwner, tu::kOwnerOwn, 0644) &&
                        Give(mid, "current mid", kOwner, tu::kOwnerOwn, 0644));
            const tu::TRan planted = tu::Run("qmowner", [&] {
                if (c.mode < 0) return mkfifo((d + "/.a.mif.qm-journal").c_str(), 0644) == 0 ? "" : "no FIFO";
                const std::string text = c.form == 3 ? JournalNow(d, {{c.mode, "a.mif"}, {1, "a.mid"}})
                                                     : Journal({{c.mode, "a.mif"}, {1, "a.mid"}});
                return mkfifo((d + "/.a.mif.qm-keep").c_str(), 0644) == 0 && link(mid.c_str(), (d + "/.a.mid.qm-keep").c_str()) == 0 &&
                               DiskWriteAll(d + "/.a.mif.qm-journal", text)
                           ? ""
                           : "no FIFO";
            });
            ASSERT_TRUE(planted.finished && planted.said.empty()) << Ended(planted);
            const TSeen before = Seen(mif);
            const tu::TRan open = tu::Run(opener, [&] { return std::to_string(DiskRecover({mif, mid})); }, 2);
            const std::string what = std::string("a FIFO at ") + c.what + ", opened by " + opener;
            EXPECT_TRUE(open.finished && open.code == 0) << what << ": the open " << Ended(open);
            EXPECT_TRUE(open.said == "0" || open.said == std::to_string(kDiskUnfinished)) << what << ": " << open.said;
            EXPECT_EQ(Seen(mif), before) << what;
            EXPECT_EQ(Bytes(mid), "current mid") << what;
        }

    const std::string d = TestDir("fifo"), a = d + "/a.ini", side = d + "/side";
    ASSERT_TRUE(Folder(d + "/f", kOwner, tu::kOwnerOwn, 0755) && Folder(side, 0, 0, 0700) &&
                Give(d + "/f/a.ini", "v0", kOwner, tu::kOwnerOwn, 0600));
    auto* stop = static_cast<int*>(mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(stop, MAP_FAILED);
    *stop = 0;
    const std::string file = side + "/file", fifo = side + "/fifo", backup = d + "/f/a.ini~", ini = d + "/f/a.ini";
    const std::vector<tu::TRan> ran = tu::Run(
        {{"root",
          [&] {
              // The owner's own file and FIFO by turns at the backup's name, for as long as the saves last.
              for (int n = 0; !__atomic_load_n(stop, __ATOMIC_SEQ_CST) && n < 200000; ++n) {
                  if (n % 2 == 0) {
                      const int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
                      if (fd >= 0) close(fd);
                      if (chown(file.c_str(), kOwner, tu::kOwnerOwn) != 0 || rename(file.c_str(), backup.c_str()) != 0)
                          return std::string("no swap");
                  } else if (mkfifo(fifo.c_str(), 0600) != 0 || chown(fifo.c_str(), kOwner, tu::kOwnerOwn) != 0 ||
                             rename(fifo.c_str(), backup.c_str()) != 0) {
                      return std::string("no swap");
                  }
              }
              return std::string();
          }},
         {"qmowner",
          [&] {
              std::string out;
              double longest = 0;
              for (int k = 1; k <= 10; ++k) {
                  const auto start = std::chrono::steady_clock::now();
                  out += " " + std::to_string(DiskReplace(ini, "v" + std::to_string(k), backup));
                  longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
              }
              __atomic_store_n(stop, 1, __ATOMIC_SEQ_CST);
              return std::to_string(longest) + out;
          }}},
        60, 2);
    munmap(stop, sizeof(int));
    ASSERT_TRUE(ran[0].finished && ran[0].said.empty()) << "the swaps " << Ended(ran[0]);
    ASSERT_TRUE(ran[1].finished && ran[1].code == 0) << "the saves " << Ended(ran[1]);
    EXPECT_LT(std::stod(ran[1].said), 5.0) << "the longest save, then each's result:" << ran[1].said;
    EXPECT_TRUE(S_ISREG(Status(ini).st_mode));
    const std::string now = Bytes(ini);
    EXPECT_TRUE(now.size() >= 2 && now[0] == 'v' && std::stoi(now.substr(1)) <= 10) << now;
}

// A journal's names are plain names in its folder: one naming another folder's file, by its full path or through
// "..", first or after the set's own, moves nothing there, whatever its form and whoever opens the set, even where
// the set's file is a link to that file (the release before wrote such a journal so). Nor does one naming by its
// plain name a file beside the set that is no file of the open, the owner's own journal or one a local user planted
// beside a set of their own (which stops the open naming them, as they could have written that set). Nor does a
// stranger's committed one beside their own file whose companion is a link to the owner's file, its entry naming
// that file and recording the owner's kept copy there: a save passes it over, the kept copy not theirs to remove.
TEST(DiskCommit, AJournalNamingAnotherFoldersFileMovesNothingThere) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users here";
    if (const std::string why = tu::Ensure(); !why.empty()) GTEST_SKIP() << "no other user can be taken on: " << why;
    for (const uid_t writer : {kOwner, tu::kStranger})
    for (const bool linked : {false, true})
        for (const bool after : {false, true})
        for (const int how : {0, 1, 2, 3})  // by its full path, through "..", its plain name beside the set, or a.mid's
            for (const int mode : {0, 1, 2})
                for (const int form : {2, 3})
                    for (const char* opener : {"qmowner", "root"}) {
                        if (how == 3 && (writer == kOwner || linked)) continue;
                        const std::string d = TestDir("elsewhere"), f = d + "/f", o = d + "/o", mif = f + "/a.mif";
                        const std::string b = (how == 2 ? f : o) + "/b.mif";
                        const std::string name = how == 0 ? b : how == 1 ? "../o/b.mif" : "b.mif";
                        const std::string what = "a journal of form " + std::to_string(form) + " naming " + name +
                                                 " in mode " + std::to_string(mode) + (linked ? ", a.mif a link to it" : "") +
                                                 ", written by " + std::to_string(writer) + ", opened by " + opener;
                        const gid_t group = writer == kOwner ? tu::kOwnerOwn : tu::kStrangerOwn;
                        ASSERT_TRUE(Folder(f, kOwner, tu::kOwnerOwn, 0777) && Folder(o, kOwner, tu::kOwnerOwn, 0755) &&
                                    Give(b, "b current", kOwner, tu::kOwnerOwn, 0644) &&
                                    Give(o + "/.b.mif.qm-keep", "b old", kOwner, tu::kOwnerOwn, 0644));
                        if (linked) {
                            ASSERT_EQ(symlink(b.c_str(), mif.c_str()), 0);
                            ASSERT_EQ(lchown(mif.c_str(), writer, group), 0);
                        } else {
                            ASSERT_TRUE(Give(mif, "current mif", writer, group, 0644));
                        }
                        std::vector<std::pair<int, std::string>> entries = {{mode, name}};
                        if (after) entries.insert(entries.begin(), {1, "a.mif"});
                        std::string text = form == 3 ? JournalNow(how == 3 ? o : f, entries) : Journal(entries);
                        std::vector<std::string> set = {mif};
                        if (how == 3) {
                            set.push_back(f + "/a.mid");
                            ASSERT_EQ(symlink(b.c_str(), set[1].c_str()), 0);
                            if (form == 3) text.replace(text.find("\nm\n"), 3, "\nc\n");  // committed
                        }
                        ASSERT_TRUE(Give(f + "/.a.mif.qm-journal", text, writer, group, 0644));
                        const std::map<std::string, TSeen> there = SeenAll(o);
                        const TSeen before = Seen(mif), beside = Seen(b);
                        const tu::TRan open = tu::Run(opener, [&] {
                            const int rc = DiskRecover(set);
                            TDiskSave save(set);  // what a save does first, then given up
                            save.Begin();
                            return std::to_string(rc);
                        }, 5);
                        EXPECT_TRUE(open.finished && open.code == 0) << what << ": " << Ended(open);
                        const bool stops = writer != kOwner && !linked && (how != 3 || form != 3);
                        EXPECT_TRUE(open.said == std::to_string(kDiskUnfinished) || (!stops && open.said == "0"))
                            << what << ": " << open.said;
                        EXPECT_EQ(SeenAll(o), there) << what;
                        EXPECT_EQ(Seen(mif), before) << what;
                        EXPECT_EQ(Seen(b), beside) << what;
                    }
}

// The journal text `text` at `path`, its own device and inode in it as a save writes them.
bool Placed(const std::string& path, std::string text) {
    if (!DiskWriteAll(path, text)) return false;
    const struct stat st = Status(path);
    text.replace(text.find("\n0 0\n") + 1, 3, std::to_string(st.st_dev) + " " + std::to_string(st.st_ino));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return Status(path).st_ino == st.st_ino;
}

// The set's folder renamed away and a link to another folder left in its place, as one who may write the folder
// above can do while a save or a put-back is held between its checks and its steps (once); and put back.
std::string g_swapped;
void SwapFolder() {
    DiskCommitHeld(nullptr);
    if (rename(g_swapped.c_str(), (g_swapped + "-away").c_str()) != 0 ||
        symlink((g_swapped + "-other").c_str(), g_swapped.c_str()) != 0)
        ADD_FAILURE() << "the folder could not be swapped: " << std::strerror(errno);
}
void UnswapFolder() {
    if (fs::is_symlink(g_swapped)) fs::remove(g_swapped), fs::rename(g_swapped + "-away", g_swapped);
}
// A snapshot of the folder's journal (cp -al) taken while a save is held.
void SnapshotJournal() {
    DiskCommitHeld(nullptr);
    fs::create_hard_link(g_swapped + "/.a.mif.qm-journal", g_swapped + "-taken");
}

// The user's own cut save, put back where the journal says what to, else stopping the open saying why with
// nothing moved: its kept copy gone, a file at a name not the one it recorded, an entry naming a file beside the
// set that is no file of the open, the release before's journal (open once with that release). A journal with a
// second name (the folder copied with cp -al) is read as any other, the other name's state kept, as is a journal
// snapshot while the next save runs; another's file at the name its copy needs is named as theirs. One cut in its
// making goes. A folder swapped for a link to another between the checks and the steps of the put-back, and of the
// next save, changes nothing in the other folder.
TEST(DiskCommit, TheUsersOwnJournalIsPutBackOrStopsTheOpenSayingWhy) {
    // a.mif replaced (or by a copy of its size and time), b.mif beside the set, a second name (alone, or another's
    // file at its copy's name), the folder swapped
    enum Then { kAsIs, kReplaced, kSameTimes, kBeside, kSecondName, kTakenAside, kSwapped };
    const struct {
        const char* what;
        bool keep;  // the kept copy "old mif" there
        std::vector<std::pair<int, std::string>> entries;  // of the present form, else `text`
        const char* text;
        Then then;
        int rc;
        const char* failed;  // the name the refusal names
        bool older, missing;
    } cases[] = {
        {"its kept copy gone", false, {{1, "a.mif"}, {1, "a.mid"}}, "", kAsIs, kDiskUnfinished, ".a.mif.qm-keep", false, true},
        {"a file not the one it recorded", true, {{1, "a.mif"}}, "", kReplaced, kDiskUnfinished, "a.mif", false, false},
        {"a copy of its size and time", true, {{1, "a.mif"}}, "", kSameTimes, kDiskUnfinished, "a.mif", false, false},
        {"a file not the one it recorded, written over", true, {{2, "a.mif"}}, "", kReplaced, kDiskUnfinished, "a.mif",
         false, false},
        {"an entry naming a file beside the set", false, {{0, "a.mif"}, {0, "b.mif"}}, "", kBeside, kDiskUnfinished,
         "b.mif", false, false},
        {"the release before's journal", true, {}, "qm-journal 4\nm\n1\n1 5:a.mif 0: 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\nend\n",
         kAsIs, kDiskUnfinished, ".a.mif.qm-journal", true, false},
        {"a journal with a second name", true, {{1, "a.mif"}}, "", kSecondName, 0, "", false, false},
        {"a journal with a second name, another's file at its copy's name", true, {{1, "a.mif"}}, "", kTakenAside,
         kDiskNameTaken, ".a.mif.qm-journal-new", false, false},
        {"a journal cut in its making", false, {}, "qm-jour", kAsIs, 0, "", false, false},
        {"its folder swapped", false, {{0, "a.mif"}, {0, "a.mid"}}, "", kSwapped, 0, "", false, false},
    };
    for (const auto& c : cases) {
        const std::string d = TestDir("own"), mif = d + "/a.mif", mid = d + "/a.mid", journal = d + "/.a.mif.qm-journal";
        const bool second = c.then == kSecondName || c.then == kTakenAside;
        if (c.then == kTakenAside && geteuid() != 0) continue;  // only the superuser can make another's file
        fs::remove(d + "-snapshot");
        fs::remove(d + "-taken");
        ASSERT_TRUE(DiskWriteAll(mif, "new mif, longer") && DiskWriteAll(mid, "new mid") &&
                    (!c.keep || DiskWriteAll(d + "/.a.mif.qm-keep", "old mif")) &&
                    (c.then != kBeside || DiskWriteAll(d + "/b.mif", "b")) &&
                    (c.entries.empty() ? DiskWriteAll(journal, c.text) : Placed(journal, JournalNow(d, c.entries))));
        // Another file at the name (another inode: the one recorded is there until it goes), the same bytes in it.
        ASSERT_TRUE(c.then != kReplaced || (DiskWriteAll(d + "/b", "new mif, longer") &&
                                            rename((d + "/b").c_str(), mif.c_str()) == 0));
        const std::string copy = "cd '" + d + "' && cp -p a.mif c && mv c a.mif";  // its times, another inode
        ASSERT_TRUE(c.then != kSameTimes || std::system(copy.c_str()) == 0);
        ASSERT_TRUE(!second || link(journal.c_str(), (d + "-snapshot").c_str()) == 0);
        ASSERT_TRUE(c.then != kTakenAside || Give(d + "/.a.mif.qm-journal-new", "", tu::kStranger, 0, 0644));
        g_swapped = d;
        fs::remove_all(d + "-other");
        ASSERT_TRUE(Folder(d + "-other", 0, 0, 0700) && DiskWriteAll(d + "-other/a.mif", "other mif") &&
                    DiskWriteAll(d + "-other/a.mid", "other mid"));
        const std::map<std::string, TSeen> before = SeenAll(d), other = SeenAll(d + "-other");
        const std::string placed = Bytes(journal);
        TDiskUnfinished why;
        DiskCommitHeld(c.then == kSwapped ? SwapFolder : nullptr);
        EXPECT_EQ(DiskRecover({mif, mid}, &why), c.rc) << c.what;
        UnswapFolder();
        // The snapshot's journal stays as it was, for its own set.
        if (second) {
            EXPECT_EQ(Bytes(d + "-snapshot"), placed) << c.what;
        }
        if (c.then == kTakenAside) {
            EXPECT_NE(FileSaveErrorText(mif, why.failed, c.rc).find("是用户 " + DiskUserName(tu::kStranger)), std::string::npos)
                << c.what << ": " << FileSaveErrorText(mif, why.failed, c.rc);
            fs::remove(d + "/.a.mif.qm-journal-new");
            EXPECT_EQ(DiskRecover({mif, mid}), 0) << c.what;
        }
        EXPECT_EQ(why.failed, *c.failed ? d + "/" + c.failed : "") << c.what;
        EXPECT_EQ(why.older, c.older) << c.what;
        EXPECT_EQ(why.missing, c.missing) << c.what;
        const bool gone = c.then == kSwapped;  // a new set taken away
        EXPECT_EQ(Bytes(mif), second ? "old mif" : gone ? "<not a file>" : "new mif, longer") << c.what;
        if (c.rc && !second) {
            EXPECT_EQ(SeenAll(d), before) << c.what;
        } else {
            EXPECT_EQ(Names(d), (gone ? std::set<std::string>{} : std::set<std::string>{"a.mif", "a.mid"})) << c.what;
        }
        EXPECT_EQ(FileUnfinishedAsk(why, "这些文件").find("上一个版本") != std::string::npos, c.older) << c.what;
        if (c.then == kSecondName) {
            DiskCommitHeld(SnapshotJournal);
            EXPECT_EQ(SavePair(mif, "saved"), 0) << c.what;
            EXPECT_EQ(Bytes(d + "-taken").substr(0, 15), "qm-journal 5\nm\n") << c.what << ": the snapshot's set is mixed";
        }
        if (c.then == kSwapped) {
            DiskCommitHeld(SwapFolder);
            EXPECT_EQ(SavePair(mif, "saved"), 0) << c.what;
            UnswapFolder();
            EXPECT_EQ(Bytes(mif) + Bytes(mid), "savedsaved") << c.what;
        }
        EXPECT_EQ(SeenAll(d + "-other"), other) << c.what;
    }
}

// A journal this user cannot read counts as one of a save that had not committed: where its writer could have
// written the set (root, one with no account here, or one whose group the set is open to), the owner's open is
// refused naming them, as is her save, and nothing is read mixed or moved; where they could not, the open goes
// on, the set as it is, whatever the owner or the administrator did to the set after the journal was made.
TEST(DiskCommit, AnUnreadableJournalStopsTheOpenWhereItsWriterCouldHaveWrittenTheSet) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users here";
    if (const std::string why = tu::Ensure(); !why.empty()) GTEST_SKIP() << "no other user can be taken on: " << why;
    const struct {
        const char* writer;
        mode_t folder;
        gid_t group;  // the folder's, and the set's (else the owner's own)
        mode_t set, journal;
        const char* then;   // run in the folder after the journal is made
        const char* named;  // the writer the open names, nullptr where it goes on
    } cases[] = {
        {"qmmember", 02775, kShared, 0664, 0600, "", "qmmember"},  // may replace the files
        {"qmmember", 03777, kShared, 0664, 0600, "", "qmmember"},  // may write them over in place
        {"qmmember", 0775, kShared, 0664, 0640, "", "qmmember"},   // in their own group, which the owner is not in
        {"qmmember", 01777, 0, 0644, 0600, "", nullptr},
        {"qmstranger", 03777, kShared, 0664, 0600, "", nullptr},  // the group's, not theirs
        {"qmstranger", 01777, 0, 0644, 0600, "", nullptr},
        {"qmstranger", 01777, 0, 0664, 0600, "", nullptr},  // the owner's own group (umask 002)
        {"qmstranger", 01777, 0, 0644, 0600, "touch a.mif", nullptr},
        {"qmstranger", 01777, 0, 0644, 0600, "chmod 640 a.mif", nullptr},
        {"qmstranger", 01777, 0, 0644, 0600, "echo more >>a.mid", nullptr},
        {"qmstranger", 01777, 0, 0644, 0600, "chown 42101:42103 a.mif", nullptr},
        {"root", 01777, 0, 0644, 0600, "", "root"},
        {"qmstranger", 01777, 0, 0644, 0600, "chown -h 42199 .a.mif.qm-journal", "42199"},  // no account has it
    };
    for (const auto& c : cases) {
        const std::string d = TestDir("unreadable"), mif = d + "/a.mif", mid = d + "/a.mid";
        const std::string what = std::string(c.writer) + "'s journal, folder " + Octal(c.folder) + ", set " +
                                 Octal(c.set) + ", then " + c.then;
        const gid_t group = c.group ? c.group : tu::kOwnerOwn;
        ASSERT_TRUE(Folder(d, 0, c.group, c.folder) && Give(mif, "current mif", kOwner, group, c.set) &&
                    Give(mid, "current mid", kOwner, group, c.set));
        usleep(20000);  // the journal's status changes after the set's, a clock tick apart
        const tu::TRan planted = tu::Run(c.writer, [&] {
            umask(0);
            const int fd = open((d + "/.a.mif.qm-journal").c_str(), O_CREAT | O_EXCL | O_WRONLY, c.journal);
            const std::string text = JournalNow(d, {{2, "a.mif"}, {2, "a.mid"}});
            const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size()) &&
                            DiskWriteAll(d + "/.a.mif.qm-keep", "old mif") && DiskWriteAll(d + "/.a.mid.qm-keep", "old mid");
            if (fd >= 0) close(fd);
            return ok ? std::string() : std::string(std::strerror(errno));
        });
        ASSERT_TRUE(planted.finished && planted.said.empty()) << what << ": " << Ended(planted);
        if (*c.then) {
            ASSERT_EQ(std::system(("cd '" + d + "' && " + c.then).c_str()), 0) << what;
        }
        const std::map<std::string, TSeen> before = SeenAll(d);
        const tu::TRan open = tu::Run("qmowner", [&] {
            TDiskUnfinished why;
            const int rc = DiskRecover({mif, mid}, &why);
            // Her save says whose cut save it is as her open does.
            TDiskSave save({mif, mid});
            const std::string told = FileSaveErrorText(mif, save.Failed(), rc ? save.Begin() : 0);
            return std::to_string(rc) + "\n" + why.writer + (told.ends_with(FileUnfinishedAsk(why, "这个文件")) ? "" : told);
        }, 10);
        ASSERT_TRUE(open.finished && open.code == 0) << what << ": " << Ended(open);
        EXPECT_EQ(open.said, c.named ? std::to_string(kDiskUnfinished) + "\n" + c.named : "0\n") << what;
        EXPECT_EQ(SeenAll(d), before) << what;
    }
}
