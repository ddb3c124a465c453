// The vector layer's data side: fields, the uid-ordered shape list, cursor and scans, R-tree and extent upkeep.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gis/core/GisRTree.h"
#include "gis/core/GisSqlQuery.h"
#include "gis/layers/GisLayerVector.h"
#include "platform/rtl/CodePage.h"

namespace {

// During an R-tree build, the busy handler hears of progress once every this many shapes.
constexpr int kBusyStep = 100;

bool IsLetterOrUnderscore(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsLetterOrUnderscore(c) || (c >= '0' && c <= '9'); }

// The bytes of the character at `at` of GBK text: a lead byte with its trail byte, else one.
size_t GbkCharacter(const std::string& s, size_t at) {
    // A lead byte at the very end of the text has no trail byte and counts as one byte.
    const auto lead = uint8_t(s[at]), trail = at + 1 < s.size() ? uint8_t(s[at + 1]) : uint8_t(0);
    const bool trails = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE);
    // For the bytes 0xB5 0x41 both lead and trail qualify and the pair counts as 2; 0x41 alone
    // counts as 1.
    return lead >= 0x81 && lead <= 0xFE && trails ? 2 : 1;
}

// The longest start of `s`, at most `limit` bytes, that ends where a GBK character ends.
size_t GbkCut(const std::string& s, size_t limit) {
    size_t at = 0;
    // With "AB" followed by a two-byte character and a limit of 3, the cut stops after "B" at 2,
    // since the character would end at 4.
    for (size_t next; at < s.size() && (next = at + GbkCharacter(s, at)) <= limit;) at = next;
    return at;
}

}  // namespace

TGIS_LayerVector::TGIS_LayerVector()
    : Query(std::make_unique<TGIS_SqlQuery>()), SelectedParams(std::make_unique<TGIS_ParamsSectionVector>()) {
    CodePage = GIS_ANSI_CODEPAGE;
}

TGIS_LayerVector::~TGIS_LayerVector() {
    // Style sections are cleared before the shapes are freed, so none is left holding a freed
    // shape.
    CurrentShape = nullptr;
    ForgetShape(nullptr);
    Shapes.clear();
}

void TGIS_LayerVector::ForgetShape(TGIS_Shape* shape) {
    // A null shape clears every section that holds a shape; otherwise only the sections holding
    // that one are cleared.
    auto forget = [shape](TGIS_ParamsSection* section) {
        if (section && section->Shape() && (!shape || section->Shape() == shape)) section->SetShape(nullptr);
    };
    for (int i = 0; i < ParamsList().Count(); ++i) forget(ParamsList().GetSection(i));
    forget(SelectedParams.get());
}

// ---- inherited slots ----

void TGIS_LayerVector::Open(TGIS_Viewer* viewer) {
    TGIS_LayerAbstract::Open(viewer);
    CurrentShape = nullptr;
    Cursor = 0;
    ForgetShape(nullptr);
    // Edits, fields and source files of a previous opening are dropped; a subclass adds its own
    // after this call.
    Shapes.clear();
    Fields.clear();
    SourceFiles.Clear();
    SupportedShapeTypes = GIS_ALL_SHAPE_TYPES;
}

void TGIS_LayerVector::AfterOpen(TGIS_Viewer* viewer) {
    TGIS_LayerAbstract::AfterOpen(viewer);
    // A wish for an R-tree set before opening is carried out now.
    PrepareRTree(RTreeWanted);
}

void TGIS_LayerVector::ReadConfigOptions(TGIS_Ini& ini) {
    TGIS_LayerAbstract::ReadConfigOptions(ini);
    SetJoinPrimary(ini.ReadString("JoinPrimary", JoinPrimary));
    SetJoinForeign(ini.ReadString("JoinForeign", JoinForeign));
}

void TGIS_LayerVector::WriteConfigOptions(TGIS_Ini& ini) {
    TGIS_LayerAbstract::WriteConfigOptions(ini);
    ini.WriteString("JoinPrimary", JoinPrimary);
    ini.WriteString("JoinForeign", JoinForeign);
}

