// Tables written by ogr2ogr, read as ogrinfo reads them.
#include "gis/layers/GisLayerTAB.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "gis/layers/GisLayerMIF.h"
#include "gis/layers/GisLayerSHP.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/IniFiles.h"
#include "tests/gis/core/ChangedFile.h"
#include "tests/support/TestUsers.h"

namespace {

// Every file the tests write goes under this prefix in the test output directory, so each test
// gives its table a name of its own to keep from overwriting another's files.
std::string Dir() { return std::string(QM_TEST_OUT) + "/tablayer_"; }

// The shell runs "ogr2ogr --version" with all output thrown away; only an exit status of 0 counts
// as GDAL being installed.
bool HaveGdal() { return std::system("ogr2ogr --version >/dev/null 2>&1") == 0; }

// The macro ends without a semicolon so that the caller's "REQUIRE_GDAL();" supplies it;
// GTEST_SKIP returns from the test body, so nothing after it runs without the tools.
#define REQUIRE_GDAL() \
    if (!HaveGdal()) GTEST_SKIP() << "ogr2ogr is not installed"

// Returns everything the command printed on standard output, read in 4096-byte chunks until fread
// gives 0. Standard error is only captured when the command itself redirects it with 2>&1. The
// exit status is dropped, and a failing popen yields an empty string, so callers judge success by
// the files or the text produced.
std::string RunTool(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// `count` CSV rows of a point and its number, the number also in the point's X.
std::vector<std::string> PointRows(int count) {
    std::vector<std::string> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back("\"POINT (" + std::to_string(i) + " " + std::to_string(i % 13) + ")\"," + std::to_string(i));
    return rows;
}

// A table from CSV rows (WKT first) with the given column types; returns the ".tab" path.
std::string MakeTable(const std::string& name, const std::string& header, const std::string& types,
                      const std::vector<std::string>& rows, const std::string& options = "") {
    const std::string csv = Dir() + name + ".csv";
    std::string text = header + "\n";
    for (const std::string& r : rows) text += r + "\n";
    EXPECT_TRUE(DiskWriteAll(csv, text));
    EXPECT_TRUE(DiskWriteAll(Dir() + name + ".csvt", types + "\n"));
    const std::string tab = Dir() + name + ".tab";
    // Old outputs are removed in both cases of extension, so that files from an earlier run cannot
    // be mistaken for this table, and no upper-case companion is left beside the new lower-case
    // files.
    for (const char* ext : {".tab", ".map", ".id", ".dat", ".MAP", ".ID", ".DAT"}) DiskRemove(Dir() + name + ext);
    // GEOM_POSSIBLE_NAMES=WKT makes the CSV driver take the geometry from the WKT column, and
    // KEEP_GEOM_COLUMNS=NO keeps that column out of the attributes, so only the remaining columns
    // become table fields.
    RunTool("ogr2ogr -f \"MapInfo File\" '" + tab + "' '" + csv +
        "' -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO " + options + " 2>&1");
    EXPECT_TRUE(DiskExists(tab)) << name;
    return tab;
}

// One feature as ogrinfo prints it: its fid, each attribute keyed by its name without the type in
// parentheses, the geometry line as WKT, and the text after t:" in its style line, which is empty
// when there is none.
struct OgrFeature {
    int fid = 0;
    std::map<std::string, std::string> fields;
    std::string wkt;
    std::string label;
};

// Features as `ogrinfo -al -q` prints them.
std::vector<OgrFeature> OgrInfo(const std::string& path) {
    std::vector<OgrFeature> out;
    std::string text = RunTool("ogrinfo -al -q '" + path + "'");
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.rfind("OGRFeature(", 0) == 0) {
            out.emplace_back();
            out.back().fid = std::atoi(line.substr(line.find("):") + 2).c_str());
        } else if (!out.empty() && line.rfind("  ", 0) == 0) {
            const std::string body = line.substr(2);
            const size_t eq = body.find(" = ");
            // Style lines are tested before fields, so a style never lands in the field map.
            if (body.rfind("Style = ", 0) == 0) {
                const size_t t = body.find("t:\"");
                if (t != std::string::npos)
                    out.back().label = body.substr(t + 3, body.find("\",", t + 3) - t - 3);
            } else if (eq != std::string::npos && body.find(" (") < eq) {
                out.back().fields[body.substr(0, body.find(" ("))] = body.substr(eq + 3);
            } else if (!body.empty() && body[0] >= 'A' && body[0] <= 'Z') {
                out.back().wkt = body;
            }
        }
    }
    return out;
}

