// Shapefile saves whose text fits its fields and whose text grows in the written code page, and the MIF save.
// 200,000 points with two text fields of Chinese text and a number, in memory. Fits: written in GBK, the layer's
// own code page, where every value fits the width its field grew to. Grows: the same layer written in UTF-8,
// where a Chinese character takes three bytes for GBK's two, so that the table is written a second time with its
// text fields widened. Mif: the layer as a MIF/MID pair, whose text columns are declared after the objects.
// Before timing, both shapefiles are read back: every value whole in the last record.
#include <cstdio>
#include <memory>
#include <string>

#include "bench/BenchRatios.h"
#include "gis/layers/GisLayerMIF.h"
#include "gis/layers/GisLayerSHP.h"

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

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.AddRatio("Shapefile save with text widened / text that fits", "BM_SaveGrows", "BM_SaveFits");
    return RunWithRatios(argc, argv, reporter, Ready);
}
