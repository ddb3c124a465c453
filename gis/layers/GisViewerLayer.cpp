/*
 * The shared base of viewer layers: it reads and writes a layer's settings, first from its own
 * configuration and then from the viewer's project configuration, and keeps a list of style
 * sections whose selected entry is what Params points at. PrepareParams gathers the sections that
 * fit the current style and scale into ActiveSections, and SelectSection makes one of them current
 * for painting. Points and extents pass between the layer's units and projection and the viewer's.
 * Place in the viewer is its index in Viewer->Items, counted from the end. The paint methods only
 * throw and are left for subclasses.
 */
#include <algorithm>
#include <cmath>

#include "gis/core/GisDatums.h"
#include "gis/core/GisProjections.h"
#include "gis/layers/GisParams.h"
#include "gis/layers/GisViewer.h"

namespace {

constexpr char kUnexpectedCase[] = "Unexpected case";
// Sub-sections a configuration can number.
constexpr int kMaxSections = 999;

bool IsEmptyExtent(const TGIS_Extent& e) { return GisIsSameExtent(e, GisEmptyExtent()); }

}  // namespace

// The list is given the address of Params, and SelectSection treats Params as the list's selected
// section; the default section added here is section 0, which DropExtraSections keeps.
TGIS_LayerAbstract::TGIS_LayerAbstract() : paramsList_(std::make_unique<TGIS_ParamsList>(&Params)) {
    paramsList_->AddDefault(std::make_unique<TGIS_ParamsSectionVector>());
}

TGIS_LayerAbstract::~TGIS_LayerAbstract() {
    // The viewer holds raw pointers to its layers, so this layer leaves Items before it is gone.
    if (Viewer) {
        auto& items = Viewer->Items;
        items.erase(std::remove(items.begin(), items.end(), this), items.end());
    }
    GisReleaseProjection(projection_);
}

// ---- slots ----

void TGIS_LayerAbstract::SetExtent(const TGIS_Extent& e) {
    // The projected extent is reset to the raw one; RecalcProjectedExtent must run to project it,
    // and the viewer hears of the change only while NotifyExtent is set.
    if (GisIsSameExtent(e, Extent)) return;
    Extent = e;
    ProjectedExtent = e;
    if (Viewer && NotifyExtent) Viewer->RecalcExtent();
}

void TGIS_LayerAbstract::Open(TGIS_Viewer* viewer) {
    OpenTime = Now();
    Viewer = viewer;
    // If a configuration of the same name already exists, SetConfigName returns early and keeps
    // it.
    if (UseConfig) SetConfigName(configName_);
}

void TGIS_LayerAbstract::ReadConfigCS(TGIS_Ini& ini) {
    GisEllipsoidList().ReadFromIni(ini);
    GisDatumList().ReadFromIni(ini);
    // A configuration that names no projection leaves the one read before (the layer's own file comes first).
    if (std::unique_ptr<TGIS_ProjectionAbstract> p = GisProjectionList().ReadFromConfig(ini))
        SetProjection(p.release());
    ini.ReadUnits("Units", Units);
}

void TGIS_LayerAbstract::ReadConfigOptions(TGIS_Ini& ini) {
    UseFileParams = ini.ReadBoolean("UseFileParams", UseFileParams);
    CachedPaint = ini.ReadBoolean("CachedPaint", CachedPaint);
    IncrementalPaint = ini.ReadBoolean("IncrementalPaint", IncrementalPaint);
    // The default is the resolved value, so a missing key still stores it: with CodePage -1, a
    // viewer page of 1250 and no key, CodePage becomes 1250 and stops following the viewer.
    CodePage = ini.ReadInteger("CodePage", GetCodePage());
    OutCodePage = ini.ReadInteger("OutCodePage", GetOutCodePage());
    CharSet = ini.ReadInteger("CharSet", GetCharSet());
}

void TGIS_LayerAbstract::ReadConfigParams(TGIS_Ini& ini) { Params->LoadFromConfig(ini); }