// ogrinfo rounds coordinates to the decimal place nearest the resolution of the file; we keep them as stored.
double g_resolution = 0;

// The tolerance is the larger of twice the file's resolution and a relative 1e-9. With a
// resolution of 0.001 it is 0.002; with a resolution of 0 and want = 1e10 it is 10.
void ExpectNear(double want, double got) {
    EXPECT_NEAR(want, got, std::max(2 * g_resolution, 1e-9 * std::max(1.0, std::fabs(want))));
}

// Reads two doubles from the companion ".map" at byte offsets 368 and 376 and returns the
// reciprocal of the smaller one; for 1000 and 500 that is 1/500 = 0.002. memcpy is used because
// those offsets need not be aligned for a double.
double Resolution(const std::string& tabPath) {
    std::string map;
    EXPECT_TRUE(DiskReadAll(GisPathWithoutExt(tabPath) + ".map", map));
    double sx = 1, sy = 1;
    std::memcpy(&sx, &map[368], 8);
    std::memcpy(&sy, &map[376], 8);
    return 1 / std::min(sx, sy);
}

// The expected shape is built from ogrinfo's WKT. A MULTIPOINT there is matched against a point
// shape from the layer, and the part count, the size of each part and every coordinate must agree,
// the coordinates within ExpectNear's tolerance.
void ExpectSameGeometry(const std::string& wkt, TGIS_Shape* shape) {
    SCOPED_TRACE(wkt);
    std::unique_ptr<TGIS_Shape> want = TGIS_Shape::CreateFromWKT(wkt);
    ASSERT_TRUE(want);
    const bool multi = want->ShapeType() == gisShapeTypeMultipoint;
    ASSERT_EQ(multi ? uint8_t(gisShapeTypePoint) : want->ShapeType(), shape->ShapeType());
    ASSERT_EQ(want->GetNumParts(), shape->GetNumParts());
    for (int p = 0; p < want->GetNumParts(); ++p) {
        ASSERT_EQ(want->GetPartSize(p), shape->GetPartSize(p));
        for (int i = 0; i < want->GetPartSize(p); ++i) {
            ExpectNear(want->GetPoint(p, i).X, shape->GetPoint(p, i).X);
            ExpectNear(want->GetPoint(p, i).Y, shape->GetPoint(p, i).Y);
        }
    }
}

// The case is chosen by the value. A string Variant must match exactly. A ten-character want with
// '/' at index 4, such as "2020/01/02", is compared as a date decoded from the Variant's double.
// Any other value is parsed as a number and compared with ExpectNear.
void ExpectSameField(const std::string& want, const Variant& got) {
    if (got.IsString()) {
        EXPECT_EQ(want, got.StrRef());
    } else if (want.size() == 10 && want[4] == '/') {
        int y = 0, m = 0, d = 0;
        DecodeDate(got.AsDouble(), y, m, d);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", y, m, d);
        EXPECT_EQ(want, buf);
    } else {
        ExpectNear(std::stod(want), got.AsDouble());
    }
}

// Every feature ogrinfo reports, by scan and by GetShape, with its geometry and attributes.
void ExpectAsOgrinfo(const std::string& path, TGIS_LayerTAB& layer) {
    const std::vector<OgrFeature> want = OgrInfo(path);
    ASSERT_FALSE(want.empty());
    g_resolution = Resolution(path);
    size_t k = 0;
    for (layer.ScanFirst(); !layer.ScanEof(); layer.ScanNext(), ++k) {
        TGIS_Shape* s = layer.ScanCurrent();
        ASSERT_LT(k, want.size());
        SCOPED_TRACE(want[k].fid);
        ASSERT_EQ(want[k].fid, s->Uid);
        ExpectSameGeometry(want[k].wkt, s);
        for (const auto& [name, value] : want[k].fields) ExpectSameField(value, s->GetField(name));
    }
    EXPECT_EQ(want.size(), k);
    for (const OgrFeature& f : want) {
        TGIS_Shape* s = layer.GetShape(f.fid);
        ASSERT_TRUE(s) << f.fid;
        ExpectSameGeometry(f.wkt, s);
    }
}

