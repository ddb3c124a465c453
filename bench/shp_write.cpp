// Shapefile saves whose text fits its fields and whose text grows in the written code page, and the MIF save.
// 200,000 points with two text fields of Chinese text and a number, in memory. Fits: written in GBK, the layer's
// own code page, where every value fits the width its field grew to. Grows: the same layer written in UTF-8,
// where a Chinese character takes three bytes for GBK's two, so that the table is written a second time with its
// text fields widened. Mif: the layer as a MIF/MID pair, whose text columns are declared after the objects.
// Before timing, both shapefiles are read back: every value whole in the last record.
//
// Then a shapefile of 1,000,000 points whose table is in code page 1251 (two Cyrillic text fields and a
// number), opened and saved as a new shapefile by our layer (WriteFromLayer, GBK) and by GDAL's OGR C API in
// process (the source read through its ".cpg", the copy written with ENCODING=CP936, features passed as read).
// Fits: the text fields are twice as wide as their longest values in code page 1251; grows: as wide as them, so
// that each field widens in GBK, where a Cyrillic letter takes two bytes. Before the first of these is timed,
// both sides write both sets once, and their tables' fields and records and their shapes must be the same bytes.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "bench/BenchRatios.h"
#include "gis/layers/GisLayerMIF.h"
#include "gis/layers/GisLayerSHP.h"
#include "platform/rtl/FileIO.h"

// After the program's own: GDAL's headers define TRUE and FALSE, which the platform declares.
#include <gdal.h>
#include <ogr_api.h>