void TGIS_LayerAbstract::WriteConfigOptions(TGIS_Ini& ini) {
    ini.WriteBoolean("CachedPaint", CachedPaint);
    ini.WriteBoolean("IncrementalPaint", IncrementalPaint);
    ini.WriteInteger("CodePage", GetCodePage());
    ini.WriteInteger("OutCodePage", GetOutCodePage());
    ini.WriteUnits("Units", Units);
    ini.WriteInteger("CharSet", GetCharSet());
    // Ellipsoid and datum go out before the projection, in the order ReadConfigCS reads them back.
    if (projection_) {
        if (projection_->Ellipsoid) GisEllipsoidList().WriteToIni(ini, projection_->Ellipsoid->Code);
        if (projection_->Datum) GisDatumList().WriteToIni(ini, projection_->Datum->Code);
    }
    GisProjectionList().WriteToConfig(ini, projection_);
}

void TGIS_LayerAbstract::WriteConfigParams(TGIS_Ini& ini) { Params->SaveToConfig(ini); }

void TGIS_LayerAbstract::DropExtraSections() {
    // ActiveSections is pruned to section 0 first, so that no entry points at a section ClearExtra
    // drops.
    TGIS_ParamsSection* keep = paramsList_->GetSection(0);
    ActiveSections.erase(std::remove_if(ActiveSections.begin(), ActiveSections.end(),
                                        [keep](TGIS_ParamsSection* s) { return s != keep; }),
                         ActiveSections.end());
    paramsList_->ClearExtra();
}

void TGIS_LayerAbstract::ReadNumberedSections(TGIS_Ini& ini, bool replaceRead) {
    // Reading stops at the first missing number. With replaceRead the project's numbered sections
    // replace those read before, but only when it has a section 1; otherwise the earlier ones
    // stay.
    for (int n = 1; n < kMaxSections && ini.SelectSection(n); ++n) {
        if (n == 1 && replaceRead) DropExtraSections();
        paramsList_->AddCopy();
        ReadConfigParams(ini);
    }
}

// The layer's own configuration is read first and the project's after it, so the project's options
// and section 0 override the file's.
void TGIS_LayerAbstract::ReadConfig() {
    if (!config_) return;
    DropExtraSections();
    paramsList_->Select(0);
    config_->SetLayer(this);
    config_->SelectSection(0);
    ReadConfigOptions(*config_);
    ReadConfigParams(*config_);
    ReadNumberedSections(*config_, false);

    TGIS_Ini* project = Viewer ? Viewer->ProjectConfig() : nullptr;
    if (!project) return;
    paramsList_->Select(0);
    project->SetLayer(this);
    project->SelectSection(0);
    ReadConfigOptions(*project);
    ReadConfigParams(*project);
    ReadNumberedSections(*project, true);
    // With a positive zoom only the visible extent is repainted; otherwise the whole viewer is.
    if (Viewer->Zoom() > 0)
        Viewer->InvalidateExtent(Viewer->GetVisibleExtent(), true);
    else
        Viewer->Invalidate();
}

void TGIS_LayerAbstract::RereadConfig() {
    if (!config_) return;
    config_->Reload();
    ReadConfig();
}

void TGIS_LayerAbstract::WriteConfig(bool toProject) {
    // EraseLayer clears the layer's stored entries first, so sections the layer no longer has are
    // not left behind.
    TGIS_Ini* target = toProject ? (Viewer ? Viewer->ProjectConfig() : nullptr) : config_.get();
    if (!target) return;
    target->SetLayer(this);
    target->EraseLayer();
    target->SelectSection(0);
    WriteConfigOptions(*target);
    // The loop changes the selected section, and with it Params, so the selection from before is
    // restored.
    const int remembered = paramsList_->SelectedIndex();
    const int count = std::min(paramsList_->Count(), kMaxSections);
    for (int i = 0; i < count; ++i) {
        target->SelectSection(i);
        paramsList_->Select(i);
        WriteConfigParams(*target);
    }
    paramsList_->Select(remembered);
}