// The column names and, in kTypes below, the ".csvt" types match one to one in order.
const char* kHeader = "WKT,name,n,f,d,m";
const char* kTypes = "WKT,String(10),Integer,Real,Date,Real(12.3)";
// The rows cover a point, a line, a polygon with a hole, a multiline and a multipolygon one of
// whose polygons has a hole; empty trailing cells leave the date and the Real(12.3) field unset.
const std::vector<std::string> kRows = {
    "\"POINT (10 20)\",alpha,1,1.5,2020/01/02,12.345",
    "\"LINESTRING (0 0,10 10,20 0)\",beta,-2,-2.25,,-1",
    "\"POLYGON ((0 0,10 0,10 10,0 10,0 0),(2 2,3 2,3 3,2 2))\",gamma,3,0,1999/12/31,0",
    "\"MULTILINESTRING ((0 0,1 1),(5 5,6 7,8 9))\",delta,4,1e10,,",
    "\"MULTIPOLYGON (((0 0,1 0,1 1,0 0)),((5 5,6 5,6 6,5 5),(5.2 5.1,5.8 5.1,5.8 5.5,5.2 5.1)))\",eps,5,3,,",
};

// Builds a line of n points with X = i * 0.25 and Y = i % 7; std::to_string prints six decimals,
// so i = 3 gives "0.750000 3". The trailing cells give name "long" and n = 6.
std::string LongLine(int n) {
    std::string w = "\"LINESTRING (";
    for (int i = 0; i < n; ++i) w += (i ? "," : "") + std::to_string(i * 0.25) + " " + std::to_string(i % 7);
    return w + ")\",long,6,0,,";
}

}  // namespace

