/*
 * Exercises TGIS_FileCommit, which replaces a set of files as a unit: the new content of each
 * target is written to TempName(i), and Commit keeps each old file as its "~" backup and moves
 * each temporary into place. An object destroyed without Commit removes its temporaries and leaves
 * targets and backups as they were, and a step that fails puts every target back and removes the
 * backups and temporaries it made. CheckTargets refuses targets that may not be replaced, Rethrow
 * reports a stream error on a temporary against its target, and GisRecoverFiles refuses opens it
 * cannot allow with a read error.
 */
#include "gis/core/GisFileCommit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "gis/core/GisDefs.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileIO.h"
#include "tests/support/ReadOnlyMount.h"

namespace {

// The result of mkdir is ignored, so a folder left by an earlier run is reused.
std::string Dir(const std::string& name) {
    const std::string d = std::string(QM_TEST_OUT) + "/commit_" + name;
    mkdir(d.c_str(), 0755);
    return d;
}

std::string Read(const std::string& path) {
    std::string s;
    return DiskReadAll(path, s) ? s : "<none>";
}

}  // namespace

TEST(FileCommit, SwapsInAndKeepsBackups) {
    const std::string d = Dir("swap");
    const std::string a = d + "/a.shp", b = d + "/a.dbf";
    DiskWriteAll(a, "old a");
    // b starts absent: Commit must also create a target that has no old file.
    DiskRemove(b);
    {
        TGIS_FileCommit c({a, b});
        DiskWriteAll(c.TempName(0), "new a");
        DiskWriteAll(c.TempName(1), "new b");
        c.Commit();
    }
    EXPECT_EQ(Read(a), "new a");
    EXPECT_EQ(Read(b), "new b");
    EXPECT_EQ(Read(a + "~"), "old a");
    EXPECT_FALSE(DiskExists(a + "~tmp"));
}

TEST(FileCommit, WithoutCommitNothingChanges) {
    const std::string d = Dir("abandon");
    const std::string a = d + "/a.mif";
    DiskWriteAll(a, "old");
    // An older backup must survive an abandoned commit.
    DiskWriteAll(a + "~", "older");
    {
        TGIS_FileCommit c({a});
        DiskWriteAll(c.TempName(0), "half");
    }
    EXPECT_EQ(Read(a), "old");
    EXPECT_EQ(Read(a + "~"), "older");
    EXPECT_FALSE(DiskExists(a + "~tmp"));
}

TEST(FileCommit, AFailedRenamePutsEverythingBack) {
    // Cleared first because the test ends by counting what is left in the folder.
    std::filesystem::remove_all(std::string(QM_TEST_OUT) + "/commit_fail");
    const std::string d = Dir("fail");
    mkdir((d + "/sub").c_str(), 0755);
    const std::string a = d + "/a.shp", b = d + "/b.shx", c = d + "/sub/c.dbf";
    DiskWriteAll(a, "old a");
    DiskRemove(b);
    TGIS_FileCommit commit({a, b, c});
    DiskWriteAll(commit.TempName(0), "new a");
    DiskWriteAll(commit.TempName(1), "new b");
    DiskWriteAll(commit.TempName(2), "new c");
    // The third target's folder is gone by the time the set moves: its step fails.
    ASSERT_EQ(rmdir((d + "/sub").c_str()), 0);
    try {
        commit.Commit();
        FAIL() << "no error";
    } catch (const EGIS_Exception& e) {
        // 32 is the writing error, as the 0032 message further down shows; StrParam names the
        // target whose step failed.
        EXPECT_EQ(e.ErrorCode, 32);
        EXPECT_EQ(e.StrParam, c);
    }
    EXPECT_EQ(Read(a), "old a");
    // b had no old file, so putting it back means it is absent again.
    EXPECT_FALSE(DiskExists(b));
    EXPECT_FALSE(DiskExists(a + "~"));
    // Only a.shp remains: no temporary, backup or folder is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d), {}), 1);
}

// Nothing is replaced unless its old file can be kept, and a read-only file is never replaced.
TEST(FileCommit, RefusesWhatItCannotBackUpOrMayNotReplace) {
    std::filesystem::remove_all(std::string(QM_TEST_OUT) + "/commit_refuse");
    const std::string d = Dir("refuse");
    const std::string a = d + "/a.mif", b = d + "/a.mid";
    DiskWriteAll(a, "old a");
    DiskWriteAll(b, "old b");
    // The MID's backup name is held by a folder that is not empty.
    mkdir((b + "~").c_str(), 0755);
    DiskWriteAll(b + "~/x", "x");
    auto commitNew = [&] {
        TGIS_FileCommit c({a, b});
        DiskWriteAll(c.TempName(0), "new a");
        DiskWriteAll(c.TempName(1), "new b");
        c.Commit();
    };
    try {
        commitNew();
        FAIL() << "no error";
    } catch (const EGIS_Exception& e) {
        // The file saved is the kernel's; the folder in the way is named in the words.
        EXPECT_EQ(e.ErrorCode, 32);
        EXPECT_EQ(e.StrParam, b);
        EXPECT_NE(e.Message.find("“" + b + "~”：这是一个文件夹"), std::string::npos) << e.Message;
    }
    // a is untouched even though it comes first in the set.
    EXPECT_EQ(Read(a), "old a");
    EXPECT_EQ(Read(b), "old b");
    EXPECT_FALSE(DiskExists(a + "~"));
    for (const std::string& t : {a, b}) EXPECT_FALSE(DiskExists(t + "~tmp"));

    DiskRemove(b + "~/x");
    rmdir((b + "~").c_str());
    // A read-only target must be refused even though its backup could be made.
    chmod(a.c_str(), 0444);
    try {
        // CheckTargets is called on a temporary object that writes nothing.
        TGIS_FileCommit({a, b}).CheckTargets();
        FAIL() << "no error";
    } catch (const EGIS_Exception& e) {
        EXPECT_EQ(e.Message, "0032 Error " + std::to_string(EACCES) + " during writing file \"" + a + "\" 没有访问权限。");
    }
    EXPECT_THROW(commitNew(), EGIS_Exception);
    EXPECT_EQ(Read(a), "old a");
    EXPECT_EQ(Read(b), "old b");
    // Once writable again the same set commits, and the old MID becomes its backup.
    chmod(a.c_str(), 0644);
    commitNew();
    EXPECT_EQ(Read(a), "new a");
    EXPECT_EQ(Read(b + "~"), "old b");
}

