/*
 * Reads MapInfo native tables from three files. The text definition gives the table type, charset,
 * field lines and coordinate system. The field lines become layer fields, checked against the
 * ".dat" record length. The ".map" objects are decoded through 512-byte block chains, and ".id"
 * maps an object id to its ".map" offset. Parse must run before ReadFields, which uses FieldLines,
 * FirstFieldLine and Charset. On the ".map", ReadHeader sets the scales, displacements and
 * quadrant that Convert uses. ReadObject then starts each object with MoveTo and reads through
 * Take, Fit and NextBlock, which stamp the blocks they enter, so a looping chain raises
 * EGIS_TabCorrupt, which ReadObject catches.
 */
#include "gis/layers/GisFileTAB.h"

#include <cmath>
#include <cstring>
#include <unordered_set>

#include "gis/core/GisUtils.h"
#include "gis/layers/GisLayerMIF.h"
#include "gis/layers/GisLayerVector.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextConverter.h"

namespace {

// Size of every ".map" block; the header fills the first one, so MoveTo refuses any address below
// it.
constexpr int64_t kBlock = 512;
// Bytes at the start of a chained block before its data: NextBlock reads the link at +4 and
// resumes at block + 8.
constexpr int64_t kChainHeader = 8;

// Matches only at position 0; callers pass upper-cased text so the test ignores case.
bool StartsWith(const std::string& upper, const char* word) { return upper.rfind(word, 0) == 0; }

// Little-endian decoding that does not depend on the host's byte order.
int16_t Le16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }
int32_t Le32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}
// memcpy avoids an unaligned read; the bytes are taken in host order.
double LeDouble(const uint8_t* p) {
    double d;
    std::memcpy(&d, p, 8);
    return d;
}

// Word `k` of a line, without the quotes it may be written in.
std::string CharsetWord(const std::string& line, int k) {
    TGIS_Tokenizer words;
    words.Execute(line, " \t", false);
    // An empty string when the line has fewer words.
    return k < words.Tokens.Count() ? words.Tokens[k] : std::string();
}

}  // namespace

// For example, "roads.tab" with ".map" gives "roads.map" if it exists, else "roads.MAP" if that
// exists, else "roads.map".
std::string GisTabCompanion(const std::string& tabPath, const std::string& lowerExt) {
    const std::string lower = GisChangeExt(tabPath, lowerExt);
    if (DiskExists(lower)) return lower;
    const std::string upper = GisChangeExt(tabPath, UpperCase(lowerExt));
    return DiskExists(upper) ? upper : lower;
}

// ---- definition ----