// Each of these throws; a subclass that paints must override it.
void TGIS_LayerAbstract::Paint() { throw EAbstractError(); }
void TGIS_LayerAbstract::PaintShapes() { throw EAbstractError(); }
void TGIS_LayerAbstract::PaintEditor() { throw EAbstractError(); }
void TGIS_LayerAbstract::PaintLabels() { throw EAbstractError(); }
void TGIS_LayerAbstract::PaintCharts() { throw EAbstractError(); }
void TGIS_LayerAbstract::DrawLabels() { throw EAbstractError(); }
void TGIS_LayerAbstract::DrawCharts() { throw EAbstractError(); }
void TGIS_LayerAbstract::RevertAll() { throw EAbstractError(); }

void TGIS_LayerAbstract::SaveAll() {
    // The empty name of a layer without a file keeps its placeholder configuration from being
    // saved or reported as modified.
    if (config_ && !configName_.empty()) config_->Save();
}

bool TGIS_LayerAbstract::MustSave() { return config_ && !configName_.empty() && config_->Modified(); }

void TGIS_LayerAbstract::RecalcProjectedExtent() {
    if (!Viewer || !Viewer->Projection() || IsEmptyExtent(Extent)) {
        ProjectedExtent = Extent;
        return;
    }
    // The corners and edge midpoints alone miss how a projection bends the edges and interior. A
    // grid of up to 73 by 37 points widens the box: an extent of 0..72 by 0..36 gives steps of 1
    // and a point at each whole coordinate.
    TGIS_Extent box = ProjectExtent(Extent);
    const double sx = (Extent.XMax - Extent.XMin) / 72;
    const double sy = (Extent.YMax - Extent.YMin) / 36;
    // A flat extent (zero width or height) keeps just the eight points of ProjectExtent.
    if (sx > 0 && sy > 0) {
        // Counted steps: a step below the spacing of doubles at the coordinate would never advance.
        for (int i = 0; i <= 36; ++i) {
            const double y = Extent.YMin + i * sy;
            // Rounding of i * sy can land just past the maximum; the break then drops that last
            // row rather than sample outside the extent.
            if (y > Extent.YMax) break;
            for (int j = 0; j <= 72; ++j) {
                const double x = Extent.XMin + j * sx;
                if (x > Extent.XMax) break;
                GisExtentWiden(box, Project({x, y}));
            }
        }
    }
    ProjectedExtent = box;
}

void TGIS_LayerAbstract::UnlockNotify() {
    if (Viewer) Viewer->RecalcExtent();
    NotifyExtent = true;
}

TGIS_Shape* TGIS_LayerAbstract::LocateEx(const TGIS_Point& p, double tolerance, int32_t excludeUid,
                                         double& distance, int& part, TGIS_Point& nearest) {
    (void)p, (void)tolerance, (void)excludeUid, (void)distance, (void)part, (void)nearest;
    // The base layer holds no shapes, so nothing is ever found.
    return nullptr;
}

// ---- configuration ----

void TGIS_LayerAbstract::SetConfigName(const std::string& path) {
    if (config_ && path == configName_) return;
    configName_ = path;
    config_.reset();
    // A layer without a file still gets a configuration; its name stays empty, so it is never saved.
    config_ = std::make_unique<TGIS_Ini>(this, (path.empty() ? std::string("_DUMMY") : path) + ".ini");
}

// ---- styles ----

TGIS_ParamsSection* TGIS_LayerAbstract::GetParams() {
    // The shape bound to the section is cleared, so callers get its settings without a shape's.
    Params->SetShape(nullptr);
    return Params;
}

