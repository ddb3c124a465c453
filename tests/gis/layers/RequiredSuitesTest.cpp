#include "tests/support/RequiredSuites.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/engine/ExportTestUtil.h"

namespace {

// Which skips fail in CI: those of the FAT and second-user suites where the machine can run them and those of a
// tool scripts/setup installs; no skip outside CI, and no case that does not apply (FAT without links).
TEST(RequiredSuites, ASkipFailsInCiOnlyWhereTheMachineCanRunItsSuite) {
    struct Case {
        const char* message;
        TRequiredSuites where;
        bool fails;
    };
    const TRequiredSuites ci{true, true, true}, desk{false, true, true}, noFuse{true, false, true},
        user{true, true, false};
    const Case cases[] = {
        {"/dev/fuse cannot be opened", ci, true},
        {"fusefat or mkfs.fat (dosfstools) is not installed", ci, true},
        {"FAT has no hard links", ci, false},
        {"fusefat makes no names outside ASCII, and FAT no unnamed files anyway", ci, false},
        {"FAT exchanges no names to hold a save at", ci, false},
        {"the FAT image cannot be mounted: failed", ci, true},
        {"the NTFS image cannot be mounted: failed", ci, true},
        {"exfat-fuse or exfatprogs is not installed", ci, true},
        {"kept off FAT for time: it tests nothing FAT changes", ci, true},
        {"the FAT image cannot be mounted: failed", desk, false},
        {"/dev/fuse cannot be opened", noFuse, false},
        {"the FAT image cannot be mounted: failed", user, true},
        {"no other user can be taken on here", ci, true},
        {"only the superuser can save another user's files", ci, true},
        {"only the superuser can empty the caches", ci, true},
        {"only the superuser can make files of other users here", desk, false},
        {"only the superuser can make files of other users here", user, false},
        {"only the superuser can empty the caches", user, false},
        {"a single file", ci, false},
        {"ogr2ogr is not installed", ci, true},
        {"GDAL's Python bindings are missing", ci, true},
        {"ogr2ogr is not installed", desk, false},
        {"no small disk can be mounted here (the superuser's only): not tried", ci, false},
    };
    for (const Case& c : cases) {
        const std::string verdict = c.where.Verdict(c.message);
        EXPECT_EQ(!verdict.empty(), c.fails) << c.message << " " << c.where.required << c.where.fuse
                                             << c.where.superuser;
        if (!verdict.empty()) {
            EXPECT_NE(verdict.find(c.message), std::string::npos) << verdict;
        }
    }
}

// Run by the next test in a program of its own: skips as a suite this machine can run does.
TEST(RequiredSuitesProbe, SkipsAsASuiteThisMachineCanRun) {
    if (!std::getenv("QM_SKIP_PROBE")) return;
    GTEST_SKIP() << (TRequiredSuites::Here().fuse ? "the FAT image cannot be mounted: probe"
                                                   : "no other user can be taken on here");
}

// The skip fails its test in CI and stands elsewhere, whatever the runner makes of the word "skipped".
TEST(RequiredSuites, EveryTestProgramFailsTheSkipOfARequiredSuiteInCi) {
    const TRequiredSuites here = TRequiredSuites::Here();
    if (!here.fuse && !here.superuser) GTEST_SKIP() << "this machine can run neither suite";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string run = "QM_SKIP_PROBE=1 '" + self + "' --gtest_filter=RequiredSuitesProbe.* 2>&1; echo exit=$?";
    const std::string ci = RunCommand("QM_REQUIRE_SUITES=1 " + run);
    EXPECT_NE(ci.find("[  FAILED  ] RequiredSuitesProbe.SkipsAsASuiteThisMachineCanRun"), std::string::npos) << ci;
    EXPECT_EQ(ci.find("[  SKIPPED ]"), std::string::npos) << ci;
    EXPECT_NE(ci.find("exit=1"), std::string::npos) << ci;
    const std::string desk = RunCommand("QM_REQUIRE_SUITES= " + run);
    EXPECT_NE(desk.find("[  SKIPPED ] RequiredSuitesProbe.SkipsAsASuiteThisMachineCanRun"), std::string::npos)
        << desk;
    EXPECT_NE(desk.find("exit=0"), std::string::npos) << desk;
}

}  // namespace