TEST(FileCommit, AStreamErrorOnATemporaryFileNamesItsTarget) {
    const std::string d = Dir("rethrow");
    TGIS_FileCommit c({d + "/a.shp", d + "/a.dbf"});
    // Gives the target and code when Rethrow turned the error into an EGIS_Exception, or the
    // original message when it passed it on unchanged.
    auto raised = [&](std::exception_ptr e) -> std::string {
        try {
            c.Rethrow(e);
        } catch (const EGIS_Exception& g) {
            return g.StrParam + " " + std::to_string(g.IntParam);
        } catch (const Exception& x) {
            return "as it was: " + x.Message;
        }
        return "";
    };
    // A write error on the temporary of a.dbf is reported against a.dbf, keeping its errno.
    EXPECT_EQ(raised(std::make_exception_ptr(EWriteError("w", c.TempName(1), ENOSPC))),
              d + "/a.dbf " + std::to_string(ENOSPC));
    // Stream errors on other paths, and exceptions that are not stream errors, are passed on as
    // they were.
    EXPECT_EQ(raised(std::make_exception_ptr(EWriteError("other", d + "/else", ENOSPC))), "as it was: other");
    EXPECT_EQ(raised(std::make_exception_ptr(Exception("plain"))), "as it was: plain");
}

// An open refused says why in Chinese, as a read error (no write of the user's failed), and reads nothing: held
// off by a save past the wait, stopped by a journal this program cannot put back, there on a read-only disk
// too, where no user nor administrator could.
TEST(FileCommit, AnOpenRefusedSaysWhyAsAReadError) {
    // held: another descriptor holds a write lock on the MIF; journal: a journal is left beside
    // it; readOnly: the folder is mounted read-only.
    const struct {
        const char* what;
        bool held, journal, readOnly;
        const char* cause;
    } cases[] = {
        {"held off by a save", true, false, false, "另一个程序正在保存这些文件，文件没有打开。"},
        {"the release before's journal", false, true, false, "上次保存中断，这些文件需要先恢复成保存前的样子，文件没有打开："},
        {"the release before's journal, what to do", false, true, false, "请先用那个版本打开这些文件一次。"},
        {"a journal on a read-only disk", false, true, true, "所在的磁盘是只读的，不能恢复。"},
    };
    for (const auto& c : cases) {
        // The folder is rebuilt for each case, so no journal or lock carries over into the next.
        const std::string d = Dir("refused");
        std::filesystem::remove_all(d);
        mkdir(d.c_str(), 0755);
        const std::string mif = d + "/a.mif";
        DiskWriteAll(mif, "mif");
        if (c.journal) DiskWriteAll(d + "/.a.mif.qm-journal", "qm-journal 4\nm\n1\n1 5:a.mif 0: 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\nend\n");
        ReadOnlyMount mount;
        // GTEST_SKIP ends the whole test, and the read-only case is the last in the table, so the
        // other cases have already run.
        if (const std::string why = c.readOnly ? mount.Mount(d) : ""; !why.empty()) GTEST_SKIP() << why;
        const int held = c.held ? open(mif.c_str(), O_RDWR | O_CLOEXEC) : -1;
        if (c.held) {
            struct flock l {};
            l.l_type = F_WRLCK;
            // An open-file-description lock on the whole file, which conflicts with other
            // descriptions even within this process.
            ASSERT_EQ(fcntl(held, F_OFD_SETLK, &l), 0);
        }
        std::string said;
        try {
            // ADD_FAILURE rather than FAIL, so the descriptor is still closed and the mount undone
            // below.
            const TDiskReadTurn turn = GisRecoverFiles({mif, d + "/a.mid"});
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EFOpenError& e) {
            said = e.Message;
        }
        if (held >= 0) close(held);
        // The message must start with the 0030 code and name the MIF.
        EXPECT_EQ(said.rfind("0030 ", 0), 0u) << c.what << ": " << said;
        EXPECT_NE(said.find(c.cause), std::string::npos) << c.what << ": " << said;
        EXPECT_NE(said.find(mif), std::string::npos) << c.what << ": " << said;
        if (c.readOnly) {
            EXPECT_EQ(said.find("管理员"), std::string::npos) << c.what << ": " << said;
        }
        mount.Unmount();
        // The refused open must leave the content as it was.
        EXPECT_EQ(Read(mif), "mif") << c.what;
    }
}