TEST(GisLayerTAB, OgrTablesCompressedAndPlainReadAsOgrinfo) {
    REQUIRE_GDAL();
    std::vector<std::string> rows = kRows;
    // With this line added there are six rows, so the last uid is 6 and the next new one is 7.
    rows.push_back(LongLine(300));  // runs over several blocks
    struct Case {
        const char* name;
        const char* options;
    } const cases[] = {{"tight", "-lco BOUNDS=-10,-10,100,100"}, {"wide", "-lco BOUNDS=-1e6,-1e6,1e6,1e6"},
                         {"wider", "-lco BOUNDS=-1e7,-1e7,1e7,1e7"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MakeTable(c.name, kHeader, kTypes, rows, c.options);
        TGIS_LayerTAB layer;
        layer.Path = path;
        layer.Open(nullptr);
        EXPECT_EQ(1, layer.Capabilities);
        ExpectAsOgrinfo(path, layer);
        EXPECT_EQ(6, layer.GetLastUid());
        EXPECT_EQ(7, layer.GetNewUid());
    }
}

TEST(GisLayerTAB, QuadrantsReadAsOgrinfoExtentIncluded) {
    REQUIRE_GDAL();
    // Only the ".map" differs between the copies: the ".tab", ".id" and ".dat" are copied byte for
    // byte, and the ".map" gets q written at byte 353.
    const std::string base = MakeTable("quad", kHeader, kTypes, kRows, "-lco BOUNDS=-500,-300,700,900");
    std::string map;
    ASSERT_TRUE(DiskReadAll(GisPathWithoutExt(base) + ".map", map));
    for (char q : {0, 2, 3, 4}) {
        SCOPED_TRACE(int(q));
        const std::string name = Dir() + "quad" + std::to_string(int(q));
        for (const char* ext : {".tab", ".id", ".dat"}) {
            std::string bytes;
            ASSERT_TRUE(DiskReadAll(GisPathWithoutExt(base) + ext, bytes));
            ASSERT_TRUE(DiskWriteAll(name + ext, bytes));
        }
        std::string m = map;
        m[353] = q;
        ASSERT_TRUE(DiskWriteAll(name + ".map", m));
        TGIS_LayerTAB layer;
        layer.Path = name + ".tab";
        layer.Open(nullptr);
        ExpectAsOgrinfo(layer.Path, layer);
        // "Extent: (xmin, ymin) - (xmax, ymax)"
        const std::string info = RunTool("ogrinfo -so -al '" + layer.Path + "'");
        double x0, y0, x1, y1;
        ASSERT_EQ(4, std::sscanf(info.c_str() + info.find("Extent: "), "Extent: (%lf, %lf) - (%lf, %lf)", &x0, &y0,
                                 &x1, &y1));
        EXPECT_NEAR(x0, layer.Extent.XMin, 1e-6);
        EXPECT_NEAR(y0, layer.Extent.YMin, 1e-6);
        EXPECT_NEAR(x1, layer.Extent.XMax, 1e-6);
        EXPECT_NEAR(y1, layer.Extent.YMax, 1e-6);
    }
}

TEST(GisLayerTAB, TextsArePointsWithTheirLabel) {
    REQUIRE_GDAL();
    const std::string mif = Dir() + "text.mif";
    // The MIF holds three objects in order, a text, a point and a second text, and the ".mid"
    // gives them the names t1, p1 and t2.
    ASSERT_TRUE(DiskWriteAll(mif,
                             "Version 300\nCharset \"Neutral\"\nDelimiter \",\"\n"
                             "CoordSys NonEarth Units \"m\" Bounds (-1000, -1000) (1000, 1000)\n"
                             "Columns 1\n  name Char(10)\nData\n\nText\n    \"hello\"\n    10 20 30 25\n"
                             "Point 5 5\nText\n    \"w2 more\"\n    -50 -40 -10 -30\n"));
    ASSERT_TRUE(DiskWriteAll(Dir() + "text.mid", "\"t1\"\n\"p1\"\n\"t2\"\n"));
    const std::string path = Dir() + "text.tab";
    RunTool("ogr2ogr -f \"MapInfo File\" '" + path + "' '" + mif + "' 2>&1");
    const std::vector<OgrFeature> want = OgrInfo(path);
    ASSERT_EQ(3u, want.size());
    TGIS_LayerTAB layer;
    layer.Path = path;
    layer.Open(nullptr);
    int k = 0;
    // Every object, text or not, comes out as a point. Its TAB_LABEL must equal the label ogrinfo
    // shows, which is empty for the plain point.
    for (layer.ScanFirst(); !layer.ScanEof(); layer.ScanNext(), ++k) {
        TGIS_Shape* s = layer.ScanCurrent();
        EXPECT_EQ(gisShapeTypePoint, s->ShapeType());
        EXPECT_EQ(want[size_t(k)].label, VarToStr(s->GetField("TAB_LABEL")));
        EXPECT_EQ(want[size_t(k)].fields.at("name"), VarToStr(s->GetField("name")));
        // The label lives on the shape, never in the table.
        EXPECT_TRUE(layer.GetFileField(s->Uid, "TAB_LABEL").IsEmpty());
    }
    EXPECT_EQ(3, k);
    // GetShape must give the same label as the scan, here for the first text.
    EXPECT_EQ("hello", VarToStr(layer.GetShape(1)->GetField("TAB_LABEL")));
}

// Names, values (one that fills its field whole) and labels are read from the charset the table names into GBK;
// GDAL writes UTF-8 without ENCODING as "Neutral" (its names cut to ASCII).
TEST(GisLayerTAB, TextIsReadFromTheTablesCharset) {
    REQUIRE_GDAL();
    // Each case gives the encoding passed to ogr2ogr, a column name, a value, and the column's
    // width as text. An empty encoding passes no ENCODING option and makes the base name plain
    // "charset".
    const char* const cases[][4] = {{"CP1252", "Prénom", "Café", "4"},
                                    {"CP1251", "Город", "Значение А", "10"},
                                    {"CP936", "name", "北京", "4"},
                                    {"", "name", "Значение А", "19"}};
    for (const auto& [encoding, column, value, width] : cases) {
        SCOPED_TRACE(encoding);
        // The MIF and MID are written through utf8, but every expectation compares against the
        // literal as written in this source.
        auto utf8 = [](const std::string& text) { return ConvertText(text, "UTF-8", "GB18030"); };
        const std::string base = Dir() + "charset" + encoding;
        ASSERT_TRUE(DiskWriteAll(base + ".mif", "Columns 1\n  " + utf8(column) + " Char(" + width +
                                                   ")\nData\nPoint 5 5\nText\n  \"" + utf8(value) + "\"\n  1 2 3 4\n"));
        // The first ".mid" row is the point's value and "x" is the text's, so object 1 checks the
        // column value and object 2 checks the label.
        ASSERT_TRUE(DiskWriteAll(base + ".mid", "\"" + utf8(value) + "\"\n\"x\"\n"));
        for (const char* ext : {".tab", ".map", ".id", ".dat"}) DiskRemove(base + ext);
        RunTool("ogr2ogr -f \"MapInfo File\" '" + base + ".tab' '" + base + ".mif'" +
                (*encoding ? std::string(" -lco ENCODING=") + encoding : std::string()) + " 2>&1");
        TGIS_LayerTAB layer;
        layer.Path = base + ".tab";
        layer.Open(nullptr);
        EXPECT_EQ(VarToStr(layer.GetShape(1)->GetField(column)), value);
        EXPECT_EQ(VarToStr(layer.GetShape(2)->GetField("TAB_LABEL")), value);
    }
}

TEST(GisLayerTAB, GetShapeAgreesWithTheScanPastBlockSizedUids) {
    REQUIRE_GDAL();
    // 600 points are more than fit into one block, so uids past the first block are reached both
    // by the scan and by GetShape.
    const std::vector<std::string> rows = PointRows(600);
    const std::string path = MakeTable("many", "WKT,v", "WKT,Integer", rows);
    TGIS_LayerTAB layer;
    layer.Path = path;
    layer.Open(nullptr);
    std::vector<TGIS_Point> scanned;
    for (layer.ScanFirst(); !layer.ScanEof(); layer.ScanNext()) {
        // The scan must number the objects 1, 2, 3 and so on in file order, and field v holds the
        // row index, so uid n carries v = n - 1.
        EXPECT_EQ(int32_t(scanned.size()) + 1, layer.ScanCurrent()->Uid);
        EXPECT_EQ(int(scanned.size()), layer.ScanCurrent()->GetField("v").AsInteger());
        scanned.push_back(layer.ScanCurrent()->GetPoint(0, 0));
    }
    ASSERT_EQ(600u, scanned.size());
    // Backwards, so that no answer comes from the object just read.
    for (int32_t uid = 600; uid >= 1; --uid) {
        TGIS_Shape* s = layer.GetShape(uid);
        ASSERT_TRUE(s);
        EXPECT_EQ(uid, s->Uid);
        EXPECT_EQ(scanned[size_t(uid - 1)].X, s->GetPoint(0, 0).X);
        EXPECT_EQ(scanned[size_t(uid - 1)].Y, s->GetPoint(0, 0).Y);
    }
    // Uid 0 and one past the last object must both give no shape.
    EXPECT_FALSE(layer.GetShape(0));
    EXPECT_FALSE(layer.GetShape(601));
}

TEST(GisLayerTAB, FilesCutShortByAnotherProgramStopTheScanThatMeetsThem) {
    REQUIRE_GDAL();
    const std::vector<std::string> rows = PointRows(3000);
    const std::string path = MakeTable("cut", "WKT,v", "WKT,Integer", rows);
    const std::string map = Dir() + "cut.map", id = Dir() + "cut.id";
    // The ".map" must be larger than 16384 bytes, so that after the cut the scan still has objects
    // to read past the new end of the file.
    ASSERT_GT(std::filesystem::file_size(map), 16384u);
    TGIS_LayerTAB layer;
    layer.Path = path;
    layer.Open(nullptr);
    int n = 0;
    try {
        for (layer.ScanFirst(); !layer.ScanEof(); layer.ScanNext()) {
            // Both files are cut after the tenth object has been read; n equals 10 at the end,
            // which shows the next step of the scan raised the error rather than returning further
            // objects.
            if (++n == 10) {
                ASSERT_EQ(truncate(map.c_str(), 512), 0);
                ASSERT_EQ(truncate(id.c_str(), 4), 0);
            }
        }
        ADD_FAILURE() << "nothing raised";
    } catch (const EReadError& e) {
        // The message must start with the error code, the errno EIO and the path up to "cut.", so
        // that either the ".map" or the ".id" may be the file named, and it must also contain the
        // changed-file text.
        EXPECT_EQ(e.Message.rfind("0030 Error " + std::to_string(EIO) + " during mapping file \"" + Dir() + "cut.", 0), 0u)
            << e.Message;
        EXPECT_NE(e.Message.find("\" 文件已被另一个程序修改。"), std::string::npos) << e.Message;
    }
    EXPECT_EQ(n, 10);
    // Opened again, the header alone holds no object.
    TGIS_LayerTAB again;
    again.Path = path;
    again.Open(nullptr);
    again.ScanFirst();
    EXPECT_TRUE(again.ScanEof());

    // An export from a table one of whose files another program changed since it was opened writes nothing.
    const std::string fresh = MakeTable("cut", "WKT,v", "WKT,Integer", rows);
    TGIS_LayerTAB source;
    source.Path = fresh;
    source.Open(nullptr);
    // Both the access time and the modification time of the ".id" are set to a fixed time of 1e9
    // seconds, so the file no longer matches what the source layer saw when it was opened.
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, id.c_str(), times, 0), 0);
    const std::string out = Dir() + "cut_out.shp";
    DiskRemove(out);
    auto exportTo = [&] { TGIS_LayerSHP().WriteFromLayer(source, out, GisFullExtent(), 0, "", false); };
    EXPECT_EQ(ReadErrorOf(exportTo), ChangedFileMessage(id));
    EXPECT_FALSE(DiskExists(out));
    // Opening the layer again takes in the file as it now is, and the same export then succeeds
    // and writes the shapefile.
    source.Open(nullptr);
    EXPECT_EQ(ReadErrorOf(exportTo), "nothing raised");
    EXPECT_TRUE(DiskExists(out));
}