void TGIS_LayerVector::RevertAll() {
    // Walked from the end because each revert erases its entry; the size check keeps the index
    // valid if a revert took away more than one.
    for (int i = int(Shapes.size()) - 1; i >= 0; --i)
        if (i < int(Shapes.size())) RevertShape(Shapes[size_t(i)]->Uid);
    ForgetShape(nullptr);
    Shapes.clear();
    CurrentShape = nullptr;
    for (int i = int(Fields.size()) - 1; i >= 0; --i) {
        TGIS_FieldInfo& f = *Fields[size_t(i)];
        // A field with no file name was added since opening and is removed. The others get their
        // file name, width and decimals back, and lose their deleted mark.
        if (f.Name.empty()) {
            Fields.erase(Fields.begin() + i);
            continue;
        }
        f.Deleted = false;
        f.NewName = f.Name;
        f.NewWidth = f.Width;
        f.NewDecimals = f.Decimals;
    }
}

bool TGIS_LayerVector::MustSave() {
    // For a layer with a path, any shape held in the list counts as unsaved.
    return TGIS_LayerAbstract::MustSave() || StructureModified || (!Path.empty() && !Shapes.empty());
}

void TGIS_LayerVector::RecalcExtent() {
    LockNotify();
    // Starts from the current extent, which stays when the scan finds no shape; otherwise the
    // first shape's extent replaces it, so the old extent is not merged in. The scan leaves the
    // filter at the full extent with no query.
    TGIS_Extent e = Extent;
    SetFilter(GisFullExtent(), "");
    ScanFirst();
    if (!ScanEof()) e = ScanCurrent()->GetExtent();
    while (!ScanEof()) {
        e = GisExtentUnion(e, ScanCurrent()->GetExtent());
        ScanNext();
    }
    SetExtent(e);
    UnlockNotify();
}

void TGIS_LayerVector::PrepareRTree(bool build) {
    // RTreeWanted is consumed here. Nothing happens without a viewer, or when the index is already
    // in the wanted state.
    RTreeWanted = false;
    if (!Viewer || build == HasRTree()) return;
    RTreeStale = false;
    if (!build) {
        RTree.reset();
        return;
    }
    RTree = std::make_unique<TGIS_RTree>(GetRTreePath());
    // An index file older than the layer's files is emptied and built anew.
    if (FileTime > RTree->FileDate()) RTree->Clear();
    TGIS_Viewer& viewer = *Viewer;
    bool abort = false;
    int32_t total = 0;
    if (viewer.OnBusy) {
        total = GetLastUid();
        // The first report gives 0 of the last uid; the handler may set abort to stop before any
        // work is done.
        viewer.OnBusy(&viewer, 0, total, abort);
    }
    int count = 0;
    auto busy = [&](const TGIS_Shape& shape) {
        // With a step of 100, the handler hears of the 1st, 101st, 201st shape and so on, each
        // time with its uid.
        if (!abort && viewer.OnBusy && count % kBusyStep == 0) viewer.OnBusy(&viewer, shape.Uid, total, abort);
        ++count;
        return abort;
    };
    if (!abort) {
        // An empty index takes every shape from a full scan; a loaded index only needs the edited
        // shapes in the list brought up to date.
        if (RTree->IsEmpty()) {
            SetFilter(GisFullExtent(), "");
            for (ScanFirst(); !ScanEof(); ScanNext()) {
                TGIS_Shape* s = ScanCurrent();
                if (busy(*s)) break;
                s->AddToRTree();
            }
        } else {
            for (size_t i = 0; i < Shapes.size(); ++i) {
                if (busy(*Shapes[i])) break;
                Shapes[i]->UpdateRTree();
            }
        }
    }
    // An aborted build leaves no index: finds scan instead.
    if (abort) RTree.reset();
    bool ignored = false;
    // A final report of -1, -1 closes the progress; an abort it asks for is ignored.
    if (viewer.OnBusy) viewer.OnBusy(&viewer, -1, -1, ignored);
}

// ---- cursor ----

std::string TGIS_LayerVector::GetRTreePath() { return ""; }

void TGIS_LayerVector::MoveFirst() {
    if (JoinTable) JoinTable->Rewind();
    if (!FilterQuery.empty()) Query->Prepare(FilterQuery);
    Cursor = 0;
    CurrentShape = Eof() ? nullptr : Shapes[0].get();
}

