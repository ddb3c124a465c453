// Saves and exports from a layer whose files another program changed after the layer opened them, before the
// save or while it scans: nothing is written, the save names the changed file, every file stays as the other
// program left it. An unchanged layer saves again and again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gis/layers/GisLayerMIF.h"
#include "gis/layers/GisLayerSHP.h"
#include "platform/rtl/FileIO.h"
#include "platform/ui/testsupport/UiTest.h"
#include "tests/engine/ExportTestUtil.h"
#include "tests/gis/core/ChangedFile.h"
#include "tests/gis/layers/FatMount.h"
#include "tests/gis/layers/ShapeBuild.h"

namespace fs = std::filesystem;

namespace {

struct Save {
    const char* name;
    const char* source;  // the layer's file
    const char* victim;  // the file of the layer's set another program changes
    const char* target;  // "" for a save over the layer's own files, else the file an export writes
};

const Save kSaves[] = {
    {"shp-save-shp", "s.shp", "s.shp", ""},
    {"shp-save-dbf", "s.shp", "s.dbf", ""},
    {"mif-save-mid", "m.mif", "m.mid", ""},
    {"mif-save-mif", "m.mif", "m.mif", ""},
    {"shp-to-mif", "s.shp", "s.shx", "out.mif"},
    {"mif-to-shp", "m.mif", "m.mif", "out.shp"},
};

void PrintTo(const Save& s, std::ostream* os) { *os << s.name; }

// Each file's size and a hash of its bytes, by name.
using Files = std::map<std::string, std::string>;

std::string Summary(const std::string& bytes) {
    return std::to_string(bytes.size()) + "/" + std::to_string(std::hash<std::string>{}(bytes));
}

// FUSE's stand-ins for removed files a process holds open are no files of the folder's.
Files Snapshot(const std::string& dir) {
    Files out;
    for (auto& e : fs::directory_iterator(dir))
        if (!e.path().filename().string().starts_with(".fuse_hidden"))
            out[e.path().filename().string()] = Summary(ReadFile(e.path().string()));
    return out;
}

bool IsShp(const std::string& path) { return fs::path(path).extension() == ".shp"; }

// A folder holding the layer's set (300 polygons with a name each) and, for an export, an older set at the target.
std::string Prepare(const Save& s, const std::string& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    TGIS_LayerVector src;
    src.UseConfig = false;
    src.Open(nullptr);
    src.AddField("NAME", gisFieldString, 16, 0);
    for (int i = 0; i < 300; ++i) {
        TGIS_Shape* shape = src.CreateShape(gisShapeTypePolygon);
        FillShape(*shape, {Box(i, 0, i + 10, 10)});
        shape->SetField("NAME", Variant("p" + std::to_string(i)));
    }
    src.RecalcExtent();
    auto write = [&](const std::string& path) {
        if (IsShp(path)) TGIS_LayerSHP().WriteFromLayer(src, path, GisFullExtent(), 0, "", false);
        else TGIS_LayerMIF().WriteFromLayer(src, path, GisFullExtent(), 0, "", false);
    };
    write(dir + "/" + s.source);
    if (*s.target) {
        src.DeleteShape(1);
        write(dir + "/" + s.target);
    }
    return dir;
}

std::unique_ptr<TGIS_LayerVector> OpenLayer(const std::string& path, TGIS_Viewer* viewer) {
    std::unique_ptr<TGIS_LayerVector> l;
    if (IsShp(path)) l = std::make_unique<TGIS_LayerSHP>();
    else l = std::make_unique<TGIS_LayerMIF>();
    l->UseConfig = false;
    l->Path = path;
    l->Open(viewer);
    return l;
}

// The save or the export; a save has something of its own to write.
void SaveOrExport(const Save& s, TGIS_LayerVector& layer, const std::string& dir) {
    if (!*s.target) {
        layer.DeleteShape(layer.GetLastUid());
        layer.SaveAll();
    } else if (IsShp(s.target)) {
        TGIS_LayerSHP().WriteFromLayer(layer, dir + "/" + s.target, GisFullExtent(), 0, "", false);
    } else {
        TGIS_LayerMIF().WriteFromLayer(layer, dir + "/" + s.target, GisFullExtent(), 0, "", false);
    }
}

// Until the file system's clock has moved past the file's last change: a rewrite in the same tick would
// leave its times as they were, which no program can tell.
void NextTick(const std::string& path) {
    struct stat was {};
    ASSERT_EQ(stat(path.c_str(), &was), 0);
    const std::string probe = path + ".tick";
    for (int i = 0; i < 2000; ++i) {
        std::ofstream(probe) << i;
        struct stat now {};
        ASSERT_EQ(stat(probe.c_str(), &now), 0);
        if (now.st_mtim.tv_sec != was.st_ctim.tv_sec || now.st_mtim.tv_nsec != was.st_ctim.tv_nsec) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    fs::remove(probe);
}

struct Change {
    const char* name;
    std::function<void(const std::string&)> apply;
};

const Change kChanges[] = {
    // Written over in place at the same size: a byte in the middle differs.
    {"rewritten",
     [](const std::string& p) {
         NextTick(p);
         const std::string bytes = ReadFile(p);
         const int fd = open(p.c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         const char c = char(bytes[bytes.size() / 2] ^ 0x55);
         ASSERT_EQ(pwrite(fd, &c, 1, off_t(bytes.size() / 2)), 1);
         close(fd);
     }},
    {"cut", [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), off_t(fs::file_size(p) / 2)), 0); }},
    // The same bytes in a new file renamed over it.
    {"replaced",
     [](const std::string& p) {
         std::ofstream(p + ".new", std::ios::binary) << ReadFile(p);
         fs::rename(p + ".new", p);
     }},
    {"touched",
     [](const std::string& p) {
         const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
     }},
    {"removed", [](const std::string& p) { fs::remove(p); }},
};