namespace {

constexpr int kPoints = 200000;

struct Source {
    BenchTempDir dir{"qm_shp_write"};
    TGIS_LayerVector layer;
    bool ready = false;
};

Source& Data() {
    static Source s;
    return s;
}

std::string Name(int i) { return "北京市海淀区第" + std::to_string(i) + "号图幅"; }
std::string Address(int i) {
    return "中关村大街" + std::to_string(i % 977) + "号" + std::string(size_t(i % 7), 'x');
}

void Save(benchmark::State& state, int codePage, const char* name) {
    Source& s = Data();
    if (!s.ready) state.SkipWithError("no source layer");
    s.layer.CodePage = codePage;
    for (auto _ : state) {
        TGIS_LayerSHP writer;
        writer.WriteFromLayer(s.layer, s.dir.Path() + name, GisFullExtent(), gisShapeTypeNull, "", false);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_SaveFits(benchmark::State& state) { Save(state, 936, "/fits.shp"); }
BENCHMARK(BM_SaveFits)->Unit(benchmark::kMillisecond);

void BM_SaveGrows(benchmark::State& state) { Save(state, 65001, "/grows.shp"); }
BENCHMARK(BM_SaveGrows)->Unit(benchmark::kMillisecond);

void BM_SaveMif(benchmark::State& state) {
    Source& s = Data();
    if (!s.ready) state.SkipWithError("no source layer");
    s.layer.CodePage = 936;
    for (auto _ : state) {
        TGIS_LayerMIF writer;
        writer.WriteFromLayer(s.layer, s.dir.Path() + "/all.mif", GisFullExtent(), gisShapeTypeNull, "", false);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_SaveMif)->Unit(benchmark::kMillisecond);

// The file as written holds the last shape's values whole.
bool ReadsBack(const std::string& path) {
    TGIS_LayerSHP back;
    back.UseConfig = false;
    back.Path = path;
    back.Open(nullptr);
    TGIS_Shape* last = back.GetShape(kPoints);
    return last && last->GetField("NAME").AsString() == Name(kPoints - 1) &&
           last->GetField("ADDR").AsString() == Address(kPoints - 1) &&
           last->GetField("CODE").AsInteger() == kPoints - 1;
}

bool Ready() {
    Source& s = Data();
    if (s.dir.Path().empty()) return false;
    s.layer.UseConfig = false;
    s.layer.Open(nullptr);
    s.layer.AddField("NAME", gisFieldString, 10, 0);
    s.layer.AddField("ADDR", gisFieldString, 10, 0);
    s.layer.AddField("CODE", gisFieldNumber, 9, 0);
    for (int i = 0; i < kPoints; ++i) {
        TGIS_Shape* p = s.layer.CreateShape(gisShapeTypePoint);
        p->AddPoint({double(i % 1000), double(i / 1000)});
        p->SetField("NAME", Variant(Name(i)));
        p->SetField("ADDR", Variant(Address(i)));
        p->SetField("CODE", Variant(i));
    }
    s.ready = true;
    for (const auto& [page, name] : {std::pair{936, "/fits.shp"}, std::pair{65001, "/grows.shp"}}) {
        s.layer.CodePage = page;
        TGIS_LayerSHP writer;
        writer.WriteFromLayer(s.layer, s.dir.Path() + name, GisFullExtent(), gisShapeTypeNull, "", false);
        if (!ReadsBack(s.dir.Path() + name)) {
            std::fprintf(stderr, "%s does not read back whole\n", name);
            return false;
        }
    }
    return true;
}

// ---- 1,000,000 records of code page 1251, ours against GDAL ----

constexpr int kRecords = 1000000;

void Put32(std::string& s, size_t at, uint32_t v, bool big) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(big ? v >> (24 - 8 * i) : v >> (8 * i));
}

// Cyrillic letters of code page 1251 (А..я), a length and a start that vary with the record.
std::string Cyrillic(int i, int salt, int longest) {
    const int length = 5 + (i * 7 + salt) % (longest - 4);
    std::string s;
    for (int k = 0; k < length; ++k) s += char(0xC0 + (i * 31 + k * 13 + salt) % 64);
    return s;
}

// A point shapefile of the records, its table in code page 1251 (".cpg" and language driver): NAME of up to 20
// letters, ADDR of up to 30 and a house number, CODE; the text fields `scale` times as wide as their longest
// values.
bool WriteCyrillicSet(const std::string& path, int scale) {
    const int nameWidth = 20 * scale, addrWidth = 36 * scale;
    std::string shp(100, '\0'), shx(100, '\0');
    Put32(shp, 0, 9994, true);
    Put32(shp, 28, 1000, false);
    Put32(shp, 32, 1, false);
    shp.reserve(100 + size_t(kRecords) * 28);
    shx.reserve(100 + size_t(kRecords) * 8);
    std::string record(28, '\0'), entry(8, '\0');
    for (int i = 0; i < kRecords; ++i) {
        Put32(record, 0, uint32_t(i + 1), true);
        Put32(record, 4, 10, true);
        Put32(record, 8, 1, false);
        const double xy[2] = {double(i % 1000), double(i / 1000)};
        std::memcpy(&record[12], xy, 16);
        Put32(entry, 0, uint32_t(shp.size() / 2), true);
        Put32(entry, 4, 10, true);
        shp += record;
        shx += entry;
    }
    const double box[4] = {0, 0, 999, double(kRecords / 1000 - 1)};
    std::memcpy(&shp[36], box, 32);
    shx.replace(0, 100, shp, 0, 100);
    Put32(shp, 24, uint32_t(shp.size() / 2), true);
    Put32(shx, 24, uint32_t(shx.size() / 2), true);

    const char* names[] = {"NAME", "ADDR", "CODE"};
    const int widths[] = {nameWidth, addrWidth, 9};
    std::string dbf(32, '\0');
    dbf[0] = 3;
    dbf[29] = char(0xC9);
    const uint32_t recordLength = uint32_t(1 + nameWidth + addrWidth + 9);
    Put32(dbf, 4, kRecords, false);
    Put32(dbf, 8, uint32_t(32 + 3 * 32 + 1) | recordLength << 16, false);
    for (int f = 0; f < 3; ++f) {
        std::string d(32, '\0');
        std::memcpy(&d[0], names[f], std::strlen(names[f]));
        d[11] = f == 2 ? 'N' : 'C';
        d[16] = char(widths[f]);
        dbf += d;
    }
    dbf += '\x0D';
    dbf.reserve(dbf.size() + size_t(kRecords) * recordLength + 1);
    for (int i = 0; i < kRecords; ++i) {
        const std::string name = Cyrillic(i, 0, 20), addr = Cyrillic(i, 5, 30) + " " + std::to_string(i % 997);
        const std::string code = std::to_string(i);
        dbf += ' ';
        dbf += name + std::string(size_t(nameWidth) - name.size(), ' ');
        dbf += addr + std::string(size_t(addrWidth) - addr.size(), ' ');
        dbf += std::string(9 - code.size(), ' ') + code;
    }
    dbf += '\x1A';
    return DiskWriteAll(path + ".shp", shp) && DiskWriteAll(path + ".shx", shx) && DiskWriteAll(path + ".dbf", dbf) &&
           DiskWriteAll(path + ".cpg", "1251");
}

struct CyrillicSets {
    BenchTempDir dir{"qm_shp_write_1251"};
    bool ready = false;
};

CyrillicSets& Sets() {
    static CyrillicSets s;
    return s;
}

bool OursCopy(const std::string& from, const std::string& to) {
    TGIS_LayerSHP source;
    source.UseConfig = false;
    source.Path = from + ".shp";
    source.Open(nullptr);
    TGIS_LayerSHP writer;
    writer.WriteFromLayer(source, to + ".shp", GisFullExtent(), gisShapeTypeNull, "", false);
    return true;
}

bool GdalCopy(const std::string& from, const std::string& to) {
    const char* const open[] = {"ESRI Shapefile", nullptr};
    GDALDatasetH in = GDALOpenEx((from + ".shp").c_str(), GDAL_OF_VECTOR, open, nullptr, nullptr);
    if (!in) return false;
    OGRLayerH source = GDALDatasetGetLayer(in, 0);
    GDALDatasetH out = GDALCreate(GDALGetDriverByName("ESRI Shapefile"), (to + ".shp").c_str(), 0, 0, 0,
                                  GDT_Unknown, nullptr);
    bool ok = out != nullptr;
    const char* const options[] = {"ENCODING=CP936", nullptr};
    OGRLayerH target = ok ? GDALDatasetCreateLayer(out, "copy", nullptr, wkbPoint, const_cast<char**>(options))
                          : nullptr;
    ok = target != nullptr;
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(source);
    for (int i = 0; ok && i < OGR_FD_GetFieldCount(defn); ++i)
        ok = OGR_L_CreateField(target, OGR_FD_GetFieldDefn(defn, i), TRUE) == OGRERR_NONE;
    OGR_L_ResetReading(source);
    for (OGRFeatureH f; ok && (f = OGR_L_GetNextFeature(source));) {
        OGR_F_SetFID(f, OGRNullFID);
        ok = OGR_L_CreateFeature(target, f) == OGRERR_NONE;
        OGR_F_Destroy(f);
    }
    if (out) GDALClose(out);
    GDALClose(in);
    return ok;
}

bool CyrillicReady();

void Copy(benchmark::State& state, bool gdal, const char* set) {
    // Made and checked before the first of these is timed, only when one of them runs.
    CyrillicSets& s = Sets();
    if (!s.ready && !CyrillicReady()) state.SkipWithError("no source sets, or the copies differ");
    const std::string from = s.dir.Path() + "/" + set, to = from + (gdal ? "-gdal-timed" : "-ours-timed");
    for (auto _ : state) {
        state.PauseTiming();
        for (const char* ext : {".shp", ".shx", ".dbf", ".cpg", ".shp~", ".shx~", ".dbf~", ".cpg~"})
            DiskRemove(to + ext);
        state.ResumeTiming();
        if (!(gdal ? GdalCopy(from, to) : OursCopy(from, to))) state.SkipWithError("the copy failed");
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Cp1251Fits(benchmark::State& state) { Copy(state, false, "fits"); }
void BM_Cp1251FitsGdal(benchmark::State& state) { Copy(state, true, "fits"); }
void BM_Cp1251Grows(benchmark::State& state) { Copy(state, false, "grows"); }
void BM_Cp1251GrowsGdal(benchmark::State& state) { Copy(state, true, "grows"); }
BENCHMARK(BM_Cp1251Fits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp1251FitsGdal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp1251Grows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp1251GrowsGdal)->Unit(benchmark::kMillisecond);

// The bytes of a file after its first `skip`; empty when it cannot be read.
std::string After(const std::string& path, size_t skip) {
    std::string s;
    return DiskReadAll(path, s) && s.size() >= skip ? s.substr(skip) : std::string();
}

// What a table holds: its count, record length, the fields' names, types and sizes, and the records.
std::string TableBody(const std::string& path) {
    std::string s;
    if (!DiskReadAll(path, s) || s.size() < 33) return {};
    const size_t header = uint8_t(s[8]) | uint8_t(s[9]) << 8;
    if (header < 33 || header > s.size()) return {};
    std::string out = s.substr(4, 4) + s.substr(10, 2);
    for (size_t d = 32; d + 32 < header; d += 32) out += s.substr(d, 12) + s.substr(d + 16, 2);
    out += s.substr(header);
    if (out.back() == '\x1A') out.pop_back();
    return out;
}

bool CyrillicReady() {
    CyrillicSets& s = Sets();
    static bool tried = false;
    if (s.dir.Path().empty() || std::exchange(tried, true)) return false;
    GDALAllRegister();
    for (const char* set : {"fits", "grows"}) {
        const std::string from = s.dir.Path() + "/" + set;
        if (!WriteCyrillicSet(from, std::string(set) == "fits" ? 2 : 1)) return false;
        if (!OursCopy(from, from + "-ours") || !GdalCopy(from, from + "-gdal")) {
            std::fprintf(stderr, "%s: a copy failed\n", set);
            return false;
        }
        const std::string ours = TableBody(from + "-ours.dbf"), gdal = TableBody(from + "-gdal.dbf");
        if (ours.empty() || ours != gdal || After(from + "-ours.shp", 100) != After(from + "-gdal.shp", 100)) {
            std::fprintf(stderr, "%s: the copies differ (tables %s %s)\n", set, ours.substr(0, 12).c_str(),
                         gdal.substr(0, 12).c_str());
            return false;
        }
    }
    s.ready = true;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.AddRatio("Shapefile save with text widened / text that fits", "BM_SaveGrows", "BM_SaveFits");
    reporter.AddRatio("1251 set saved, text that fits, ours / GDAL", "BM_Cp1251Fits", "BM_Cp1251FitsGdal",
                      "(goal: at most 1)");
    reporter.AddRatio("1251 set saved, text widened, ours / GDAL", "BM_Cp1251Grows", "BM_Cp1251GrowsGdal",
                      "(goal: at most 1)");
    reporter.AddRatio("1251 set saved, ours, text widened / text that fits", "BM_Cp1251Grows", "BM_Cp1251Fits",
                      "(goal: at most 1.2)");
    return RunWithRatios(argc, argv, reporter, Ready);
}