// Styles match without regard to case. With no viewer, every matching section is kept.
void TGIS_LayerAbstract::PrepareParams(const std::string& style) {
    ActiveSections.clear();
    const std::string key = UpperCase(style);
    bool scaleKnown = false;
    double scale = 0;
    for (int i = 0; i < paramsList_->Count(); ++i) {
        TGIS_ParamsSection* s = paramsList_->GetSection(i);
        if (UpperCase(s->Style()) != key) continue;
        if (Viewer) {
            bool rejected;
            // Zoom limits apply when the section's scale limits are unset (MinScale 0, MaxScale
            // past GIS_MAX_EXTENT). A non-negative limit is compared with the zoom in twips, and a
            // negative one with Zoom() by its magnitude: MinZoom -2 rejects any zoom below 2.
            if (s->MinScale() == 0 && s->MaxScale() > GIS_MAX_EXTENT) {
                const double twips = Viewer->GetZoomTwips(), zoom = Viewer->Zoom();
                const double lo = s->MinZoom(), hi = s->MaxZoom();
                rejected = (lo >= 0 ? twips < lo : zoom < -lo) || (hi >= 0 ? twips > hi : zoom > -hi);
            } else {
                // The viewer's scale is fetched once, and only when a section has scale limits.
                if (!scaleKnown) {
                    scale = Viewer->GetScale();
                    scaleKnown = true;
                }
                rejected = scale < s->MinScale() || scale > s->MaxScale();
            }
            if (rejected) continue;
        }
        ActiveSections.push_back(s);
    }
    paramsList_->Select(0);
}

void TGIS_LayerAbstract::SelectSection(int i) {
    // A negative index leaves the current selection as it is.
    if (i < 0) return;
    QM_ASSERT(i < int(ActiveSections.size()), kUnexpectedCase);
    // The order stays as found: the vector layer picks the last matching section, which must not depend on the
    // shapes drawn before.
    TGIS_ParamsSection* s = ActiveSections[size_t(i)];
    // A paint selects the same section for shape after shape.
    const int selected = paramsList_->SelectedIndex();
    // The search below is skipped when Params already is this section and the list's selection
    // agrees.
    if (Params == s && selected >= 0 && selected < paramsList_->Count() && paramsList_->GetSection(selected) == s)
        return;
    for (int k = 0; k < paramsList_->Count(); ++k)
        if (paramsList_->GetSection(k) == s) {
            paramsList_->Select(k);
            return;
        }
    QM_ASSERT(false, kUnexpectedCase);
}

// ---- projection ----

void TGIS_LayerAbstract::SetProjection(TGIS_ProjectionAbstract* p) {
    // The layer owns its projection; setting the same pointer again must not release it while it
    // is in use.
    if (p == projection_) return;
    GisReleaseProjection(projection_);
    projection_ = p;
}

// Layer coordinates are scaled by the layer's factor, unprojected by the layer's projection if it
// has one, projected by the viewer's, then divided by the viewer's factor. With a layer factor of
// 1000, (2, 3) enters the projections as (2000, 3000).
TGIS_Point TGIS_LayerAbstract::Project(const TGIS_Point& p) {
    TGIS_ProjectionAbstract* vp = Viewer ? Viewer->Projection() : nullptr;
    if (!vp) return p;
    TGIS_Point3D q(p.X * Units.Factor, p.Y * Units.Factor, 0);
    // The source is passed as a copy because q is also the output.
    if (projection_) projection_->Unproject(TGIS_Point3D(q), q);
    vp->Project(TGIS_Point3D(q), q);
    return {q.X / Viewer->Units.Factor, q.Y / Viewer->Units.Factor};
}

// The steps of Project run in reverse: the viewer's unprojection first, then the layer's
// projection.
TGIS_Point TGIS_LayerAbstract::Unproject(const TGIS_Point& p) {
    TGIS_ProjectionAbstract* vp = Viewer ? Viewer->Projection() : nullptr;
    if (!vp) return p;
    TGIS_Point3D q(p.X * Viewer->Units.Factor, p.Y * Viewer->Units.Factor, 0);
    vp->Unproject(TGIS_Point3D(q), q);
    if (projection_) projection_->Project(TGIS_Point3D(q), q);
    return {q.X / Units.Factor, q.Y / Units.Factor};
}