void TGIS_LayerVector::MoveNext() {
    ++Cursor;
    CurrentShape = Eof() ? nullptr : Shapes[size_t(Cursor)].get();
    // A scan reads every shape and its geometry, each a block of its own: they are asked for some steps ahead
    // (the shape first, its geometry once the shape has come), so that a paint does not wait on memory shape by
    // shape.
    constexpr size_t kShapeAhead = 16, kGeometryAhead = 8;
    // Nothing is prefetched for a negative cursor, which the size_t conversion would turn into a
    // huge index.
    if (Cursor < 0) return;
    if (const size_t at = size_t(Cursor) + kShapeAhead; at < Shapes.size()) __builtin_prefetch(Shapes[at].get());
    if (const size_t at = size_t(Cursor) + kGeometryAhead; at < Shapes.size() && Shapes[at])
        if (const uint8_t* g = Shapes[at]->Geometry()) {
            // The first 192 bytes of the geometry are prefetched, in three 64-byte steps.
            __builtin_prefetch(g);
            __builtin_prefetch(g + 64);
            __builtin_prefetch(g + 128);
        }
}

bool TGIS_LayerVector::Eof() {
    // Only a paint pass ends early when the view changes; the scans behind indexes, extents and writers must not.
    if (InPaint && Viewer && Viewer->ExtentChangedFlag) return true;
    return !(Cursor >= 0 && Cursor < int32_t(Shapes.size()));
}

TGIS_Shape* TGIS_LayerVector::GetCurrentShape() {
    // Unlike Eof, this ignores a view change during a paint.
    return Cursor >= 0 && Cursor < int32_t(Shapes.size()) ? Shapes[size_t(Cursor)].get() : nullptr;
}

bool TGIS_LayerVector::FindShapeIndex(int32_t uid, int& index) {
    // Uids made by CreateShape run without gaps: then the uid tells the place at once.
    if (!Shapes.empty()) {
        // With a first uid of 5, uid 8 is looked for at index 3; if that entry holds 8, it is
        // found without a search.
        const int64_t at = int64_t(uid) - Shapes.front()->Uid;
        if (at >= 0 && at < int64_t(Shapes.size()) && Shapes[size_t(at)]->Uid == uid) {
            index = int(at);
            return true;
        }
    }
    // Otherwise a binary search runs, which needs the list sorted by uid. On a miss, index is
    // where the uid would be inserted to keep that order.
    int low = 0, high = int(Shapes.size()) - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const int32_t u = Shapes[size_t(middle)]->Uid;
        if (u < uid)
            low = middle + 1;
        else if (u > uid)
            high = middle - 1;
        else {
            index = middle;
            return true;
        }
    }
    index = low;
    return false;
}

TGIS_Shape* TGIS_LayerVector::FindEditedShape(TGIS_Shape* fileShape) {
    // Merges a file shape with the list by uid, moving the list's cursor forward. With edited uids
    // 3 and 7 and the cursor on 3: file shape 2 comes back as it is; 3 gives the edited 3 and
    // moves the cursor to 7; 5 comes back as it is. Uids must come in ascending order after
    // MoveFirst, and list shapes below the asked uid are passed over.
    while (!Eof()) {
        TGIS_Shape* c = GetCurrentShape();
        if (fileShape->Uid < c->Uid) return fileShape;
        MoveNext();
        if (fileShape->Uid == c->Uid) return c;
    }
    return fileShape;
}

// ---- scans ----

bool TGIS_LayerVector::QueryMatches(TGIS_Shape* shape) {
    if (FilterQuery.empty()) return true;
    return Query->Evaluate(false, [shape](const std::string& field) { return shape->GetField(field); });
}

bool TGIS_LayerVector::ScanAccepts(TGIS_Shape* shape) {
    // A null shape is never accepted.
    return shape && !(SkipDeleted && shape->Deleted) && IsShapeVisible(shape, FilterExtent);
}

bool TGIS_LayerVector::MatchesFilter() { return ShapeMatches(ScanCurrent()); }

void TGIS_LayerVector::SetFilter(const TGIS_Extent& extent, const std::string& query) {
    // Setting a filter also turns on skipping deleted shapes; a caller that wants them sets
    // SkipDeleted afterwards.
    FilterExtent = extent;
    FilterQuery = query;
    SetSkipDeleted(true);
}