class ChangedSource : public ::testing::TestWithParam<Save> {};

// The kernel lets go of every file it does not have to keep.
void ForgetFiles() {
    sync();
    std::ofstream("/proc/sys/vm/drop_caches") << "3";
}

// The change made before the save, or from the save's first progress call after it started writing; in a
// folder under `root`, after the kernel forgot the layer's files when `forget`.
void Expect(const Save& s, const Change& c, bool during, const std::string& root = QM_TEST_OUT,
            bool forget = false) {
    const std::string dir = Prepare(s, root + "/changed_" + s.name);
    const std::string victim = dir + "/" + s.victim;
    UiTest::Init();
    TGIS_Viewer v(nullptr);
    std::unique_ptr<TGIS_LayerVector> layer = OpenLayer(dir + "/" + s.source, &v);
    if (forget) ForgetFiles();
    Files expected = Snapshot(dir);
    auto change = [&] {
        c.apply(victim);
        if (fs::exists(victim)) expected[s.victim] = Summary(ReadFile(victim));
        else expected.erase(s.victim);
    };
    bool armed = during;
    v.OnBusy = [&](TObject*, int32_t pos, int32_t, bool&) {
        if (armed && pos > 0) {
            armed = false;
            change();
        }
    };
    if (!during) change();
    const std::string what = std::string(s.name) + " " + c.name + (during ? " during the save" : " before it");
    EXPECT_EQ(ReadErrorOf([&] { SaveOrExport(s, *layer, dir); }), ChangedFileMessage(victim)) << what;
    EXPECT_FALSE(armed) << what;
    EXPECT_EQ(Snapshot(dir), expected) << what;
}

TEST_P(ChangedSource, NothingIsWrittenAndTheSaveNamesTheChangedFile) {
    for (const Change& c : kChanges) {
        Expect(GetParam(), c, false);
        Expect(GetParam(), c, true);
    }
}

TEST_P(ChangedSource, AFileThatAppearedSinceTheOpenIsAChangeToo) {
    const Save& s = GetParam();
    const std::string dir = Prepare(s, std::string(QM_TEST_OUT) + "/appeared_" + s.name);
    const std::string absent = GisCompanionPath(dir + "/" + s.source, IsShp(s.source) ? ".cpg" : ".mid");
    fs::remove(absent);
    std::unique_ptr<TGIS_LayerVector> layer = OpenLayer(dir + "/" + s.source, nullptr);
    ASSERT_TRUE(DiskWriteAll(absent, "936"));
    const Files expected = Snapshot(dir);
    EXPECT_EQ(ReadErrorOf([&] { SaveOrExport(s, *layer, dir); }), ChangedFileMessage(absent));
    EXPECT_EQ(Snapshot(dir), expected);
}

TEST_P(ChangedSource, AnUnchangedLayerSavesTwiceInARowAndAfterTheOtherProgramIsOpenedAgain) {
    const Save& s = GetParam();
    const std::string dir = Prepare(s, std::string(QM_TEST_OUT) + "/twice_" + s.name);
    std::unique_ptr<TGIS_LayerVector> layer = OpenLayer(dir + "/" + s.source, nullptr);
    const Files before = Snapshot(dir);
    EXPECT_EQ(ReadErrorOf([&] { SaveOrExport(s, *layer, dir); }), "nothing raised");
    EXPECT_NE(Snapshot(dir), before);
    EXPECT_EQ(ReadErrorOf([&] { SaveOrExport(s, *layer, dir); }), "nothing raised");

    // A file changed since: refused until the layer is opened again.
    const std::string victim = dir + "/" + s.victim;
    NextTick(victim);
    ASSERT_TRUE(DiskWriteAll(victim, ReadFile(victim)));
    EXPECT_EQ(ReadErrorOf([&] { SaveOrExport(s, *layer, dir); }), ChangedFileMessage(victim));
    layer->Open(nullptr);
    EXPECT_EQ(ReadErrorOf([&] { SaveOrExport(s, *layer, dir); }), "nothing raised");
}