TEST(GisLayerTAB, CutsWithinAPageOfAnyOfItsFilesAreReported) {
    REQUIRE_GDAL();
    const std::string path = MakeTable("cutpage", "WKT,v", "WKT,Integer", PointRows(3000));
    const std::string base = Dir() + "cutpage";
    std::map<std::string, std::string> original;
    // The intact bytes of all three files are kept, so that open can restore them and each cut
    // below starts from a whole table.
    for (const char* ext : {".map", ".id", ".dat"}) ASSERT_TRUE(DiskReadAll(base + ext, original[ext]));
    // The ".id" must be larger than 8192 bytes, so that a cut at 8192 + 100 bytes falls inside a
    // later page of the file.
    ASSERT_GT(original[".id"].size(), 8192u);
    auto open = [&] {
        for (const auto& [ext, bytes] : original) EXPECT_TRUE(DiskWriteAll(base + ext, bytes));
        auto layer = std::make_unique<TGIS_LayerTAB>();
        layer->Path = path;
        layer->Open(nullptr);
        return layer;
    };
    auto scan = [](TGIS_LayerTAB& layer) {
        int n = 0;
        // Reading field v makes the scan touch the ".dat" as well as the ".map" and the ".id".
        for (layer.ScanFirst(); !layer.ScanEof(); layer.ScanNext(), ++n) layer.ScanCurrent()->GetField("v");
        return n;
    };
    // A lambda holding an ASSERT returns void; a failed truncate ends only the lambda.
    auto cut = [&](const char* ext, off_t size) { ASSERT_EQ(truncate((base + ext).c_str(), size), 0); };
    ASSERT_EQ(scan(*open()), 3000);

    // Objects of the ".map"'s first page past a cut there read as zeros, with no id of theirs.
    auto layer = open();
    cut(".map", 512);
    EXPECT_EQ(ErrorOf([&] { layer->GetShape(1); }), ChangedFileMessage(base + ".map"));
    // The offsets of the ".id"'s last page past a cut there read as deleted objects.
    layer = open();
    cut(".id", 8192 + 100);
    EXPECT_EQ(ErrorOf([&] { scan(*layer); }), ChangedFileMessage(base + ".id"));
    // The ".dat" is read as a shapefile's table is.
    layer = open();
    cut(".dat", 100);
    EXPECT_EQ(ErrorOf([&] { scan(*layer); }), ChangedFileMessage(base + ".dat"));
}