void TGIS_LayerVector::ScanFirst() {
    if (JoinTable) JoinTable->Rewind();
    if (!FilterQuery.empty()) Query->Prepare(FilterQuery);
    // Starts at -1, so the first MoveNext lands on the first shape.
    Cursor = -1;
    do
        MoveNext();
    while (!Eof() && !(ScanAccepts(GetCurrentShape()) && QueryMatches(GetCurrentShape())));
}

void TGIS_LayerVector::ScanNext() {
    // Unlike ScanFirst, the test goes through MatchesFilter rather than ScanAccepts and
    // QueryMatches.
    do
        MoveNext();
    while (!ScanEof() && !(!(SkipDeleted && ScanCurrent()->Deleted) && MatchesFilter()));
}

// A paint takes every shape twice: the steps are this class's, so they are taken without a call each.
TGIS_Shape* TGIS_LayerVector::NextShape() {
    for (;;) {
        TGIS_LayerVector::MoveNext();
        // MoveNext sets the shape it stands on short of the end, and none at it.
        TGIS_Shape* s = CurrentShape;
        // A null entry short of the end is stepped over.
        if (!s) {
            if (TGIS_LayerVector::Eof()) return nullptr;
            continue;
        }
        if (!(SkipDeleted && s->Deleted) && ShapeMatches(s) && FindAccepts(s)) return s;
    }
}

bool TGIS_LayerVector::ScanEof() { return Eof(); }

TGIS_Shape* TGIS_LayerVector::ScanCurrent() { return GetCurrentShape(); }

bool TGIS_LayerVector::IsShapeVisible(TGIS_Shape* shape, const TGIS_Extent& extent) {
    // Without a viewer, every shape counts as visible.
    if (!Viewer) return true;
    if (!shape || !shape->HasGeometry()) return false;
    // A window of zero width or height shows nothing.
    const bool empty = extent.XMin == extent.XMax || extent.YMin == extent.YMax;
    auto meets = [&extent](const TGIS_Extent& e) {
        // Edges count: a shape touching the window's border meets it.
        return e.XMax >= extent.XMin && e.XMin <= extent.XMax && e.YMax >= extent.YMin && e.YMin <= extent.YMax;
    };
    // A paint asks this of every shape twice. An arc's or polygon's draw extent is its extent grown by margins
    // that are never negative, so one that meets the window plainly meets it grown: the margins are not worked
    // out. The style they would read is still asked for below, by the minimum size.
    const uint8_t type = shape->ShapeType();
    const bool plain = InPaint && !empty && shape->Layer == this && Viewer->Zoom() > 0 && !Viewer->Projection() &&
                       (type == gisShapeTypeArc || type == gisShapeTypePolygon) && meets(shape->GetExtent());
    if (!plain) {
        const TGIS_Extent e = shape->GetProjectedExtent();
        if (empty || !meets(e)) return false;
    }
    // The minimum size depends on the zoom of the moment: it hides shapes from a picture, never from the data.
    if (!InPaint) return true;
    const int32_t minSize = shape->GetMinDrawSize();
    // A minimum of 0, or a point, shows regardless of size.
    if (minSize == 0 || shape->ShapeType() == gisShapeTypePoint) return true;
    const TGIS_Extent p = shape->GetPointsExtent();
    // Width plus height of the points' extent, scaled by the zoom, is compared with the minimum in
    // pixels. A shape 10 by 5 map units at zoom 2 gives 30 pixels and is hidden under a minimum of
    // 40.
    return ((p.XMax - p.XMin) + (p.YMax - p.YMin)) * Viewer->Zoom() >= Viewer->TwipsToPixels(minSize);
}

// ---- shapes ----

TGIS_Shape* TGIS_LayerVector::GetShape(int32_t uid) {
    int index = 0;
    // The base finds only shapes held in the list.
    return FindShapeIndex(uid, index) ? Shapes[size_t(index)].get() : nullptr;
}

// The list is sorted by uid, so its last entry has the highest; an empty list gives 0.
int32_t TGIS_LayerVector::GetLastUid() { return Shapes.empty() ? 0 : Shapes.back()->Uid; }

int32_t TGIS_LayerVector::GetNewUid() { return UidAfter(GetLastUid(), 1); }

int32_t TGIS_LayerVector::UidAfter(int32_t last, int32_t step) const {
    // Worked in 64 bits, with a negative last taken as 0: last -1 and step 1 give 1, while last
    // INT32_MAX raises a format error naming the path.
    const int64_t next = std::max<int64_t>(last, 0) + step;
    if (next > INT32_MAX) throw EGIS_Exception(GIS_RS_ERR_BADFORMAT, Path, 0);
    return int32_t(next);
}

