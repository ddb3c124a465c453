/*
 * Reads and writes the headers, record headers and bodies of the ".shp" file and the entries of
 * its ".shx" index. Integers are big- or little-endian by field and are packed by hand from bytes.
 * A read walks ReadHeader, then ReadRecordHeader and RecordBody for each record, with bodies taken
 * in place from the mapping. A write appends record headers, bodies and index entries at the end
 * of the file, and WriteHeader then writes the header at offset 0 with the file's length at that
 * time. Polygon bodies get their rings reoriented on the way out, and multipatch bodies can be
 * turned into polygon bodies.
 */
#include "gis/layers/GisFileSHP.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gis/layers/GisLayerVector.h"

namespace {

// Both files start with this header: the records of ".shp" and the entries of ".shx" begin at this
// offset.
constexpr int64_t kHeaderSize = 100;

// Assembled unsigned, then cast, so a set top bit gives a negative value; bytes 00 00 27 0A give
// 9994.
int32_t GetBig(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
}
int32_t GetLittle(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
// The eight bytes are copied in the host's order; memcpy avoids an unaligned read from the
// mapping.
double GetDouble(const uint8_t* p) {
    double d;
    std::memcpy(&d, p, 8);
    return d;
}
void PutBig(uint8_t* p, int32_t v) {
    const uint32_t u = uint32_t(v);
    p[0] = uint8_t(u >> 24);
    p[1] = uint8_t(u >> 16);
    p[2] = uint8_t(u >> 8);
    p[3] = uint8_t(u);
}
void PutLittle(uint8_t* p, int32_t v) {
    const uint32_t u = uint32_t(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}

// Signed halving towards zero, as the length and offset words are counted.
int32_t Words(int64_t bytes) { return int32_t(bytes / 2); }


// Rings of a polygon body as other readers expect them: outer rings (inside an even number of others) clockwise,
// holes counter-clockwise. GDAL takes a counter-clockwise ring for a hole, so a shape drawn the other way round
// would come back with its hole as the outer ring. Gives false when the body is as wanted or not well-formed.
bool OrientRings(std::vector<uint8_t>& body) {
    // A polygon body is a 32-byte box, the part and point counts, 4 bytes per part start, then 16
    // bytes per point. One 5-point ring takes exactly 40+4+80 = 124 bytes, so a body with any
    // bytes after its points is left as it is.
    const size_t size = body.size();
    if (size < 40) return false;
    const int64_t parts = GetLittle(&body[32]), points = GetLittle(&body[36]);
    if (parts < 1 || points < 0 || 40 + parts * 4 + points * 16 != int64_t(size)) return false;
    const uint8_t* base = &body[size_t(40 + parts * 4)];
    std::vector<std::pair<int64_t, int64_t>> rings;  // first point, end
    // A ring runs from its part start to the next part's start; the last ring runs to the point
    // count.
    for (int64_t i = 0; i < parts; ++i) {
        const int64_t from = GetLittle(&body[size_t(40 + i * 4)]);
        const int64_t to = i + 1 < parts ? GetLittle(&body[size_t(44 + i * 4)]) : points;
        if (from < 0 || to < from || to > points) return false;
        rings.emplace_back(from, to);
    }
    auto x = [&](int64_t k) { return GetDouble(base + k * 16); };
    auto y = [&](int64_t k) { return GetDouble(base + k * 16 + 8); };
    // Even-odd test: counts the edges that cross the horizontal line through (px, py) to the right
    // of the point.
    auto inside = [&](const std::pair<int64_t, int64_t>& r, double px, double py) {
        bool in = false;
        // b starts at the ring's last point, so the closing edge from last to first is counted
        // too.
        for (int64_t a = r.first, b = r.second - 1; a < r.second; b = a++)
            if ((y(a) > py) != (y(b) > py) && px < (x(b) - x(a)) * (py - y(a)) / (y(b) - y(a)) + x(a)) in = !in;
        return in;
    };
    bool changed = false;
    for (const auto& r : rings) {
        // Rings of fewer than three points have no area and are never flipped.
        if (r.second - r.first < 3) continue;
        double area = 0;
        // For the square (0,0),(0,1),(1,1),(1,0) the terms are 0, 0, 2 and 0, so the sum is 2,
        // which is positive for clockwise.
        for (int64_t a = r.first, b = r.second - 1; a < r.second; b = a++) area += (x(a) - x(b)) * (y(a) + y(b));
        // Degenerate or overflowing rings are left as written.
        if (area == 0 || !std::isfinite(area)) continue;
        // Depth is the number of other rings that hold this ring's first point; an even depth
        // makes it an outer ring.
        int depth = 0;
        for (const auto& other : rings)
            if (&other != &r && other.second - other.first >= 3 && inside(other, x(r.first), y(r.first))) ++depth;
        const bool clockwise = area > 0;  // the sum above is twice the area, positive for clockwise
        if (clockwise == (depth % 2 == 0)) continue;
        // Reversing the ring's 16-byte points in place keeps it inside the same index span, so the
        // part starts stay valid. A closed ring stays closed because its equal first and last
        // points trade places.
        uint8_t* p = &body[size_t(40 + parts * 4)];
        for (int64_t a = r.first, b = r.second - 1; a < b; ++a, --b)
            for (int k = 0; k < 16; ++k) std::swap(p[a * 16 + k], p[b * 16 + k]);
        changed = true;
    }
    return changed;
}

}  // namespace

// The units digit picks the geometry and the tens digit picks the plain, Z or M form. Any other
// code, 0 included, gives the null type.
uint8_t TGIS_FileSHPInternal::KernelType(int32_t code) {
    switch (code) {
    case 1:
    case 11:
    case 21: return gisShapeTypePoint;
    case 3:
    case 13:
    case 23: return gisShapeTypeArc;
    case 5:
    case 15:
    case 25:
    case kMultiPatchCode: return gisShapeTypePolygon;
    case 8:
    case 18:
    case 28: return gisShapeTypeMultipoint;
    default: return gisShapeTypeNull;
    }
}

// Only plain two-dimensional codes are written. Any kernel type without a case here, null
// included, maps to 1, which is why WriteRecordHeader handles null itself.
int32_t TGIS_FileSHPInternal::TypeCode(uint8_t kernelType) {
    switch (kernelType) {
    case gisShapeTypeArc: return 3;
    case gisShapeTypePolygon: return 5;
    case gisShapeTypeMultipoint: return 8;
    default: return 1;
    }
}

void TGIS_FileSHPInternal::ReadHeader() {
    if (Size() < kHeaderSize) throw EGIS_Exception(GIS_RS_ERR_BADFORMAT, Path(), 0);
    const uint8_t* h = Memory();
    FileCode = GetBig(h);
    for (int i = 0; i < 5; ++i) Unused[i] = GetBig(h + 4 + 4 * i);
    // The length word counts 16-bit words: 50 words are the 100 bytes of a header-only file.
    FileLength = int64_t(GetBig(h + 24)) * 2;
    Version = GetLittle(h + 28);
    ShapeType = GetLittle(h + 32);
    Extent = {GetDouble(h + 36), GetDouble(h + 44), GetDouble(h + 52), GetDouble(h + 60)};
    // The ranges are kept as raw big-endian words and written back with PutBig, so their bytes
    // round-trip unchanged.
    for (int i = 0; i < 8; ++i) ZMRange[i] = uint32_t(GetBig(h + 68 + 4 * i));
    CheckView();
    Seek(kHeaderSize, soFromBeginning);
}

void TGIS_FileSHPInternal::WriteHeader() {
    uint8_t h[kHeaderSize] = {};
    PutBig(h, FileCode);
    for (int i = 0; i < 5; ++i) PutBig(h + 4 + 4 * i, Unused[i]);
    // An empty stream is counted as its header alone, so the length word never drops below 50.
    const int64_t size = Size() < kHeaderSize ? kHeaderSize : Size();
    PutBig(h + 24, Words(size));
    PutLittle(h + 28, Version);
    PutLittle(h + 32, ShapeType);
    const double e[4] = {Extent.XMin, Extent.YMin, Extent.XMax, Extent.YMax};
    std::memcpy(h + 36, e, 32);
    // The extent doubles above are copied in host order; the Z and M words go back exactly as
    // ReadHeader took them.
    for (int i = 0; i < 8; ++i) PutBig(h + 68 + 4 * i, int32_t(ZMRange[i]));
    Seek(0, soFromBeginning);
    WriteBuffer(h, kHeaderSize);
    FileLength = size;
}

bool TGIS_FileSHP::ReadRecordHeader() {
    const int64_t at = Position();
    // What looks like the end of the records may be the zeros a cut left.
    if (at < 0 || at > Size() - 8) {
        CheckSize();
        return false;
    }
    const uint8_t* p = Memory() + at;
    const int32_t number = GetBig(p);
    const int32_t words = GetBig(p + 4);
    // Also what a shape built over the body before this one found lost.
    CheckView();
    // The content must at least hold the 4-byte type word (two words) and fit within the bytes
    // after the record header.
    if (words < 2 || int64_t(words) * 2 > Size() - at - 8) {
        CheckSize();
        return false;
    }
    RecordNumber = number;
    ContentLength = words;
    RecordTypeCode = GetLittle(p + 8);
    CheckThrough(at + 8 + int64_t(words) * 2);
    RecordKernelType = KernelType(RecordTypeCode);
    // Skips the number, the length and the type word; the position is then at the body that
    // RecordBody returns.
    Seek(12, soFromCurrent);
    return true;
}

const uint8_t* TGIS_FileSHP::RecordBody(size_t& size) {
    // The type word is excluded: a content length of 10 words gives 20 bytes, of which 16 are
    // body.
    size = size_t(int64_t(ContentLength) * 2 - 4);
    const uint8_t* body = Memory() + Position();
    Seek(int64_t(size), soFromCurrent);
    return body;
}

bool TGIS_FileSHP::MultiPatchToPolygon(const uint8_t* body, size_t size, std::vector<uint8_t>& polygon) {
    polygon.clear();
    if (size < 40) return false;
    const int64_t parts = GetLittle(body + 32), points = GetLittle(body + 36);
    // A multipatch puts 4 bytes of part type after each part start, and Z data may follow the
    // points, so only a minimum size is checked.
    if (parts < 1 || points < 0 || 40 + parts * 8 + points * 16 > int64_t(size)) return false;
    const uint8_t* xy = body + 40 + parts * 8;
    // First point and end of each part, and its type.
    std::vector<std::pair<int32_t, int32_t>> runs;
    for (int64_t i = 0; i < parts; ++i) {
        const int64_t from = GetLittle(body + 40 + i * 4);
        const int64_t to = i + 1 < parts ? GetLittle(body + 44 + i * 4) : points;
        if (from < 0 || to < from || to > points) return false;
        const int32_t type = GetLittle(body + 40 + parts * 4 + i * 4);
        // Type 0 is a strip and type 1 a fan; each triangle is stored as two runs. Types 2 to 5
        // are kept whole as rings, and other types are dropped.
        if (type == 0 || type == 1) {
            // Strip: (i, i+1, i+2); fan: (first, i+1, i+2).
            for (int64_t k = from; k + 2 < to; ++k) {
                const int64_t a = type == 0 ? k : from;
                runs.emplace_back(int32_t(a), -1);
                runs.emplace_back(int32_t(k + 1), int32_t(k + 2));
            }
        } else if (type >= 2 && type <= 5 && to > from) {
            runs.emplace_back(int32_t(from), int32_t(to));
        }
    }
    // A triangle is the pair (a, -1), (b, c): the ring a b c a.
    int64_t outParts = 0, outPoints = 0;
    // Each triangle becomes one part of four points: a strip of 5 points gives 3 parts and 12
    // points.
    for (size_t i = 0; i < runs.size(); ++i) {
        ++outParts;
        if (runs[i].second < 0) {
            outPoints += 4;
            ++i;
        } else {
            outPoints += runs[i].second - runs[i].first;
        }
    }
    // Counts must fit the format's 32-bit words, and a body with no ring left gives false.
    if (outParts == 0 || outParts > INT32_MAX || outPoints > INT32_MAX) return false;
    polygon.resize(size_t(40 + outParts * 4 + outPoints * 16));
    // The bounding box is carried over unchanged.
    std::memcpy(polygon.data(), body, 32);
    PutLittle(&polygon[32], int32_t(outParts));
    PutLittle(&polygon[36], int32_t(outPoints));
    uint8_t* start = &polygon[40];
    uint8_t* out = &polygon[size_t(40 + outParts * 4)];
    int32_t written = 0;
    auto copy = [&](int64_t k) {
        std::memcpy(out, xy + k * 16, 16);
        out += 16;
        ++written;
    };
    for (size_t i = 0; i < runs.size(); ++i) {
        // Each part starts at the number of points written so far.
        PutLittle(start, written);
        start += 4;
        if (runs[i].second < 0) {
            const int64_t a = runs[i].first, b = runs[i + 1].first, c = runs[i + 1].second;
            for (int64_t k : {a, b, c, a}) copy(k);
            ++i;
        } else {
            for (int64_t k = runs[i].first; k < runs[i].second; ++k) copy(k);
        }
    }
    return true;
}

void TGIS_FileSHP::WriteRecordHeader(int32_t number, int32_t contentLength, uint8_t kernelType) {
    uint8_t h[12];
    PutBig(h, number);
    PutBig(h + 4, contentLength);
    // The content length comes from the caller in 16-bit words; a null shape is written with type
    // code 0.
    PutLittle(h + 8, kernelType == gisShapeTypeNull ? 0 : TypeCode(kernelType));
    Seek(0, soFromEnd);
    WriteBuffer(h, 12);
}

void TGIS_FileSHP::WriteBody(const TGIS_Shape& shape) {
    if (!shape.HasGeometry()) return;
    Seek(0, soFromEnd);
    if (shape.ShapeType() == gisShapeTypePolygon) {
        // Reorientation works on a copy, so the shape's own geometry buffer is never changed.
        std::vector<uint8_t> body(shape.Geometry(), shape.Geometry() + shape.GeometrySize());
        if (OrientRings(body)) {
            WriteBuffer(body.data(), int64_t(body.size()));
            return;
        }
    }
    WriteBuffer(shape.Geometry(), int64_t(shape.GeometrySize()));
}

void TGIS_FileSHX::ReadHeader() {
    TGIS_FileSHPInternal::ReadHeader();
    // Entries are 8 bytes each and a trailing partial entry is ignored: a 124-byte file holds 3.
    EntryCount = int32_t((Size() - kHeaderSize) / 8);
}

bool TGIS_FileSHX::ReadEntry(int32_t record, int64_t& offset, int32_t& contentLength) {
    if (record < 1 || record > EntryCount) return false;
    const uint8_t* p = Memory() + kHeaderSize + int64_t(record - 1) * 8;
    // The index stores offsets in 16-bit words, doubled here to bytes and halved again by
    // WriteEntry.
    offset = int64_t(GetBig(p)) * 2;
    contentLength = GetBig(p + 4);
    CheckThrough(kHeaderSize + int64_t(record) * 8);
    return true;
}

void TGIS_FileSHX::WriteEntry(int64_t offset, int32_t contentLength) {
    uint8_t e[8];
    PutBig(e, Words(offset));
    PutBig(e + 4, contentLength);
    Seek(0, soFromEnd);
    WriteBuffer(e, 8);
}
