#include "platform/rtl/FileIO.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/rtl/Classes.h"
#include "platform/rtl/DiskCommit.h"
#include "platform/rtl/CodePage.h"
#include "tests/engine/ExportTestUtil.h"

namespace {

namespace fs = std::filesystem;

// "𠀀" (U+20000) has a GB18030 form but no GBK one.
const std::string kNoGbkUtf8 = "\xF0\xA0\x80\x80";
const std::string kNoGbkGb18030 = "\x95\x32\x82\x36";

TEST(DiskNames, GbkAndUtf8BothWays) {
    std::string disk, back;
    ASSERT_TRUE(GbkToDiskName("/tmp/测试目录/北京/图幅索引.mif", disk));
    EXPECT_EQ(disk, U8(u8"/tmp/测试目录/北京/图幅索引.mif"));
    ASSERT_TRUE(DiskNameToGbk(disk, back));
    EXPECT_EQ(back, "/tmp/测试目录/北京/图幅索引.mif");
    ASSERT_TRUE(GbkToDiskName("plain/name.txt", disk));
    EXPECT_EQ(disk, "plain/name.txt");

    // Refused, the output untouched: a cut double-byte character, a GB18030 four-byte character, a
    // character GBK lacks, bytes that are not UTF-8, a NUL that would end the name early.
    disk = "kept";
    for (const std::string& bad : {std::string("a\xB1"), "d/" + kNoGbkGb18030, std::string("a\0b", 3)})
        EXPECT_FALSE(GbkToDiskName(bad, disk)) << bad;
    EXPECT_EQ(disk, "kept");
    for (const std::string& bad :
         {"d/" + kNoGbkUtf8, std::string("\xC3\x28"), std::string("\xFF"), std::string("a\0b", 3)})
        EXPECT_FALSE(DiskNameToGbk(bad, back)) << bad;
    EXPECT_EQ(back, "/tmp/测试目录/北京/图幅索引.mif");
}

TEST(DiskNames, StrictConversionGrowsItsOutputAndFailsWhole) {
    std::string many, out = "kept";
    for (int i = 0; i < 1000; ++i) many += "北";
    EXPECT_FALSE(TryConvertEncoding(many + "\x81", "UTF-8", "GBK", out));
    EXPECT_EQ(out, "kept");
    ASSERT_TRUE(TryConvertEncoding(many, "UTF-32LE", "GBK", out));
    EXPECT_EQ(out.size(), 4000u);
}

TEST(DiskNames, ACutOfTextEndsWhereACharacterEnds) {
    // GBK's lead bytes take the next one, GB18030's four-byte forms four, UTF-8's as many as its lead says.
    const std::string gbk = "a北京", gb18030 = "a" + kNoGbkGb18030 + "b", utf8 = U8(u8"aé北");
    const struct {
        const std::string& text;
        const char* encoding;
        size_t limit, cut;
    } cases[] = {{gbk, "CP936", 2, 1},      {gbk, "CP936", 3, 3},       {gbk, "GBK", 4, 3},
                 {gbk, "CP936", 9, 5},      {gb18030, "GB18030", 4, 1}, {gb18030, "GB18030", 5, 5},
                 {utf8, "UTF-8", 2, 1},     {utf8, "UTF-8", 5, 3},      {utf8, "UTF-8", 3, 3},
                 {gbk, "CP1252", 2, 2},     {gbk, "no such code", 2, 2}, {gbk, nullptr, 4, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(CharacterCut(c.text, c.limit, c.encoding), c.cut) << c.encoding << " " << c.limit;
    // Others through iconv, a character at a time: Shift-JIS has single-byte kana among its double-byte
    // kanji; a byte that does not decode counts as one character.
    const std::string sjis = "\xB1\x8A\xBF\xB1\xFF\x8A\xBF";
    const size_t ends[] = {0, 1, 1, 3, 4, 5, 5};
    for (size_t limit = 0; limit < sizeof ends / sizeof ends[0]; ++limit)
        EXPECT_EQ(CharacterCut(sjis, limit, "SHIFT_JIS"), std::min(ends[limit], limit)) << limit;
    EXPECT_EQ(CharacterCut(sjis, 99, "SHIFT_JIS"), sjis.size());
}

class DiskFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root = TestDir("rtl");
        fs::create_directories(root + U8(u8"/测试目录/北京"));
        gbk = root + "/测试目录/北京/";
        disk = root + U8(u8"/测试目录/北京/");
    }
    size_t Entries() { return static_cast<size_t>(std::distance(fs::directory_iterator(disk), {})); }
    std::string root, gbk, disk;
};

TEST_F(DiskFiles, EveryHelperUsesTheUtf8Name) {
    ASSERT_TRUE(DiskWriteAll(gbk + "图幅索引.mif", "abc"));
    EXPECT_TRUE(fs::exists(disk + U8(u8"图幅索引.mif")));
    EXPECT_EQ(Entries(), 1u);

    struct stat st {};
    ASSERT_TRUE(DiskStat(gbk + "图幅索引.mif", st));
    EXPECT_EQ(st.st_size, 3);
    EXPECT_TRUE(DiskExists(gbk + "图幅索引.mif"));
    EXPECT_TRUE(DiskAccess(gbk + "图幅索引.mif", R_OK));
    EXPECT_FALSE(DiskExists(gbk + "图幅.mif"));

    ASSERT_TRUE(DiskRename(gbk + "图幅索引.mif", gbk + "图幅索引.mid"));
    std::string bytes;
    ASSERT_TRUE(DiskReadAll(gbk + "图幅索引.mid", bytes));
    EXPECT_EQ(bytes, "abc");
    ASSERT_TRUE(DiskWriteAll(gbk + "图幅索引.mid", "新内容"));
    EXPECT_EQ(ReadFile(disk + U8(u8"图幅索引.mid")), "新内容");
    // Fewer bytes leave no tail of the longer content, written whole or opened to be truncated.
    ASSERT_TRUE(DiskWriteAll(gbk + "图幅索引.mid", "x"));
    EXPECT_EQ(ReadFile(disk + U8(u8"图幅索引.mid")), "x");
    int trunc = DiskOpen(gbk + "图幅索引.mid", O_WRONLY | O_TRUNC);
    ASSERT_GE(trunc, 0);
    ::close(trunc);
    EXPECT_EQ(ReadFile(disk + U8(u8"图幅索引.mid")), "");
    ASSERT_TRUE(DiskWriteAll(gbk + "图幅索引.mid", "新内容"));

    ASSERT_TRUE(DiskWriteAll(gbk + "图幅索引.txt", "x"));
    int fd = DiskOpen(gbk + "图幅索引.txt", O_RDONLY);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(Entries(), 2u);

    ASSERT_TRUE(DiskRemove(gbk + "图幅索引.mid"));
    ASSERT_TRUE(DiskRemove(gbk + "图幅索引.txt"));
    EXPECT_EQ(Entries(), 0u);
    ASSERT_TRUE(DiskRemove(gbk));  // an empty folder
    EXPECT_FALSE(fs::exists(disk));
}

TEST_F(DiskFiles, ANameWithNoDiskFormIsNeverOpenedUnderAnother) {
    // Decoys under the names a lossy conversion would give: the raw bytes and question marks.
    const std::string bad = gbk + kNoGbkGb18030;
    std::ofstream(disk + kNoGbkGb18030) << "raw";  // the raw bytes are a valid name on disk
    std::ofstream(disk + "?") << "question";
    const size_t before = Entries();
    std::string bytes = "kept";
    struct stat st {};
    for (int i = 0; i < 10; ++i) {
        errno = 0;
        bool ok = true;
        switch (i) {
            case 0: ok = DiskOpen(bad, O_RDONLY) >= 0; break;
            case 1: ok = DiskOpen(bad, O_WRONLY | O_CREAT, 0644) >= 0; break;
            case 2: ok = DiskRename(gbk + "?", bad); break;
            case 3: ok = DiskRename(bad, gbk + "?"); break;
            case 4: ok = DiskRemove(bad); break;
            case 5: ok = DiskStat(bad, st); break;
            case 6: ok = DiskExists(bad); break;
            case 7: ok = DiskReadAll(bad, bytes); break;
            case 8: ok = DiskWriteAll(bad, "x"); break;
            case 9: ok = DiskAccess(bad, R_OK); break;
        }
        EXPECT_FALSE(ok) << i;
        EXPECT_EQ(errno, EILSEQ) << i;
    }
    EXPECT_EQ(bytes, "kept");
    EXPECT_EQ(Entries(), before);
    EXPECT_EQ(ReadFile(disk + kNoGbkGb18030), "raw");
    EXPECT_EQ(ReadFile(disk + "?"), "question");

    // The string list refuses it with its reader's and writer's errors.
    TStringList lines;
    lines.Add("a");
    EXPECT_THROW(lines.SaveToFile(bad), Exception);
    EXPECT_THROW(lines.LoadFromFile(bad), Exception);
    EXPECT_EQ(Entries(), before);
}

// Every cause in Chinese: the common ones in words, a read-only disk as such and not as a right to ask for, the
// rest by their number rather than in the system's English.
TEST(FileErrorText, EveryCauseInChineseTheRestByItsNumber) {
    const struct {
        int code;
        bool reading;
        const char* text;
    } cases[] = {
        {0, false, ""},
        {ENOENT, false, "文件夹不存在。"},
        // Reading, a missing name is the file.
        {ENOENT, true, "文件不存在。"},
        {ENOTDIR, false, "文件夹不存在。"},
        {EISDIR, false, "这是一个文件夹，不是文件。"},
        {EEXIST, false, "文件已存在。"},
        {ELOOP, false, "这是一个符号链接，或链接的层数太多。"},
        {EACCES, false, "没有访问权限。"},
        {EPERM, false, "没有访问权限。"},
        {EROFS, false, "磁盘是只读的，不能写入。"},
        {ENOSPC, false, "磁盘已满。"},
        {EDQUOT, false, "磁盘已满。"},
        {EMFILE, false, "打开的文件太多。"},
        {ENFILE, false, "打开的文件太多。"},
        {ETXTBSY, false, "文件正在使用或已被锁定。"},
        {EBUSY, false, "文件正在使用或已被锁定。"},
        {EAGAIN, false, "文件正在使用或已被锁定。"},
        {ENOLCK, false, "文件正在使用或已被锁定。"},
        {EILSEQ, false, "文件名含有磁盘文件名不能表示的字符。"},
        {kDiskFolderDenied, false, "没有在这个文件夹中保存文件的权限。"},
        {kDiskUnfinished, true, "上次保存中断，原来的文件需要恢复，当前用户不能恢复。"},
        {kDiskBeingSaved, true, "另一个程序正在保存这些文件，文件没有打开。"},
        {kDiskBeingRead, false, "另一个程序正在读取这些文件，文件没有保存。"},
        {kDiskNotAFile, true, "这不是一个普通文件。"},
        {ENODEV, false, "文件操作失败（错误 19）。"},
        {12345, false, "文件操作失败（错误 12345）。"},
        {-1, false, "文件操作失败（错误 -1）。"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileErrorText(c.code, c.reading), c.text) << c.code;
    for (int code = 1; code < 134; ++code)
        for (bool reading : {false, true}) {
            const std::string text = FileErrorText(code, reading);
            EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](char ch) { return ch & 0x80; })) << code << ": " << text;
            EXPECT_EQ(text.find(std::strerror(code)), std::string::npos) << code << ": " << text;
        }
}