TEST(GisLayerTAB, DeletedAndShapelessObjectsAreSkipped) {
    REQUIRE_GDAL();
    const std::string path = MakeTable("holes", kHeader, kTypes, kRows);
    const std::string base = GisPathWithoutExt(path);
    std::string id, map;
    ASSERT_TRUE(DiskReadAll(base + ".id", id));
    ASSERT_TRUE(DiskReadAll(base + ".map", map));
    // Object 2 deleted, object 4 made an ellipse.
    int32_t offset4;
    // The ".id" holds four bytes per object, so the entry for uid n starts at byte 4 * (n - 1):
    // bytes 12 to 15 give object 4's offset in the ".map", and zeroing bytes 4 to 7 clears object
    // 2's entry.
    std::memcpy(&offset4, &id[12], 4);
    std::memset(&id[4], 0, 4);
    map[size_t(offset4)] = 25;
    ASSERT_TRUE(DiskWriteAll(base + ".id", id));
    ASSERT_TRUE(DiskWriteAll(base + ".map", map));
    TGIS_LayerTAB layer;
    layer.Path = path;
    layer.Open(nullptr);
    std::vector<int32_t> uids;
    for (layer.ScanFirst(); !layer.ScanEof(); layer.ScanNext()) uids.push_back(layer.ScanCurrent()->Uid);
    EXPECT_EQ((std::vector<int32_t>{1, 3, 5}), uids);
    EXPECT_FALSE(layer.GetShape(2));
    EXPECT_FALSE(layer.GetShape(4));
    // The last uid still counts the last entry in the ".id", 5, even though objects 2 and 4 are
    // skipped.
    EXPECT_EQ(5, layer.GetLastUid());
}

