#include "platform/rtl/DiskCommit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/sched.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <array>
#include <set>

#include "platform/rtl/Classes.h"
#include "platform/rtl/FileIO.h"
#include "tests/engine/ExportTestUtil.h"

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

// A log of one set as a commit writes it: the count of files, then per file its name, where its old file is,
// whether that is kept, whether there was one, and the old and the new file's identity (Ids).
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

const std::vector<std::string> kNoId = {"0", "0", "0", "0", "0"};


// What a save killed at each of its steps leaves, and what the next open makes of it: the old set back, or the
// new one kept once the journal is gone; nothing of the save's stays. Per case: the journal's entries (or none),
// the files there, and the set after.
TEST(DiskCommit, WhatAKilledSaveLeftIsRolledBackByTheJournal) {
    struct Case {
        const char* when;
        std::string journal;
        std::vector<std::pair<std::string, std::string>> files;  // name, content; "=name" links to name
        std::string mif, mid;
    };
    const std::string cut = Journal({{1, "s.mif"}, {1, "s.mid"}});
    const Case cases[] = {
        {"copies kept, no journal yet", "", {{"s.mif", "old mif"}, {"s.mid", "old mid"}, {".s.mif.qm-keep", "=s.mif"},
                                             {".s.mif.qm-new", "new mif"}}, "old mif", "old mid"},
        {"journal cut short", cut.substr(0, cut.size() - 5), {{"s.mif", "old mif"}, {"s.mid", "old mid"},
                                                              {".s.mif.qm-keep", "=s.mif"}}, "old mif", "old mid"},
        {"journal whole, nothing moved", cut, {{"s.mif", "old mif"}, {"s.mid", "old mid"}, {".s.mif.qm-keep", "=s.mif"},
                                               {".s.mid.qm-keep", "=s.mid"}, {".s.mid.qm-new", "new mid"}}, "old mif", "old mid"},
        {"first file moved", cut, {{"s.mif", "new mif"}, {"s.mid", "old mid"}, {".s.mif.qm-keep", "old mif"},
                                   {".s.mid.qm-keep", "=s.mid"}, {".s.mif.qm-new", "old mif"}}, "old mif", "old mid"},
        {"both moved, journal left", cut, {{"s.mif", "new mif"}, {"s.mid", "new mid"}, {".s.mif.qm-keep", "old mif"},
                                           {".s.mid.qm-keep", "old mid"}}, "old mif", "old mid"},
        {"committed, copies left", "", {{"s.mif", "new mif"}, {"s.mid", "new mid"}, {".s.mif.qm-keep", "old mif"}},
         "new mif", "new mid"},
        // In place: the first file cut in its write over, its whole copy kept.
        {"cut in its write over", Journal({{2, "s.mif"}, {2, "s.mid"}}), {{"s.mif", "new m"}, {"s.mid", "old mid"},
                                                                           {".s.mif.qm-keep", "old mif"}, {".s.mid.qm-keep", "old mid"}},
         "old mif", "old mid"},
        // Where names cannot be linked (FAT) each old file is copied whole.
        {"copies made, first file moved", Journal({{3, "s.mif"}, {3, "s.mid"}}), {{"s.mif", "new mif"}, {"s.mid", "old mid"},
                                                                                  {".s.mif.qm-keep", "old mif"}, {".s.mid.qm-keep", "old mid"},
                                                                                  {".s.mid.qm-new", "new mid"}}, "old mif", "old mid"},
        {"a new second file", Journal({{1, "s.mif"}, {0, "s.mid"}}), {{"s.mif", "old mif"}, {"s.mid", "new mid"},
                                                                      {".s.mif.qm-keep", "=s.mif"}}, "old mif", ""},
    };
    for (const Case& c : cases) {
        const std::string d = TestDir("commit");
        for (auto& [name, content] : c.files)
            if (content[0] == '=') ASSERT_EQ(link((d + "/" + content.substr(1)).c_str(), (d + "/" + name).c_str()), 0);
            else DiskWriteAll(d + "/" + name, content);
        if (!c.journal.empty()) DiskWriteAll(d + "/.s.mif.qm-journal", c.journal);
        EXPECT_EQ(DiskRecover({d + "/s.mif", d + "/s.mid"}), 0) << c.when;
        EXPECT_EQ(ReadFile(d + "/s.mif"), c.mif) << c.when;
        EXPECT_EQ(DiskExists(d + "/s.mid") ? ReadFile(d + "/s.mid") : "", c.mid) << c.when;
        std::set<std::string> set = {"s.mif"};
        if (!c.mid.empty()) set.insert("s.mid");
        EXPECT_EQ(Names(d), set) << c.when;
    }
}