TEST(DiskSave, AllOrNoneWithTheOldFilesKeptAside) {
    const std::string d = std::string(QM_TEST_OUT) + "/swap_in";
    fs::remove_all(d);
    fs::create_directories(d);
    const std::vector<std::string> targets = {d + "/a.mif", d + "/a.mid"}, asides = {d + "/a.mif~", d + "/a.mid~"};
    auto fresh = [&] {
        DiskWriteAll(targets[0], "old mif");
        DiskWriteAll(targets[1], "old mid");
    };
    auto save = [&](size_t* which = nullptr) {
        TDiskSave s(targets);
        int err = 0;
        for (size_t i = 0; !err && i < 2; ++i)
            if (!(err = s.Create(i))) err = s.Write(i, i ? "new mid" : "new mif", 7);
        if (!err) err = s.Commit(asides);
        if (which) *which = s.Which();
        return err;
    };
    auto untouched = [&] {
        EXPECT_EQ(ReadFile(targets[0]), "old mif");
        EXPECT_EQ(ReadFile(targets[1]), "old mid");
    };
    // The second aside cannot be made: the first target, already aside, comes back.
    fresh();
    fs::create_directories(asides[1] + "/x");
    size_t which = 9;
    EXPECT_NE(save(&which), 0);
    EXPECT_EQ(which, 1u);
    untouched();
    fs::remove_all(asides[1]);
    // A read-only target, whoever runs this.
    chmod(targets[1].c_str(), 0444);
    EXPECT_FALSE(DiskWritable(targets[1]));
    EXPECT_EQ(save(&which), EACCES);
    untouched();
    chmod(targets[1].c_str(), 0644);
    EXPECT_EQ(save(), 0);
    EXPECT_EQ(ReadFile(targets[1]), "new mid");
    EXPECT_EQ(ReadFile(asides[0]), "old mif");
    EXPECT_TRUE(DiskWritable(d + "/none"));
    EXPECT_FALSE(DiskWritable(d));
}

}  // namespace