int TGIS_FileTAB::Parse() {
    Lines.LoadFromFile(Path);
    // Trimmed so that the prefix tests below also match indented lines.
    for (int i = 0; i < Lines.Count(); ++i) Lines[i] = Trim(Lines[i]);
    Type = gisTabTypeNone;
    TGIS_Tokenizer words;
    int i = 0;
    // Lines before "Definition Table" are looked at only for "!charset", whose second word is
    // kept.
    for (; i < Lines.Count() && !StartsWith(UpperCase(Lines[i]), "DEFINITION TABLE"); ++i)
        if (StartsWith(UpperCase(Lines[i]), "!CHARSET")) Charset = CharsetWord(Lines[i], 1);
    // Without a "Definition Table" line the type stays none.
    if (i >= Lines.Count()) return Type;
    for (++i; i < Lines.Count(); ++i) {
        const std::string upper = UpperCase(Lines[i]);
        if (StartsWith(upper, "FILE")) {
            words.Execute(Lines[i], " \t", false);
            FileName = words.Tokens.Count() > 1 ? words.Tokens[1] : std::string();
        } else if (StartsWith(upper, "TYPE")) {
            // The upper-cased line makes the type and CHARSET words compare without case; the
            // charset itself is taken from the original line to keep its case.
            words.Execute(upper, " \t", false);
            const std::string kind = words.Tokens.Count() > 1 ? words.Tokens[1] : std::string();
            Type = kind == "NATIVE" ? gisTabTypeNative : kind == "RASTER" ? gisTabTypeRaster : gisTabTypeNone;
            if (words.Tokens.Count() > 3 && words.Tokens[2] == "CHARSET") Charset = CharsetWord(Lines[i], 3);
            // The line after a native Type line holds the field count; ':' is a separator too, so
            // "Fields:3" and "Fields 3" both give the count as word 1.
            if (Type == gisTabTypeNative && i + 1 < Lines.Count()) {
                ++i;
                words.Execute(Lines[i], " \t:", false);
                // A line with fewer than two words is passed over, and parsing goes on with the
                // line after it.
                if (words.Tokens.Count() < 2) continue;
                int count = 0;
                if (!TryStrToInt(words.Tokens[1], count))
                    throw EGIS_Exception(GIS_RS_ERR_FILESTRUCTURE, Path, i + 1);
                // i is the 0-based index of the count line, so the first field line is index i +
                // 1, that is, line number i + 2.
                FirstFieldLine = i + 2;
                // Stops early at the end of the file; for example, a count of 3 at index 10 takes
                // indexes 11 to 13, with FirstFieldLine 12.
                for (int k = 0; k < count && i + 1 < Lines.Count(); ++k) FieldLines.Add(Lines[++i]);
            } else if (Type == gisTabTypeRaster) {
                while (i + 1 < Lines.Count() && StartsWith(Lines[i + 1], "(")) FieldLines.Add(Lines[++i]);
            }
        } else if (StartsWith(upper, "COORDSYS")) {
            CoordSys = Lines[i];
        }
    }
    // When several Type lines occur, the last one decides.
    return Type;
}

std::string TGIS_FileTAB::Encoding(const TGIS_LayerVector& layer) const {
    const char* program = GisCodePageEncoding(layer.GetOutCodePage());
    const std::string encoding = GisMapInfoCharsetEncoding(Charset);
    // Empty when the output code page has no name, or when the charset's encoding is the same one.
    return program && encoding != program ? encoding : std::string();
}