// A journal is a file in the user's folder like any other: one this program cannot read, or naming a file in
// another folder that is not the set's, moves nothing; a file beside it that the opened set does not name (an
// export's "A.mid" where a layer opens "A.MID") is put back as the set's are; and a kept copy that is gone stops
// the open, which names it and reads nothing.
TEST(DiskCommit, AHostileJournalOrAMissingCopyMovesNothing) {
    const struct {
        const char* what;
        std::string journal;
        const char* failed;  // "" where the open goes on
        bool missing;
    } cases[] = {
        {"a journal cut in its writing", "qm-journal 2\n1\n1 5:s.m", "", false},
        {"a whole journal of another form", "qm-journal 1\n1\n1 5:s.mif7:victim12:.s.mif.qm-new\nend\n", ".s.mif.qm-journal", false},
        {"a file beside it outside the set, new", Journal({{1, "s.mif"}, {0, "victim"}}), "", false},
        {"a file elsewhere", Journal({{0, "/tmp/victim"}}), "/tmp/victim", false},
        {"a copy that is gone", Journal({{1, "s.mif"}}), ".s.mif.qm-keep", true},
        {"a whole copy that is gone", Journal({{2, "s.mif"}}), ".s.mif.qm-keep", true},
        {"a copy of a renamed file that is gone", Journal({{3, "s.mif"}}), ".s.mif.qm-keep", true},
    };
    for (const auto& c : cases) {
        const std::string d = TestDir("commit");
        DiskWriteAll(d + "/s.mif", "current");
        DiskWriteAll(d + "/victim", "victim");
        DiskWriteAll(d + "/.victim.qm-keep", "garbage");
        if (!c.missing) {
            ASSERT_EQ(link((d + "/s.mif").c_str(), (d + "/.s.mif.qm-keep").c_str()), 0);
        }
        DiskWriteAll(d + "/.s.mif.qm-journal", c.journal);
        TDiskUnfinished why;
        EXPECT_EQ(DiskRecover({d + "/s.mif"}, &why), *c.failed ? kDiskUnfinished : 0) << c.what;
        EXPECT_EQ(ReadFile(d + "/s.mif"), "current") << c.what;
        const bool beside = c.journal.find("6:victim") != std::string::npos;
        EXPECT_EQ(DiskExists(d + "/victim"), !beside) << c.what;
        if (*c.failed) {
            EXPECT_EQ(why.failed, c.failed[0] == '/' ? c.failed : d + "/" + c.failed) << c.what;
            EXPECT_EQ(why.missing, c.missing) << c.what;
            EXPECT_TRUE(DiskExists(d + "/.s.mif.qm-journal")) << c.what << ": the journal stays";
            // A save of the set refuses too: it would replace what the journal must put back.
            TDiskSave save({d + "/s.mif"});
            EXPECT_EQ(save.Begin(), kDiskUnfinished) << c.what;
        } else {
            std::set<std::string> left = {"s.mif", "victim", ".victim.qm-keep"};
            if (beside) left.erase("victim");
            EXPECT_EQ(Names(d), left) << c.what;
        }
    }
}

