/*
 * Reads a MapInfo native table without loading it. Open parses the definition into fields, reads
 * the ".map" header for the extent, and opens the ".id" index and the ".dat" table. GetShape turns
 * a uid into a ".map" offset through the index and decodes that object into one of three work
 * shapes, so a returned shape holds only until the next read. Edited shapes kept in the base
 * class's list win over the file's: GetShape asks the list first, and ReadShape merges through the
 * list's cursor, which ScanFirst rewinds. A scan walks uids from 1 upward.
 */
#include "gis/layers/GisLayerTAB.h"

#include "gis/layers/GisFileDBF.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextConverter.h"

TGIS_LayerTAB::TGIS_LayerTAB()
    : point_(std::make_unique<TGIS_ShapePoint>(nullptr, nullptr, 0, false, -1, this)),
      arc_(std::make_unique<TGIS_ShapeArc>(nullptr, nullptr, 0, false, -1, this)),
      polygon_(std::make_unique<TGIS_ShapePolygon>(nullptr, nullptr, 0, false, -1, this)) {
    Capabilities = 1;
}

TGIS_LayerTAB::~TGIS_LayerTAB() {
    // Styles may still point at a work shape.
    ForgetShape(nullptr);
}

void TGIS_LayerTAB::Open(TGIS_Viewer* viewer) {
    // Dropped before the base Open, so that a failed open leaves them null; GetShape and ScanFirst
    // check for that.
    current_ = nullptr;
    map_.reset();
    index_.reset();
    table_.reset();
    TGIS_LayerVector::Open(viewer);
    const std::string datPath = GisTabCompanion(Path, ".dat"), mapPath = GisTabCompanion(Path, ".map"),
                      idPath = GisTabCompanion(Path, ".id");
    // Each before it is read: an export from the layer writes what they held.
    for (const std::string& f : {Path, datPath, mapPath, idPath}) SourceFiles.Add(f);
    table_ = std::make_unique<TGIS_FileDBF>(datPath, false, this);
    labels_.reset();
    {
        TGIS_FileTAB definition(Path);
        // Only a native table is read; any other kind raises a format error naming the definition.
        if (definition.Parse() != gisTabTypeNative) throw EGIS_Exception(GIS_RS_ERR_BADFORMAT, Path, 0);
        definition.ReadFields(*this, table_->RecordLength());
        // The table's text, values and labels as its names, is read from the charset it names. "Neutral" (as GDAL
        // writes UTF-8) or none names no code page: the text is weighed as a shapefile's table without a ".cpg".
        table_->TextEncoding = definition.Encoding(*this);
        if (definition.Charset.empty() || AnsiCompareText(definition.Charset, "Neutral") == 0) {
            table_->GuessText = TGIS_FileDBF::Guess::Utf8;
            table_->SettleText();
            // Once the table's text proves to be UTF-8, the field lines are read again under that
            // charset, so field names are decoded the same way as values.
            if (table_->TextEncoding == "UTF-8") {
                definition.Charset = "UTF-8";
                definition.ReadFields(*this, table_->RecordLength());
            }
        }
        // Labels are converted from the table's encoding to the encoding of the layer's output
        // code page.
        if (!table_->TextEncoding.empty())
            labels_ = std::make_unique<TextConverter>(GisCodePageEncoding(GetOutCodePage()),
                                                      table_->TextEncoding.c_str());
    }
    // FileTime lets PrepareRTree empty an index file older than the definition.
    if (DiskExists(Path)) FileTime = FileAge(Path);
    lastUid_ = -1;
    map_ = std::make_unique<TGIS_FileTAB_MAP>(mapPath);
    map_->ReadHeader();
    SetExtent(map_->Extent);
    index_ = std::make_unique<TGIS_FileTAB_ID>(idPath);
    // The label field comes after the file's fields. When the table already has a field of that
    // name, AddField raises, and that field is the one labels are written to.
    try {
        AddField("TAB_LABEL", gisFieldString, 5, 0);
    } catch (const EGIS_Exception&) {
    }
}

std::string TGIS_LayerTAB::GetRTreePath() { return GisChangeExt(Path, ".rtree"); }