void TGIS_FileTAB::ReadFields(TGIS_LayerVector& layer, int64_t recordLength) {
    layer.Fields.clear();
    // Too many field lines fail before any line is parsed.
    if (FieldLines.Count() > kMaxFields) throw EGIS_Exception(GIS_RS_ERR_BADFORMAT, Path, 0);
    // The names taken as the file has them and as read, as FindField compares them: AddFieldInternal would
    // compare each name with every field before it, which for 2,048 long names takes seconds.
    std::unordered_set<std::string> names, read;
    const std::string encoding = Encoding(layer);
    std::unique_ptr<TextConverter> converter;
    if (!encoding.empty())
        converter = std::make_unique<TextConverter>(GisCodePageEncoding(layer.GetOutCodePage()), encoding.c_str());
    int64_t bytes = 1;  // the record's flag byte
    TGIS_Tokenizer words;
    for (int n = 0; n < FieldLines.Count(); ++n) {
        std::string name;
        uint8_t fieldType = gisFieldString;
        int32_t width = 0, decimals = 0, binary = 0;
        try {
            // Brackets, commas and semicolons separate words, so "Name Char (20) ;" gives Name,
            // Char and 20.
            words.Execute(FieldLines[n], " \t(),;", false);
            auto word = [&words](int k) { return k < words.Tokens.Count() ? words.Tokens[k] : std::string(); };
            name = word(0);
            const std::string type = UpperCase(word(1));
            auto number = [](const std::string& text, int empty) { return text.empty() ? empty : StrToInt(text); };
            // A dBASE field holds 1 to 254 bytes; a wider one would read past the record.
            auto lineWidth = [&]() {
                // A missing width counts as 10; for example, "Name Char" is 10 bytes wide.
                const int w = number(word(2), 10);
                if (w < 1 || w > 254) throw Exception("width");
                return w;
            };
            auto set = [&](uint8_t t, int32_t w, int32_t d, int32_t b) {
                fieldType = t, width = w, decimals = d, binary = b;
            };
            // The fourth value is the bytes a binary type takes in the record (Integer 4, SmallInt
            // 2, Float 8, Date 4); when it is 0, the width is what the field takes.
            if (type == "CHAR") set(gisFieldString, lineWidth(), 0, 0);
            else if (type == "INTEGER") set(gisFieldNumber, 10, 0, 4);
            else if (type == "SMALLINT") set(gisFieldNumber, 4, 0, 2);
            else if (type == "DECIMAL") set(gisFieldNumber, lineWidth(), number(word(3), 2), 0);
            else if (type == "FLOAT") set(gisFieldFloat, 20, 5, 8);
            else if (type == "LOGICAL") set(gisFieldLogical, 1, 0, 0);
            else if (type == "DATE") set(gisFieldDate, 10, 0, 4);
            else continue;
            // Names are compared lower-cased, so "Name" after "NAME" is a repeat, and the line is
            // reported as bad.
            if (!names.insert(AnsiLowerCase(name)).second) throw EGIS_Exception(GIS_RS_ERR_FIELDEXIST, name, 0);
        } catch (const Exception&) {
            throw EGIS_Exception(GIS_RS_ERR_FILESTRUCTURE, Path, FirstFieldLine + n);
        }
        // A field laid out past the record would be read from the next record, or past the file.
        bytes += binary ? binary : width;
        if (bytes > recordLength) {
            // Clearing prevents the layer from being left with only the fields before the bad one.
            layer.Fields.clear();
            throw EGIS_Exception(GIS_RS_ERR_BADFORMAT, Path, 0);
        }
        // Every field takes its bytes of the record: one whose name no counter tells apart is a bad line.
        if (converter) name = GisMapInfoColumnName(name, encoding, *converter);
        // `read` holds the names as already added, so each check is one lookup instead of a search
        // of every field.
        if (!layer.AppendDistinctFileField(name, read, fieldType, width, decimals, binary))
            throw EGIS_Exception(GIS_RS_ERR_FILESTRUCTURE, Path, FirstFieldLine + n);
    }
}

// ---- ".map" ----