// The logs of the two releases before.
TEST(DiskCommit, ALogOfTheLastReleaseIsPutBackAndAWholeSetKept) {
    const std::string d = TestDir("commit");
    const long dead = DeadPid();
    const std::string mif = d + "/s.mif", mid = d + "/s.mid";
    const std::string asideMif = Working("s.mif", dead, "00000001", "old"), asideMid = Working("s.mif", dead, "00000002", "old");
    // The MIF was replaced, the MID not yet: the old MIF is under its working name.
    DiskWriteAll(d + "/" + asideMif, "old mif");
    DiskWriteAll(mid, "old mid");
    ASSERT_EQ(link(mid.c_str(), (d + "/" + asideMid).c_str()), 0);
    DiskWriteAll(mif, "new mif");
    DiskWriteAll(d + "/new mid", "new mid");
    auto entry = [&](const std::string& name, const std::string& old, const std::string& oldPath,
                     const std::string& newPath) {
        std::vector<std::string> e = {name, old, "0", "1"};
        for (auto* p : {&oldPath, &newPath})
            for (const std::string& id : Ids(*p)) e.push_back(id);
        return e;
    };
    const std::string log = Log({entry("s.mif", asideMif, d + "/" + asideMif, mif),
                                 entry("s.mid", asideMid, mid, d + "/new mid")});
    DiskWriteAll(d + "/" + Working("s.mif", dead, "0000000a", "log"), log);
    EXPECT_EQ(DiskRecover({mif}), 0);
    EXPECT_EQ(ReadFile(mif), "old mif");
    EXPECT_EQ(ReadFile(mid), "old mid");
    EXPECT_EQ(Names(d), (std::set<std::string>{"s.mif", "s.mid", "new mid"}));

    // Both new: the set moved whole and stays.
    DiskWriteAll(d + "/" + asideMif, "old mif");
    DiskWriteAll(d + "/" + asideMid, "old mid");
    DiskWriteAll(mif, "new mif");
    fs::rename(d + "/new mid", mid);
    const std::string whole = Log({entry("s.mif", asideMif, d + "/" + asideMif, mif),
                                   entry("s.mid", asideMid, d + "/" + asideMid, mid)});
    DiskWriteAll(d + "/" + Working("s.mif", dead, "0000000b", "log"), whole);
    // The entries' old ids are those of the asides, the new ones those of the targets: all new.
    EXPECT_EQ(DiskRecover({mif}), 0);
    EXPECT_EQ(ReadFile(mif), "new mif");
    EXPECT_EQ(ReadFile(mid), "new mid");
    EXPECT_EQ(Names(d), (std::set<std::string>{"s.mif", "s.mid"}));
}

// A log is a file in the user's folder like any other: one that names a file other than its set's working
// names or backups, or is cut short, moves nothing; the leftovers of its dead writer go.
TEST(DiskCommit, AHostileLogMovesNothing) {
    const std::string d = TestDir("commit");
    const long dead = DeadPid();
    const std::string mif = d + "/h.mif", mid = d + "/h.mid";
    DiskWriteAll(mif, "current mif");
    DiskWriteAll(mid, "current mid");
    DiskWriteAll(d + "/victim", "victim");
    // The MIF counts as replaced, the MID as not yet: were the log believed, "victim" would move over the MIF.
    std::vector<std::string> swapped = {"h.mif", "victim", "0", "1"};
    swapped.insert(swapped.end(), kNoId.begin(), kNoId.end());
    for (const std::string& id : Ids(mif)) swapped.push_back(id);
    std::vector<std::string> waiting = {"h.mid", Working("h.mif", dead, "00000003", "old"), "0", "1"};
    for (const std::string& id : Ids(mid)) waiting.push_back(id);
    waiting.insert(waiting.end(), kNoId.begin(), kNoId.end());
    std::vector<std::string> outside = swapped;
    outside[1] = "../" + Working("h.mif", dead, "00000001", "old");
    std::vector<std::string> kept = swapped;
    kept[1] = "/etc/hostname";
    kept[2] = "1";
    const std::string full = Log({swapped, waiting});
    const std::string copy = Working("h.mif", dead, "00000003", "old");
    for (const std::string& text : {full, Log({outside, waiting}), Log({kept, waiting}), full.substr(0, full.size() - 3),
                                    std::string("qm-commit 1\n99999999:x"), std::string("not a log")}) {
        const std::string log = Working("h.mif", dead, "0000000c", "log");
        DiskWriteAll(d + "/" + log, text);
        DiskWriteAll(d + "/" + copy, "an old mid");
        EXPECT_EQ(DiskRecover({mif}), 0);
        EXPECT_EQ(ReadFile(mif), "current mif");
        EXPECT_EQ(ReadFile(mid), "current mid");
        EXPECT_EQ(Names(d), (std::set<std::string>{"h.mif", "h.mid", "victim"}));
    }
}

