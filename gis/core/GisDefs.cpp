/*
 * Implements the kernel's out-of-line helpers: extent and segment geometry, the kernel exception's
 * text and number, paths and their companion files, code page conversion, a tick count and number
 * text. The exception takes its ErrorCode from the message template's leading four digits and
 * fills the template only when its '%' count fits the arguments. Companion lookup builds on
 * GisChangeExt, which keeps the blanks that end a name. Number text goes through a guard that
 * holds the decimal separator at '.' for the call and restores it afterwards.
 */
#include "gis/core/GisDefs.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/FileIO.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

TGIS_Extent GisExtentIntersection(const TGIS_Extent& a, const TGIS_Extent& b) {
    if (!GisExtentsOverlap(a, b)) return {0, 0, 0, 0};
    return {GisMaxDouble(a.XMin, b.XMin), GisMaxDouble(a.YMin, b.YMin), GisMinDouble(a.XMax, b.XMax),
            GisMinDouble(a.YMax, b.YMax)};
}

namespace {
// Position of the foot of the perpendicular from P along AB: 0 at A, 1 at B.
double SegmentParameter(const TGIS_Point& a, const TGIS_Point& b, const TGIS_Point& p, double l2) {
    // The dot product of AP and AB over the squared length. For A=(0,0), B=(2,0), P=(1,5): (0*0 +
    // 1*2)/4 = 0.5.
    return ((a.Y - p.Y) * (a.Y - b.Y) - (a.X - p.X) * (b.X - a.X)) / l2;
}
}  // namespace

double GisSegmentPointDistance(const TGIS_Point& a, const TGIS_Point& b, const TGIS_Point& p) {
    // A zero-length segment would make l2 zero, so it is measured as a point.
    if (GisIsSamePoint(a, b)) return GisPointDistance(a, p);
    double l2 = (b.X - a.X) * (b.X - a.X) + (b.Y - a.Y) * (b.Y - a.Y);
    double u = SegmentParameter(a, b, p, l2);
    if (u >= 0 && u <= 1)
        return std::fabs(((a.Y - p.Y) * (b.X - a.X) - (a.X - p.X) * (b.Y - a.Y)) / l2) * std::sqrt(l2);
    // The foot falls outside the segment, so the nearer endpoint gives the distance.
    return GisMinDouble(GisPointDistance(a, p), GisPointDistance(b, p));
}

TGIS_Point GisSegmentNearestPoint(const TGIS_Point& a, const TGIS_Point& b, const TGIS_Point& p) {
    if (GisIsSamePoint(a, b)) return a;
    double l2 = (b.X - a.X) * (b.X - a.X) + (b.Y - a.Y) * (b.Y - a.Y);
    double u = SegmentParameter(a, b, p, l2);
    if (u >= 0 && u <= 1) return {a.X + u * (b.X - a.X), a.Y + u * (b.Y - a.Y)};
    // On a tie, B is returned.
    return GisPointDistance(a, p) < GisPointDistance(b, p) ? a : b;
}

namespace {
std::string FormatMessage(const std::string& templ, const std::string& s, int i) {
    int percents = 0;
    // Every '%' counts, so the count picks which argument list the template gets.
    for (char c : templ) percents += c == '%';
    try {
        if (percents == 1) return Format(templ, {s});
        // Two markers take the number first and then the text, as in "Error %d during mapping file
        // \"%s\"" and "%d%s".
        if (percents == 2) return Format(templ, {i, s});
    } catch (const Exception&) {
    }
    // No marker, more than two, or a Format failure leaves the raw template as the message.
    return templ;
}

int MessageNumber(const std::string& templ) {
    // Anything other than four leading digits gives 0; "0034 File ..." gives 34.
    if (templ.size() < 4) return 0;
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        if (templ[k] < '0' || templ[k] > '9') return 0;
        n = n * 10 + (templ[k] - '0');
    }
    return n;
}
}  // namespace