TEST(GisLayerTAB, NewShapesTakeUidsAfterTheFile) {
    REQUIRE_GDAL();
    const std::string path = MakeTable("newuid", kHeader, kTypes, kRows);
    TGIS_LayerTAB layer;
    layer.Path = path;
    layer.Open(nullptr);
    // The first new uid is one past the file's five objects.
    TGIS_Shape* added = layer.CreateShape(gisShapeTypePoint);
    ASSERT_TRUE(added);
    EXPECT_EQ(6, added->Uid);
    added->AddPoint({1, 1});
    // The file's first object is still there, and the new shape follows the file's in the scan.
    std::vector<int32_t> uids;
    for (layer.ScanFirst(); !layer.ScanEof(); layer.ScanNext()) uids.push_back(layer.ScanCurrent()->Uid);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6}), uids);
}

TEST(GisLayerTAB, EmptyTableOpensWithoutObjects) {
    REQUIRE_GDAL();
    // With no rows, ogr2ogr cannot infer a geometry type, so -nlt POINT supplies one; the ".id" it
    // writes is empty.
    const std::string path = MakeTable("empty", "WKT,v", "WKT,Integer", {}, "-nlt POINT");
    struct stat st {};
    ASSERT_TRUE(DiskStat(GisPathWithoutExt(path) + ".id", st));
    EXPECT_EQ(0, st.st_size);
    TGIS_LayerTAB layer;
    layer.Path = path;
    layer.Open(nullptr);
    layer.ScanFirst();
    EXPECT_TRUE(layer.ScanEof());
    EXPECT_EQ(0, layer.GetLastUid());
}

TEST(GisLayerTAB, SmallintColumnsReadUnsigned) {
    REQUIRE_GDAL();
    const std::string path = MakeTable("small", "WKT,s", "WKT,Integer", {"\"POINT (1 2)\",1", "\"POINT (3 4)\",2"});
    // The ".tab" ogr2ogr wrote is replaced by a hand-written definition that declares the one
    // field as Smallint, and the ".dat" below is written by hand to match it.
    ASSERT_TRUE(DiskWriteAll(path, "!table\n!version 300\n!charset Neutral\n\nDefinition Table\n"
                                   "  Type NATIVE Charset \"Neutral\"\n  Fields 1\n    s Smallint ;\n"));
    // Two records of a flag and a 2-byte value: 65534 (-2 to GDAL) and 300.
    std::string dat(32, '\0');
    dat[0] = 3;
    dat[4] = 2;
    dat[8] = 65;
    dat[10] = 3;
    std::string field(32, '\0');
    field[0] = 's';
    field[11] = 'C';
    field[16] = 2;
    dat += field + "\r" + std::string(" \xfe\xff", 3) + std::string(" \x2c\x01", 3) + "\x1a";
    ASSERT_TRUE(DiskWriteAll(GisPathWithoutExt(path) + ".dat", dat));
    TGIS_LayerTAB layer;
    layer.Path = path;
    layer.Open(nullptr);
    const std::vector<OgrFeature> want = OgrInfo(path);
    ASSERT_EQ(2u, want.size());
    // GDAL reads the first value as signed while the layer must read it unsigned, so the same two
    // bytes give -2 from ogrinfo and 65534 from the layer.
    EXPECT_EQ("-2", want[0].fields.at("s"));
    EXPECT_EQ(65534, layer.GetShape(1)->GetField("s").AsInteger());
    EXPECT_EQ(300, layer.GetShape(2)->GetField("s").AsInteger());
}