// FAT numbers a file anew once the kernel has let it go from its cache: a layer whose files were not held would
// take its own unchanged files for replaced ones. Every change is still told there, after the kernel forgot the
// files too, whatever FAT's coarse clock shows.
TEST_P(ChangedSource, OnAFatStickAnUnchangedLayerSavesAfterTheKernelForgotItsFilesAndAChangedOneIsTold) {
    const Save& s = GetParam();
    if (access("/proc/sys/vm/drop_caches", W_OK) != 0) GTEST_SKIP() << "only the superuser can empty the caches";
    // One kind at a time: fusefat once read a set's file back with other bytes when another kind's test emptied
    // the caches while it wrote its own image.
    const int turn = open((std::string(QM_TEST_OUT) + "/changed-fat.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(turn, 0);
    ASSERT_EQ(flock(turn, LOCK_EX), 0);
    struct Release {
        int fd;
        ~Release() { close(fd); }
    } release{turn};
    FatMount fat;
    const std::string point = std::string(QM_TEST_OUT) + "/changed-fat-" + s.name;
    if (const std::string why = fat.Mount(point); !why.empty()) GTEST_SKIP() << why;
    {
        const std::string dir = Prepare(s, point + "/set");
        std::unique_ptr<TGIS_LayerVector> layer = OpenLayer(dir + "/" + s.source, nullptr);
        ForgetFiles();
        EXPECT_EQ(ReadErrorOf([&] { SaveOrExport(s, *layer, dir); }), "nothing raised");
    }
    // fusefat leaves a file's times as they were on a write in place, which no program can tell.
    for (const Change& c : kChanges)
        if (std::string(c.name) != "rewritten") Expect(s, c, false, point, true);
    fat.Unmount();
}

// The descriptors this process holds.
int Descriptors() {
    int n = 0;
    for (auto it = fs::directory_iterator("/proc/self/fd"); it != fs::directory_iterator(); ++it) ++n;
    return n;
}

// Under the default limit of 1,024 descriptors, 1,100 layers of each kind of `shp` and `mif` open at once,
// each read; then a touched file is told. What went wrong, "" for nothing.
std::string OpenManyLayers(const std::string& shp, const std::string& mif) {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(1024, files.rlim_max);
    setrlimit(RLIMIT_NOFILE, &files);
    std::string failed;
    try {
        const int before = Descriptors();
        std::vector<std::unique_ptr<TGIS_LayerVector>> layers;
        for (int i = 0; i < 1100; ++i) {
            layers.push_back(OpenLayer(shp, nullptr));
            layers.push_back(OpenLayer(mif, nullptr));
        }
        if (Descriptors() != before) failed += "descriptors held: " + std::to_string(Descriptors() - before);
        for (const auto& l : {layers.front().get(), layers.back().get()})
            if (l->GetField(300, "NAME").AsString() != "p299") failed += " a value misread";
        NextTick(shp);
        const timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
        utimensat(AT_FDCWD, shp.c_str(), now, 0);
        if (ReadErrorOf([&] { layers.front()->SourceFiles.Check(); }) != ChangedFileMessage(shp))
            failed += " the touched file passed for unchanged";
    } catch (const Exception& e) {
        failed += e.Message;
    }
    return failed;
}

// Open layers hold views and what a stat tells of their files, no descriptors: a process under the default
// limit keeps more layers than that of each kind open. In a child, so the runner keeps its own limit.
TEST(ManyLayers, MoreThanTheDefaultLimitOfDescriptorsStayOpenAndTellAChangedFile) {
    const std::string out = QM_TEST_OUT;
    const std::string shp = Prepare(kSaves[0], out + "/many_shp") + "/s.shp";
    const std::string mif = Prepare(kSaves[2], out + "/many_mif") + "/m.mif";
    auto child = [&] {
        const std::string failed = OpenManyLayers(shp, mif);
        std::fprintf(stderr, "%s\n", failed.c_str());
        std::fflush(stderr);
        _exit(failed.empty() ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

std::string SaveName(const ::testing::TestParamInfo<Save>& i) {
    std::string n = i.param.name;
    for (char& ch : n)
        if (ch == '-') ch = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Saves, ChangedSource, ::testing::ValuesIn(kSaves), SaveName);

}  // namespace