// An empty extent passes through unchanged. Otherwise the result is the box around the four
// corners and four edge midpoints once converted.
TGIS_Extent TGIS_LayerAbstract::ConvertExtent(const TGIS_Extent& e, bool forward) {
    if (IsEmptyExtent(e)) return e;
    const double mx = (e.XMin + e.XMax) / 2, my = (e.YMin + e.YMax) / 2;
    const TGIS_Point pts[8] = {{e.XMin, e.YMin}, {e.XMax, e.YMin}, {e.XMax, e.YMax}, {e.XMin, e.YMax},
                               {mx, e.YMin},     {mx, e.YMax},     {e.XMin, my},     {e.XMax, my}};
    TGIS_Extent box = GisEmptyExtent();
    for (const TGIS_Point& p : pts) {
        const TGIS_Point q = forward ? Project(p) : Unproject(p);
        box = GisExtentUnion(box, {q.X, q.Y, q.X, q.Y});
    }
    return box;
}

TGIS_Extent TGIS_LayerAbstract::ProjectExtent(const TGIS_Extent& e) { return ConvertExtent(e, true); }
TGIS_Extent TGIS_LayerAbstract::UnprojectExtent(const TGIS_Extent& e) { return ConvertExtent(e, false); }

// ---- place ----

int TGIS_LayerAbstract::GetZOrder() const {
    // The last layer in Items has z-order 0: with 3 layers, index 2 gives 0 and index 0 gives 2. A
    // layer not in a viewer gives -1.
    if (!Viewer) return -1;
    const auto& items = Viewer->Items;
    const auto it = std::find(items.begin(), items.end(), this);
    if (it == items.end()) return -1;
    return int(items.size()) - 1 - int(it - items.begin());
}

void TGIS_LayerAbstract::SetZOrder(int z) {
    if (!Viewer || z == GetZOrder() || GetZOrder() < 0) return;
    auto& items = Viewer->Items;
    // The target index is counted from the end and clamped at 0. With 4 layers and z 0 the index
    // is 3; after the erase the list has 3 layers, so the layer is pushed to the end.
    const int index = std::max(0, int(items.size()) - 1 - z);
    items.erase(std::find(items.begin(), items.end(), this));
    if (index >= int(items.size()))
        items.push_back(this);
    else
        items.insert(items.begin() + index, this);
}

bool TGIS_LayerAbstract::IsCachedPaint() const {
    return Active && Viewer && Viewer->CachedPaint() && !CachedPaint && GetZOrder() == 0;
}

TGIS_Extent TGIS_LayerAbstract::GetClipExtent() {
    // The device clip rectangle maps to map coordinates with y flipped: x = XMin + Delta.X +
    // (pixel - offset) / zoom, so a zoom of 2, no offset and Left 10 give XMin + Delta.X + 5. The
    // rectangle's bottom gives the smallest y.
    QM_ASSERT(Viewer && Viewer->Zoom() > 0, "Zoom must be > 0");
    const TGIS_Viewer& v = *Viewer;
    const TRect r = Viewer->GetClipRect();
    const double z = v.Zoom();
    const double ox = double(v.Margin.X) + v.DeviceOffset.X, oy = double(v.Margin.Y) + v.DeviceOffset.Y;
    return {v.Extent.XMin + v.Delta.X + (r.Left - ox) / z, v.Extent.YMax - v.Delta.Y - (r.Bottom - oy) / z,
            v.Extent.XMin + v.Delta.X + (r.Right - ox) / z, v.Extent.YMax - v.Delta.Y - (r.Top - oy) / z};
}

int32_t TGIS_LayerAbstract::GetCodePage() const {
    // A negative value means "inherit": the viewer's value, else the ANSI code page; GetCharSet
    // falls back to 1.
    if (CodePage >= 0) return CodePage;
    return Viewer ? Viewer->CodePage : GIS_ANSI_CODEPAGE;
}

int32_t TGIS_LayerAbstract::GetOutCodePage() const {
    if (OutCodePage >= 0) return OutCodePage;
    return Viewer ? Viewer->OutCodePage : GIS_ANSI_CODEPAGE;
}

int32_t TGIS_LayerAbstract::GetCharSet() const {
    if (CharSet >= 0) return CharSet;
    return Viewer ? Viewer->CharSet : 1;
}