Variant TGIS_LayerTAB::GetFileField(int32_t uid, const std::string& fileField) {
    return table_ ? table_->ReadFieldValue(uid, fileField) : Variant();
}

TGIS_Shape* TGIS_LayerTAB::ReadShape(int64_t offset, int32_t uid) {
    // Cleared first, so a failed or unsupported read leaves no current shape.
    current_ = nullptr;
    if (!map_->ReadObject(offset, uid, object_)) return nullptr;
    TGIS_Shape* shape = nullptr;
    switch (object_.kind) {
    case TGIS_TabObject::Point: shape = point_.get(); break;
    case TGIS_TabObject::Arc: shape = arc_.get(); break;
    case TGIS_TabObject::Polygon: shape = polygon_.get(); break;
    default: return nullptr;
    }
    // The shape takes the uid stored in the object, not the one asked for.
    shape->Recreate(nullptr, nullptr, 0, false, object_.Id, this);
    shape->Lock(1);
    // Parts holds the index of each part's first point in Points, and a part runs to the next
    // part's start. With Parts {0, 3} and five points, part 0 takes points 0 to 2 and part 1 takes
    // points 3 and 4.
    const size_t parts = object_.Parts.size();
    for (size_t p = 0; p < parts; ++p) {
        shape->AddPart();
        const size_t end = p + 1 < parts ? size_t(object_.Parts[p + 1]) : object_.Points.size();
        for (size_t v = size_t(object_.Parts[p]); v < end; ++v) shape->AddPoint(object_.Points[v]);
    }
    shape->Unlock();
    if (object_.Type == tabTextC || object_.Type == tabText)
        shape->SetField("TAB_LABEL", Variant(labels_ ? labels_->Convert(object_.Label) : object_.Label));
    // An edited copy of this uid in the layer's list replaces the file's shape; this needs uids
    // asked for in ascending order since the last MoveFirst.
    current_ = FindEditedShape(shape);
    return current_;
}

TGIS_Shape* TGIS_LayerTAB::GetShape(int32_t uid) {
    if (uid < 1) return nullptr;
    // The shape just read is returned without decoding it again.
    if (current_ && current_->Uid == uid) return current_;
    // Edited and new shapes kept in the list come before the file's version.
    if (TGIS_Shape* s = TGIS_LayerVector::GetShape(uid)) return s;
    if (!index_) return nullptr;
    const int32_t offset = index_->ReadOffset(uid);
    // An offset below 1 marks a uid without an object.
    if (offset < 1) return nullptr;
    return ReadShape(offset, uid);
}

void TGIS_LayerTAB::ScanFirst() {
    // Rewinds the list's cursor for the merge in ReadShape.
    MoveFirst();
    scanUid_ = 1;
    if (map_) map_->ReadHeader();
    ScanNext();
}

void TGIS_LayerTAB::ScanNext() {
    for (;;) {
        current_ = GetShape(scanUid_);
        if (!current_) {
            // Within the index's count a uid without a readable shape is skipped; past it, the
            // scan ends at the first uid with no shape.
            if (index_ && index_->Count > scanUid_) {
                ++scanUid_;
                continue;
            }
            current_ = TGIS_LayerVector::GetShape(scanUid_);
            if (!current_) return;
        }
        // Moved on before the checks, so the next call starts after this shape whichever way this
        // one ends.
        ++scanUid_;
        if (SkipDeleted && current_->Deleted) continue;
        if (MatchesFilter()) return;
    }
}

bool TGIS_LayerTAB::ScanEof() { return current_ == nullptr; }

TGIS_Shape* TGIS_LayerTAB::ScanCurrent() { return current_; }

int32_t TGIS_LayerTAB::GetLastUid() {
    // The first call scans the whole layer. That leaves the filter at the full extent with no
    // query, and deleted shapes no longer skipped.
    if (lastUid_ < 0) lastUid_ = ScanLastUid();
    return lastUid_;
}

int32_t TGIS_LayerTAB::GetNewUid() {
    // The file's uids are taken: a new shape must not hide one of them.
    lastUid_ = UidAfter(GetLastUid(), 1);
    return lastUid_;
}