int32_t TGIS_LayerVector::ScanLastUid() {
    SetFilter(GisFullExtent(), "");
    // Deleted shapes still count, since their uids stay taken; SetFilter turned skipping on, so it
    // is turned off after it. The filter is left this way.
    SetSkipDeleted(false);
    int32_t last = 0;
    for (ScanFirst(); !ScanEof(); ScanNext()) last = ScanCurrent()->Uid;
    return last;
}

Variant TGIS_LayerVector::GetField(int32_t uid, const std::string& name) {
    TGIS_Shape* s = GetShape(uid);
    return s ? s->GetField(name) : Variant();
}

uint8_t TGIS_LayerVector::GetDefaultShapeType() const {
    // The lowest supported type from point to polygon, by their numbering; null when none of them
    // is supported.
    for (uint8_t t = gisShapeTypePoint; t <= gisShapeTypePolygon; ++t)
        if (SupportedShapeTypes & GisShapeTypeBit(t)) return t;
    return gisShapeTypeNull;
}

TGIS_Shape* TGIS_LayerVector::CreateShape(uint8_t shapeType) {
    const uint8_t t = shapeType == gisShapeTypeNull ? GetDefaultShapeType() : shapeType;
    // A type outside point to polygon, or one the layer does not support, makes no shape.
    if (t < gisShapeTypePoint || t > gisShapeTypePolygon || !(SupportedShapeTypes & GisShapeTypeBit(t)))
        return nullptr;
    std::unique_ptr<TGIS_Shape> s;
    switch (t) {
    case gisShapeTypePoint: s = std::make_unique<TGIS_ShapePoint>(nullptr, nullptr, 0, false, 0, this); break;
    case gisShapeTypeMultipoint:
        s = std::make_unique<TGIS_ShapeMultipoint>(nullptr, nullptr, 0, false, 0, this);
        break;
    case gisShapeTypeArc: s = std::make_unique<TGIS_ShapeArc>(nullptr, nullptr, 0, false, 0, this); break;
    default: s = std::make_unique<TGIS_ShapePolygon>(nullptr, nullptr, 0, false, 0, this); break;
    }
    // GetNewUid steps past the last uid, so the new shape belongs at the end of the uid-ordered
    // list.
    s->Uid = GetNewUid();
    TGIS_Shape* result = s.get();
    Shapes.push_back(std::move(s));
    result->AddToRTree();
    return result;
}

void TGIS_LayerVector::DeleteShape(int32_t uid) {
    TGIS_Shape* s = GetShape(uid);
    if (!s) return;
    // An unknown uid, or a shape that gives no editable copy, deletes nothing; it is the copy that
    // is marked.
    if (TGIS_Shape* editable = s->MakeEditableCopy()) editable->Delete();
}

void TGIS_LayerVector::RevertShape(int32_t uid) {
    int index = 0;
    if (!FindShapeIndex(uid, index)) return;
    std::unique_ptr<TGIS_Shape> s = std::move(Shapes[size_t(index)]);
    Shapes.erase(Shapes.begin() + index);
    if (CurrentShape == s.get()) CurrentShape = nullptr;
    // The cursor moves back one when the erased entry lay before it, so it stays on the same
    // shape.
    if (Cursor > index) --Cursor;
    // Deleting takes its entry out of the index; the file's version, if any, goes back in.
    s->Delete();
    // Sections still holding it are cleared before it is freed.
    ForgetShape(s.get());
    s.reset();
    // With the edit gone, GetShape now gives the file's version when a subclass reads one, and
    // that version goes back into the index.
    if (TGIS_Shape* original = GetShape(uid)) original->AddToRTree();
}

void TGIS_LayerVector::DeselectShape(int32_t uid) {
    if (TGIS_Shape* s = GetShape(uid)) s->Selected = false;
}

void TGIS_LayerVector::DeselectAll() {
    for (auto& s : Shapes) s->Selected = false;
}

TGIS_ParamsSectionVector* TGIS_LayerVector::GetParams() {
    return static_cast<TGIS_ParamsSectionVector*>(TGIS_LayerAbstract::GetParams());
}

