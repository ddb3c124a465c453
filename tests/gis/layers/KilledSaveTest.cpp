// Saves stopped at each of their renames and links, by a kill or by a failing call (strace's fault injection):
// every name the user has holds a whole old or a whole new file all along, a set caught half swapped is put back
// by the next open or save, a failed save leaves everything as it was, and nothing of the program's stays
// beside the files or in the temporary folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gis/layers/GisLayerMIF.h"
#include "gis/layers/GisLayerSHP.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DiskCommit.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Variants.h"
#include "tests/engine/ExportTestUtil.h"
#include "tests/gis/layers/FatMount.h"
#include "tests/support/TestUsers.h"

namespace fs = std::filesystem;

namespace tu = testusers;

namespace {

struct Kind {
    const char* name;                 // the child's kind
    const char* target;               // the name the save is given
    std::vector<std::string> files;   // the set it writes
    bool backups;                     // the previous set stays under the names + "~"
};

const Kind kKinds[] = {
    {"mif", "set.mif", {"set.mif", "set.mid"}, false},
    {"mif-layer", "set.mif", {"set.mif", "set.mid"}, true},
    {"shp-layer", "set.shp", {"set.shp", "set.shx", "set.dbf", "set.cpg"}, true},
    {"ini", "set.ini", {"set.ini"}, true},
    {"xlsx", "set.xlsx", {"set.xlsx"}, false},
    {"page", "set.txt", {"set.txt"}, false},
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

using Files = std::map<std::string, std::string>;

// A workbook carries the time it was made: workbooks are the same when their worksheets are.
std::string Content(const Kind& k, const std::string& bytes) {
    if (std::string(k.name) != "xlsx") return bytes;
    const std::string file = std::string(QM_TEST_OUT) + "/killed-xlsx-probe-" + std::to_string(::getpid()) + ".xlsx";
    std::ofstream(file, std::ios::binary) << bytes;
    std::string sheet;
    if (FILE* p = popen(("/usr/bin/python3 -c \"import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1])"
                         ".read('xl/worksheets/sheet1.xml').decode())\" '" + file + "' 2>/dev/null")
                            .c_str(),
                        "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) sheet.append(buf, n);
        if (pclose(p) != 0) sheet.clear();
    }
    return sheet.empty() ? "<not a whole workbook>" : sheet;
}

bool Same(const Kind& k, const std::string& a, const std::string& b) { return Content(k, a) == Content(k, b); }

Files Snapshot(const std::string& dir) {
    FatMount::Settle(dir);
    Files out;
    for (auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = ReadFile(e.path().string());
    return out;
}

// The command that runs the child, under strace when something is to be injected.
std::string ChildCommand(const Kind& k, const std::string& dir, int gen, const std::string& inject = "",
                         const char* as = nullptr, const std::string& target = "") {
    std::string cmd = "TMPDIR='" + dir + "-tmp' ";
    // Only a call that is traced is stopped; the leak checker cannot work under a tracer. Injections into
    // other calls follow, separated by spaces.
    if (!inject.empty()) {
        std::string calls, injections;
        for (size_t at = 0; at < inject.size();) {
            const size_t end = std::min(inject.find(' ', at), inject.size());
            const std::string one = inject.substr(at, end - at);
            calls += (calls.empty() ? "" : ",") + one.substr(0, one.find(':'));
            injections += " -e inject=" + one;
            at = end + 1;
        }
        cmd += "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e trace=" + calls + injections + " ";
    }
    return cmd + "'" + QM_SAVE_CHILD + "' " + (as ? as : k.name) + " '" + dir + "/" +
           (target.empty() ? k.target : target) + "' " + std::to_string(gen);
}

// The shell command `cmd` started in a child of its own, its output dropped: the child's number.
pid_t StartQuiet(const std::string& cmd) {
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", (cmd + " >/dev/null 2>&1").c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The exit code of the child `pid` once it ends; -1 where a signal ended it.
int ExitCode(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The child's exit code; -1 when it was killed. `as`: another of the child's kinds; `message` gets what it
// said of its failure; `target`: another name (GBK) than the kind's.
int RunChild(const Kind& k, const std::string& dir, int gen, const std::string& inject = "",
             const char* as = nullptr, std::string* message = nullptr, const std::string& target = "") {
    const std::string cmd = ChildCommand(k, dir, gen, inject, as, target) +
                            (message ? " >'" + dir + "-tmp/said' 2>/dev/null" : " >/dev/null 2>&1");
    const int status = std::system(cmd.c_str());
    if (message) {
        *message = ReadFile(dir + "-tmp/said");
        fs::remove(dir + "-tmp/said");
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 137 ? -1 : WEXITSTATUS(status);
    return -1;
}

std::string Fresh(const std::string& dir) {
    FatMount::Settle(dir);
    FatMount::Settle(dir + "-tmp");
    fs::remove_all(dir);
    fs::remove_all(dir + "-tmp");
    fs::create_directories(dir);
    fs::create_directories(dir + "-tmp");
    return dir;
}

// The set's files as one generation's save writes them into an empty folder.
Files Generation(const Kind& k, const std::string& dir, int gen) {
    Fresh(dir);
    EXPECT_EQ(RunChild(k, dir, gen), 0) << k.name;
    Files all = Snapshot(dir), set;
    for (const std::string& f : k.files) set[f] = all[f];
    return set;
}

// A folder holding the set as one generation wrote it.
std::string Holding(const std::string& dir, const Files& set) {
    Fresh(dir);
    for (auto& [name, bytes] : set) std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    return dir;
}

// What the next open or save does first.
void Recover(const Kind& k, const std::string& path) {
    if (std::string(k.name) == "mif-layer") {
        TGIS_LayerMIF l;
        l.UseConfig = false;
        l.Path = path;
        l.Open(nullptr);
    } else if (std::string(k.name) == "shp-layer") {
        TGIS_LayerSHP l;
        l.UseConfig = false;
        l.Path = path;
        l.Open(nullptr);
    } else {
        // The set's files, by the first one's folder.
        std::vector<std::string> set;
        for (const std::string& f : k.files) set.push_back(path.substr(0, path.rfind('/') + 1) + f);
        EXPECT_EQ(DiskRecover(set), 0);
    }
}

// Nothing but the set and, where the kind keeps them, its backups.
void OnlyTheSet(const Kind& k, const std::string& dir, const std::string& when) {
    for (auto& [name, bytes] : Snapshot(dir)) {
        bool known = false;
        for (const std::string& f : k.files) known |= name == f || (k.backups && name == f + "~");
        EXPECT_TRUE(known) << k.name << " " << when << ": left " << name;
    }
    FatMount::Settle(dir + "-tmp");
    EXPECT_TRUE(fs::is_empty(dir + "-tmp")) << k.name << " " << when << ": left in the temporary folder";
}

// The most calls of one kind a save makes (a shapefile's five files on FAT, each renamed aside, then in, then to
// its backup, the journal in, a rename that keeps no file there asked first each time).
constexpr int kMostCalls = 24;

// The calls that move a file into its target's place: an exchange where the file system can, else a rename.
const char* const kMoves[] = {"renameat2", "renameat"};

// The number of the exchange (renameat2) that moves the set's last file into place.
std::string LastMove(const Kind& k) { return std::to_string(k.files.size()); }

class KilledSave : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        if (!HaveTool("strace")) GTEST_SKIP() << "strace is not installed: saves cannot be stopped half way";
        // ctest runs the tests of a kind side by side: each works in a folder of its own.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string test = info->name();
        std::string root = QM_TEST_OUT;
        if (std::string(info->test_suite_name()).starts_with("OnFat/")) {
            // What FAT holds no such thing for.
            const std::pair<const char*, const char*> cannot[] = {
                {"ASetWhoseFilesLieInTwoFolders", "FAT has no symbolic links"},
                {"FilesWithOtherNames", "FAT has no hard links"},
                {"TheJournalIsOnTheDiskBeforeAFileIsWrittenOverInPlace", "FAT has no hard links"},
                {"TheSuperusersKilledSave", "FAT files have no owners"},
                {"APrivateSetNeverLies", "FAT files have no modes"},
                {"ANewFileHasTheOldOnesAccess", "FAT files have no ACL"},
                {"AChineseNameIsSaved", "fusefat makes no names outside ASCII, and FAT no unnamed files anyway"},
                // These hold a save up at its last exchange of names, of which FAT makes none.
                {"ASaveThatCannotHaveItsTurn", "FAT exchanges no names to hold a save at"},
                {"AnOpenDuringASave", "FAT exchanges no names to hold a save at"}};
            for (auto& [one, why] : cannot)
                if (test.starts_with(one)) GTEST_SKIP() << why;
            root += "/killed-fat-" + std::to_string(::getpid());
            if (const std::string why = mount_.Mount(root); !why.empty()) GTEST_SKIP() << why;
        }
        base_ = root + "/killed-" + test.substr(0, test.find('/')) + "-" + GetParam().name;
        older_ = Generation(GetParam(), base_ + "-old", 2);
        newer_ = Generation(GetParam(), base_ + "-new", 3);
        // Both generations name the same code page.
        for (const std::string& f : GetParam().files)
            if (!f.ends_with(".cpg")) {
                ASSERT_FALSE(Same(GetParam(), older_[f], newer_[f])) << f;
            }
        // A workbook's sheet is whole, its work files read back as written (FAT through FUSE reads back what a
        // handle wrote wrong: a sheet of zeros once came of it).
        if (std::string(GetParam().name) == "xlsx")
            for (const Files* g : {&older_, &newer_}) {
                EXPECT_NE(Content(GetParam(), g->at("set.xlsx")).find("</sheetData>"), std::string::npos);
            }
    }
    // How many of the set's files in `dir` hold the older and how many the newer generation; each holds one.
    std::pair<int, int> Tally(const std::string& dir, const std::string& when) const {
        const Kind& k = GetParam();
        int olds = 0, news = 0;
        // FAT gives a file no second name: between renaming the old file aside and the new one in, the name is
        // free (never half written); the next open puts the old one back.
        const bool fat = dir.find("/killed-fat-") != std::string::npos;
        for (const std::string& f : k.files) {
            if (fat && !fs::exists(dir + "/" + f)) continue;
            const std::string now = ReadFile(dir + "/" + f);
            olds += Same(k, now, older_.at(f));
            news += Same(k, now, newer_.at(f));
            EXPECT_TRUE(Same(k, now, older_.at(f)) || Same(k, now, newer_.at(f))) << when << ": " << f;
        }
        return {olds, news};
    }
    bool Whole(std::pair<int, int> tally) const {
        const int n = int(GetParam().files.size());
        return tally.first == n || tally.second == n;
    }
    void TearDown() override { mount_.Unmount(); }
    std::string base_;
    Files older_, newer_;
    FatMount mount_;
};

TEST_P(KilledSave, EveryNameHoldsAWholeFileAndTheNextOpenPutsAHalfSwappedSetBack) {
    const Kind& k = GetParam();
    // Every rename, exchange (renameat2) and link of the commit, and the first writes.
    bool stopped = false;
    for (const char* call : {"renameat", "renameat2", "linkat", "write"}) {
        const bool each = std::string(call) != "write";
        bool finished = false;
        for (int n = 1; n <= (each ? kMostCalls : 4) && !finished; ++n) {
            const std::string dir = Holding(base_, older_), path = dir + "/" + k.target;
            const std::string when = std::string(call) + " " + std::to_string(n);
            finished = RunChild(k, dir, 3, std::string(call) + ":signal=KILL:when=" + std::to_string(n)) == 0;
            if (n == 1 && std::string(call).starts_with("rename")) stopped |= !finished;
            if (finished) { EXPECT_EQ(Tally(dir, when).second, int(k.files.size())) << when; }
            else Tally(dir, when);
            Recover(k, path);
            EXPECT_TRUE(Whole(Tally(dir, when))) << when << ": a mixed set stays after the next open";
            OnlyTheSet(k, dir, when);
        }
        EXPECT_TRUE(finished || !each) << "too many calls of " << call;
    }
    EXPECT_TRUE(stopped) << "the first rename did not stop it";
}

TEST_P(KilledSave, AFailingRenameOrLinkLeavesEverythingAsItWas) {
    const Kind& k = GetParam();
    bool failedAtFirst = false;
    for (const char* call : {"renameat", "renameat2", "linkat"}) {
        bool finished = false;
        for (int n = 1; n <= kMostCalls && !finished; ++n) {
            const std::string dir = Holding(base_, older_);
            const std::string when = std::string(call) + " " + std::to_string(n);
            const int rc = RunChild(k, dir, 3, std::string(call) + ":error=EIO:when=" + std::to_string(n));
            finished = rc == 0;
            if (n == 1 && std::string(call).starts_with("rename")) failedAtFirst |= !finished;
            if (finished) break;
            EXPECT_EQ(rc, 1) << when << ": the failure is reported";
            for (const std::string& f : k.files) EXPECT_EQ(ReadFile(dir + "/" + f), older_.at(f)) << when << ": " << f;
            OnlyTheSet(k, dir, when);
        }
        EXPECT_TRUE(finished) << "too many calls of " << call;
    }
    EXPECT_TRUE(failedAtFirst) << "the first rename did not fail";
}

// Every rename (or every exchange) from the n-th on fails, those that would put the old files back included:
// the save reports the failure and the next open finishes putting the set back, the old files kept meanwhile.
TEST_P(KilledSave, ASetThatCannotBePutBackAtOnceIsPutBackByTheNextOpen) {
    const Kind& k = GetParam();
    for (const std::string call : {"renameat2", "renameat", "unlinkat"}) {
        bool finished = false;
        for (int n = 1; n <= kMostCalls && !finished; ++n) {
            const std::string dir = Holding(base_, older_), path = dir + "/" + k.target;
            // A removal that fails (only the n-th) keeps the journal, so the next open removes what is left.
            const bool once = call == "unlinkat";
            const std::string when = call + (once ? " failing at " : " failing from ") + std::to_string(n);
            const int rc = RunChild(k, dir, 3, call + ":error=EIO:when=" + std::to_string(n) + (once ? "" : "+"));
            finished = rc == 0;
            if (!finished) { EXPECT_EQ(rc, 1) << when << ": the failure is reported"; }
            Tally(dir, when);
            Recover(k, path);
            const auto [olds, news] = Tally(dir, when);
            EXPECT_EQ(finished ? news : olds, int(k.files.size())) << when;
            OnlyTheSet(k, dir, when);
        }
        EXPECT_TRUE(finished) << "too many calls of " << call;
    }
}

// A file system that exchanges no names (FAT, some network file systems): the commit renames instead, each
// old file given a second name first, and a kill at each rename still leaves a whole set after the next open.
TEST_P(KilledSave, WhereNamesCannotBeExchangedTheSetIsRenamedIntoPlace) {
    const Kind& k = GetParam();
    const std::string refused = " renameat2:error=EINVAL";
    // Exchanged or renamed, the set is the new one and each backup holds its old file.
    for (const std::string& inject : {std::string(), refused.substr(1)}) {
        const std::string dir = Holding(base_, older_), how = inject.empty() ? "exchanged" : "renamed";
        ASSERT_EQ(RunChild(k, dir, 3, inject), 0) << how;
        EXPECT_EQ(Tally(dir, how).second, int(k.files.size())) << how;
        OnlyTheSet(k, dir, how);
        if (!k.backups) continue;
        for (const std::string& f : k.files) { EXPECT_EQ(ReadFile(dir + "/" + f + "~"), older_.at(f)) << how << ": " << f; }
    }
    bool finished = false;
    for (int n = 1; n <= kMostCalls && !finished; ++n) {
        const std::string dir = Holding(base_, older_), path = dir + "/" + k.target;
        const std::string when = "killed at rename " + std::to_string(n) + ", no exchanges";
        finished = RunChild(k, dir, 3, "renameat:signal=KILL:when=" + std::to_string(n) + refused) == 0;
        Tally(dir, when);
        Recover(k, path);
        EXPECT_TRUE(Whole(Tally(dir, when))) << when << ": a mixed set stays after the next open";
        OnlyTheSet(k, dir, when);
    }
    EXPECT_TRUE(finished) << "too many renames";
}

// The open after a killed save cannot put the set back, every rename failing: it says so, and a later open does.
TEST_P(KilledSave, AnOpenThatCannotPutTheSetBackLeavesItToTheNext) {
    const Kind& k = GetParam();
    for (const char* call : kMoves) {
        bool finished = false;
        for (int n = 1; n <= kMostCalls && !finished; ++n) {
            const std::string dir = Holding(base_, older_), path = dir + "/" + k.target;
            const std::string when = "killed at " + std::string(call) + " " + std::to_string(n);
            finished = RunChild(k, dir, 3, std::string(call) + ":signal=KILL:when=" + std::to_string(n)) == 0;
            const bool mixed = !Whole(Tally(dir, when));
            const int rc = RunChild(k, dir, 0, "renameat2:error=EIO:when=1+", "recover");
            if (mixed) { EXPECT_EQ(rc, 1) << when << ": the open does not say the set is half swapped"; }
            Tally(dir, when);
            Recover(k, path);
            const auto after = Tally(dir, when);
            EXPECT_TRUE(Whole(after)) << when << ": a mixed set stays after the next open";
            if (mixed) { EXPECT_EQ(after.first, int(k.files.size())) << when; }
            OnlyTheSet(k, dir, when);
        }
        EXPECT_TRUE(finished) << "too many calls of " << call;
    }
}

// A set killed half way and then copied to another place (other inodes, other times, as on another disk or a
// FAT stick mounted again) is still known for what it is: the next open there puts it back whole.
TEST_P(KilledSave, ASetCopiedAfterAKillIsPutBackWhereItWentTo) {
    const Kind& k = GetParam();
    if (k.files.size() < 2) GTEST_SKIP() << "a single file";
    for (const char* call : kMoves) {
        bool finished = false;
        for (int n = 1; n <= kMostCalls && !finished; ++n) {
            const std::string dir = Holding(base_, older_), copy = Fresh(base_ + "-copy");
            const std::string when = "copied after " + std::string(call) + " " + std::to_string(n);
            finished = RunChild(k, dir, 3, std::string(call) + ":signal=KILL:when=" + std::to_string(n)) == 0;
            // Byte by byte: FAT through FUSE copies no file whole.
            for (auto& e : fs::directory_iterator(dir))
                std::ofstream(copy + "/" + e.path().filename().string(), std::ios::binary) << ReadFile(e.path().string());
            Recover(k, copy + "/" + k.target);
            EXPECT_TRUE(Whole(Tally(copy, when))) << when << ": a mixed set stays after the next open";
            OnlyTheSet(k, copy, when);
        }
    }
}

// A set whose first (or last) file is a link into another folder: its journal lies beside the set's names and
// names each file where it lies, each file's kept copy beside it, so a kill at any call leaves a whole set after
// the next open and nothing in either folder.
TEST_P(KilledSave, ASetWhoseFilesLieInTwoFoldersIsWholeAfterEveryKill) {
    const Kind& k = GetParam();
    if (k.files.size() < 2) GTEST_SKIP() << "a single file";
    bool mixedSeen = false;
    // The first file a link into the other folder, then the last, then every one (the set then opened through
    // its links or its files' own names), by its whole path, or upward ("../other/").
    for (const std::string& first : {k.files.front(), k.files.back(), std::string("*")})
    for (const bool upward : {false, true})
    for (const char* call : {"renameat", "renameat2", "linkat"})
    for (const bool direct : {false, true}) {
        if ((upward && std::string(call) == "linkat") || (direct && first != "*")) continue;
        const std::vector<std::string> moved = first == "*" ? k.files : std::vector<std::string>{first};
        bool finished = false;
        for (int n = 1; n <= kMostCalls && !finished; ++n) {
            const std::string dir = Holding(base_, older_), other = Fresh(base_ + "-other"), path = dir + "/" + k.target;
            const std::string when = first + (upward ? " up and elsewhere, " : " elsewhere, ") + call + " " +
                                     std::to_string(n) + (direct ? ", opened by the files' own names" : "");
            for (const std::string& f : moved) {
                fs::rename(dir + "/" + f, other + "/" + f);
                fs::create_symlink(upward ? "../" + fs::path(other).filename().string() + "/" + f : other + "/" + f,
                                   dir + "/" + f);
            }
            finished = RunChild(k, dir, 3, std::string(call) + ":signal=KILL:when=" + std::to_string(n)) == 0;
            mixedSeen |= !Whole(Tally(dir, when));
            Recover(k, direct ? other + "/" + k.target : path);
            EXPECT_TRUE(Whole(Tally(dir, when))) << when << ": a mixed set stays after the next open";
            for (const std::string& f : moved) EXPECT_TRUE(fs::is_symlink(dir + "/" + f)) << when;
            OnlyTheSet(k, dir, when);
            for (auto& [name, bytes] : Snapshot(other)) {
                const std::string file = k.backups && name.ends_with("~") ? name.substr(0, name.size() - 1) : name;
                EXPECT_TRUE(std::count(moved.begin(), moved.end(), file)) << when << ": left " << name;
            }
        }
        EXPECT_TRUE(finished) << "too many calls of " << call;
    }
    EXPECT_TRUE(mixedSeen) << "no kill caught the set half done";
}

// A set whose files have other names (hard links, here in another folder) is written over in place, each file
// after a whole copy of it is on the disk: killed at any call that copies, writes or names (and the open putting
// it back killed as its copies go), the next open leaves the old or the new set whole, and every other name still
// is the same file.
TEST_P(KilledSave, FilesWithOtherNamesAreWrittenOverInPlaceAndWholeAfterEveryKill) {
    const Kind& k = GetParam();
    // Each file written over is cut to its length and flushed once its bytes are in; the writers themselves
    // write with pwrite too, so only the first of those are stopped. Where no unnamed file can be made (a network
    // share), the copies kept have working names from the start.
    for (const bool named : {false, true})
    for (const char* call : {"ftruncate", "fsync", "renameat2", "pwrite64"}) {
        const bool each = std::string(call) != "pwrite64";
        bool finished = false;
        for (int n = 1; n <= (each ? 14 : 3) && !finished; ++n) {
            const std::string dir = Holding(base_, older_), links = Fresh(base_ + "-links"), path = dir + "/" + k.target;
            const std::string when = std::string(named ? "named, " : "") + "in place, " + call + " " + std::to_string(n);
            for (const std::string& f : k.files) fs::create_hard_link(dir + "/" + f, links + "/" + f);
            if (named) setenv("QM_NO_UNNAMED_FILES", "1", 1);
            finished = RunChild(k, dir, 3, std::string(call) + ":signal=KILL:when=" + std::to_string(n)) == 0;
            unsetenv("QM_NO_UNNAMED_FILES");
            if (finished) { EXPECT_EQ(Tally(dir, when).second, int(k.files.size())) << when; }
            // The open putting it back cut too, its files written back and its copies going.
            if (!finished) RunChild(k, dir, 0, "unlinkat:signal=KILL:when=2", "recover");
            Recover(k, path);
            EXPECT_TRUE(Whole(Tally(dir, when))) << when << ": a mixed set stays after the next open";
            for (const std::string& f : k.files)
                EXPECT_TRUE(fs::equivalent(dir + "/" + f, links + "/" + f)) << when << ": " << f << " is another file";
            OnlyTheSet(k, dir, when);
            if (finished && k.backups)
                for (const std::string& f : k.files) { EXPECT_EQ(ReadFile(dir + "/" + f + "~"), older_.at(f)) << f; }
        }
        EXPECT_TRUE(finished || !each) << "more than 14 calls of " << call;
    }
}

// The superuser's save of another user's set, killed half way, is the superuser's to put back: that user's open
// moves nothing and names an administrator where the save had not committed, and the superuser's next open makes
// the set whole and leaves nothing of the save, also where the new files had working names from the start, given
// that user from their first byte, and where the set's files have other names (written over in place).
TEST_P(KilledSave, TheSuperusersKilledSaveIsTheSuperusersToPutBack) {
    const Kind& k = GetParam();
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can save another user's files";
    constexpr uid_t kUser = 42111;
    for (const bool linked : {false, true})
    for (const bool named : {false, true})
    for (int n = 1; n <= 4; ++n) {
        const std::string dir = Holding(base_, older_), path = dir + "/" + k.target, links = Fresh(base_ + "-links");
        const std::string when = std::string(linked ? "linked, " : "") + (named ? "named, " : "") + "kill " + std::to_string(n);
        for (const std::string& f : k.files) {
            ASSERT_EQ(chown((dir + "/" + f).c_str(), kUser, kUser), 0);
            if (linked) fs::create_hard_link(dir + "/" + f, links + "/" + f);
        }
        ASSERT_EQ(chown(dir.c_str(), kUser, kUser), 0);
        if (named) setenv("QM_NO_UNNAMED_FILES", "1", 1);
        const std::string call = linked ? "pwrite64" : "renameat2";
        const bool finished = RunChild(k, dir, 3, call + ":signal=KILL:when=" + std::to_string(n)) == 0;
        unsetenv("QM_NO_UNNAMED_FILES");
        std::vector<std::string> set;
        for (const std::string& f : k.files) set.push_back(dir + "/" + f);
        const Files before = Snapshot(dir);
        const pid_t child = fork();
        if (child == 0) {
            if (setresgid(kUser, kUser, kUser) != 0 || setresuid(kUser, kUser, kUser) != 0) _exit(100);
            TDiskUnfinished why;
            _exit(DiskRecover(set, &why) == 0 ? 0 : why.admin ? 2 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 100) << "no other user can be taken on here";
        EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2) << when;
        EXPECT_EQ(Snapshot(dir), before) << when << ": the user's open moved a file";
        EXPECT_EQ(DiskRecover(set), 0) << when;
        EXPECT_TRUE(Whole(Tally(dir, when))) << when;
        OnlyTheSet(k, dir, when);
        if (finished) break;
    }
}

// The numbers, as strace counts a process's `call` calls (its children's too with `forks`), of those a save of
// `target` makes whose line is `counted` (with -y, a descriptor's line shows its path in <>).
std::vector<int> CallNumbers(const Kind& k, const std::string& dir, const std::string& target, const std::string& call,
                             const std::function<bool(const std::string&)>& counted, bool forks = false) {
    const std::string trace = dir + "-tmp/trace";
    const std::string cmd = "TMPDIR='" + dir + "-tmp' ASAN_OPTIONS=detect_leaks=0 strace " + (forks ? "-f " : "") +
                            "-y -qq -o '" + trace + "' -e trace=" + call + " '" + QM_SAVE_CHILD + "' " + k.name +
                            " '" + dir + "/" + target + "' 3 >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::vector<int> out;
    std::ifstream in(trace);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find(call + "(") != std::string::npos) {
            ++n;
            if (counted(line)) out.push_back(n);
        }
    fs::remove(trace);
    return out;
}

std::vector<int> Openats(const Kind& k, const std::string& dir, const std::string& target, const std::string& mark) {
    return CallNumbers(k, dir, target, "openat",
                       [&](const std::string& line) { return line.find(mark) != std::string::npos; });
}

// Those by which a save opens its new files again, by their /proc names: a failure there is the first thing the
// writer of that file meets.
std::vector<int> Reopens(const Kind& k, const std::string& dir) {
    return Openats(k, dir, k.target, "\"/proc/self/fd/");
}

// A save that cannot write one of its new files names the user's file, not the new one's working name.
TEST_P(KilledSave, AFailingWriterNamesTheUsersFile) {
    const Kind& k = GetParam();
    for (int n : Reopens(k, Holding(base_, older_))) {
        const std::string dir = Holding(base_, older_);
        const std::string when = "openat " + std::to_string(n);
        std::string said;
        EXPECT_EQ(RunChild(k, dir, 3, "openat:error=EIO:when=" + std::to_string(n), nullptr, &said), 1) << when;
        EXPECT_EQ(said.find("/proc/"), std::string::npos) << when << ": " << said;
        EXPECT_EQ(said.find(".qm"), std::string::npos) << when << ": " << said;
        EXPECT_NE(said.find(dir), std::string::npos) << when << ": " << said;
        for (const std::string& f : k.files) EXPECT_EQ(ReadFile(dir + "/" + f), older_.at(f)) << when << ": " << f;
        OnlyTheSet(k, dir, when);
    }
}

// Two programs save the same set at once, the second while the first is held up two seconds before its last
// rename: the set is one of theirs, whole.
TEST_P(KilledSave, TwoSavesAtOnceLeaveOneWholeSet) {
    const Kind& k = GetParam();
    const std::string dir = Holding(base_, older_);
    const std::string both = ChildCommand(k, dir, 2, "renameat2:delay_enter=2000000:when=" + LastMove(k)) +
                             " >/dev/null 2>&1 & sleep 1.2; " + ChildCommand(k, dir, 3) + " >/dev/null 2>&1; wait";
    ASSERT_EQ(std::system(both.c_str()), 0);
    const auto [olds, news] = Tally(dir, "two saves");
    EXPECT_TRUE(Whole({olds, news})) << olds << " files of the first save, " << news << " of the second";
    OnlyTheSet(k, dir, "two saves");
}

// A private set (0600) saved and killed at each call that makes, fills or names its new files: no file in the
// folder is ever readable by others, before or after the next open.
TEST_P(KilledSave, APrivateSetNeverLiesInAFileOthersCanRead) {
    const Kind& k = GetParam();
    auto privateOnly = [&](const std::string& dir, const std::string& when) {
        for (auto& e : fs::directory_iterator(dir)) {
            if (!e.is_regular_file()) continue;
            EXPECT_EQ(fs::status(e.path()).permissions() & (fs::perms::group_all | fs::perms::others_all),
                      fs::perms::none) << when << ": " << e.path().filename().string();
        }
    };
    for (const char* call : {"write", "fchmod", "chmod", "fchown", "fsetxattr", "fsync", "linkat", "renameat", "renameat2"}) {
        bool finished = false;
        for (int n = 1; n <= kMostCalls && !finished; ++n) {
            const std::string dir = Holding(base_, older_), path = dir + "/" + k.target;
            for (const std::string& f : k.files) fs::permissions(dir + "/" + f, fs::perms::owner_read | fs::perms::owner_write);
            const std::string when = std::string(call) + " " + std::to_string(n);
            finished = RunChild(k, dir, 3, std::string(call) + ":signal=KILL:when=" + std::to_string(n)) == 0;
            privateOnly(dir, when);
            Recover(k, path);
            privateOnly(dir, when + ", opened again");
        }
    }
}

// The new files reach the disk before they take the targets' names, and the folder's names after, once per set
// and not per write.
TEST_P(KilledSave, TheNewFilesReachTheDiskBeforeTheirNamesAndTheFolderAfter) {
    const Kind& k = GetParam();
    const std::string dir = Holding(base_, older_), trace = dir + "-tmp/trace";
    const std::string cmd = "TMPDIR='" + dir + "-tmp' ASAN_OPTIONS=detect_leaks=0 strace -f -qq -y -o '" + trace +
                            "' -e trace=fsync,fdatasync,rename,renameat,renameat2 '" + QM_SAVE_CHILD + "' " +
                            k.name + " '" + dir + "/" + k.target + "' 3 >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    int filesBefore = 0, flushes = 0, folderAfter = 0, renamed = 0;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        if (line.find("sync(") != std::string::npos && line.find(" = 0") != std::string::npos) {
            ++flushes;
            const bool folder = line.find("<" + dir + ">") != std::string::npos;
            if (folder && renamed == int(k.files.size())) ++folderAfter;
            if (!folder && renamed == 0) ++filesBefore;
        }
        // A rename that gives a target its new file (on FAT the old one is renamed aside first).
        for (const std::string& f : k.files)
            if (line.find("rename") != std::string::npos && line.find("\"" + f + "\", 0) = 0") != std::string::npos)
                ++renamed;
    }
    fs::remove(trace);
    EXPECT_EQ(renamed, int(k.files.size()));
    EXPECT_GE(filesBefore, int(k.files.size())) << "new files flushed before the first rename";
    // After the last rename, once: the commit is the journal's own flush of its mark.
    EXPECT_EQ(folderAfter, 1) << "the folder flushed after the last rename";
    // The journal, and its name in the folder before any target changes (a power cut would otherwise leave
    // the targets changing with no journal to undo them).
    EXPECT_LE(flushes, int(k.files.size()) + 4) << "the journal and the folder three times at most besides the files";
}

// The folder's default ACL lets another user write; the set's files have none (their owner took it away): the
// new files have exactly the old ones' access, no entry of the folder's default.
TEST_P(KilledSave, ANewFileHasTheOldOnesAccessNotTheFoldersDefault) {
    const Kind& k = GetParam();
    const std::string dir = Holding(base_, older_);
    const std::string acl = tu::Acl({{1, 7, tu::kAnyone}, {2, 6, 42105}, {4, 7, tu::kAnyone}, {0x10, 7, tu::kAnyone},
                                     {0x20, 5, tu::kAnyone}});
    if (setxattr(dir.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "this file system keeps no ACL";
    for (const std::string& f : k.files) chmod((dir + "/" + f).c_str(), 0660);
    ASSERT_EQ(RunChild(k, dir, 3), 0);
    for (const std::string& f : k.files) {
        const std::string p = dir + "/" + f;
        EXPECT_LT(getxattr(p.c_str(), "system.posix_acl_access", nullptr, 0), 0) << f << ": the folder's ACL given";
        struct stat st {};
        EXPECT_EQ(stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0, 0660u) << f;
    }
}

// Whether a save holds the set whose first file is `path` (a lock a reader cannot share).
bool SaveHolds(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct flock l {};
    l.l_type = F_RDLCK;
    const bool held = fd >= 0 && fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
    if (fd >= 0) close(fd);
    return held;
}

// A save stopped half way holds the set's turn past the wait: a second save is refused and says why, and the
// first one's set stays whole once it goes on.
TEST_P(KilledSave, ASaveThatCannotHaveItsTurnIsRefused) {
    const Kind& k = GetParam();
    if (k.files.size() == 1) GTEST_SKIP() << "one file takes no turn: its one rename is whole either way";
    const std::string dir = Holding(base_, older_);
    const std::string said = dir + "-tmp/said";
    const std::string first = ChildCommand(k, dir, 2, "renameat2:delay_enter=12000000:when=" + LastMove(k)) +
                              " >/dev/null 2>&1";
    const pid_t saver = fork();
    if (saver == 0) {
        execl("/bin/sh", "sh", "-c", first.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(saver, 0);
    // The second starts once the first holds the set for its commit.
    for (int i = 0; i < 600 && !SaveHolds(dir + "/" + k.target); ++i) usleep(50000);
    const int status = std::system((ChildCommand(k, dir, 3) + " >'" + said + "' 2>/dev/null").c_str());
    waitpid(saver, nullptr, 0);
    const std::string message = ReadFile(said);
    fs::remove(said);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "the second save was not refused";
    if (std::string(k.name) != "mif" && std::string(k.name) != "xlsx") {
        EXPECT_NE(message.find("另一个程序正在保存这些文件，文件没有保存。"), std::string::npos) << message;
    }
    const auto [olds, news] = Tally(dir, "a stalled save");
    EXPECT_EQ(olds, int(k.files.size())) << news << " files of the refused save";
    OnlyTheSet(k, dir, "a stalled save");
}

// The names of a layer's shapes read from the set, in order.
std::vector<std::string> ShapeNames(TGIS_LayerVector& layer) {
    std::vector<std::string> out;
    for (int32_t uid = 1; uid <= layer.GetLastUid(); ++uid)
        if (TGIS_Shape* s = layer.GetShape(uid)) out.push_back(VarToStr(s->GetField("NAME")));
    return out;
}

// A layer opened while another program is between the renames of its save reads one save's files: the
// generation's count of shapes, each named after it.
TEST_P(KilledSave, AnOpenDuringASaveReadsOneWholeSet) {
    const Kind& k = GetParam();
    if (std::string(k.name) != "mif-layer" && std::string(k.name) != "shp-layer") GTEST_SKIP() << "not a layer";
    const std::string dir = Holding(base_, older_), path = dir + "/" + k.target;
    // Held before the last file that differs between the generations (a .cpg is the same).
    const size_t last = k.files.size() - (k.files.back().ends_with(".cpg") ? 1 : 0);
    const std::string cmd = ChildCommand(k, dir, 3, "renameat2:delay_enter=2000000:when=" + std::to_string(last)) +
                            " >/dev/null 2>&1";
    const pid_t saver = fork();
    if (saver == 0) {
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(saver, 0);
    // The open starts once the saver holds the set for its commit.
    for (int i = 0; i < 600 && !SaveHolds(path); ++i) usleep(50000);
    std::vector<std::string> names;
    {
        std::unique_ptr<TGIS_LayerVector> layer;
        if (std::string(k.name) == "mif-layer") layer = std::make_unique<TGIS_LayerMIF>();
        else layer = std::make_unique<TGIS_LayerSHP>();
        layer->UseConfig = false;
        layer->Path = path;
        layer->Open(nullptr);
        names = ShapeNames(*layer);
    }
    int status = 0;
    waitpid(saver, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names, std::vector<std::string>(names.size(), "gen" + std::to_string(names.size())));
}

// Where the file system makes no unnamed files (a USB stick's, a network share's), a new file gets a working
// name: a Chinese name is saved as any other, every file whole and nothing else left; so is one whose working
// names would pass the longest name a folder takes (80 characters, 240 bytes on the disk).
TEST_P(KilledSave, AChineseNameIsSavedWhereNoUnnamedFileCanBeMade) {
    const Kind& k = GetParam();
    std::string longest;
    for (int i = 0; i < 80; ++i) longest += "\xD6\xD0";
    for (const std::string& gbk : {std::string("中文"), longest}) {
        std::string utf8;
        ASSERT_TRUE(GbkToDiskName(gbk, utf8));
        auto named = [&](const std::string& f, const std::string& stem) { return stem + f.substr(3); };  // "set..."
        const std::string target = named(k.target, gbk);
        Files older, newer;
        for (const std::string& f : k.files) {
            older[named(f, utf8)] = older_.at(f);
            newer[named(f, utf8)] = newer_.at(f);
        }
        for (int n : Openats(k, Holding(base_, older), target, "O_TMPFILE")) {
            const std::string dir = Holding(base_, older), when = "O_TMPFILE " + std::to_string(n);
            const std::string inject = "openat:error=EOPNOTSUPP:when=" + std::to_string(n);
            EXPECT_EQ(RunChild(k, dir, 3, inject, nullptr, nullptr, target), 0) << when;
            for (const std::string& f : k.files) {
                const std::string name = named(f, utf8);
                EXPECT_TRUE(Same(k, ReadFile(dir + "/" + name), newer.at(name))) << when << ": " << f;
            }
            for (auto& [name, bytes] : Snapshot(dir)) {
                bool known = false;
                for (const std::string& f : k.files)
                    known |= name == named(f, utf8) || (k.backups && name == named(f, utf8) + "~");
                EXPECT_TRUE(known) << when << ": left " << name;
            }
        }
    }
}

// Where no folder makes unnamed files, the workbook's nor a temporary one (FAT, a network share), a workbook's work
// files still read back as written (fusefat mixes up named files written side by side), and a kill at any write
// leaves nothing but the set, beside it or in the temporary folder.
TEST_P(KilledSave, AWorkbookWhereNoFolderMakesUnnamedFilesIsWholeAndLeavesNoWorkFiles) {
    const Kind& k = GetParam();
    if (std::string(k.name) != "xlsx") GTEST_SKIP() << "no work files";
    if (base_.find("/killed-fat-") == std::string::npos) GTEST_SKIP() << "the folder makes unnamed files";
    // The child finds its temporary folder, on FAT, by each name a library asks for it by (a folder bound over
    // /tmp would hide a clone of the sources there, and the child with it).
    auto run = [&](const std::string& dir, const std::string& inject) {
        const std::string tmp = "'" + dir + "-tmp' ";
        return std::system(("TMP=" + tmp + "TEMP=" + tmp + ChildCommand(k, dir, 3, inject) + " >/dev/null 2>&1").c_str());
    };
    bool finished = false;
    for (int n = 1; n <= 200 && !finished; ++n) {
        const std::string dir = Holding(base_, older_), when = "write " + std::to_string(n);
        finished = run(dir, "write:signal=KILL:when=" + std::to_string(n)) == 0;
        Recover(k, dir + "/" + k.target);
        const auto after = Tally(dir, when);
        EXPECT_TRUE(Whole(after)) << when;
        if (finished) { EXPECT_EQ(after.second, 1) << when; }
        OnlyTheSet(k, dir, when);
    }
    EXPECT_TRUE(finished) << "too many writes";
}

// The numbers, as strace counts a process's write calls, of those by which a save of `k` writes into files: not
// the sanitizers' probes through a pipe, nor what it says on the terminal.
std::vector<int> FileWrites(const Kind& k, const std::string& dir) {
    return CallNumbers(
        k, dir, k.target, "write",
        [](const std::string& line) {
            return line.find("<pipe:") == std::string::npos && line.find("write(1<") == std::string::npos &&
                   line.find("write(2<") == std::string::npos;
        },
        true);
}

// A disk that fills at any write of a workbook export, its work files' included: the save is refused naming the
// workbook, never made short, and the old one is kept.
TEST(KilledSaveWriting, AWorkbookWriteThatFindsTheDiskFullRefusesTheSave) {
    if (!HaveTool("strace")) GTEST_SKIP() << "strace is not installed: no write can be made to fail";
    const Kind& k = kKinds[4];
    const std::string base = std::string(QM_TEST_OUT) + "/killed-write-xlsx";
    const Files older = Generation(k, base, 2);
    const std::vector<int> writes = FileWrites(k, Holding(base, older));
    EXPECT_GT(writes.size(), 5u);
    for (int n : writes) {
        const std::string dir = Holding(base, older), when = "write " + std::to_string(n);
        std::string said;
        EXPECT_EQ(RunChild(k, dir, 3, "write:error=ENOSPC:when=" + std::to_string(n), nullptr, &said), 1) << when;
        EXPECT_NE(said.find(dir + "/" + k.target), std::string::npos) << when << ": " << said;
        EXPECT_NE(said.find("没有保存"), std::string::npos) << when << ": " << said;
        EXPECT_TRUE(ReadFile(dir + "/" + k.target) == older.at(k.target)) << when << ": the workbook was replaced";
        OnlyTheSet(k, dir, when);
    }
}

// The numbers of the read calls by which a save of `target` reads `file`.
std::vector<int> Reads(const Kind& k, const std::string& dir, const std::string& target, const std::string& file) {
    const std::string mark = "/" + file + ">";
    return CallNumbers(k, dir, target, "read",
                       [&](const std::string& line) { return line.find(mark) != std::string::npos; });
}

// A layer whose companion can no longer be read (EIO on its open or its read) is not saved over itself: its rows
// would go blank, or its text under a guessed code page. The save fails naming that file, and the set stays as it
// was.
TEST(KilledSaveReading, ACompanionThatCannotBeReadFailsTheSave) {
    if (!HaveTool("strace")) GTEST_SKIP() << "strace is not installed: no open can be made to fail";
    struct Case {
        const Kind& writer;
        const char* resave;
        const char* companion;
    };
    for (const Case& c : {Case{kKinds[1], "mif-resave", "set.mid"}, Case{kKinds[2], "shp-resave", "set.cpg"}}) {
        const std::string base = std::string(QM_TEST_OUT) + "/killed-read-" + c.resave;
        Files set = Generation(c.writer, base, 3);
        // Text that another code page than the program's names.
        if (set.count("set.cpg")) set["set.cpg"] = "UTF-8";
        Kind resave = c.writer;
        resave.name = c.resave;
        // The first open and read are the open's; a layer saved over itself opens its new set again after the
        // commit.
        const std::vector<int> opens =
            Openats(resave, Holding(base, set), c.writer.target, std::string(c.companion) + "\"");
        const std::vector<int> reads = Reads(resave, Holding(base, set), c.writer.target, c.companion);
        ASSERT_FALSE(opens.empty()) << c.resave;
        ASSERT_FALSE(reads.empty()) << c.resave;
        for (const std::string& call : {"openat:error=EIO:when=" + std::to_string(opens.front()),
                                       "read:error=EIO:when=" + std::to_string(reads.front())}) {
            const std::string dir = Holding(base, set), when = std::string(c.resave) + " " + call;
            std::string said;
            EXPECT_EQ(RunChild(resave, dir, 0, call, nullptr, &said), 1) << when;
            EXPECT_NE(said.find(dir + "/" + c.companion), std::string::npos) << when << ": " << said;
            EXPECT_EQ(Snapshot(dir), set) << when;
        }
        EXPECT_EQ(RunChild(resave, Holding(base, set), 0), 0) << c.resave << " where everything reads";
        // The last open is the new set's, after the commit: the answer says the layer was saved.
        const std::string dir = Holding(base, set), call = "openat:error=EIO:when=" + std::to_string(opens.back());
        std::string said;
        EXPECT_EQ(RunChild(resave, dir, 0, call, nullptr, &said), 1);
        EXPECT_EQ(said.rfind("图层已保存。重新打开时出错：", 0), 0u) << said;
        const std::string first = c.writer.files[0];
        EXPECT_EQ(ReadFile(dir + "/" + first + "~"), set.at(first)) << "the set was replaced";
    }
}

// Users who may write a set: its owner and a colleague of its group (the tests run as the superuser, who gives
// files to these numbers), and the administrator.
constexpr uid_t kOwner = 42101, kColleague = 42102;
constexpr gid_t kShared = 42103, kColleagueOwn = 42104;

// The child as one of them ("" for the administrator), under strace when something is injected.
// The command prefix that runs a program as `who`.
std::string AsUser(const std::string& who) {
    if (who == "owner")
        return "setpriv --reuid=" + std::to_string(kOwner) + " --regid=" + std::to_string(kShared) + " --groups=" +
               std::to_string(kShared) + " ";
    if (who == "colleague")
        return "setpriv --reuid=" + std::to_string(kColleague) + " --regid=" + std::to_string(kColleagueOwn) +
               " --groups=" + std::to_string(kShared) + " ";
    return "";
}

int RunAs(const std::string& who, const char* kind, const std::string& path, int gen, const std::string& inject = "",
          std::string* message = nullptr) {
    // strace runs as the superuser, the user's program under it.
    std::string cmd = "ASAN_OPTIONS=detect_leaks=0 ";
    if (!inject.empty())
        cmd += "strace -f -qq -o /dev/null -e trace=" + inject.substr(0, inject.find(':')) + " -e inject=" + inject + " ";
    cmd += AsUser(who);
    const std::string said = path.substr(0, path.rfind('/')) + "-said";
    cmd += "'" + std::string(QM_SAVE_CHILD) + "' " + kind + " '" + path + "' " + std::to_string(gen) + " >'" + said +
           "' 2>/dev/null";
    const int status = std::system(cmd.c_str());
    if (message) *message = ReadFile(said);
    fs::remove(said);
    return WIFEXITED(status) ? (WEXITSTATUS(status) == 137 ? -1 : WEXITSTATUS(status)) : -1;
}

// A shared folder (setgid and sticky, its group's to write) holding the set of `files` as `set` has it, the
// owner's, open to the group.
std::string SharedHolding(const std::string& dir, const Files& set, bool linked = false, mode_t mode = 03775) {
    Holding(dir, set);
    chown(dir.c_str(), 0, kShared);
    chmod(dir.c_str(), mode);
    for (auto& [name, bytes] : set) {
        chown((dir + "/" + name).c_str(), kOwner, kShared);
        chmod((dir + "/" + name).c_str(), 0664);
        // Other names make the owner's save write over the files in place too.
        if (linked) fs::create_hard_link(dir + "/" + name, dir + "/." + name + "-link");
    }
    return dir;
}

// The calls of a save of `k` at `path` by `who` (or of the child's `kind` of generation `gen`) that touch the
// set's folder, by kind, as strace numbers them: each of `calls` (an open, write, link, rename, removal, cut and
// flush), the first `most` of a kind.
std::vector<std::pair<std::string, int>> FolderCalls(
    const Kind& k, const std::string& path, const std::string& who, const char* kind = nullptr, int gen = 3,
    const std::string& calls = "openat,write,pwrite64,linkat,renameat,renameat2,unlinkat,fsync,ftruncate",
    int most = 16) {
    const std::string dir = path.substr(0, path.rfind('/')), trace = dir + "-calls";
    const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -y -o '" + trace + "' -e trace=" + calls + " " +
                            AsUser(who) + "'" + QM_SAVE_CHILD + "' " + (kind ? kind : k.name) + " '" + path + "' " +
                            std::to_string(gen) + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << (kind ? kind : k.name) << " as " << who;
    std::map<std::string, int> seen;
    std::vector<std::pair<std::string, int>> out;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const size_t start = line.find_first_not_of("0123456789 "), open = line.find('(', start);
        if (start == std::string::npos || open == std::string::npos) continue;
        const std::string call = line.substr(start, open - start);
        const int n = ++seen[call];
        const bool here = line.find(dir + "/") != std::string::npos || line.find("<" + dir + ">") != std::string::npos;
        if (here && n <= most) out.push_back({call, n});
    }
    fs::remove(trace);
    return out;
}

// Killed at every call that touches the set's folder, saved by the owner, by a colleague (in a shared folder,
// writing the owner's files over in place) and by the administrator (on FAT, where files have no owners, by one;
// on exFAT and NTFS too, which FUSE gives no inodes to compare, NTFS hard links): the owner's next open finds the
// old or the new set whole, and once the saver has opened it too nothing of the save is left.
TEST_P(KilledSave, KilledAtEveryCallByEachUserTheNextOpenFindsAWholeSet) {
    const Kind& k = GetParam();
    const bool fat = std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()).starts_with("OnFat/");
    std::vector<std::string> users = {""}, bases = {base_};
    if (!fat && geteuid() == 0 && HaveTool("setpriv")) users = {"", "owner", "colleague"};
    FatMount others[2];
    for (int i = 0; fat && i < 2; ++i) {
        const std::string root = QM_TEST_OUT + base_.substr(base_.rfind('/')) + (i ? "-ntfs" : "-exfat");
        if (const std::string why = others[i].Mount(root, i ? "ntfs" : "exfat"); !why.empty()) GTEST_SKIP() << why;
        bases.push_back(root + "/killed-fat-set");  // as the FAT suite names its folders
    }
    for (size_t on = 0; on < bases.size(); ++on)
    for (const std::string& who : users) {
        const std::string& base = bases[on];
        const std::string opener = fat || users.size() == 1 ? "" : "owner";
        const std::string path = (fat ? Holding(base, older_) : SharedHolding(base, older_)) + "/" + k.target;
        for (auto& [call, n] : FolderCalls(k, path, who)) {
            const std::string dir = fat ? Holding(base, older_) : SharedHolding(base, older_);
            const std::string when = std::string(fat ? std::array{"FAT, ", "exFAT, ", "NTFS, "}[on] : "") +
                                     (who.empty() ? "administrator" : who) + ", killed at " + call + " " + std::to_string(n);
            RunAs(who, k.name, path, 3, call + ":signal=KILL:when=" + std::to_string(n));
            std::string said;
            // A colleague's or an administrator's save cut before its commit stops the owner's open, naming them,
            // until they open.
            if (RunAs(opener, "open", path, 0, "", &said) != 0) {
                EXPECT_NE(said.find(who == "colleague" ? "qmmember" : who.empty() ? "管理员" : "-"), std::string::npos)
                    << when << ": " << said;
            } else {
                EXPECT_TRUE(Whole(Tally(dir, when))) << when << ": a mixed set stays after the next open";
            }
            EXPECT_EQ(RunAs(who, "open", path, 0, "", &said), 0) << when << ": " << said;
            EXPECT_TRUE(Whole(Tally(dir, when))) << when << ": a mixed set stays after the saver's open";
            OnlyTheSet(k, dir, when);
        }
    }
}

// A save cut by a kill at each of its writes over a file or renames, then the set opened by another who may write
// it (or, where that is a colleague's save cut before its commit, by the colleague after the owner is refused):
// whole afterwards, the old set's or the new one's, and nothing of either lost. The colleague, who cannot
// give a new file the owner's name on it, writes the owner's files over in place; the administrator's open finds
// the administrator's own journal. Another's save cut before its commit stops the open naming its writer (an
// administrator for the superuser), who puts it back; what one that had committed left goes with its writer's open.
// Where that put-back is cut after it marked the journal finished, the other's save of the layer they opened goes
// through at once: what the save removes of the leftovers is no other program's change of the layer's files.
TEST(KilledSaveUsers, ACutSaveIsPutBackByItsWriterOnly) {
    if (!HaveTool("strace") || !HaveTool("setpriv")) GTEST_SKIP() << "strace and setpriv are needed";
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can act as the other users";
    struct Case {
        const char* what;
        const Kind& kind;
        const char *saver, *opener, *call;
        bool linked;
        mode_t folder = 03775;  // sticky: the saver's leftovers are the saver's to remove
        const char* putBackCut = nullptr;  // the calls at the first of which the saver's put-back is killed
    };
    const Case cases[] = {
        {"a colleague's layer save cut, the owner's open", kKinds[1], "colleague", "owner", "pwrite64", false},
        {"a colleague's export cut, the owner's open", kKinds[0], "colleague", "owner", "pwrite64", false},
        {"the administrator's save cut, the administrator's open", kKinds[1], "", "", "renameat2", false},
        {"the administrator's save cut, the owner's open", kKinds[2], "", "owner", "renameat2", false},
        {"the owner's save cut in place, the administrator's open", kKinds[1], "owner", "", "pwrite64", true},
        {"a colleague's settings save cut, the owner's read", kKinds[3], "colleague", "owner", "pwrite64", false},
        {"a colleague's layer save cut, the administrator's open", kKinds[1], "colleague", "", "pwrite64", false},
        // In a folder that is not sticky too the colleague's leftovers are theirs to remove.
        {"a colleague's layer save cut in a group folder, the owner's open", kKinds[1], "colleague", "owner", "pwrite64",
         false, 02775},
        {"the owner's layer save and put-back cut, a colleague's save", kKinds[1], "owner", "colleague", "renameat2",
         false, 02775, "unlink,unlinkat"},
    };
    for (const Case& c : cases) {
        const Kind& k = c.kind;
        const std::string base = std::string(QM_TEST_OUT) + "/killed-users-" + k.name;
        const Files older = Generation(k, base + "-old", 2), newer = Generation(k, base + "-new", 3);
        bool cut = false, finished = false;
        for (int n = 1; n <= kMostCalls && !finished; ++n) {
            const std::string dir = SharedHolding(base, older, c.linked, c.folder), path = dir + "/" + k.target;
            const std::string when = std::string(c.what) + ", " + c.call + " " + std::to_string(n);
            std::string said;
            const int rc = RunAs(c.saver, k.name, path, 3, std::string(c.call) + ":signal=KILL:when=" + std::to_string(n), &said);
            finished = rc == 0;
            ASSERT_NE(rc, 1) << when << ": " << said;
            // Another's save cut before its commit is theirs to put back: the opener is told whose it is.
            const std::string writer = !*c.saver ? "管理员" : std::string(c.saver) == "owner" ? "qmowner" : "qmmember";
            if (RunAs(c.opener, "open", path, 0, "", &said) != 0) {
                EXPECT_TRUE(std::string(c.saver) != c.opener && said.find(writer) != std::string::npos) << when << ": " << said;
            }
            if (std::string(c.saver) != c.opener) {
                const std::string cut = c.putBackCut ? std::string(c.putBackCut) + ":signal=KILL:when=1" : "";
                const int open = RunAs(c.saver, "open", path, 0, cut, &said);
                EXPECT_TRUE(open == 0 || (c.putBackCut && open == -1)) << when << ": " << said;
            }
            int olds = 0, news = 0;
            for (const std::string& f : k.files) {
                const std::string now = ReadFile(dir + "/" + f);
                olds += Same(k, now, older.at(f));
                news += Same(k, now, newer.at(f));
            }
            cut |= olds == 0 && news == 0;
            EXPECT_TRUE(olds == int(k.files.size()) || news == int(k.files.size()))
                << when << ": " << olds << " old and " << news << " new files of " << k.files.size();
            if (c.putBackCut) {
                EXPECT_EQ(RunAs(c.opener, "mif-resave", path, 0, "", &said), 0) << when << ": " << said;
            }
            if (!c.linked) OnlyTheSet(k, dir, when);
            // What the saver's cut save left that the owner may not remove there (its journal) is named by the
            // refusal of the owner's save until the saver's next open takes it away.
            if ((c.folder & S_ISVTX) && k.backups && std::string(c.opener) == "owner") {
                Files found, backups;
                for (const std::string& f : k.files) found[f] = ReadFile(dir + "/" + f), backups[f] = ReadFile(dir + "/" + f + "~");
                if (RunAs("owner", k.name, path, 2, "", &said) != 0) {
                    const std::string saver = *c.saver ? "qmmember" : "root";
                    EXPECT_NE(said.find(" " + saver + " "), std::string::npos) << when << ": " << said;
                    EXPECT_EQ(RunAs(c.saver, "open", path, 0, "", &said), 0) << when << ": " << said;
                    EXPECT_EQ(RunAs("owner", k.name, path, 2, "", &said), 0) << when << ": " << said;
                }
                // The colleague's backup there is theirs: it stays as it was, never written into.
                for (const std::string& f : k.files) {
                    const std::string now = ReadFile(dir + "/" + f + "~");
                    EXPECT_TRUE(now == found[f] || now == backups[f]) << when << ": " << f << "~";
                }
            }
        }
        EXPECT_TRUE(finished) << c.what << ": too many calls";
    }
}

// A journal and copies left by one who may write the folder but not the owner's files (a sticky folder open to
// all, as /tmp is), after the set was last changed: they could have written none of it, so the owner's open reads
// the set as it stands and moves nothing; the owner's save, which may not remove their files there, is refused
// naming them. In a folder that is not sticky the owner's save removes their journal and saves.
TEST(KilledSaveUsers, AStrangersJournalInAStickyFolderMovesNothingAndLocksNoOneOut) {
    if (!HaveTool("setpriv")) GTEST_SKIP() << "setpriv is needed";
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can act as the other users";
    const Kind& k = kKinds[0];
    const std::string base = std::string(QM_TEST_OUT) + "/killed-users-stranger";
    const Files older = Generation(k, base + "-old", 2);
    for (const mode_t folder : {01777, 0777})
    for (const char mode : {'0', '1', '2', '3'}) {
        const std::string dir = SharedHolding(base, older, false, folder), path = dir + "/" + k.target;
        for (auto& [name, bytes] : older) chmod((dir + "/" + name).c_str(), 0644);
        usleep(20000);  // the journal's status changes after the set's, a clock tick apart
        Files planted = {{".set.mif.qm-journal", std::string("qm-journal 2\n1\n") + mode + " 7:set.mid\nend\n"}};
        if (folder & S_ISVTX) planted[".set.mid.qm-keep"] = "garbage";
        for (auto& [name, bytes] : planted) {
            ASSERT_TRUE(DiskWriteAll(dir + "/" + name, bytes));
            chown((dir + "/" + name).c_str(), kColleague, kColleagueOwn);
        }
        std::string said;
        EXPECT_EQ(RunAs("owner", "open", path, 0, "", &said), 0) << mode << ": " << said;
        for (auto& [name, bytes] : older) EXPECT_EQ(ReadFile(dir + "/" + name), bytes) << mode << ": " << name;
        if (!(folder & S_ISVTX)) {
            EXPECT_EQ(RunAs("owner", "mif-layer", path, 3, "", &said), 0) << mode << ": " << said;
            EXPECT_FALSE(fs::exists(dir + "/.set.mif.qm-journal")) << mode;
            continue;
        }
        EXPECT_NE(RunAs("owner", "mif-layer", path, 3, "", &said), 0) << mode;
        EXPECT_NE(said.find("qmmember"), std::string::npos) << mode << ": " << said;
        for (auto& [name, bytes] : older) EXPECT_EQ(ReadFile(dir + "/" + name), bytes) << mode << ": " << name;
        for (auto& [name, bytes] : planted) EXPECT_EQ(ReadFile(dir + "/" + name), bytes) << mode << ": " << name;
    }
}

// A file written over in place reaches its name's folder only after the journal's name is on the disk: a
// power cut in the write then leaves a journal that puts the file back. Traced: the journal made, the folder
// flushed, then the first write over a target.
TEST_P(KilledSave, TheJournalIsOnTheDiskBeforeAFileIsWrittenOverInPlace) {
    const Kind& k = GetParam();
    if (std::string(k.name) == "xlsx") GTEST_SKIP() << "one file, replaced whole by a rename";
    const std::string dir = Holding(base_, older_), links = Fresh(base_ + "-links"), trace = dir + "-tmp/trace";
    for (const std::string& f : k.files) fs::create_hard_link(dir + "/" + f, links + "/" + f);
    const std::string cmd = "TMPDIR='" + dir + "-tmp' ASAN_OPTIONS=detect_leaks=0 strace -f -qq -y -o '" + trace +
                            "' -e trace=openat,linkat,fsync,pwrite64 '" + QM_SAVE_CHILD + "' " + k.name + " '" + dir + "/" +
                            k.target + "' 3 >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    bool journal = false, flushed = false, written = false;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const bool ok = line.find(" = -1") == std::string::npos;
        // The journal (or the log of the release before) takes its name.
        journal |= ok && line.find("<" + dir + ">, \".") != std::string::npos &&
                   (line.find("qm-journal\"") != std::string::npos || line.find(".log\"") != std::string::npos);
        flushed |= journal && ok && line.find("fsync(") != std::string::npos && line.find("<" + dir + ">") != std::string::npos;
        for (const std::string& f : k.files)
            if (!written && line.find("pwrite64(") != std::string::npos && line.find("<" + dir + "/" + f + ">") != std::string::npos) {
                written = true;
                EXPECT_TRUE(flushed) << "written over before the journal's name was on the disk: " << line;
            }
    }
    fs::remove(trace);
    EXPECT_TRUE(written) << "no file was written over in place";
}

// A large file written over in place and cut after its first writes (128 KiB of 3.2 MB), its other name kept:
// what the program reads next, the page's inputs or the settings, is the whole old or the whole new file, by
// either name, and a save after it starts from that.
TEST(KilledSaveInPlace, AFileCutInItsWriteOverIsReadWholeAfterwards) {
    if (!HaveTool("strace")) GTEST_SKIP() << "strace is not installed: saves cannot be stopped half way";
    const Kind page{"page-big", "set.txt", {"set.txt"}, false};
    for (const Kind& k : {page, kKinds[3]}) {
        const std::string base = std::string(QM_TEST_OUT) + "/killed-inplace-" + k.name;
        const Files older = Generation(k, base + "-old", 2), newer = Generation(k, base + "-new", 3);
        bool finished = false;
        // Its whole copy is written first, 64 KiB a call, then the write over: cut before, in and after it.
        for (int n : {1, 2, 3, 25, 51, 52, 53, 75, 101, 1000}) {
            if (finished) break;
            const std::string dir = Holding(base, older), path = dir + "/" + k.target;
            const std::string when = std::string(k.name) + " killed at pwrite64 " + std::to_string(n);
            fs::create_hard_link(path, dir + "-tmp/other-name");
            finished = RunChild(k, dir, 3, "pwrite64:signal=KILL:when=" + std::to_string(n)) == 0;
            std::string read;
            if (std::string(k.name) == "page-big") {
                TStringList lines;
                lines.LoadFromFile(path);
                read = lines.Text();
                EXPECT_TRUE(read == older.at(k.target) || read == newer.at(k.target)) << when << ": " << read.size() << " bytes";
            } else {
                // The settings save reads the file first: what it writes back starts from a whole file.
                EXPECT_EQ(RunChild(k, dir, 3), 0) << when;
                read = ReadFile(path + "~");
                EXPECT_TRUE(read == older.at(k.target) || read == newer.at(k.target)) << when << ": " << read;
            }
            const std::string now = ReadFile(path);
            EXPECT_TRUE(now == older.at(k.target) || now == newer.at(k.target)) << when;
            EXPECT_EQ(ReadFile(dir + "-tmp/other-name"), now) << when << ": the other name is another file";
            fs::remove(dir + "-tmp/other-name");
        }
        EXPECT_TRUE(finished) << k.name;
    }
}

// Two programs edit one layer, each adding a point, and save it: the first is held up inside its save, and the
// second, which opened the layer before that, saves meanwhile. The second is told the files changed under it, or
// waits and saves both points; never are both told saved with one point lost.
TEST(KilledSaveUsers, TwoEditsOfOneLayerNeverLoseOne) {
    if (!HaveTool("strace")) GTEST_SKIP() << "strace is not installed: a save cannot be held up";
    const Kind& k = kKinds[1];
    const std::string base = std::string(QM_TEST_OUT) + "/killed-two-edits";
    const Files older = Generation(k, base, 2);
    const std::string dir = Holding(base, older), path = dir + "/" + k.target;
    // The first saves 0.2 s after its open and is held 2 s at its third flush (its journal's, after both new
    // files'), before any of its files changes; the second saves 0.6 s after its open.
    const std::string both = "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e trace=fsync -e "
                             "inject=fsync:delay_enter=2000000:when=3 '" +
                             std::string(QM_SAVE_CHILD) + "' mif-add '" + path + "' 2 >'" + dir +
                             "-tmp/a' 2>&1 & sleep 0.1; '" + QM_SAVE_CHILD + "' mif-add '" + path + "' 6 >'" + dir +
                             "-tmp/b' 2>&1; b=$?; wait $!; a=$?; exit $((a * 2 + b))";
    const int status = std::system(both.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    const int a = WEXITSTATUS(status) / 2, b = WEXITSTATUS(status) % 2;
    TGIS_LayerMIF layer;
    layer.UseConfig = false;
    layer.Path = path;
    layer.Open(nullptr);
    int added = 0;
    for (int32_t uid = 1; uid <= layer.GetLastUid(); ++uid)
        if (TGIS_Shape* s = layer.GetShape(uid); s && VarToStr(s->GetField("NAME")).empty()) ++added;
    EXPECT_EQ(added, (a == 0) + (b == 0)) << "each save that said saved keeps its point: " << ReadFile(dir + "-tmp/a") << ReadFile(dir + "-tmp/b");
    EXPECT_NE(a + b, 0) << "both said saved";
}

// ---- The turn's lock, the order of the flushes, no folder listed, a colleague's save killed ------------------

// One call as strace -y shows it: its name, its whole line, and whether it succeeded.
struct Traced {
    std::string call, line;
    bool ok = false;
};

// The calls `calls` (strace's -e trace=) of the child's `kind` at `path`, in order; `status` gets the exit status.
std::vector<Traced> TraceChild(const std::string& kind, const std::string& path, int gen, const std::string& calls,
                               int* status = nullptr, std::string* said = nullptr) {
    const std::string dir = path.substr(0, path.rfind('/')), trace = dir + "-trace";
    const std::string cmd = "TMPDIR='" + dir + "-tmp' ASAN_OPTIONS=detect_leaks=0 strace -f -qq -y -o '" + trace +
                            "' -e trace=" + calls + " '" + QM_SAVE_CHILD + "' " + kind + " '" + path + "' " +
                            std::to_string(gen) + " >'" + trace + "-said' 2>/dev/null";
    const int rc = std::system(cmd.c_str());
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    if (said) *said = ReadFile(trace + "-said");
    fs::remove(trace + "-said");
    std::vector<Traced> out;
    std::map<std::string, std::string> cut;  // a call of a thread left unfinished while another's was shown
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const size_t start = line.find_first_not_of("0123456789 ");
        if (start == std::string::npos) continue;
        const std::string pid = line.substr(0, start);
        std::string text = line.substr(start);
        if (const size_t at = text.find(" <unfinished ...>"); at != std::string::npos) {
            cut[pid] = text.substr(0, at);
            continue;
        }
        if (text.starts_with("<... ")) {
            const size_t resumed = text.find(" resumed>");
            if (resumed == std::string::npos) continue;
            text = cut[pid] + text.substr(resumed + 9);
        }
        const size_t open = text.find('(');
        if (open == std::string::npos) continue;
        const size_t eq = text.rfind(") = ");
        out.push_back({text.substr(0, open), text, eq != std::string::npos && text.compare(eq + 4, 2, "-1") != 0});
    }
    fs::remove(trace);
    return out;
}

// The quoted arguments of a traced call, in order.
std::vector<std::string> Quoted(const std::string& line) {
    std::vector<std::string> out;
    for (size_t at = line.find('"'); at != std::string::npos;) {
        const size_t end = line.find('"', at + 1);
        if (end == std::string::npos) break;
        out.push_back(line.substr(at + 1, end - at - 1));
        at = line.find('"', end + 1);
    }
    return out;
}

// The first argument's descriptor and the path strace -y shows for it.
int FirstFd(const std::string& line) {
    const size_t open = line.find('(');
    return open == std::string::npos ? -1 : std::atoi(line.c_str() + open + 1);
}
std::string FirstPath(const std::string& line) {
    const size_t from = line.find('<'), to = line.find('>', from);
    return from == std::string::npos || to == std::string::npos ? "" : line.substr(from + 1, to - from - 1);
}

bool IsFlush(const Traced& c) { return c.ok && (c.call == "fsync" || c.call == "fdatasync"); }

// Whether a call names `name` in `dir`: by its path, or plainly beside a descriptor of the folder.
bool NamesIn(const std::string& arg, const std::string& dir, const std::string& name) {
    return arg == dir + "/" + name || arg == name;
}

// The name a call gives: a rename's or a link's second path, a removal's only one.
std::string Destination(const Traced& c) {
    const std::vector<std::string> q = Quoted(c.line);
    if (c.call == "unlink" || c.call == "unlinkat") return q.empty() ? "" : q[0];
    return q.size() < 2 ? "" : q[1];
}

bool IsMove(const Traced& c) { return c.ok && (c.call == "rename" || c.call == "renameat2" || c.call == "renameat"); }

const char kOrderCalls[] = "fsync,fdatasync,unlink,unlinkat,rename,renameat,renameat2,linkat,openat,pwrite64";

// The journal is on the disk whole before it has its name (a power cut leaves no journal or a whole one), its
// name before the first target changes, its mark of the commit after the folder holds every new name and before
// the save says saved or removes anything it made, and it goes last; an open that puts a killed save's set back
// has the files back on the disk before the journal goes.
TEST_P(KilledSave, TheJournalAndTheFolderReachTheDiskInTheirOrder) {
    const Kind& k = GetParam();
    if (k.files.size() == 1) GTEST_SKIP() << "one file is replaced by one rename, with no journal";
    const std::string journal = "." + k.files[0] + ".qm-journal";
    {
        const std::string dir = Holding(base_, older_);
        int status = -1;
        const std::vector<Traced> calls = TraceChild(k.name, dir + "/" + k.target, 3, kOrderCalls, &status);
        ASSERT_EQ(status, 0);
        auto folderFlush = [&](size_t from, size_t to) {
            for (size_t i = from; i < to && i < calls.size(); ++i)
                if (IsFlush(calls[i]) && FirstPath(calls[i].line) == dir) return i;
            return std::string::npos;
        };
        // Where the journal of the set's moves takes its name, and from what (one that names the set only, where
        // no unnamed file can be made, is written where it is to be: a kill cannot cut its one write).
        size_t named = std::string::npos;
        for (size_t i = 0; i < calls.size() && named == std::string::npos; ++i) {
            const Traced& c = calls[i];
            if (c.ok && (c.call == "linkat" || IsMove(c)) && NamesIn(Destination(c), dir, journal)) named = i;
        }
        ASSERT_NE(named, std::string::npos) << "the journal never had its name";
        const Traced& naming = calls[named];
        bool flushed = false;
        if (naming.call == "linkat") {
            // Its descriptor: by its /proc name, or itself with AT_EMPTY_PATH.
            const std::string from = Quoted(naming.line).at(0);
            const int fd = from.starts_with("/proc/self/fd/") ? std::atoi(from.c_str() + 14) : FirstFd(naming.line);
            for (size_t i = named; i-- > 0 && !flushed;) {
                const Traced& c = calls[i];
                if (c.call == "openat" && c.ok && std::atoi(c.line.c_str() + c.line.rfind(") = ") + 4) == fd) break;
                flushed = IsFlush(c) && FirstFd(c.line) == fd;
            }
        } else if (naming.call != "openat") {
            const std::string from = Quoted(naming.line).at(0);
            for (size_t i = 0; i < named && !flushed; ++i)
                flushed = IsFlush(calls[i]) && FirstPath(calls[i].line) == dir + "/" + from;
        }
        EXPECT_TRUE(flushed) << "the journal took its name before its bytes were on the disk: " << naming.line;
        size_t replaced = std::string::npos;
        for (size_t i = named + 1; i < calls.size() && replaced == std::string::npos; ++i)
            for (const std::string& f : k.files)
                if (IsMove(calls[i]) && NamesIn(Destination(calls[i]), dir, f)) replaced = i;
        ASSERT_NE(replaced, std::string::npos) << "no target was replaced";
        EXPECT_NE(folderFlush(named + 1, replaced), std::string::npos)
            << "a target was replaced before the journal's name was on the disk: " << calls[replaced].line;
        size_t marked = std::string::npos, lastMove = replaced, removed = std::string::npos;
        for (size_t i = replaced; i < calls.size() && marked == std::string::npos; ++i) {
            if (IsMove(calls[i])) lastMove = i;
            if (calls[i].call == "pwrite64" && calls[i].ok && FirstPath(calls[i].line) == dir + "/" + journal)
                marked = i;
        }
        ASSERT_NE(marked, std::string::npos) << "the journal never said the save committed";
        EXPECT_NE(folderFlush(lastMove + 1, marked), std::string::npos)
            << "the commit before the new names were on the disk";
        bool markFlushed = false;
        for (size_t i = marked + 1; i < calls.size(); ++i) {
            markFlushed |= IsFlush(calls[i]) && FirstPath(calls[i].line) == dir + "/" + journal;
            const bool unlinked = calls[i].ok && (calls[i].call == "unlink" || calls[i].call == "unlinkat");
            if (unlinked && NamesIn(Destination(calls[i]), dir, journal)) removed = i;
            else if (unlinked || IsMove(calls[i])) {
                EXPECT_TRUE(markFlushed && removed == std::string::npos)
                    << "something the save made went before the commit was on the disk or after the journal: "
                    << calls[i].line;
            }
        }
        EXPECT_NE(removed, std::string::npos) << "the journal was not removed";
    }
    // A save killed at one of its moves, the set half swapped and the journal there: the open that puts it back.
    bool found = false;
    for (const char* call : kMoves) {
        bool finished = false;
        for (int n = 1; n <= 12 && !finished && !found; ++n) {
            const std::string dir = Holding(base_, older_), when = std::string("killed at ") + call + " " + std::to_string(n);
            finished = RunChild(k, dir, 3, std::string(call) + ":signal=KILL:when=" + std::to_string(n)) == 0;
            // Half swapped: not every name holds the old file (where names cannot be linked, one may hold none).
            int olds = 0;
            for (const std::string& f : k.files) olds += Same(k, ReadFile(dir + "/" + f), older_.at(f));
            if (finished || !fs::exists(dir + "/" + journal) || olds == int(k.files.size())) continue;
            found = true;
            int status = -1;
            std::string said;
            const std::vector<Traced> calls = TraceChild("open", dir + "/" + k.target, 0, kOrderCalls, &status, &said);
            EXPECT_EQ(status, 0) << when << ": " << said;
            EXPECT_TRUE(Whole(Tally(dir, when))) << when;
            size_t removed = std::string::npos, back = std::string::npos;
            for (size_t i = 0; i < calls.size() && removed == std::string::npos; ++i) {
                if (calls[i].ok && (calls[i].call == "unlink" || calls[i].call == "unlinkat") &&
                    NamesIn(Destination(calls[i]), dir, journal))
                    removed = i;
                for (const std::string& f : k.files)
                    if (removed == std::string::npos && IsMove(calls[i]) && NamesIn(Destination(calls[i]), dir, f)) back = i;
            }
            ASSERT_NE(removed, std::string::npos) << when << ": the journal was not removed";
            ASSERT_NE(back, std::string::npos) << when << ": nothing was put back";
            bool before = false;
            for (size_t i = back + 1; i < removed; ++i) before |= IsFlush(calls[i]) && FirstPath(calls[i].line) == dir;
            EXPECT_TRUE(before) << when << ": the journal went before the files put back were on the disk";
        }
    }
    EXPECT_TRUE(found) << "no kill left a half swapped set with its journal";
}

// Nothing lists a folder: an open (of a layer, of settings), a recovery, an open after a killed save. A folder of
// thousands of files on a network share would make each open slow.
TEST(KilledSaveListing, NoOpenOrRecoveryListsTheFolder) {
    if (!HaveTool("strace")) GTEST_SKIP() << "strace is not installed";
    const struct {
        const Kind& kind;
        const char* act;
        const char* killedAt;  // "" for a set as saved
    } cases[] = {
        {kKinds[1], "open", ""}, {kKinds[2], "open", ""}, {kKinds[3], "open", ""},
        {kKinds[1], "recover", ""}, {kKinds[1], "open", "renameat2:signal=KILL:when=2"},
    };
    for (const auto& c : cases) {
        const std::string base = std::string(QM_TEST_OUT) + "/killed-listing-" + c.kind.name;
        const Files set = Generation(c.kind, base, 2);
        const std::string dir = Holding(base, set), path = dir + "/" + c.kind.target;
        const std::string when = std::string(c.kind.name) + " " + c.act + (*c.killedAt ? " after a killed save" : "");
        for (int i = 0; i < 20; ++i) DiskWriteAll(dir + "/other-" + std::to_string(i) + ".txt", "x");
        if (*c.killedAt) RunChild(c.kind, dir, 3, c.killedAt);
        int status = -1;
        const std::vector<Traced> calls = TraceChild(c.act, path, 0, "getdents64,getdents", &status);
        EXPECT_EQ(status, 0) << when;
        EXPECT_TRUE(calls.empty()) << when << ": " << calls.size() << " listings, the first " << calls.front().line;
    }
}

// The accounts of the owner and the colleague: whether a journal counts is judged by its writer's own groups,
// which only an account has. Made once, as the superuser, where the system has none with these numbers.
bool HaveAccounts() {
    auto make = [](bool there, const std::string& cmd) {
        // Another test may be adding one at the same moment: the system's files are locked meanwhile.
        for (int i = 0; i < 50 && !there; ++i) {
            if (std::system((cmd + " >/dev/null 2>&1").c_str()) == 0) return;
            usleep(100000);
        }
    };
    make(getgrgid(kShared), "getent group " + std::to_string(kShared) + " || groupadd -g " + std::to_string(kShared) + " qmshared");
    make(getgrgid(kColleagueOwn), "getent group " + std::to_string(kColleagueOwn) + " || groupadd -g " +
                                      std::to_string(kColleagueOwn) + " qmmember");
    make(getpwuid(kOwner), "getent passwd " + std::to_string(kOwner) + " || useradd -M -N -s /usr/sbin/nologin -u " +
                               std::to_string(kOwner) + " -g " + std::to_string(kShared) + " qmowner");
    make(getpwuid(kColleague), "getent passwd " + std::to_string(kColleague) + " || useradd -M -N -s /usr/sbin/nologin -u " +
                                   std::to_string(kColleague) + " -g " + std::to_string(kColleagueOwn) + " -G " +
                                   std::to_string(kShared) + " qmmember");
    const struct passwd* colleague = getpwuid(kColleague);
    if (!colleague || !getpwuid(kOwner)) return false;
    gid_t groups[64];
    int n = 64;
    if (getgrouplist(colleague->pw_name, colleague->pw_gid, groups, &n) < 0) return false;
    return std::find(groups, groups + n, kShared) != groups + n;
}

// A save killed at each exchange of names, the next open unable to put the set back with its user's rights: the
// owner's own save in a folder then made read-only, the administrator's of the owner's pair in a folder only the
// administrator may write. The owner's open is refused, the set as the kill left it; the administrator's puts the
// set back, and nothing of either save stays.
TEST(KilledSaveUsers, AnOpenThatCannotPutTheSetBackIsRefused) {
    if (!HaveTool("strace") || !HaveTool("setpriv")) GTEST_SKIP() << "strace and setpriv are needed";
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can act as the other users";
    ASSERT_TRUE(HaveAccounts()) << "the owner's and the colleague's accounts could not be made";
    const Kind& k = kKinds[1];
    const std::string base = std::string(QM_TEST_OUT) + "/killed-users-refused";
    const Files older = Generation(k, base + "-old", 2), newer = Generation(k, base + "-new", 3);
    for (const char* saver : {"owner", ""}) {
        bool finished = false, cut = false;
        for (int n = 1; n <= 4 && !finished; ++n) {
            const std::string dir = SharedHolding(base, older, false, 0755), path = dir + "/" + k.target;
            ASSERT_EQ(chown(dir.c_str(), *saver ? kOwner : 0, kShared), 0);
            const std::string when = std::string(*saver ? "the owner's" : "the administrator's") + " save killed at " +
                                     std::to_string(n);
            finished = RunAs(saver, k.name, path, 3, "renameat2:signal=KILL:when=" + std::to_string(n)) == 0;
            const Files left = Snapshot(dir);
            int olds = 0, news = 0;
            for (const std::string& f : k.files) {
                olds += Same(k, left.at(f), older.at(f));
                news += Same(k, left.at(f), newer.at(f));
            }
            const bool mixed = olds != int(k.files.size()) && news != int(k.files.size());
            cut |= mixed;
            if (*saver) {
                ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
            }
            std::string said;
            if (mixed) {
                EXPECT_NE(RunAs("owner", "open", path, 0, "", &said), 0) << when << ": a mixed set read";
                EXPECT_EQ(Snapshot(dir), left) << when;
            }
            ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
            EXPECT_EQ(RunAs(saver, "open", path, 0, "", &said), 0) << when << ": " << said;
            int back = 0;
            for (const std::string& f : k.files) back += Same(k, ReadFile(dir + "/" + f), older.at(f));
            EXPECT_TRUE(back == int(k.files.size()) || (!mixed && back == olds))
                << when << ": " << back << " old files";
            OnlyTheSet(k, dir, when);
        }
        EXPECT_TRUE(cut) << saver << ": no kill left a mixed set";
    }
}

// A colleague's save of the owner's set in their group's folder (setgid, not sticky) killed at each of its calls
// that touch the folder: the owner's open (after the colleague's where their save had not committed) finds the
// old or the new set whole, and the owner's next
// save succeeds and leaves nothing of either save behind.
TEST(KilledSaveUsers, AColleaguesSaveKilledAtEachCallLeavesTheOwnerAWholeSetToSave) {
    if (!HaveTool("strace") || !HaveTool("setpriv")) GTEST_SKIP() << "strace and setpriv are needed";
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can act as the other users";
    ASSERT_TRUE(HaveAccounts()) << "the owner's and the colleague's accounts could not be made";
    const Kind& k = kKinds[1];
    const std::string base = std::string(QM_TEST_OUT) + "/killed-group-" + k.name;
    const Files older = Generation(k, base + "-old", 2), newer = Generation(k, base + "-new", 3);
    const std::string first = SharedHolding(base, older, false, 02775) + "/" + k.target;
    const auto calls = FolderCalls(k, first, "colleague");
    EXPECT_GT(calls.size(), 8u);
    bool cut = false;
    for (auto& [call, n] : calls) {
        const std::string dir = SharedHolding(base, older, false, 02775), path = dir + "/" + k.target;
        const std::string when = "killed at " + call + " " + std::to_string(n);
        RunAs("colleague", k.name, path, 3, call + ":signal=KILL:when=" + std::to_string(n));
        // A journal of the colleague's save that had not committed stops the owner's open, naming them, until they
        // open the set.
        std::string said;
        if (RunAs("owner", "open", path, 0, "", &said) != 0) {
            EXPECT_NE(said.find("qmmember"), std::string::npos) << when << ": " << said;
            EXPECT_EQ(RunAs("colleague", "open", path, 0, "", &said), 0) << when << ": " << said;
            EXPECT_EQ(RunAs("owner", "open", path, 0, "", &said), 0) << when << ": " << said;
        }
        int olds = 0, news = 0;
        for (const std::string& f : k.files) {
            olds += ReadFile(dir + "/" + f) == older.at(f);
            news += ReadFile(dir + "/" + f) == newer.at(f);
        }
        cut |= olds != int(k.files.size());
        EXPECT_TRUE(olds == int(k.files.size()) || news == int(k.files.size()))
            << when << ": " << olds << " old and " << news << " new files of " << k.files.size();
        // What the colleague's save left after its commit is finished by the owner's open: nothing stands in the
        // way of the owner's save.
        EXPECT_EQ(RunAs("owner", k.name, path, 2, "", &said), 0) << when << ": the owner's save: " << said;
        for (const std::string& f : k.files) EXPECT_EQ(ReadFile(dir + "/" + f), older.at(f)) << when << ": " << f;
        OnlyTheSet(k, dir, when);
    }
    EXPECT_TRUE(cut) << "no kill left the colleague's set";
}

// A shapefile whose header, written over the start of a file already on the disk, did not get there whole (the
// write said it wrote it all, or part): the save reads it back, fails naming the file, and the old set stays.
TEST(KilledSaveWriting, AHeaderWrittenOverTheDiskIsReadBack) {
    if (!HaveTool("strace")) GTEST_SKIP() << "strace is not installed: no write can be made to fail";
    const Kind big{"shp-big", "set.shp", {"set.shp", "set.shx", "set.dbf", "set.cpg"}, true};
    const std::string base = std::string(QM_TEST_OUT) + "/killed-header";
    const Files older = Generation(big, base, 2);
    // The header's write: its 100 bytes at the start, after the records.
    const std::vector<int> header = CallNumbers(big, Holding(base, older), big.target, "pwrite64", [](const std::string& line) {
        return line.find(", 100, 0) = 100") != std::string::npos;
    });
    ASSERT_EQ(header.size(), 1u) << "the header was not written over the disk's bytes";
    for (const char* written : {"retval=100", "retval=40"}) {
        const std::string dir = Holding(base, older), when = std::string("header's write ") + written;
        std::string said;
        EXPECT_EQ(RunChild(big, dir, 3, std::string("pwrite64:") + written + ":when=" + std::to_string(header[0]), nullptr,
                           &said), 1)
            << when;
        EXPECT_NE(said.find(dir + "/set.shp"), std::string::npos) << when << ": " << said;
        for (const std::string& f : big.files) EXPECT_TRUE(ReadFile(dir + "/" + f) == older.at(f)) << when << ": " << f;
        OnlyTheSet(big, dir, when);
    }
}

// The process other than `not` that has `path` open, 0 for none.
pid_t Opener(const std::string& path, const std::vector<pid_t>& not_) {
    std::error_code ec;
    for (auto& p : fs::directory_iterator("/proc", ec)) {
        const std::string name = p.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::atoi(name.c_str());
        if (pid == getpid() || std::find(not_.begin(), not_.end(), pid) != not_.end()) continue;
        std::error_code none;
        for (auto& fd : fs::directory_iterator(p.path() / "fd", none)) {
            std::error_code gone;
            if (fs::read_symlink(fd.path(), gone).string() == path) return pid;
        }
    }
    return 0;
}

// Whether a lock of `kind` (" READ ", " WRITE "; flock or record lock) is held on the file `path` names, as the
// system lists locks.
bool Locked(const std::string& path, const char* kind) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    std::ifstream in("/proc/locks");
    for (std::string line; std::getline(in, line);) {
        if (line.find(kind) == std::string::npos || line.find("->") != std::string::npos) continue;
        std::istringstream fields(line);
        std::string f, id;
        for (int i = 0; i < 6 && fields >> f; ++i) id = f;  // "n:", kind, ADVISORY, READ, pid, maj:min:ino
        if (id.rfind(':') != std::string::npos && std::strtoull(id.c_str() + id.rfind(':') + 1, nullptr, 10) == st.st_ino)
            return true;
    }
    return false;
}

// A layer's open and a save of its set, either first: the files the open takes for its own are looked at under the
// turn it reads them under. Held at each of its opens of files (as a slow disk holds it) while the save waits for
// its turn, the save, which goes on the moment the turn is free, cannot slip between the read and the look and
// have its files taken for those read (3); coming while the save holds its turn, the open looks at the files it
// then reads, not at those before (4: changed since, with no save after the read).
TEST(KilledSaveReading, AnOpenLooksAtItsFilesUnderTheTurnItReadsThemUnder) {
    if (!HaveTool("strace")) GTEST_SKIP() << "strace is not installed: an open cannot be held";
    for (const Kind* k : {&kKinds[1], &kKinds[2]})
    for (const bool saveFirst : {false, true}) {
        const std::string what = std::string(k->name) + (saveFirst ? ", the save first" : ", the open first");
        const std::string base = std::string(QM_TEST_OUT) + "/killed-look-" + k->name;
        const Files older = Generation(*k, base, 2);
        Kind hold = *k;
        hold.name = "open-hold";
        // From its first open of a file of the set on.
        std::string dir = Holding(base, older), path = dir + "/" + k->target;
        ASSERT_TRUE(DiskWriteAll(path + ".go", ""));
        const std::vector<int> opens = Openats(hold, dir, k->target, "\"" + dir + "/");
        ASSERT_FALSE(opens.empty()) << what;
        dir = Holding(base, older);
        auto await = [](const std::string& file, const char* kind) {
            for (int i = 0; i < 2500; ++i, usleep(2000))
                if (Locked(file, kind)) return true;
            return false;
        };
        pid_t saver = 0, opener = 0;
        if (saveFirst) {
            // The save held in its turn, before its first rename.
            saver = StartQuiet(ChildCommand(*k, dir, 3, "renameat2:delay_enter=1500000:when=1"));
            EXPECT_TRUE(await(path, " WRITE ")) << what << ": the save never took its turn";
            opener = StartQuiet(ChildCommand(hold, dir, 0));
        } else {
            opener = StartQuiet(ChildCommand(hold, dir, 0, "openat:delay_exit=80000:when=" + std::to_string(opens[0]) + "+"));
            EXPECT_TRUE(await(path, " READ ")) << what << ": the open never took its turn to read";
            saver = StartQuiet(ChildCommand(*k, dir, 3));
        }
        ASSERT_GT(saver, 0);
        ASSERT_GT(opener, 0);
        int status = 0;
        waitpid(saver, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << ": the save";
        ASSERT_TRUE(DiskWriteAll(path + ".go", ""));
        waitpid(opener, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << what;
        EXPECT_NE(WEXITSTATUS(status), 3) << what << ": the layer took the save's files for those it read";
        if (saveFirst) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << what << ": the layer looked at its files before its turn";
        } else {
            EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 4) << what << ": " << WEXITSTATUS(status);
        }
    }
}

// Layers opened again and again while another program saves them over and over: each open reads one save's files,
// and the files it takes for its own (to tell a later change by) are those it read, looked at under the same turn.
TEST(KilledSaveReading, AnOpenAmidSavesReadsOneSetAndKnowsItsFiles) {
    for (const Kind* k : {&kKinds[1], &kKinds[2]}) {
        const std::string base = std::string(QM_TEST_OUT) + "/killed-race-" + k->name;
        const std::string dir = Holding(base, Generation(*k, base, 2)), path = dir + "/" + k->target;
        const std::string stop = dir + "-tmp/stop";
        const std::string loop = "while [ ! -e '" + stop + "' ]; do for g in 3 2; do ASAN_OPTIONS=detect_leaks=0 '" +
                                 QM_SAVE_CHILD + "' " + k->name + " '" + path + "' $g; done; done >/dev/null 2>&1";
        const pid_t saver = fork();
        if (saver == 0) {
            execl("/bin/sh", "sh", "-c", loop.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(saver, 0);
        std::vector<std::string> set;
        for (const std::string& f : k->files) set.push_back(dir + "/" + f);
        int opened = 0, checked = 0;
        auto openLayer = [&](std::vector<std::string>& names) {
            std::unique_ptr<TGIS_LayerVector> layer;
            if (std::string(k->target).ends_with(".mif")) layer = std::make_unique<TGIS_LayerMIF>();
            else layer = std::make_unique<TGIS_LayerSHP>();
            layer->UseConfig = false;
            layer->Path = path;
            try {
                layer->Open(nullptr);
                names = ShapeNames(*layer);
            } catch (const std::exception&) {
                layer.reset();  // the turn not had within its wait: no read to judge
            }
            return layer;
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int i = 0; i < 50 && std::chrono::steady_clock::now() < until; ++i) {
            std::vector<std::string> names;
            const auto layer = openLayer(names);
            if (!layer) continue;
            ++opened;
            ASSERT_FALSE(names.empty()) << k->name << " open " << i;
            EXPECT_EQ(names, std::vector<std::string>(names.size(), "gen" + std::to_string(names.size())))
                << k->name << " open " << i << ": a mixed set";
            // Under a turn of this test's, no save moving a file: where the layer's own check finds its files as
            // they were, they hold what it read.
            const TDiskReadTurn turn(set);
            if (turn.Error()) continue;
            bool same = true;
            try {
                layer->SourceFiles.Check();
            } catch (const std::exception&) {
                same = false;
            }
            if (!same) continue;
            ++checked;
            std::vector<std::string> now;
            ASSERT_TRUE(openLayer(now)) << k->name;
            EXPECT_EQ(now, names) << k->name << " open " << i << ": the layer took another save's files for its own";
            usleep(useconds_t(i % 7) * 3000);
        }
        DiskWriteAll(stop, "");
        int status = 0;
        waitpid(saver, &status, 0);
        EXPECT_GE(opened, 25) << k->name;
        RecordProperty(std::string(k->name) + "-checked", checked);
    }
}

// A process that holds a write lock (as a save holds its turn) on the open description of `file`, until killed.
pid_t HoldForWriting(const std::string& file) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        const char ok = fd >= 0 && fcntl(fd, F_OFD_SETLK, &l) == 0 ? '1' : '0';
        if (write(ready[1], &ok, 1) != 1) _exit(1);
        for (;;) pause();
    }
    close(ready[1]);
    char ok = '0';
    if (pid < 0 || read(ready[0], &ok, 1) != 1 || ok != '1') {
        if (pid > 0) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
        close(ready[0]);
        return -1;
    }
    close(ready[0]);
    return pid;
}

// The turn is the lock of the file the first name stands for once the lock is had: a save that opened the first
// file, and whose name was then given to another file before it locked it, is held off by a save that holds the
// file now named, not by one that holds the file it opened.
TEST(KilledSaveTurn, TheTurnIsOfTheFileTheNameStandsForOnceLocked) {
    if (!HaveTool("strace")) GTEST_SKIP() << "strace is not installed: a save cannot be held between its open and lock";
    const Kind page{"page", "set.txt", {"set.txt"}, false};
    const std::string base = std::string(QM_TEST_OUT) + "/killed-turn-name";
    const Files older = Generation(page, base + "-old", 2), newer = Generation(page, base + "-new", 3);
    // The save's first open of the file: its turn's.
    const std::vector<int> opens = Openats(page, Holding(base, older), page.target, "\"set.txt\"");
    ASSERT_FALSE(opens.empty());
    const struct {
        const char* what;
        bool holdOld, holdNew;
        int rc;
    } cases[] = {
        {"the file opened held by a save, the name given to a free one", true, false, 0},
        {"the file opened free, the name given to one a save holds", false, true, 1},
    };
    for (const auto& c : cases) {
        const std::string dir = Holding(base, older), path = dir + "/" + page.target, other = dir + "-tmp/other.txt";
        ASSERT_TRUE(DiskWriteAll(other, "another file\n"));
        std::vector<pid_t> holders;
        if (c.holdOld) holders.push_back(HoldForWriting(path));
        if (c.holdNew) holders.push_back(HoldForWriting(other));
        for (pid_t h : holders) ASSERT_GT(h, 0) << c.what << ": no lock held";
        // The save is held 1.5 s just after its open; the name is given to the other file meanwhile.
        const std::string said = dir + "-tmp/said";
        const std::string cmd = ChildCommand(page, dir, 3, "openat:delay_exit=1500000:when=" + std::to_string(opens[0])) +
                                " >'" + said + "' 2>/dev/null";
        const pid_t saver = fork();
        if (saver == 0) {
            execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(saver, 0);
        pid_t opener = 0;
        for (int i = 0; i < 1000 && !opener; ++i) {
            opener = Opener(path, holders);
            if (!opener) usleep(5000);
        }
        EXPECT_NE(opener, 0) << c.what << ": the save never opened the file";
        EXPECT_EQ(rename(other.c_str(), path.c_str()), 0);
        int status = 0;
        waitpid(saver, &status, 0);
        for (pid_t h : holders) kill(h, SIGKILL), waitpid(h, nullptr, 0);
        const std::string message = ReadFile(said);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.rc) << c.what << ": " << message;
        if (c.rc == 0) {
            EXPECT_TRUE(ReadFile(path) == newer.at(page.target)) << c.what << ": the new file was not saved";
        } else {
            EXPECT_TRUE(ReadFile(path) == "another file\n") << c.what << ": the save wrote over a file another save holds";
        }
    }
}

// The child stopped (strace stops it at an injected SIGSTOP) while working on `path`: its number, 0 while none is.
// A tracee also stops for a moment at each traced call: one stopped is seen so five times over 50 ms.
pid_t StoppedChild(const std::string& path) {
    std::error_code ec;
    for (auto& p : fs::directory_iterator("/proc", ec)) {
        const std::string name = p.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string cmdline = ReadFile(p.path().string() + "/cmdline");
        if (cmdline.rfind(std::string(QM_SAVE_CHILD) + '\0', 0) != 0 || cmdline.find('\0' + path + '\0') == std::string::npos)
            continue;
        bool stopped = true;
        for (int i = 0; i < 5 && stopped; ++i, usleep(10000)) {
            const std::string stat = ReadFile(p.path().string() + "/stat");
            const size_t at = stat.rfind(") ");
            stopped = at != std::string::npos && (stat[at + 2] == 'T' || stat[at + 2] == 't');
        }
        if (stopped) return std::atoi(name.c_str());
    }
    return 0;
}

// The files (by inode) the process `pid` holds a lock of, record lock or flock, as its open files list them.
std::set<unsigned long long> LocksOf(pid_t pid) {
    std::set<unsigned long long> out;
    std::error_code ec;
    for (auto& f : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fdinfo", ec)) {
        std::istringstream in(ReadFile(f.path().string()));
        for (std::string line; std::getline(in, line);) {
            if (!line.starts_with("lock:")) continue;
            std::istringstream fields(line);
            for (std::string w; fields >> w;)
                if (std::count(w.begin(), w.end(), ':') == 2) out.insert(std::strtoull(w.c_str() + w.rfind(':') + 1, nullptr, 10));
        }
    }
    return out;
}

// A layer's save, and an open putting a killed save's set back, stopped (not killed) at each of their renames and
// removals while an open and a save of the set run, then let go on: where it held the set's turn both wait for
// it, on FAT too (where a rename leaves the first name standing for no file a moment), so every open reads one
// save's set and the later save is kept.
TEST_P(KilledSave, AnOpenOrSaveMeetingAStoppedSaveWaitsForIt) {
    const Kind& k = GetParam();
    if (std::string(k.name) != "mif-layer" && std::string(k.name) != "shp-layer") GTEST_SKIP() << "not a layer";
    const Files fifth = Generation(k, base_ + "-fifth", 5);
    // The set as the work finds it: the older generation, or a save of the newer one killed between its renames.
    auto prepare = [&](const std::string& at, bool cut) {
        const std::string dir = Holding(at, older_);
        // FAT: the journal's rename, a refused exchange, the old first file's aside, then the new one's in.
        const std::string when = base_.find("/killed-fat-") != std::string::npos ? "4" : LastMove(k);
        const std::string kill = ChildCommand(k, dir, 3, "renameat2:signal=KILL:when=" + when) + " >/dev/null 2>&1";
        if (cut) std::system(kill.c_str());
        EXPECT_EQ(fs::exists(dir + "/." + k.target + ".qm-journal"), cut) << dir;
        return dir;
    };
    for (const bool cut : {false, true}) {
        const char* kind = cut ? "open-whole" : k.name;
        const std::string probe = prepare(base_ + "-calls", cut);
        const auto calls = FolderCalls(k, probe + "/" + k.target, "", kind, 3, "renameat2,unlinkat", INT_MAX);
        ASSERT_FALSE(calls.empty()) << kind;
        int helds = 0;
        for (const auto& [call, n] : calls) {
            const std::string when = std::string(kind) + " stopped at " + call + " " + std::to_string(n);
            const std::string dir = prepare(base_, cut), path = dir + "/" + k.target;
            const pid_t a = StartQuiet(ChildCommand(k, dir, 3, call + ":signal=SIGSTOP:when=" + std::to_string(n), kind));
            // Seen stopped twice, 0.3 s apart: strace may keep it a while at a call before the one it is stopped at.
            auto seen = [&] {
                pid_t pid = 0;
                for (int t = 0; t < 3000 && !(pid = StoppedChild(path)); ++t) usleep(10000);
                return pid;
            };
            pid_t stopped = seen();
            usleep(300000);
            stopped = stopped ? seen() : 0;
            const bool held = stopped && !LocksOf(stopped).empty();
            helds += held;
            const pid_t opener = StartQuiet(ChildCommand(k, dir, 0, "", "open-whole"));
            const pid_t saver = StartQuiet(ChildCommand(k, dir, 5));
            usleep(1000000);
            if (stopped) kill(stopped, SIGCONT);
            const int aRc = ExitCode(a), openRc = ExitCode(opener), saveRc = ExitCode(saver);
            EXPECT_NE(stopped, 0) << when << ": never stopped";
            EXPECT_EQ(openRc, 0) << when << ": the open read a mixed set or none";
            EXPECT_TRUE(aRc == 0 && saveRc == 0) << when << ": " << aRc << ", " << saveRc;
            int now = 0;
            for (const auto& [gen, files] : {std::pair<int, const Files*>{3, &newer_}, {5, &fifth}}) {
                auto kept = [&](const std::string& f) { return Same(k, ReadFile(dir + "/" + f), files->at(f)); };
                if (std::all_of(k.files.begin(), k.files.end(), kept)) now = gen;
            }
            EXPECT_TRUE(now == 5 || (now == 3 && !held && !cut))
                << when << ": the set is of generation " << now << (held ? ", the stopped work holding the turn" : "");
        }
        EXPECT_GE(helds, int(calls.size()) / 2) << kind << ": stopped in its turn too seldom";
    }
}

// A save, a save that puts a cut one back, an open that does, and a plain open, each of the owner's, stopped (not
// killed) at each of its calls that touch the set's folder while the administrator's open and save run, then let
// go on: whoever holds the set's turn holds it on the file the first name stands for at every stop, every open
// reads one save's set, and a save that said saved is not undone by one that held the turn before it.
TEST(KilledSaveTurn, AStoppedSaveOrOpenKeepsItsTurnAcrossEveryRename) {
    if (!HaveTool("strace") || !HaveTool("setpriv")) GTEST_SKIP() << "strace and setpriv are needed";
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can act as the other users";
    ASSERT_TRUE(HaveAccounts()) << "the owner's account could not be made";
    const Kind& k = kKinds[1];
    const std::string base = std::string(QM_TEST_OUT) + "/killed-stopped";
    std::map<int, Files> gens;
    for (int g : {2, 3, 5}) gens[g] = Generation(k, base + "-gen", g);
    const struct {
        const char* what;
        const char* kind;
        int gen;
        bool cut;  // the set left half swapped by a killed save, its journal there
        bool made = false;  // by an export: the cut save's files were new
    } works[] = {{"a save", "mif-layer", 3, false},
                 {"a save putting a cut one back", "mif-layer", 3, true},
                 {"an open putting a cut save back", "open-whole", 0, true},
                 {"a recovery taking a cut export away", "recover", 0, true, true},
                 {"an open", "open-whole", 0, false}};
    auto prepare = [&](const std::string& dir, bool cut, bool made = false) {
        SharedHolding(dir, made ? Files{} : gens[2]);
        if (cut) RunAs("owner", "mif-layer", dir + "/" + k.target, 4, "renameat2:signal=KILL:when=2");
        return !cut || fs::exists(dir + "/.set.mif.qm-journal");
    };
    struct Case {
        size_t work;
        std::string call;
        int n;
    };
    std::vector<Case> cases;
    for (size_t w = 0; w < std::size(works); ++w) {
        const std::string dir = base + "-calls-" + std::to_string(w);
        ASSERT_TRUE(prepare(dir, works[w].cut, works[w].made)) << works[w].what << ": no cut save";
        for (auto& [call, n] : FolderCalls(k, dir + "/" + k.target, "owner", works[w].kind, works[w].gen,
                                           "openat,fcntl,newfstatat,linkat,renameat2,unlinkat,fsync,pwrite64", INT_MAX))
            cases.push_back({w, call, n});
    }
    // Each program in a process group of its own, to be ended whole where it never ends by itself.
    auto start = [](const std::string& cmd) {
        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    };
    auto ended = [](pid_t pid) {
        siginfo_t info {};
        return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
    };
    auto child = [&](const std::string& who, const char* kind, const std::string& path, int gen) {
        return AsUser(who) + "'" + QM_SAVE_CHILD + "' " + kind + " '" + path + "' " + std::to_string(gen) + " >/dev/null 2>&1";
    };
    // One case: whether the work was stopped ("s" or "-") and held the turn then ("h" or "-"), and what went wrong.
    auto run = [&](size_t i) -> std::string {
        const Case& c = cases[i];
        const auto& w = works[c.work];
        const std::string dir = base + "-" + std::to_string(i), path = dir + "/" + k.target;
        if (!prepare(dir, w.cut, w.made)) return "no cut save";
        const pid_t a = start("ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e trace=" + c.call + " -e inject=" + c.call +
                              ":signal=SIGSTOP:when=" + std::to_string(c.n) + " " + child("owner", w.kind, path, w.gen));
        // A loaded machine may take long to get there; a stop that comes later still is let go below.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        pid_t stopped = 0;
        while (!stopped && !ended(a) && std::chrono::steady_clock::now() < until)
            if (!(stopped = StoppedChild(path))) usleep(10000);
        std::string fault;
        const std::set<unsigned long long> held = stopped ? LocksOf(stopped) : std::set<unsigned long long>{};
        struct stat first {};
        if (!held.empty() && (stat(path.c_str(), &first) == 0 || stat(dir.c_str(), &first) == 0) && !held.count(first.st_ino))
            fault += " the turn is held but not on the file the first name stands for;";
        const pid_t opener = start(child("", "open-whole", path, 0)), saver = start(child("", k.name, path, 5));
        // The administrator's save runs through at once where the turn is lost; else it waits for it.
        for (int t = 0; t < 100 && !ended(saver); ++t) usleep(10000);
        while (!ended(a))
            if (const pid_t late = StoppedChild(path)) {
                kill(late, SIGCONT);
            } else if (std::chrono::steady_clock::now() > until + std::chrono::seconds(60)) {
                kill(-a, SIGKILL);
                fault += " the work never ended;";
            } else {
                usleep(10000);
            }
        const int aRc = ExitCode(a), openRc = ExitCode(opener), saveRc = ExitCode(saver);
        if (std::string(w.kind) == "open-whole" && aRc == 3) fault += " the stopped open read a mixed set;";
        if (openRc == 3) fault += " the administrator's open read a mixed set;";
        if ((!w.made || fs::exists(path)) && RunAs("", "open-whole", path, 0) != 0) fault += " the set is not whole at the end;";
        int now = 0;
        for (auto& [g, files] : gens) {
            bool all = true;
            for (auto& [name, bytes] : files) all = all && ReadFile(dir + "/" + name) == bytes;
            if (all) now = g;
        }
        const bool aSaved = std::string(w.kind) != "open-whole" && aRc == 0, bSaved = saveRc == 0;
        if ((bSaved && (!held.empty() || !aSaved) && now != 5) || (aSaved && !bSaved && now != w.gen))
            fault += " a save that said saved is lost (the set is of generation " + std::to_string(now) + ");";
        return std::string(stopped ? "s" : "-") + (held.empty() ? "-" : "h") + fault;
    };
    // Eight cases at a time, each in a process of its own.
    std::vector<std::string> faults(cases.size());
    for (size_t from = 0; from < cases.size(); from += 8) {
        std::vector<std::pair<size_t, pid_t>> running;
        for (size_t i = from; i < std::min(cases.size(), from + 8); ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                DiskWriteAll(base + "-" + std::to_string(i) + "-fault", run(i));
                _exit(0);
            }
            running.push_back({i, pid});
        }
        for (auto& [i, pid] : running) {
            waitpid(pid, nullptr, 0);
            faults[i] = ReadFile(base + "-" + std::to_string(i) + "-fault");
        }
    }
    int stopped = 0, held = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        stopped += faults[i].starts_with("s");
        held += faults[i].starts_with("sh");
        EXPECT_EQ(faults[i].substr(std::min<size_t>(2, faults[i].size())), "")
            << works[cases[i].work].what << ", stopped at " << cases[i].call << " " << cases[i].n << ":" << faults[i];
    }
    EXPECT_GE(stopped, int(cases.size()) * 9 / 10) << "the work was not stopped at its calls";
    EXPECT_GE(held, int(cases.size()) / 2) << "the work was stopped in its turn too seldom";
    RecordProperty("cases", int(cases.size()));
    RecordProperty("held", held);
}

// A shapefile saved without its ".cpg" by the administrator or a colleague, in the group's folder (sticky or
// not): the ".cpg" made is the set's, as its first file is, by group, mode and access list (and owner, where the
// saver may give one), and the owner saves the set again.
TEST(KilledSaveUsers, AFileNewToTheSetIsTheOwnersToSaveAgain) {
    if (!HaveTool("setpriv")) GTEST_SKIP() << "setpriv is needed";
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can act as the other users";
    const Kind& k = kKinds[2];
    const std::string base = std::string(QM_TEST_OUT) + "/killed-users-cpg-acl";
    Files set = Generation(k, base, 2);
    set.erase("set.cpg");
    // A reader named by the first file's ACL, the mask letting the group write: owner rw, 42105 r, group rw,
    // mask rw, others r.
    const std::string acl = tu::Acl({{1, 6, tu::kAnyone}, {2, 4, 42105}, {4, 6, tu::kAnyone}, {0x10, 6, tu::kAnyone},
                                     {0x20, 4, tu::kAnyone}});
    for (const mode_t folder : {mode_t(03775), mode_t(02775)})
    for (const char* saver : {"", "colleague"}) {
        const std::string when = std::string(*saver ? saver : "administrator") + (folder & S_ISVTX ? ", sticky" : "");
        const std::string dir = SharedHolding(base, set, false, folder), path = dir + "/" + k.target;
        if (setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
            GTEST_SKIP() << "this file system keeps no ACL";
        std::string said;
        ASSERT_EQ(RunAs(saver, k.name, path, 3, "", &said), 0) << when << ": " << said;
        struct stat st {};
        ASSERT_EQ(stat((dir + "/set.cpg").c_str(), &st), 0) << when;
        if (!*saver) { EXPECT_EQ(st.st_uid, kOwner) << when; }
        EXPECT_EQ(st.st_gid, kShared) << when;
        EXPECT_EQ(st.st_mode & 07777, 0664u) << when;
        char got[256];
        const ssize_t n = getxattr((dir + "/set.cpg").c_str(), "system.posix_acl_access", got, sizeof got);
        EXPECT_EQ(n < 0 ? std::string("<none>") : std::string(got, size_t(n)), acl) << when << ": the ACL";
        EXPECT_EQ(RunAs("owner", k.name, path, 2, "", &said), 0) << when << ": the owner is shut out: " << said;
    }
}

std::string KindName(const ::testing::TestParamInfo<Kind>& i) {
    std::string n = i.param.name;
    for (char& c : n)
        if (c == '-') c = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Sets, KilledSave, ::testing::ValuesIn(kKinds), KindName);
// Every kind of set again on a FAT stick: no exchanges, no links, no unnamed files, no
// modes, names without case, files numbered anew at each mount.
INSTANTIATE_TEST_SUITE_P(OnFat, KilledSave, ::testing::ValuesIn(kKinds), KindName);

}  // namespace