TEST(GisLayerTAB, OpenRefusesWhatIsNoNativeTable) {
    REQUIRE_GDAL();
    const std::string path = MakeTable("refuse", kHeader, kTypes, kRows);
    const std::string base = GisPathWithoutExt(path);
    std::string tab;
    ASSERT_TRUE(DiskReadAll(path, tab));
    // Each definition replaces the ".tab", and opening it must throw the given error code with the
    // ".tab" path as StrParam. The ASSERT and FAIL inside the lambda end only that one case.
    auto opens = [&](const std::string& definition, int code) {
        SCOPED_TRACE(definition.substr(0, 80));
        ASSERT_TRUE(DiskWriteAll(path, definition));
        TGIS_LayerTAB layer;
        layer.Path = path;
        try {
            layer.Open(nullptr);
            FAIL() << "opened";
        } catch (const EGIS_Exception& e) {
            EXPECT_EQ(code, e.ErrorCode);
            EXPECT_EQ(path, e.StrParam);  // the definition's fault, not the ".dat"'s
        }
    };
    opens("Definition Table\n  Type RASTER\n  (1,2) (3,4) Label \"a\"\n", 34);
    opens("!table\n", 34);
    // The fields want more bytes than a record of the ".dat" holds.
    opens("Definition Table\n  Type NATIVE\n  Fields 1\n    name Char (200) ;\n", 34);
    // A Char field of 200 and one of 300 are both refused, but with different error codes.
    opens("Definition Table\n  Type NATIVE\n  Fields 1\n    name Char (300) ;\n", 90);
    // 65,535 fields in 1.4 MB, refused at once.
    std::string many = "Definition Table\n  Type NATIVE\n  Fields 65535\n";
    for (int i = 0; i < 65535; ++i) many += "    f" + std::to_string(i) + " Logical ;\n";
    opens(many, 34);
    // The original definition is put back before the companions are renamed, so the final open
    // sees a valid table.
    ASSERT_TRUE(DiskWriteAll(path, tab));
    // Companions are found in either case of their extension.
    for (const char* ext : {".map", ".id", ".dat"}) {
        const std::string lower = base + ext, upper = base + UpperCase(ext);
        ASSERT_TRUE(DiskRename(lower, upper));
    }
    TGIS_LayerTAB layer;
    layer.Path = path;
    layer.Open(nullptr);
    layer.ScanFirst();
    EXPECT_FALSE(layer.ScanEof());
}

// A FIFO at any name of a table, a shapefile, a MIF pair or an .ini, its own or a missing companion's: the open is
// refused naming it, and never waits for a writer that does not come.
TEST(GisLayerTAB, AFifoAtAnyFileOfASetIsRefusedWithoutWaiting) {
    REQUIRE_GDAL();
    // The same rows are written as a TAB, a shapefile and a MIF pair under one base name, so every
    // listed file name exists except a ".cpg" or ".ini" that was never written.
    const std::string tab = MakeTable("fifo", kHeader, kTypes, kRows), base = GisPathWithoutExt(tab);
    RunTool("ogr2ogr -f 'ESRI Shapefile' '" + base + ".shp' '" + tab + "' 2>&1");
    RunTool("ogr2ogr -f 'MapInfo File' -dsco FORMAT=MIF '" + base + ".mif' '" + tab + "' 2>&1");
    const struct { std::string open, fifo; } cases[] = {
        {".tab", ".tab"}, {".tab", ".dat"}, {".tab", ".map"}, {".tab", ".id"},  {".shp", ".shp"}, {".shp", ".shx"},
        {".shp", ".dbf"}, {".shp", ".cpg"}, {".mif", ".mif"}, {".mif", ".mid"}, {".ini", ".ini"},
    };
    for (const auto& c : cases) {
        const std::string fifo = base + c.fifo, away = fifo + "-away";
        // Each file is moved aside so a FIFO can take its name; a rename of a missing file fails
        // quietly and leaves nothing to restore.
        std::rename(fifo.c_str(), away.c_str());  // a ".cpg" or the ".ini" is missing already
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0) << c.fifo;
        // The open runs through testusers::Run with a limit of 20, and the test fails if it has
        // not finished by then. Whatever the open throws is returned as text, and "opened" if it
        // throws nothing.
        const testusers::TRan r = testusers::Run("", [&] {
            try {
                if (c.open == ".ini") TMemIniFile ini(fifo);
                std::unique_ptr<TGIS_LayerVector> l;
                if (c.open == ".tab") l = std::make_unique<TGIS_LayerTAB>();
                else if (c.open == ".shp") l = std::make_unique<TGIS_LayerSHP>();
                else l = std::make_unique<TGIS_LayerMIF>();
                l->UseConfig = false;
                l->Path = base + c.open;
                l->Open(nullptr);
            } catch (const std::exception& e) {
                return std::string(e.what());
            }
            return std::string("opened");
        }, 20);
        EXPECT_TRUE(r.finished) << c.fifo << ": the open waited";
        // The error text must name the FIFO's own path and carry the not-a-file message.
        EXPECT_NE(r.said.find(fifo), std::string::npos) << c.fifo << ": " << r.said;
        EXPECT_NE(r.said.find(FileErrorText(kDiskNotAFile, true)), std::string::npos) << c.fifo << ": " << r.said;
        // The FIFO is removed and the moved file put back, so the next case starts from the
        // complete set.
        std::remove(fifo.c_str());
        std::rename(away.c_str(), fifo.c_str());
    }
}