void TGIS_LayerVector::SetJoinPrimary(const std::string& name) {
    JoinPrimary = name;
    // Setting either join name marks the join active.
    JoinActive = true;
}

void TGIS_LayerVector::SetJoinForeign(const std::string& name) {
    JoinForeign = name;
    JoinActive = true;
}

// The base has no file or table behind it, so both give an empty Variant.
Variant TGIS_LayerVector::GetFileField(int32_t, const std::string&) { return Variant(); }

Variant TGIS_LayerVector::GetTableField(int32_t, int) { return Variant(); }

void TGIS_LayerVector::CreateEmpty(const std::string&, const TGIS_Extent&, uint8_t) {
    throw EGIS_Exception(GIS_RS_ERR_UNIMPLEMENTED, "", 0);
}

void TGIS_LayerVector::WriteFromLayer(TGIS_LayerVector&, const std::string&, const TGIS_Extent&, uint8_t,
                                      const std::string&, bool) {
    throw EGIS_Exception(GIS_RS_ERR_UNIMPLEMENTED, "", 0);
}

// ---- fields ----

int32_t GisTextFieldWidth(const TGIS_FieldInfo& field, size_t longest) {
    // At least 1 byte and at least the longest value, capped at kGisTextFieldMax: a width of 0
    // with a longest value of 12 gives 12.
    const size_t width = std::max<size_t>(size_t(std::max(field.NewWidth, 1)), longest);
    return int32_t(std::min<size_t>(width, kGisTextFieldMax));
}

int TGIS_LayerVector::FindField(const std::string& name) const {
    // Matched case-insensitively against the name the field will have; FindFieldOriginal goes by
    // the file's name.
    for (size_t i = 0; i < Fields.size(); ++i)
        if (AnsiCompareText(Fields[i]->NewName, name) == 0) return int(i);
    return -1;
}

int TGIS_LayerVector::FindFieldOriginal(const std::string& name) const {
    for (size_t i = 0; i < Fields.size(); ++i)
        if (AnsiCompareText(Fields[i]->Name, name) == 0) return int(i);
    return -1;
}

void TGIS_LayerVector::AddField(const std::string& name, uint8_t type, int32_t width, int32_t decimals) {
    if (FindField(name) >= 0) throw EGIS_Exception(GIS_RS_ERR_FIELDEXIST, name, 0);
    auto f = std::make_unique<TGIS_FieldInfo>();
    // Name stays empty because the field is not in the file yet; RevertAll goes by that.
    f->FieldType = type;
    f->NewName = name;
    f->NewWidth = width;
    f->NewDecimals = decimals;
    Fields.push_back(std::move(f));
    StructureModified = true;
}

void TGIS_LayerVector::AddFieldInternal(const std::string& name, uint8_t type, int32_t width, int32_t decimals,
                                        int32_t binaryWidth) {
    // This adds a file field, so the structure is not marked modified.
    if (FindField(name) >= 0) throw EGIS_Exception(GIS_RS_ERR_FIELDEXIST, name, 0);
    AppendFileField(name, type, width, decimals, binaryWidth);
}

void TGIS_LayerVector::AppendFileField(const std::string& name, uint8_t type, int32_t width, int32_t decimals,
                                       int32_t binaryWidth) {
    // No check on the name here: AddFieldInternal and AppendDistinctFileField check first.
    auto f = std::make_unique<TGIS_FieldInfo>();
    f->FieldType = type;
    f->Name = f->NewName = name;
    f->Width = f->NewWidth = width;
    f->Decimals = f->NewDecimals = decimals;
    f->BinaryWidth = binaryWidth;
    Fields.push_back(std::move(f));
}

bool TGIS_LayerVector::AppendDistinctFileField(const std::string& name, std::unordered_set<std::string>& taken,
                                               uint8_t type, int32_t width, int32_t decimals, int32_t binaryWidth) {
    std::string candidate = name;
    for (int retry = 1;; ++retry) {
        // Names are compared lower-cased. On a clash, the name is cut to 9 bytes on a character
        // boundary and two hex digits are added: a second "POPULATION" becomes "POPULATIO01", then
        // "POPULATIO02". After FF fails too, it returns false.
        if (taken.insert(AnsiLowerCase(candidate)).second) {
            AppendFileField(candidate, type, width, decimals, binaryWidth);
            return true;
        }
        if (retry > 255) return false;
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "%.2X", unsigned(retry));
        candidate = name.substr(0, CharacterCut(name, 9, GisCodePageEncoding(GetOutCodePage()))) + suffix;
    }
}