// A file written over in place (it has other names) keeps its old content in its backup with the file's own
// access: its ACL and group, not the folder's. And a file the user may write in a folder where they may make no
// file is refused saying the folder is what stands in the way.
TEST(DiskReplace, TheBackupOfAFileWrittenInPlaceHasItsAccessAndAFolderInTheWayIsNamed) {
    const std::string d = std::string(QM_TEST_OUT) + "/replace_access";
    fs::remove_all(d);
    fs::create_directories(d);
    const std::string a = d + "/a.ini";
    ASSERT_TRUE(DiskWriteAll(a, "old"));
    ASSERT_EQ(link(a.c_str(), (d + "/other").c_str()), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(d.c_str(), 0, 42103), 0);
        ASSERT_EQ(chmod(d.c_str(), 02775), 0);
        ASSERT_EQ(chown(a.c_str(), 0, 42104), 0);
    }
    chmod(a.c_str(), 0640);
    // owner rw, user 42101 rw, group r, mask rw, others none
    std::string acl;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) acl += char((v >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (auto [tag, perm, id] : {std::array<unsigned, 3>{1, 6, 0xFFFFFFFF}, {2, 6, 42101}, {4, 4, 0xFFFFFFFF},
                                 {0x10, 6, 0xFFFFFFFF}, {0x20, 0, 0xFFFFFFFF}}) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    }
    const bool acls = setxattr(a.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    ASSERT_EQ(DiskReplace(a, "new", a + "~"), 0);
    EXPECT_EQ(ReadFile(d + "/other"), "new") << "written over in place";
    EXPECT_EQ(ReadFile(a + "~"), "old");
    struct stat st {}, was {};
    ASSERT_EQ(stat((a + "~").c_str(), &st), 0);
    ASSERT_EQ(stat(a.c_str(), &was), 0);
    EXPECT_EQ(st.st_gid, was.st_gid) << "the backup takes the folder's group";
    EXPECT_EQ(st.st_mode & 0777, was.st_mode & 0777);
    if (acls) {
        char buf[256];
        const ssize_t n = getxattr((a + "~").c_str(), "system.posix_acl_access", buf, sizeof buf);
        EXPECT_EQ(n < 0 ? std::string() : std::string(buf, size_t(n)), acl) << "the backup has lost the ACL";
    }
    if (geteuid() != 0) return;
    // A user who may write the file but make no file in its folder.
    const std::string closed = d + "/closed";
    fs::create_directories(closed);
    ASSERT_TRUE(DiskWriteAll(closed + "/x.ini", "x"));
    chown((closed + "/x.ini").c_str(), 42101, 42101);
    chmod(closed.c_str(), 0755);
    const pid_t child = fork();
    if (child == 0) {
        if (setresgid(42101, 42101, 42101) != 0 || setresuid(42101, 42101, 42101) != 0) _exit(100);
        const std::string why = FileErrorText(DiskReplace(closed + "/x.ini", "y"));
        _exit(why.find("文件夹") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 100) << "no other user can be taken on here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the refusal does not name the folder";
    EXPECT_EQ(ReadFile(closed + "/x.ini"), "x");
}