// A log of the release before ("qm-commit 1", files known by device and inode) is read as that release meant
// it: a mixed set is put back, a set that never moved keeps its files, and the log goes either way.
TEST(DiskCommit, ALogOfTheReleaseBeforeIsPutBackOrLetGo) {
    const std::string d = TestDir("commit");
    const long dead = DeadPid();
    const std::string mif = d + "/v.mif", mid = d + "/v.mid", aside = Working("v.mif", dead, "00000001", "old");
    DiskWriteAll(d + "/" + aside, "old mif");
    DiskWriteAll(mif, "new mif");
    DiskWriteAll(mid, "old mid");
    const std::string asideMid = Working("v.mif", dead, "00000002", "old");
    ASSERT_EQ(link(mid.c_str(), (d + "/" + asideMid).c_str()), 0);
    auto numbers = [](const std::string& path) {
        const std::vector<std::string> id = Ids(path);
        return std::to_string(id[0].size()) + ":" + id[0] + std::to_string(id[1].size()) + ":" + id[1];
    };
    auto field = [](const std::string& v) { return std::to_string(v.size()) + ":" + v; };
    const std::string log = Working("v.mif", dead, "0000000a", "log");
    // The MIF replaced, its old file aside; the MID not yet.
    DiskWriteAll(d + "/" + log, "qm-commit 1\n" + field("v.mif") + field(aside) + "1:01:1" + numbers(d + "/" + aside) +
                                    numbers(mif) + "\n" + field("v.mid") + field(asideMid) + "1:01:1" + numbers(mid) +
                                    "1:01:0\n");
    EXPECT_EQ(DiskRecover({mif}), 0);
    EXPECT_EQ(ReadFile(mif), "old mif");
    EXPECT_EQ(ReadFile(mid), "old mid");
    EXPECT_EQ(Names(d), (std::set<std::string>{"v.mif", "v.mid"}));
    // Killed before anything moved: nothing to put back, and the open goes on.
    DiskWriteAll(d + "/" + log, "qm-commit 1\n" + field("v.mif") + field(aside) + "1:01:1" + numbers(mif) +
                                    "1:01:0\n");
    EXPECT_EQ(DiskRecover({mif}), 0);
    EXPECT_EQ(ReadFile(mif), "old mif");
    EXPECT_EQ(Names(d), (std::set<std::string>{"v.mif", "v.mid"}));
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

// An ACL as the system stores it: a version, then per entry its tag, permissions and id.
std::string Acl(const std::vector<std::array<unsigned, 3>>& entries) {
    std::string out;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (auto& [tag, perm, id] : entries) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    }
    return out;
}

}  // namespace

// Owners that are not the superuser: the tests run as the superuser, who can give files to any number.
constexpr uid_t kOwner = 42101, kMember = 42102;
constexpr gid_t kShared = 42103, kMemberOwn = 42104;