void TGIS_LayerVector::ModifyField(const std::string& name, const std::string& newName, int32_t width,
                                   int32_t decimals) {
    // An unknown name raises; the structure is marked modified only when a value actually changes.
    const int i = FindField(name);
    if (i < 0) throw EGIS_Exception(GIS_RS_ERR_FIELDNOTEXIST, name, 0);
    TGIS_FieldInfo& f = *Fields[size_t(i)];
    if (f.NewName != newName) {
        f.NewName = newName;
        StructureModified = true;
    }
    if (f.NewWidth != width) {
        f.NewWidth = width;
        StructureModified = true;
    }
    if (f.NewDecimals != decimals) {
        f.NewDecimals = decimals;
        StructureModified = true;
    }
}

void TGIS_LayerVector::DeleteField(const std::string& name) {
    const int i = FindField(name);
    if (i < 0) throw EGIS_Exception(GIS_RS_ERR_FIELDNOTEXIST, name, 0);
    // The field stays in the list with its mark; RevertAll clears the mark.
    Fields[size_t(i)]->Deleted = true;
    StructureModified = true;
}

TGIS_FieldInfo* TGIS_LayerVector::FieldInfo(int index) {
    return index >= 0 && index < int(Fields.size()) ? Fields[size_t(index)].get() : nullptr;
}

void TGIS_LayerVector::AddFieldsFrom(TGIS_LayerVector& layer) {
    // Stops at the first index with no field. The other layer's deleted fields are copied too, and
    // names already here are left alone.
    for (int i = 0; TGIS_FieldInfo* f = layer.FieldInfo(i); ++i)
        if (FindField(f->NewName) < 0) AddField(f->NewName, f->FieldType, f->NewWidth, f->NewDecimals);
}

void TGIS_LayerVector::PrepareExportNames(int maxWidth) {
    // Widths below 4 are raised to 4.
    const size_t width = size_t(std::max(maxWidth, 4));
    // The previous export names tell below whether any name changed.
    std::vector<std::string> previous;
    for (auto& f : Fields) {
        previous.push_back(f->ExportName);
        f->ExportName.clear();
    }
    for (size_t i = 0; i < Fields.size(); ++i) {
        const std::string& name = Fields[i]->NewName;
        // Cut to the width without splitting a GBK character, then trimmed; an empty result
        // becomes "FIELD" cut to the width.
        std::string n = Trim(name.substr(0, GbkCut(name, width)));
        if (n.empty()) n = std::string("FIELD").substr(0, width);
        // Chinese characters are letters of a name (名称, 类型); a byte that is no whole one is not.
        for (size_t k = 0, length; k < n.size(); k += length) {
            length = GbkCharacter(n, k);
            // A single byte that is no name character becomes F at the start and _ elsewhere: at
            // width 10, "2nd-col" becomes "Fnd_col".
            if (length == 1 && !(k == 0 ? IsLetterOrUnderscore(n[k]) : IsNameChar(n[k]))) n[k] = k == 0 ? 'F' : '_';
        }
        auto taken = [&](const std::string& candidate) {
            // Only earlier fields count, compared case-insensitively.
            for (size_t j = 0; j < i; ++j)
                if (AnsiCompareText(Fields[j]->ExportName, candidate) == 0) return true;
            return false;
        };
        // The counter replaces the stem's tail, so that the name keeps the width even past two hex digits.
        for (int counter = 1; taken(n); ++counter) {
            char digits[16];
            // At width 10, a second name cut to "POPULATION" becomes "POPULATI01". Past counter FF
            // the digits are three, and the stem shrinks to 7 bytes.
            std::snprintf(digits, sizeof digits, "%02X", unsigned(counter));
            const size_t len = std::strlen(digits);
            std::string stem = n.substr(0, GbkCut(n, width > len ? width - len : 0));
            // A name does not begin with a digit, nor with half a character.
            if (stem.empty() && width > len) stem = "F";
            n = stem + digits;
        }
        Fields[i]->ExportName = n;
        // A changed export name marks the structure modified.
        if (n != previous[i]) StructureModified = true;
    }
}
