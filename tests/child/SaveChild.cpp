// Saves one kind of file set and exits, for the tests that stop a save at one of its renames (under strace)
// and look at what is left: qm_save_child KIND PATH GENERATION. Exit 0 when the save reported success, else 1
// with its message on stdout. KIND
// "recover" puts back the set at PATH instead; "mif-resave" and "shp-resave" open the layer at PATH and save it
// over itself; "shp-big" saves a shapefile of one line of 600,000 points, more than a writer holds in memory, so
// its header is written over bytes already on the disk; "open-hold" opens the layer at PATH and, once PATH.go is
// there, says whether the files the layer took for its own hold what it read (see below); "open-whole" says
// whether the layer at PATH reads as one save's.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/testsupport/RecordingTessarProgress.h"
#include "engine/unTessarRgPub.h"
#include "gis/layers/GisLayerMIF.h"
#include "gis/layers/GisLayerSHP.h"
#include "platform/rtl/DiskCommit.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"

namespace {

// The layer at PATH (a MIF, else a shapefile) opened as the program opens it.
std::unique_ptr<TGIS_LayerVector> OpenLayer(const std::string& path) {
    std::unique_ptr<TGIS_LayerVector> layer;
    if (path.ends_with(".mif")) layer = std::make_unique<TGIS_LayerMIF>();
    else layer = std::make_unique<TGIS_LayerSHP>();
    layer->UseConfig = false;
    layer->Path = path;
    layer->Open(nullptr);
    return layer;
}

// `gen` sheets, their numbers and corners told apart by the generation.
TStandardTessarols Sheets(int gen) {
    TStandardTessarols t(1);
    for (int i = 0; i < gen; ++i) {
        TStandardTessarol s;
        s.SheetNo = "G" + std::to_string(gen) + "-" + std::to_string(i);
        s.West = {double(110 + i), 0, 0};
        s.East = {double(111 + i), 0, 0};
        s.North = {40, 0, 0};
        s.South = {39, 0, 0};
        const double x = 20000000 + 1000.0 * (i + gen), y = 4000000 + 10.0 * gen;
        s.LT = {x, y + 1000};
        s.RT = {x + 1000, y + 1000};
        s.RB = {x + 1000, y};
        s.LB = {x, y};
        t[0].push_back(s);
    }
    return t;
}

void FillLayer(TGIS_LayerVector& layer, int gen) {
    layer.UseConfig = false;
    layer.Open(nullptr);
    layer.AddField("NAME", gisFieldString, 16, 0);
    for (int i = 0; i < gen; ++i) {
        TGIS_Shape* s = layer.CreateShape(gisShapeTypePoint);
        s->Lock(1);
        s->AddPart();
        s->AddPoint({double(i), double(gen)});
        s->Unlock();
        s->SetField("NAME", Variant("gen" + std::to_string(gen)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string kind = argv[1], path = argv[2];
    const int gen = std::atoi(argv[3]);
    if (std::getenv("QM_NO_UNNAMED_FILES")) DiskCommitUnnamedFiles(false);  // as on a network share
    try {
        TRecordingTessarProgress progress;
        SetTessarProgress(&progress);
        if (kind == "mif") return SaveTessarolsToMif(path, Sheets(gen), true) ? 0 : 1;
        if (kind == "xlsx") {
            ExportTessarolsToExcel(path, "t", "a,b", Sheets(gen), true, true, false);
            return 0;
        }
        if (kind == "mif-layer" || kind == "shp-layer") {
            TGIS_LayerVector source;
            FillLayer(source, gen);
            if (kind == "mif-layer") {
                TGIS_LayerMIF out;
                out.WriteFromLayer(source, path, GisFullExtent(), 0, "", false);
            } else {
                TGIS_LayerSHP out;
                out.WriteFromLayer(source, path, GisFullExtent(), 0, "", false);
            }
            return 0;
        }
        if (kind == "shp-big") {
            TGIS_LayerVector source;
            source.UseConfig = false;
            source.Open(nullptr);
            source.AddField("NAME", gisFieldString, 16, 0);
            TGIS_Shape* s = source.CreateShape(gisShapeTypeArc);
            s->Lock(1);
            s->AddPart();
            for (int i = 0; i < 600000; ++i) s->AddPoint({double(i % 1000) + gen, double(i / 1000)});
            s->Unlock();
            s->SetField("NAME", Variant("gen" + std::to_string(gen)));
            TGIS_LayerSHP out;
            out.WriteFromLayer(source, path, GisFullExtent(), 0, "", false);
            return 0;
        }
        // The set at PATH opened and saved over itself, as an edited layer is saved.
        if (kind == "mif-resave" || kind == "shp-resave") {
            const auto layer = OpenLayer(path);
            layer->WriteFromLayer(*layer, path, GisFullExtent(), 0, "", false);
            return 0;
        }
        // The set at PATH opened as the program opens it, by its extension.
        if (kind == "open") {
            if (path.ends_with(".mif") || path.ends_with(".shp")) {
                OpenLayer(path);
            } else if (path.ends_with(".ini")) {
                TMemIniFile ini(path);
            } else {
                TStringList lines;
                lines.LoadFromFile(path);
            }
            return 0;
        }
        // The layer at PATH opened and its shapes' names noted; once PATH.go is there, under a turn of its own: 0
        // where the layer finds its files as they were and they hold what it read, 4 where it finds them changed,
        // 3 where it finds them as they were but they hold another save's shapes.
        if (kind == "open-hold") {
            auto names = [](TGIS_LayerVector& layer) {
                std::string out;
                for (int32_t uid = 1; uid <= layer.GetLastUid(); ++uid)
                    if (TGIS_Shape* s = layer.GetShape(uid)) out += VarToStr(s->GetField("NAME")) + ";";
                return out;
            };
            const auto layer = OpenLayer(path);
            const std::string read = names(*layer);
            while (access((path + ".go").c_str(), F_OK) != 0) usleep(10000);
            const TDiskReadTurn turn({path});
            try {
                layer->SourceFiles.Check();
            } catch (...) {
                return 4;
            }
            return names(*OpenLayer(path)) == read ? 0 : 3;
        }
        // The layer at PATH opened: 0 where its shapes are one save's (N shapes, each "genN"), 3 where not.
        if (kind == "open-whole") {
            const auto layer = OpenLayer(path);
            std::vector<std::string> names;
            for (int32_t uid = 1; uid <= layer->GetLastUid(); ++uid)
                if (TGIS_Shape* s = layer->GetShape(uid)) names.push_back(VarToStr(s->GetField("NAME")));
            return !names.empty() && names == std::vector<std::string>(names.size(), "gen" + std::to_string(names.size())) ? 0 : 3;
        }
        // What an open or a save does first.
        if (kind == "recover") {
            // The files an open of the set takes: a journal names no other.
            const std::string stem = path.substr(0, path.size() - 4);
            std::vector<std::string> set = {path};
            if (path.ends_with(".mif")) set.push_back(stem + ".mid");
            if (path.ends_with(".shp")) set.insert(set.end(), {stem + ".shx", stem + ".dbf", path + ".rtree", stem + ".cpg"});
            return DiskRecover(set) == 0 ? 0 : 1;
        }
        // A page's inputs, of 60 lines or of 3.2 MB; every line names the generation.
        if (kind == "page" || kind == "page-big") {
            TStringList lines;
            for (int i = 0; i < (kind == "page" ? 60 : 100000); ++i)
                lines.Add("page input line " + std::to_string(100000 + i) + " of gen " + std::to_string(gen));
            lines.SaveToFile(path);
            return 0;
        }
        // The layer at PATH opened, a point of this generation added, and saved over itself; held up GENERATION
        // tenths of a second between the open and the save, as a user editing it.
        if (kind == "mif-add") {
            const auto opened = OpenLayer(path);
            TGIS_LayerVector& layer = *opened;
            TGIS_Shape* s = layer.CreateShape(gisShapeTypePoint);
            s->Lock(1);
            s->AddPart();
            s->AddPoint({double(gen), double(gen)});
            s->Unlock();
            usleep(useconds_t(gen) * 100000);
            layer.WriteFromLayer(layer, path, GisFullExtent(), 0, "", false);
            return 0;
        }
        if (kind == "ini") {
            TMemIniFile ini(path);
            ini.WriteString("Kelvoran Layer", "Generation", std::to_string(gen));
            ini.UpdateFile(path + "~");
            return 0;
        }
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        return 1;
    } catch (...) {
        return 1;
    }
    return 2;
}