void TGIS_FileTAB_MAP::ReadHeader() {
    // The header is the whole first block; a shorter file has none.
    if (Size() < kBlock) throw EGIS_Exception(GIS_RS_ERR_BADFORMAT, Path(), 0);
    const uint8_t* h = Memory();
    Version = Le16(h + 260);
    Precision = h[352];
    Quadrant = h[353];
    // Cleared first, so that Doubles472 stays 0 when the version is below 201.
    Rest = {};
    Rest.Value262 = int16_t(Le16(h + 262));
    Rest.Double264 = LeDouble(h + 264);
    for (int i = 0; i < 8; ++i) Rest.Values304[i] = int32_t(Le32(h + 304 + 4 * i));
    std::memcpy(Rest.Bytes350, h + 350, sizeof Rest.Bytes350);
    Rest.Value360 = int16_t(Le16(h + 360));
    std::memcpy(Rest.Bytes365, h + 365, sizeof Rest.Bytes365);
    for (int i = 0; i < 6; ++i) Rest.Doubles400[i] = LeDouble(h + 400 + 8 * i);
    for (int i = 0; i < 3; ++i) Rest.Doubles448[i] = LeDouble(h + 448 + 8 * i);
    if (Version >= 201)
        for (int i = 0; i < 5; ++i) Rest.Doubles472[i] = LeDouble(h + 472 + 8 * i);
    // Old files have no stored scale: precision 6 gives 10^6, so the integer 1234567 maps to
    // 1.234567 before the quadrant sign.
    if (Version < 101) {
        XScale = YScale = std::pow(10.0, Precision);
        XDispl = YDispl = 0;
    } else {
        XScale = LeDouble(h + 368);
        YScale = LeDouble(h + 376);
        XDispl = LeDouble(h + 384);
        YDispl = LeDouble(h + 392);
    }
    // Bytes a cut took from the header's page read as zeros.
    CheckThrough(kBlock);
    // Convert divides by the scales, so a zero or non-finite value would make every coordinate
    // meaningless.
    if (XScale == 0 || YScale == 0 || !std::isfinite(XScale) || !std::isfinite(YScale) || !std::isfinite(XDispl) ||
        !std::isfinite(YDispl))
        throw EGIS_Exception(GIS_RS_ERR_BADFORMAT, Path(), 0);
    // A negated axis swaps the bounds: order each pair again.
    const TGIS_Point a = Convert(Le32(h + 272), Le32(h + 276));
    const TGIS_Point b = Convert(Le32(h + 280), Le32(h + 284));
    Extent = {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

TGIS_Point TGIS_FileTAB_MAP::Convert(int64_t x, int64_t y) const {
    const double dx = double(x), dy = double(y);
    // Quadrant 1 negates nothing, 2 negates X, 4 negates Y, and 0 and 3 negate both; for example,
    // with quadrant 2, x = 100, XDispl = 10 and XScale = 10, X is -(110)/10 = -11.
    const bool negX = Quadrant == 0 || Quadrant == 2 || Quadrant == 3;
    const bool negY = Quadrant == 0 || Quadrant == 3 || Quadrant == 4;
    return {negX ? -(dx + XDispl) / XScale : (dx - XDispl) / XScale,
            negY ? -(dy + YDispl) / YScale : (dy - YDispl) / YScale};
}

void TGIS_FileTAB_MAP::Corrupt(const char* what) const {
    // This always throws; ReadObject catches it and returns false for the object alone.
    throw EGIS_TabCorrupt(Format(GIS_RS_ERR_BADFORMAT, {Path()}) + " (" + what + ")");
}

void TGIS_FileTAB_MAP::Enter(int64_t block) {
    // One stamp per block, sized on first use from the file size.
    if (marks_.empty()) marks_.assign(size_t(Size() / kBlock + 1), 0);
    uint32_t& m = marks_[size_t(block / kBlock)];
    // A block already carrying this walk's stamp was entered earlier in the same walk, so the
    // chain has come back on itself.
    if (m == walk_) Corrupt("block chain loops");
    m = walk_;
    // ReadObject later checks the file through this point, covering every block the object
    // touched.
    reach_ = std::max(reach_, block + kBlock);
}

void TGIS_FileTAB_MAP::MoveTo(int64_t address) {
    if (address < kBlock || address >= Size()) Corrupt("address outside the object area");
    // Each MoveTo begins a new walk; when the counter wraps to 0 all stamps are cleared, so stale
    // ones cannot match a new walk.
    if (++walk_ == 0) {
        std::fill(marks_.begin(), marks_.end(), 0);
        walk_ = 1;
    }
    pos_ = address;
    Enter(address / kBlock * kBlock);
}

void TGIS_FileTAB_MAP::NextBlock() {
    // Uses pos_ - 1 so that a position exactly on a boundary belongs to the block it ends; for
    // example, 1024 gives block 512.
    const int64_t block = (pos_ - 1) / kBlock * kBlock;
    if (pos_ < 1 || block + kChainHeader > Size()) Corrupt("read past the file");
    // A link of 0 means the physically following block.
    const int64_t link = uint32_t(Le32(Memory() + block + 4));
    CheckView();
    int64_t next = block + kBlock;
    if (link != 0) {
        if (link % kBlock != 0 || link < kBlock || link >= Size()) Corrupt("link is no block");
        next = link;
    }
    // The next block must hold at least one data byte after its chain header.
    if (next + kChainHeader >= Size()) Corrupt("chain runs past the file");
    Enter(next);
    pos_ = next + kChainHeader;
}

void TGIS_FileTAB_MAP::Fit(int n) {
    // A read fits if it ends on the boundary (r == 0) or does not cross it (n < r); for example,
    // pos_ 1020 with n 4 fits, while pos_ 1022 with n 4 gives r 2 and moves to the next block,
    // leaving the two bytes unread.
    const int64_t r = (pos_ + n) % kBlock;
    if (!(r == 0 || n < r)) NextBlock();
    if (pos_ < 0 || pos_ + n > Size()) Corrupt("read past the file");
}

const uint8_t* TGIS_FileTAB_MAP::Take(int n) {
    Fit(n);
    const uint8_t* p = Memory() + pos_;
    pos_ += n;
    return p;
}

uint8_t TGIS_FileTAB_MAP::ReadByte() {
    // The byte is copied out before CheckView checks the view it came from.
    const uint8_t v = *Take(1);
    CheckView();
    return v;
}
int16_t TGIS_FileTAB_MAP::ReadInt16() {
    const int16_t v = Le16(Take(2));
    CheckView();
    return v;
}
int32_t TGIS_FileTAB_MAP::ReadInt32() {
    const int32_t v = Le32(Take(4));
    CheckView();
    return v;
}

void TGIS_FileTAB_MAP::Skip(int64_t n) {
    while (n > 0) {
        // A position on a block boundary is the end of the block before it.
        const int64_t o = pos_ - (pos_ - 1) / kBlock * kBlock;
        if (o + n >= kBlock) {
            // The bytes passed in the old block count only in whole 4-byte units; for example, o
            // 500 and n 20 count 12, leaving 8 to skip after the next chain header.
            n -= (kBlock - o) / 4 * 4;
            NextBlock();
        } else {
            pos_ += n;
            n = 0;
        }
    }
}

void TGIS_FileTAB_MAP::ReadObjectHeader(uint8_t& type, int32_t& id) {
    type = ObjectType = ReadByte();
    id = ObjectId = ReadInt32();
    // Reset per object, so a stale origin from an earlier object is never added.
    OriginX = OriginY = 0;
}

void TGIS_FileTAB_MAP::ReadBlockOrigin() {
    // This uses the block of pos_ itself and reads the origin at block offsets 4 and 8, without
    // moving the position.
    const int64_t block = pos_ / kBlock * kBlock;
    if (block + 12 > Size()) Corrupt("read past the file");
    OriginX = Le32(Memory() + block + 4);
    OriginY = Le32(Memory() + block + 8);
    CheckView();
}

void TGIS_FileTAB_MAP::ReadOrigin() {
    OriginX = ReadInt32();
    OriginY = ReadInt32();
}

TGIS_Point TGIS_FileTAB_MAP::ReadCoordinate(bool compressed) {
    if (compressed) {
        // The sum is taken in 64 bits; for example, origin 1000000 with offset -5 gives 999995.
        const int64_t x = int64_t(OriginX) + ReadInt16();
        const int64_t y = int64_t(OriginY) + ReadInt16();
        return Convert(x, y);
    }
    const int32_t x = ReadInt32();
    const int32_t y = ReadInt32();
    return Convert(x, y);
}

void TGIS_FileTAB_MAP::ReadBoundingBox(bool compressed) {
    ReadCoordinate(compressed);
    ReadCoordinate(compressed);
}

void TGIS_FileTAB_MAP::ReadSections(bool compressed, bool wide, int64_t address, int64_t dataSize,
                                    int32_t sections, TGIS_TabObject& object) {
    // Data offsets count headers at their uncompressed size; the headers themselves are smaller when compressed
    // and, in the wide kinds, hold a 32-bit vertex count.
    const int64_t nominal = wide ? 28 : 24;
    // For example, compressed narrow headers take 2 + 2 + 8 + 4 = 16 bytes against a nominal 24,
    // and wide uncompressed ones 4 + 2 + 16 + 4 = 26 against 28.
    const int64_t header = (wide ? 4 : 2) + 2 + (compressed ? 8 : 16) + 4;
    const int64_t vertex = compressed ? 4 : 8;
    // This also keeps `list` from being sized by a count its data cannot hold.
    if (sections <= 0 || sections * header > dataSize) Corrupt("section count");
    // The vector is reused across objects to avoid reallocating.
    std::vector<Section>& list = sections_;
    list.resize(size_t(sections));
    MoveTo(address);
    for (Section& sec : list) {
        sec.count = wide ? int64_t(ReadInt32()) : int64_t(ReadInt16());
        // An unused 16-bit value between the count and the bounding box.
        ReadInt16();
        ReadBoundingBox(compressed);
        // This turns the nominal offset into a vertex index; for example, 2 compressed sections
        // with offset 128 give k = (128 - 48)/8 = 10 and start = 10 * 4 + 2 * 16 = 72.
        const int64_t k = (int64_t(ReadInt32()) - sections * nominal) / 8;
        sec.start = k * vertex + sections * header;
        if (sec.count < 0 || k < 0 || sec.start + sec.count * vertex > dataSize) Corrupt("vertex count");
    }
    // Runs usually follow each other: walk on from where the last one ended, else from the start again.
    int64_t at = sections * header;
    for (const Section& sec : list) {
        // A run starting behind the current place cannot be reached by skipping forward, so
        // reading restarts at the data's start.
        if (sec.start < at) {
            MoveTo(address);
            at = 0;
        }
        Skip(sec.start - at);
        object.Parts.push_back(int32_t(object.Points.size()));
        for (int64_t v = 0; v < sec.count; ++v) object.Points.push_back(ReadCoordinate(compressed));
        at = sec.start + sec.count * vertex;
    }
}

bool TGIS_FileTAB_MAP::ReadObject(int64_t offset, int32_t expectedId, TGIS_TabObject& object) {
    object.kind = TGIS_TabObject::None;
    object.Parts.clear();
    object.Points.clear();
    object.Label.clear();
    // The reset limits the final CheckThrough to the blocks of this object.
    reach_ = 0;
    try {
        MoveTo(offset);
        ReadObjectHeader(object.Type, object.Id);
        // An id mismatch is treated like corruption: the object is dropped with false.
        if (object.Id != expectedId) Corrupt("object id differs from the index");
        const uint8_t t = object.Type;
        const bool compressed = t == tabPointC || t == tabLineC || t == tabPLineC || t == tabRegionC ||
                                t == tabTextC || t == tabMultiPLineC || t == tabV450RegionC ||
                                t == tabV450MultiPLineC;
        const int64_t fileSize = Size();
        switch (t) {
        case tabPointC:
        case tabPoint:
            if (compressed) ReadBlockOrigin();
            object.Parts.push_back(0);
            object.Points.push_back(ReadCoordinate(compressed));
            object.kind = TGIS_TabObject::Point;
            break;
        case tabLineC:
        case tabLine:
            if (compressed) ReadBlockOrigin();
            object.Parts.push_back(0);
            object.Points.push_back(ReadCoordinate(compressed));
            object.Points.push_back(ReadCoordinate(compressed));
            object.kind = TGIS_TabObject::Arc;
            break;
        case tabPLineC:
        case tabPLine: {
            const int64_t address = uint32_t(ReadInt32());
            // The top bit of the size is masked off before use.
            const int64_t size = uint32_t(ReadInt32()) & 0x7FFFFFFFu;
            if (compressed) ReadInt32();  // the label point
            ReadOrigin();
            ReadBoundingBox(compressed);
            // This keeps the reserve below from being sized past the file.
            if (size > fileSize) Corrupt("data size");
            // For example, a compressed size of 40 gives 10 vertices.
            const int64_t count = size / (compressed ? 4 : 8);
            MoveTo(address);
            object.Parts.push_back(0);
            object.Points.reserve(size_t(count));
            for (int64_t v = 0; v < count; ++v) object.Points.push_back(ReadCoordinate(compressed));
            object.kind = TGIS_TabObject::Arc;
            break;
        }
        case tabRegionC:
        case tabRegion:
        case tabV450RegionC:
        case tabV450Region:
        case tabMultiPLineC:
        case tabMultiPLine:
        case tabV450MultiPLineC:
        case tabV450MultiPLine: {
            const int64_t address = uint32_t(ReadInt32());
            const int64_t size = uint32_t(ReadInt32()) & 0x7FFFFFFFu;
            const int32_t sections = ReadInt16();
            if (compressed) ReadInt32();  // the label point
            ReadOrigin();
            ReadBoundingBox(compressed);
            if (size > fileSize) Corrupt("data size");
            const bool wide = t == tabV450RegionC || t == tabV450Region || t == tabV450MultiPLineC ||
                              t == tabV450MultiPLine;
            ReadSections(compressed, wide, address, size, sections, object);
            const bool region = t == tabRegionC || t == tabRegion || t == tabV450RegionC || t == tabV450Region;
            object.kind = region ? TGIS_TabObject::Polygon : TGIS_TabObject::Arc;
            break;
        }
        case tabTextC:
        case tabText: {
            if (compressed) ReadBlockOrigin();
            const int64_t address = uint32_t(ReadInt32());
            const int32_t length = ReadInt16();
            // Three 16-bit and six 8-bit values after the length are skipped in order.
            for (int k = 0; k < 3; ++k) ReadInt16();
            for (int k = 0; k < 6; ++k) ReadByte();
            const TGIS_Point anchor = ReadCoordinate(compressed);
            if (length < 0) Corrupt("text length");
            if (length > 0) {
                MoveTo(address);
                object.Label.reserve(size_t(length));
                for (int32_t k = 0; k < length; ++k) object.Label.push_back(char(ReadByte()));
            }
            object.Parts.push_back(0);
            object.Points.push_back(anchor);
            object.kind = TGIS_TabObject::Point;
            break;
        }
        // Types without a shape return true with kind None.
        default: break;
        }
    } catch (const EGIS_TabCorrupt&) {
        // Also an object that the zeros of a cut made look corrupt.
        CheckThrough(reach_);
        object.kind = TGIS_TabObject::None;
        object.Parts.clear();
        object.Points.clear();
        object.Label.clear();
        return false;
    }
    // A complete read is checked as well, so that a cut after mapping is reported.
    CheckThrough(reach_);
    return true;
}

// ---- ".id" ----

TGIS_FileTAB_ID::TGIS_FileTAB_ID(const std::string& path) {
    struct stat st {};
    // A zero-length regular file leaves map_ null and Count 0, so every ReadOffset returns 0.
    if (DiskStat(path, st) && S_ISREG(st.st_mode) && st.st_size == 0) return;
    map_ = std::make_unique<TGIS_MappedStream>(path, false);
    // Four bytes per id, with the count capped at INT32_MAX.
    Count = int32_t(std::min<int64_t>(map_->Size() / 4, INT32_MAX));
}

int32_t TGIS_FileTAB_ID::ReadOffset(int32_t id) {
    QM_ASSERT(id >= 1, "TGIS_FileTAB_ID.ReadOffset");
    if (id > Count) return LastOffset = 0;
    // Id n is at byte 4(n - 1), computed in 64 bits; for example, id 3 is read at byte 8.
    LastOffset = Le32(map_->Memory() + int64_t(id - 1) * 4);
    // A deleted object's 0 and the zeros of a cut look alike.
    map_->CheckThrough(int64_t(id) * 4);
    return LastOffset;
}