EGIS_Exception::EGIS_Exception(const std::string& templ, const std::string& strParam, int intParam)
    : Exception(FormatMessage(templ, strParam, intParam)),
      ErrorCode(MessageNumber(templ)),
      StrParam(strParam),
      IntParam(intParam) {}

Variant GisDefaultFieldValue(int fieldType) {
    switch (fieldType) {
    case 0: return Variant(std::string());
    case 1:
    case 2: return Variant(0.0);
    case 3: return Variant(false);
    case 4: return Variant::FromDate(Now());
    default: return Variant();
    }
}

std::string GisPathWithoutExt(const std::string& path) {
    return path.substr(0, path.size() - ExtractFileExt(path).size());
}

std::string GisChangeExt(const std::string& path, const std::string& ext) {
    const std::string own = ExtractFileExt(path);
    size_t end = own.size();
    while (end > 0 && static_cast<unsigned char>(own[end - 1]) <= ' ') --end;
    return GisPathWithoutExt(path) + ext + own.substr(end);
}

std::string GisCompanionPath(const std::string& path, const std::string& ext) {
    const std::string own = ExtractFileExt(path);
    // Upper only when the extension has letters and all of them are capitals; ".123" counts as
    // lower.
    const bool upper = !own.empty() && own == UpperCase(own) && own != LowerCase(own);
    const std::string first = GisChangeExt(path, upper ? UpperCase(ext) : ext);
    const std::string second = GisChangeExt(path, upper ? ext : UpperCase(ext));
    // The name in the matching case wins unless it is missing and the other case exists.
    if (DiskExists(first) || !DiskExists(second)) return first;
    return second;
}

std::string GisCanonicalPath(const std::string& path) {
    std::string disk;
    // realpath succeeds only for an existing file; any failure along the way falls back to
    // ExpandFileName.
    if (GbkToDiskName(path, disk))
        if (char* real = realpath(disk.c_str(), nullptr)) {
            std::string gbk;
            const bool ok = DiskNameToGbk(real, gbk);
            std::free(real);
            if (ok) return gbk;
        }
    return ExpandFileName(path);
}

const char* GisCodePageEncoding(int codePage) {
    switch (codePage) {
    case 0:  // the system ANSI code page
    case 936: return "CP936";
    case 437: return "CP437";
    case 850: return "CP850";
    case 852: return "CP852";
    case 866: return "CP866";
    case 874: return "CP874";
    case 932: return "CP932";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 1361: return "JOHAB";
    case 10000: return "MACINTOSH";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 20936: return "GB2312";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 28595: return "ISO-8859-5";
    case 54936: return "GB18030";
    case 65001: return "UTF-8";
    default: return nullptr;
    }
}

std::string GisConvertCodePage(const std::string& text, int fromCodePage, int toCodePage) {
    const char* from = GisCodePageEncoding(fromCodePage);
    const char* to = GisCodePageEncoding(toCodePage);
    if (!from || !to || text.empty()) return text;
    return ConvertText(text, to, from);
}

int32_t GisTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds in milliseconds plus the millisecond part, truncated to 32 bits, then reduced below
    // 0x7FFFFFFF so the result is never negative.
    uint32_t ticks = static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
    return static_cast<int32_t>(ticks % 0x7FFFFFFFu);
}

namespace {
// Sets '.' for the lifetime of the guard and restores the process separator however the scope ends.
class DotSeparator {
public:
    DotSeparator() : saved_(GetDecimalSeparator()) { SetDecimalSeparator('.'); }
    ~DotSeparator() { SetDecimalSeparator(saved_); }
    DotSeparator(const DotSeparator&) = delete;
    DotSeparator& operator=(const DotSeparator&) = delete;

private:
    char saved_;
};
}  // namespace

double GisStrToFloat(const std::string& text) {
    double v;
    {
        // The inner block ends the guard before StrToFloat runs, so the fallback reads the
        // process's own separator.
        DotSeparator dot;
        if (TryStrToFloat(text, v)) return v;
    }
    return StrToFloat(text);
}

std::string GisFloatToStr(double value) {
    DotSeparator dot;
    return FloatToStr(value);
}