// Runs `save` as kMember (in the group kShared): its exit code, or 100 where no other user can be taken on.
int AsMember(const std::function<int()>& save) {
    const pid_t child = fork();
    if (child == 0) {
        const gid_t groups[] = {kShared};
        if (setgroups(1, groups) != 0 || setresgid(kMemberOwn, kMemberOwn, kMemberOwn) != 0 ||
            setresuid(kMember, kMember, kMember) != 0)
            _exit(100);
        _exit(save());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

// A journal and copy planted by a colleague (kMember, in the group kShared) over the owner's file: put back where
// the colleague could have written or replaced that file, refused and nothing touched where not, whoever opens.
TEST(DiskCommit, APlantedJournalMovesOnlyWhatItsWriterCouldHave) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users here";
    const struct {
        const char* what;
        mode_t folder, file;
        int how;      // the journal's mode for the file
        int link;     // the set's name for the file: 0 the file, 1 a symbolic link, 2 a hard link, from the owner's folder
        const char* acl;  // "" none, "member" the colleague may write, "other" another user may read
        bool back;    // the colleague's copy is put back
    } cases[] = {
        {"a new file, behind a link into the owner's folder", 01777, 0644, 0, 1, "", false},
        {"a copy, the file of another name in the owner's folder", 0777, 0644, 2, 2, "", false},
        {"a copy, the file open to another user alone", 01777, 0644, 2, 0, "other", false},
        {"a copy, the file open to the colleague by its ACL", 01777, 0644, 2, 0, "member", true},
        {"a copy, the file open to the group", 01777, 0664, 2, 0, "", true},
        {"another name, in a sticky folder", 01777, 0664, 1, 0, "", false},
        {"another name, in the colleague's folder", 0777, 0644, 1, 0, "", true},
    };
    for (const auto& c : cases) {
        const std::string d = TestDir("commit"), shared = d + "/shared", own = d + "/owner";
        fs::create_directories(shared);
        fs::create_directories(own);
        ASSERT_EQ(chmod(shared.c_str(), c.folder), 0);
        ASSERT_EQ(chown(own.c_str(), kOwner, kOwner), 0);
        const std::string file = c.link ? own + "/s.mif" : shared + "/s.mif", name = shared + "/s.mif";
        ASSERT_TRUE(DiskWriteAll(file, "owner's"));
        ASSERT_EQ(chown(file.c_str(), kOwner, kShared), 0);
        ASSERT_EQ(chmod(file.c_str(), c.file), 0);
        if (c.link == 1) {
            ASSERT_EQ(symlink(file.c_str(), name.c_str()), 0);
        } else if (c.link == 2) {
            ASSERT_EQ(link(file.c_str(), name.c_str()), 0);
        }
        const uint32_t who = std::string(c.acl) == "member" ? kMember : 42199, perm = who == kMember ? 6 : 4;
        const std::string acl = Acl({{1, 6, 0xFFFFFFFF}, {2, perm, who}, {4, 4, 0xFFFFFFFF}, {0x10, 6, 0xFFFFFFFF}, {0x20, 4, 0xFFFFFFFF}});
        if (*c.acl && setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
            GTEST_SKIP() << "this file system keeps no ACL: " << std::strerror(errno);
        const std::string target = c.link == 1 ? file : "s.mif";
        const std::string keep = c.link == 1 ? own + "/.s.mif.qm-keep" : shared + "/.s.mif.qm-keep";
        if (c.link == 1) {
            ASSERT_TRUE(DiskWriteAll(keep, "colleague's"));  // as the owner's folder could not hold one of theirs
            ASSERT_EQ(chown(keep.c_str(), kMember, kMemberOwn), 0);
        }
        ASSERT_EQ(AsMember([&] {
                      // A colleague's copy takes the file's group, as a save gives it.
                      return (c.link == 1 || (DiskWriteAll(keep, "colleague's") && chown(keep.c_str(), -1, kShared) == 0)) &&
                                     DiskWriteAll(shared + "/.s.mif.qm-journal", Journal({{c.how, target}}))
                                 ? 0
                                 : 1;
                  }),
                  0)
            << c.what;
        TDiskUnfinished why;
        EXPECT_EQ(DiskRecover({name}, &why), c.back ? 0 : kDiskUnfinished) << c.what;
        EXPECT_EQ(DiskExists(file) ? ReadFile(file) : "<gone>", c.back ? "colleague's" : "owner's") << c.what;
    }
}

// A colleague's save in a sticky group folder, where the owner's backup can be neither replaced nor removed by
// them: the backup stays as it is, never written into, whether it has one name or others (the owner's keepsake).
TEST(DiskCommit, AColleaguesSaveLeavesABackupWithOtherNamesAsItIs) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users here";
    for (const bool keepsake : {false, true}) {
        const std::string d = TestDir("commit"), a = d + "/a.ini";
        ASSERT_EQ(chown(d.c_str(), 0, kShared), 0);
        ASSERT_EQ(chmod(d.c_str(), 03775), 0);
        for (auto& [name, text] : {std::pair<std::string, std::string>{a, "v2"}, {a + "~", "v1"}}) {
            ASSERT_TRUE(DiskWriteAll(name, text));
            ASSERT_EQ(chown(name.c_str(), kOwner, kShared), 0);
            ASSERT_EQ(chmod(name.c_str(), 0664), 0);
        }
        if (keepsake) {
            ASSERT_EQ(link((a + "~").c_str(), (d + "/v1.ini").c_str()), 0);
        }
        EXPECT_EQ(AsMember([&] { return DiskReplace(a, "v3", a + "~"); }), 0) << keepsake;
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
    ASSERT_EQ(DiskReplace(d + "/a/later.ini", "made"), 0);
    EXPECT_TRUE(fs::is_symlink(d + "/a/later.ini"));
    EXPECT_EQ(ReadFile(d + "/b/later.ini"), "made");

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
    EXPECT_EQ(Names(d + "/a"), (std::set<std::string>{"link.ini", "later.ini", "p.mif", "p.mid"}));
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
    const std::string acl = Acl({{1, 6, 0xFFFFFFFF}, {2, 6, kOwner}, {4, 4, 0xFFFFFFFF}, {0x10, 6, 0xFFFFFFFF},
                                 {0x20, 0, 0xFFFFFFFF}});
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
constexpr int kFlock = -1;  // an flock(LOCK_EX) in place of a record lock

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
            const int fd = ok ? open(file.c_str(), (reader ? O_RDONLY : O_RDWR) | O_CLOEXEC) : -1;
            struct flock l {};
            l.l_type = short(lock);
            l.l_whence = SEEK_SET;
            ok = fd >= 0 && (lock == kFlock ? flock(fd, LOCK_EX | LOCK_NB) == 0 : fcntl(fd, F_OFD_SETLK, &l) == 0);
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
    } cases[] = {
        {"a reader's flock", true, kFlock, "recover", 0},
        {"a reader's flock", true, kFlock, "save", 0},
        {"a reader's flock", true, kFlock, "open", 0},
        {"a reader's read lock", true, F_RDLCK, "open", 0},
        {"a reader's read lock", true, F_RDLCK, "save", kDiskBeingRead},
        {"a save's write lock", false, F_WRLCK, "open", kDiskBeingSaved},
    };
    for (const auto& c : cases) {
        const std::string d = TestDir("turn"), file = d + "/s.ini", when = std::string(c.what) + ", " + c.act;
        ASSERT_TRUE(DiskWriteAll(file, "old"));
        ASSERT_EQ(chmod(file.c_str(), 0644), 0);
        const THolder holder(file, c.reader, c.lock);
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
    }
    EXPECT_EQ(FileErrorText(kDiskBeingRead), "另一个程序正在读取这些文件，文件没有保存。");
    EXPECT_EQ(FileErrorText(kDiskBeingSaved, true), "另一个程序正在保存这些文件，文件没有打开。");
}
