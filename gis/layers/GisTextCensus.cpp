#include "gis/layers/GisTextCensus.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/rtl/CodePage.h"
#include "platform/rtl/TextConverter.h"

namespace {

constexpr int kNamed = int(GisTextReading::Named), kGbk = int(GisTextReading::Gbk), kUtf8 = int(GisTextReading::Utf8);
// A reading must beat the one taken by default by this much: a tie keeps the bytes as the header says.
constexpr double kMargin = 2;

// The log-likelihood of a Chinese character of each rank (GisTextCensus::Rank); a traditional one as common as
// the first level, once the table is taken to be in traditional characters, which is rarer here: once a table.
constexpr int kTraditional = 5;
constexpr double kRankScore[] = {0, -8.3, -10.7, -11, -16, -8.3};
constexpr double kTraditionalTable = -3;
// What a letter of ASCII in a word costs every reading (about one in twenty), and a sign such as ^ _ | ~.
constexpr double kAsciiLetter = 3, kAsciiSign = 4;
// The most that how values look (a name of two Greek letters, "Tomè") may weigh against a reading.
constexpr double kLooks = 8;
// The case of a short word: small, capitals, a capital first, any other.
enum WordCase { kSmall, kCapitals, kCapitalFirst, kOtherCase };
// What a short word of Greek or Cyrillic letters costs that is written as no word of its script is: in another
// case than most of the table's, with a letter where none stands, or without a vowel.
constexpr double kOddWord = 10;

// Whether the bytes are a character of Big5's first level, those in common use.
bool Big5FirstLevel(const std::string& big5) {
    if (big5.size() != 2) return false;
    const uint8_t lead = uint8_t(big5[0]), trail = uint8_t(big5[1]);
    return (lead >= 0xA4 && lead <= 0xC5) || (lead == 0xC6 && trail <= 0x7E);
}

bool AsciiLetter(uint32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool AsciiAlnum(uint32_t c) { return AsciiLetter(c) || (c >= '0' && c <= '9'); }

// Scripts of letters beyond ASCII. Japanese kana count as Chinese, which Japanese writes them with; each Indic
// script has a block of its own.
enum ScriptId : int { kNoScript, kLatin, kGreek, kCyrillic, kHan, kArmenian, kHebrew, kArabic, kThai, kLao, kTibetan,
                    kMyanmar, kGeorgian, kHangul, kEthiopic, kKhmer, kMongolian, kIndic };

struct ScriptRange {
    uint32_t first, last;
    ScriptId script;
};
constexpr ScriptRange kScriptRanges[] = {
    {0x531, 0x587, kArmenian},   {0x5D0, 0x5F4, kHebrew},   {0x620, 0x652, kArabic},     {0x66E, 0x6D5, kArabic},
    {0x6FA, 0x6FF, kArabic},     {0x750, 0x77F, kArabic},
    {0xE01, 0xE5B, kThai},       {0xE81, 0xEDF, kLao},      {0xF00, 0xFDA, kTibetan},    {0x1000, 0x109F, kMyanmar},
    {0x10A0, 0x10FF, kGeorgian}, {0x1100, 0x11FF, kHangul}, {0x1200, 0x139F, kEthiopic}, {0x1780, 0x17F9, kKhmer},
    {0x1800, 0x18AF, kMongolian}, {0x1C90, 0x1CBF, kGeorgian}, {0x2D80, 0x2DDF, kEthiopic}, {0x3041, 0x30FF, kHan},
    {0x3131, 0x318E, kHangul},   {0x31F0, 0x31FF, kHan},    {0xAC00, 0xD7A3, kHangul},   {0xFB1D, 0xFB4F, kHebrew},
    {0xFB50, 0xFDFF, kArabic},   {0xFE70, 0xFEFC, kArabic}, {0xFF66, 0xFF9F, kHan},
};

int Script(uint32_t c) {
    if (c < 0xC0) return kNoScript;
    if ((c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || c == 0x259 || (c >= 0x1E00 && c <= 0x1EFF))
        return kLatin;
    if (c >= 0x386 && c <= 0x3CE && c != 0x387) return kGreek;
    // The letters of today's languages; the rest of the block is old Slavonic, as Chinese read as UTF-8 gives.
    if (c >= 0x400 && c <= 0x45F) return kCyrillic;
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF)) return kHan;
    // Devanagari to Sinhala, a block each.
    if (c >= 0x900 && c <= 0xDFF) return kIndic + int((c - 0x900) >> 7);
    // In order of their first code points.
    for (const ScriptRange& r : kScriptRanges) {
        if (c < r.first) break;
        if (c <= r.last) return r.script;
    }
    return kNoScript;
}

bool Upper(uint32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z';
    if (c >= 0xC0 && c <= 0xDE) return true;
    // Latin Extended-A pairs capitals with small letters, the capital first, but for those from Ĺ to Ň and
    // from Ź to Ž.
    if (c >= 0x100 && c <= 0x17F)
        return c == 0x178 || ((c >= 0x139 && c <= 0x148) || c >= 0x179 ? c % 2 == 1 : c % 2 == 0 && c != 0x138);
    if (c >= 0x386 && c <= 0x3AB) return true;
    if (c >= 0x400 && c <= 0x42F) return true;
    return c >= 0x531 && c <= 0x556;
}

// Whether a Greek or Cyrillic letter is a vowel; the Cyrillic р and ъ count, as Serbian and Bulgarian write them
// in words of no other.
bool Vowel(uint32_t c) {
    if (c >= 0x386 && c <= 0x390) return c != 0x387 && c != 0x38B && c != 0x38D;
    if (c >= 0x391 && c <= 0x3AB) c += 0x20;
    if (c >= 0x3AC && c <= 0x3CE)
        return c <= 0x3B1 || c >= 0x3CA || c == 0x3B5 || c == 0x3B7 || c == 0x3B9 || c == 0x3BF || c == 0x3C5 ||
               c == 0x3C9;
    if (c >= 0x400 && c <= 0x40F) c += 0x50;
    else if (c >= 0x410 && c <= 0x42F) c += 0x20;
    constexpr uint64_t kVowels = [] {
        uint64_t mask = 0;
        for (const char16_t v : std::u16string_view(u"аеиоруъыэюяѐёєіїѝў")) mask |= uint64_t(1) << (v - 0x430);
        return mask;
    }();
    return c >= 0x430 && c <= 0x45F && (kVowels >> (c - 0x430) & 1);
}

// Whether a word of Greek or Cyrillic letters holds one where no word of the script has it: a second accent, a
// diaeresis not after a vowel, a final sigma before its end or a sigma at it, ъ ы ь first, what Unicode leaves
// unassigned.
bool Misplaced(const uint32_t* w, size_t length) {
    int accents = 0;
    for (size_t k = 0; k < length; ++k) {
        const uint32_t c = w[k];
        accents += (c >= 0x386 && c <= 0x390) || (c >= 0x3AC && c <= 0x3B0) || (c >= 0x3CC && c <= 0x3CE);
        const bool diaeresis = c == 0x390 || c == 0x3B0 || c == 0x3AA || c == 0x3AB || c == 0x3CA || c == 0x3CB;
        const bool sign = (c >= 0x42A && c <= 0x42C) || (c >= 0x44A && c <= 0x44C);
        const bool last = k + 1 == length;
        if ((diaeresis && !(k > 0 && Vowel(w[k - 1]))) || (c == 0x3C2 && !last) || (c == 0x3C3 && last) ||
            (sign && k == 0) || c == 0x38B || c == 0x38D || c == 0x3A2)
            return true;
    }
    return accents > 1;
}

// Scripts whose words start with a capital where a name does.
bool Cased(int script) { return script == kLatin || script == kGreek || script == kCyrillic || script == kArmenian; }

// How rare a character beyond ASCII that is no letter of the scripts above is, by what stands beside it
// (`digit`: a digit of ASCII, a blank between them or not).
double Rarity(uint32_t c, uint32_t before, uint32_t after, bool digit) {
    // Signs of numbers and their units: 25°C, ±0.5 m, 3×4, 5‰.
    if (digit && ((c >= 0xB0 && c <= 0xB3) || c == 0xB5 || c == 0xB9 || (c >= 0xBC && c <= 0xBE) || c == 0xD7 ||
                  c == 0xF7 || c == 0x2030 || c == 0x2032 || c == 0x2033 || c == 0x2103 || c == 0x2109 || c == 0x2212))
        return 3;
    // Punctuation and signs that text of any language holds; Latin-1's signs less so.
    if (c == 0xA0 || c == 0xB7 || (c >= 0x2010 && c <= 0x206F) || c == 0x20AC || c == 0x2116 ||
        (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF5E))
        return 8;
    // Joiners inside words (Persian's between the parts of one).
    if ((c == 0x200C || c == 0x200D) && Script(before) && Script(after)) return 3;
    if ((c >= 0xA1 && c <= 0xBF) || c == 0xD7 || c == 0xF7) return 10;
    // Beyond the BMP: symbols, rare Chinese, and planes with nothing in them.
    if (c >= 0x40000) return 40;
    if (c >= 0x10000) return 16;
    // Greek's archaic and Coptic letters and old Slavonic ones, which no text of today writes, as Chinese in GBK
    // read as UTF-8 gives.
    if ((c >= 0x3CF && c <= 0x3FF) || (c >= 0x460 && c <= 0x489)) return 20;
    // Letters of other scripts stand in words.
    auto near = [c](uint32_t d) { return d >= 0x80 && d >> 7 == c >> 7; };
    return near(before) || near(after) ? 9 : 20;
}

// The length of a well-formed UTF-8 character at p[0..left), or, `cut`, that of one cut short by the end; 0
// for neither.
size_t Utf8Length(const uint8_t* p, size_t left, bool& cut) {
    cut = false;
    if (const size_t n = Utf8CharacterLength(p, left)) return n;
    const uint8_t lead = p[0];
    const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4                                   ? 4
                                                                                           : 0;
    if (!length || left >= length) return 0;
    for (size_t k = 1; k < left; ++k)
        if ((p[k] & 0xC0) != 0x80) return 0;
    cut = true;
    return left;
}

constexpr bool GbkTrail(uint64_t t) { return t >= 0x40 && t <= 0xFE && t != 0x7F; }
// Whether a GBK pair is of a character GBK adds to GB2312.
constexpr bool GbkAdded(uint8_t lead, uint8_t trail) { return lead <= 0xA0 || (lead >= 0xAA && trail <= 0xA0); }

// UTF-8 read as a machine of nine states, each named by a shift of six bits: a byte's row holds, at each
// state's shift, the shift of the state that byte leads to. Each byte then waits on one shift of the state before
// it, not on branches over the length of a character, which text of ASCII and other characters would mispredict.
// The narrower second bytes after E0, ED, F0 and F4 leave out overlong forms, surrogates and what lies past
// U+10FFFF, as Utf8CharacterLength does. GBK's machine of three states, named by shifts of three bits, sits in
// the same rows above UTF-8's, so that one pass over a value reads it both ways.
enum : uint64_t { kWhole = 0, kBroken = 6, kOneMore = 12, kTwoMore = 18, kAfterE0 = 24, kAfterED = 30,
                  kAfterF0 = 36, kAfterF1 = 42, kAfterF4 = 48 };
constexpr uint64_t kGbkAt = 54;
enum : uint64_t { kGbkPaired = 0, kGbkLead = 3, kGbkBroken = 6 };
struct ReadingRows {
    uint64_t row[256];
};
constexpr ReadingRows MakeReadingRows() {
    ReadingRows t{};
    for (uint64_t c = 0; c < 256; ++c) {
        const bool tail = c >= 0x80 && c <= 0xBF;
        const uint64_t lead = c < 0x80                  ? kWhole
                              : c >= 0xC2 && c <= 0xDF ? kOneMore
                              : c == 0xE0              ? kAfterE0
                              : c == 0xED              ? kAfterED
                              : c >= 0xE1 && c <= 0xEF ? kTwoMore
                              : c == 0xF0              ? kAfterF0
                              : c >= 0xF1 && c <= 0xF3 ? kAfterF1
                              : c == 0xF4              ? kAfterF4
                                                       : kBroken;
        t.row[c] = lead << kWhole | kBroken << kBroken | (tail ? kWhole : kBroken) << kOneMore |
                   (tail ? kOneMore : kBroken) << kTwoMore |
                   (c >= 0xA0 && c <= 0xBF ? kOneMore : kBroken) << kAfterE0 |
                   (c >= 0x80 && c <= 0x9F ? kOneMore : kBroken) << kAfterED |
                   (c >= 0x90 && c <= 0xBF ? kTwoMore : kBroken) << kAfterF0 |
                   (tail ? kTwoMore : kBroken) << kAfterF1 | (c >= 0x80 && c <= 0x8F ? kTwoMore : kBroken) << kAfterF4;
        const uint64_t gbkLead = c < 0x80 ? kGbkPaired : c >= 0x81 && c <= 0xFE ? kGbkLead : kGbkBroken;
        t.row[c] |= (gbkLead << kGbkPaired | (GbkTrail(c) ? kGbkPaired : kGbkBroken) << kGbkLead |
                     kGbkBroken << kGbkBroken) << kGbkAt;
    }
    return t;
}
constexpr ReadingRows kReadingRows = MakeReadingRows();

// Whether p[0..whole) is UTF-8, and whether p[0..n) reads as GBK pairs, a lead byte cut by the end of a full
// field left out.
struct Readable {
    bool utf8, gbk;
};
Readable Read(const uint8_t* p, size_t whole, size_t n, bool full) {
    uint64_t utf8 = kWhole, gbk = kGbkPaired;
    size_t i = 0;
    for (; i < whole; ++i) {
        const uint64_t row = kReadingRows.row[p[i]];
        utf8 = row >> (utf8 & 63);
        gbk = row >> (kGbkAt + (gbk & 7));
    }
    for (; i < n; ++i) gbk = kReadingRows.row[p[i]] >> (kGbkAt + (gbk & 7));
    return {(utf8 & 63) == kWhole, (gbk & 7) == kGbkPaired || ((gbk & 7) == kGbkLead && full)};
}

bool ReadsAsGbk(const uint8_t* p, size_t n, bool full) { return Read(p, 0, n, full).gbk; }

// Whether p[0..n) reads as GBK's pairs and GB18030's four-byte forms of what GBK lacks (a digit second and
// fourth), a character cut by the end of a full field left out. Such a form is never UTF-8, so this is asked
// only of what neither machine reads, apart from the loops that read the rest.
[[gnu::noinline]] bool ReadsAsGb18030(const uint8_t* p, size_t n, bool full) {
    auto digit = [](uint8_t b) { return b >= '0' && b <= '9'; };
    for (size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        if (p[i] == 0x80 || p[i] == 0xFF) return false;
        const size_t length = i + 1 < n && digit(p[i + 1]) ? 4 : 2;
        if (i + length > n) return full;
        if (length == 2 ? !GbkTrail(p[i + 1]) : p[i + 2] < 0x81 || p[i + 2] == 0xFF || !digit(p[i + 3])) return false;
        i += length;
    }
    return true;
}

// What a value a reading cannot read costs it, of `high` bytes beyond ASCII.
double Unreadable(size_t high) { return 20 + 8 * double(high); }

size_t HighBytes(const uint8_t* p, size_t n) {
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) k += p[i] >= 0x80;
    return k;
}

// What a value past those weighed tells: whether it reads as UTF-8 and as GBK (as Read), and its bytes beyond
// ASCII. Every value of a table may come here, so the bytes are sorted sixteen at a time into a bit each, and the
// characters checked on those bits 64 bytes at a time: a UTF-8 lead of two or three bytes is followed by as many
// continuation bytes as there are, and each GBK lead byte by a trail, the leads of a run of bytes that could lead
// taking every other one from its start. Values with bytes that neither reading takes this way (C0, C1, ED, F0
// to FF, as four-byte characters, Korean and broken text have them) and long ones are read byte by byte.
// `gaps`, when not null: bytes beyond ASCII, up to eight, asked after too (`gap` -1 where not looked for).
struct Told {
    bool utf8, gbk;
    int gap;
    size_t high;
};
[[gnu::always_inline]] inline Told Tell(const uint8_t* p, size_t whole, size_t n, bool full, const std::string* gaps) {
#if defined(__SSE2__)
    constexpr size_t kLongest = 256;
    if (n <= kLongest) {
        // The bytes of the last chunk, and zeros past them: the value may end where the readable bytes do.
        const size_t last = n & ~size_t(15), left = n - last;
        alignas(16) uint8_t end[64] = {};
        // In pieces of a fixed size, which overlap: a copy of a varying size calls for a loop.
        if (left >= 8) {
            std::memcpy(end, p + last, 8);
            std::memcpy(end + left - 8, p + n - 8, 8);
        } else if (left >= 4) {
            std::memcpy(end, p + last, 4);
            std::memcpy(end + left - 4, p + n - 4, 4);
        } else if (left > 0) {
            end[0] = p[last], end[left / 2] = p[last + left / 2], end[left - 1] = p[n - 1];
        }
        const auto chunk = [&](size_t at) {
            return at < last ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at))
                             : _mm_load_si128(reinterpret_cast<const __m128i*>(end + (at - last)));
        };
        const auto set = [](int c) { return _mm_set1_epi8(char(c)); };
        const __m128i zero = _mm_setzero_si128();
        // Bytes beyond ASCII, counted in each lane: sixteen chunks at most.
        __m128i highs = zero, others = zero, gapped = zero, gapBytes[8];
        const size_t gapCount = gaps ? gaps->size() : 0;
        for (size_t k = 0; k < gapCount; ++k) gapBytes[k] = set((*gaps)[k]);
        // 0101...: the even positions.
        constexpr uint64_t kEven = 0x5555555555555555u;
        // Carried from the word below: continuation bytes UTF-8 expects, the bit after an E0, a GBK trail.
        uint64_t expectedIn = 0, afterE0 = 0, trailIn = 0, led = 0;
        bool utf8 = true, gbk = true;
        for (size_t at = 0; at < n; at += 64) {
            // A bit for each byte: beyond ASCII; continuation (80 to BF); a lead of two or three bytes (C2 to EF)
            // and of three (E0 to EF); E0, whose second byte is narrower; 80 to 9F; 80, which leads no GBK pair;
            // what ends none (00 to 3F, 7F).
            uint64_t high = 0, tail = 0, lead = 0, lead3 = 0, e0 = 0, low = 0, x80 = 0, noTrail = 0;
            for (int c = 0; c < 4 && at + 16 * c < n; ++c) {
                // Compared as signed: bytes from 80 up are below those of ASCII, in their order.
                const __m128i x = chunk(at + 16 * c);
                const __m128i h = _mm_cmplt_epi8(x, zero), belowF0 = _mm_cmplt_epi8(x, set(0xF0));
                highs = _mm_sub_epi8(highs, h);
                for (size_t k = 0; k < gapCount; ++k) gapped = _mm_or_si128(gapped, _mm_cmpeq_epi8(x, gapBytes[k]));
                others = _mm_or_si128(others, _mm_or_si128(_mm_cmpeq_epi8(_mm_and_si128(x, set(0xFE)), set(0xC0)),
                                                           _mm_or_si128(_mm_cmpeq_epi8(x, set(0xED)),
                                                                        _mm_andnot_si128(belowF0, h))));
                const auto bits = [c](__m128i m) { return uint64_t(unsigned(_mm_movemask_epi8(m))) << (16 * c); };
                high |= bits(x);
                tail |= bits(_mm_cmplt_epi8(x, set(0xC0)));
                lead |= bits(_mm_and_si128(_mm_cmpgt_epi8(x, set(0xC1)), belowF0));
                lead3 |= bits(_mm_and_si128(_mm_cmpgt_epi8(x, set(0xDF)), belowF0));
                e0 |= bits(_mm_cmpeq_epi8(x, set(0xE0)));
                low |= bits(_mm_cmplt_epi8(x, set(0xA0)));
                x80 |= bits(_mm_cmpeq_epi8(x, set(0x80)));
                // 00 to 3F and 7F are those of ASCII that, one added, are at most 40 as signed bytes.
                noTrail |= bits(_mm_andnot_si128(h, _mm_cmplt_epi8(_mm_sub_epi8(x, set(-1)), set(0x41))));
            }
            const auto below = [at](size_t end) {
                return end >= at + 64 ? ~uint64_t(0) : end <= at ? 0 : (uint64_t(1) << (end - at)) - 1;
            };
            const uint64_t inWhole = below(whole), inN = below(n);
            lead &= inWhole, lead3 &= inWhole, e0 &= inWhole;
            utf8 = utf8 && (tail & inWhole) == (lead << 1 | lead3 << 2 | expectedIn) && !((e0 << 1 | afterE0) & low);
            expectedIn = lead >> 63 | lead3 >> 62, afterE0 = e0 >> 63;
            const uint64_t leads = high & ~x80 & ~trailIn;
            const uint64_t starts = leads & ~(leads << 1);
            const uint64_t evenRuns = leads & ~(leads + (starts & kEven));
            led = (evenRuns & kEven) | (leads & ~evenRuns & ~kEven);
            const uint64_t trails = led << 1 | trailIn;
            gbk = gbk && !(trails & noTrail & inN) && !(~trails & x80 & inN);
            trailIn = led >> 63;
        }
        // Continuation bytes expected past the last word; a GBK lead cut by the end of a field that is not full.
        utf8 = utf8 && !expectedIn;
        gbk = gbk && (full || !(led >> ((n - 1) % 64) & 1));
        alignas(16) uint64_t sums[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(sums), _mm_sad_epu8(highs, zero));
        const size_t high = size_t(sums[0] + sums[1]);
        const int gap = gaps ? _mm_movemask_epi8(gapped) != 0 : -1;
        if (_mm_movemask_epi8(others) == 0) return {utf8, gbk, gap, high};
        const Readable r = Read(p, whole, n, full);
        return {r.utf8, r.gbk, gap, high};
    }
#endif
    const Readable r = Read(p, whole, n, full);
    return {r.utf8, r.gbk, -1, HighBytes(p, n)};
}

}  // namespace

// Every text value read is asked this: words, the last one overlapping the one before, and no loop over the
// bytes of a short tail, whose varying length the branches would not foresee.
bool GisAsciiBytes(const uint8_t* p, size_t n) {
    uint64_t any = 0;
    if (n >= 8) {
        uint64_t word = 0;
        for (size_t i = 0; i + 8 <= n; i += 8) {
            std::memcpy(&word, p + i, 8);
            any |= word;
        }
        std::memcpy(&word, p + n - 8, 8);
        any |= word;
    } else if (n >= 4) {
        uint32_t head = 0, tail = 0;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + n - 4, 4);
        any = head | tail;
    } else if (n > 0) {
        any = p[0] | p[n / 2] | p[n - 1];
    }
    return !(any & 0x8080808080808080u);
}

// Where UTF-8 text ends once a character cut by its end is dropped.
size_t GisUtf8Whole(const uint8_t* p, size_t n) {
    size_t lead = n;
    while (lead > 0 && n - lead < 4 && (p[lead - 1] & 0xC0) == 0x80) --lead;
    if (lead == 0 || p[lead - 1] < 0xC2 || p[lead - 1] > 0xF4) return n;
    --lead;
    const size_t length = p[lead] <= 0xDF ? 2 : p[lead] <= 0xEF ? 3 : 4;
    return n - lead < length ? lead : n;
}

GisTextReading GisJudgeText(const GisTextEvidence& e) {
    // In this order, each must beat the one before: the code page named, GBK, UTF-8. A page that lacks a byte of
    // the text comes after GBK: it wins no tie.
    int order[] = {kNamed, kGbk, kUtf8};
    if (e.bad[kNamed]) std::swap(order[0], order[1]);
    int best = -1;
    for (const int r : order)
        if (e.possible[r] && (best < 0 || e.score[r] > e.score[best] + kMargin)) best = r;
    return GisTextReading(best);
}

GisTextCensus::GisTextCensus(const std::string& named) : pairs_(0x10000 / 64) {
    evidence_.possible[kGbk] = evidence_.possible[kUtf8] = true;
    if (!named.empty()) {
        evidence_.possible[kNamed] = true;
        // Each byte of the named code page alone: its character, or U+FFFD for none.
        std::string bytes(256, '\0'), wide;
        for (int b = 0; b < 256; ++b) bytes[size_t(b)] = char(b);
        single_.assign(256, 0xFFFD);
        if (ConvertEncoding(bytes, "UTF-32LE", named.c_str(), std::string("\xFD\xFF\0\0", 4), 1, wide) &&
            wide.size() == 256 * 4)
            std::memcpy(single_.data(), wide.data(), wide.size());
        fewGaps_ = true;
        for (int b = 0; b < 256; ++b)
            if (single_[size_t(b)] == 0xFFFD) {
                gaps_ += char(b);
                fewGaps_ = fewGaps_ && b >= 0x80;
            }
        fewGaps_ = fewGaps_ && gaps_.size() <= 8;
    }
}

GisTextCensus::~GisTextCensus() = default;

void GisTextCensus::Take(const uint8_t* p, size_t width) {
    const void* nul = std::memchr(p, 0, width);
    size_t n = nul ? size_t(static_cast<const uint8_t*>(nul) - p) : width;
    // Text is padded with blanks, mostly many: those go eight at a time, the last few of them by where the last
    // byte that is none stands in its word.
    for (uint64_t word = 0; n >= 8; n -= 8) {
        std::memcpy(&word, p + n - 8, 8);
        if (word != 0x2020202020202020u) {
            n -= size_t(__builtin_clzll(word ^ 0x2020202020202020u)) / 8;
            break;
        }
    }
    while (n > 0 && p[n - 1] == ' ') --n;
    if (GisAsciiBytes(p, n)) return;
    const bool full = n == width;
    if (++evidence_.values <= kWeighed) {
        Weigh(p, n, full);
        return;
    }
    const bool named = evidence_.possible[kNamed];
    const Told told = Tell(p, full ? GisUtf8Whole(p, n) : n, n, full, named && fewGaps_ ? &gaps_ : nullptr);
    bool gbk = told.gbk;
    // Not UTF-8, it may be GB18030's four-byte characters among GBK.
    if (!told.utf8) {
        Bad(GisTextReading::Utf8, told.high);
        gbk = gbk || ReadsAsGb18030(p, n, full);
    }
    if (!gbk) Bad(GisTextReading::Gbk, told.high);
    // The named code page pays for its gaps here as the others do for what they cannot read: else a few values
    // of another program's would hand it a table whose verdict they lowered for the others alone.
    if (named && (told.gap >= 0 ? told.gap : std::any_of(p, p + n, [this](uint8_t b) { return single_[b] == 0xFFFD; })))
        Bad(GisTextReading::Named, told.high);
}

void GisTextCensus::Bad(GisTextReading r, size_t high) {
    // A value a reading cannot take counts as one another program put there: rarer than any text it reads.
    ++evidence_.bad[int(r)];
    evidence_.score[int(r)] -= Unreadable(high);
}

void GisTextCensus::Weigh(const uint8_t* p, size_t n, bool full) {
    const size_t high = HighBytes(p, n);
    uint32_t chars[256];
    size_t count = 0;
    bool utf8 = true;
    for (size_t i = 0; i < n && count < std::size(chars);) {
        if (p[i] < 0x80) {
            chars[count++] = p[i++];
            continue;
        }
        bool cut = false;
        const size_t length = Utf8Length(p + i, n - i, cut);
        if (!length || (cut && !full)) {
            utf8 = false;
            break;
        }
        if (cut) {
            evidence_.score[kUtf8] -= 10;
            break;
        }
        uint32_t c = p[i] & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k) c = c << 6 | (p[i + k] & 0x3F);
        chars[count++] = c;
        i += length;
    }
    if (ReadsAsGbk(p, n, full) || (!utf8 && ReadsAsGb18030(p, n, full))) evidence_.score[kGbk] += GbkScore(p, n);
    else Bad(GisTextReading::Gbk, high);
    if (utf8) evidence_.score[kUtf8] += LetterScore(chars, count, true);
    else Bad(GisTextReading::Utf8, high);
    if (evidence_.possible[kNamed]) {
        count = std::min<size_t>(n, std::size(chars));
        bool holes = false;
        for (size_t i = 0; i < count; ++i) holes = holes || (chars[i] = single_[p[i]]) == 0xFFFD;
        // A byte the code page has no character for is as a bad sequence is to UTF-8.
        if (holes) Bad(GisTextReading::Named, high);
        else evidence_.score[kNamed] += LetterScore(chars, count, false);
    }
}

double GisTextCensus::GbkScore(const uint8_t* p, size_t n) {
    double score = 0;
    // Whether the character before was a traditional one that GBK adds.
    bool after = false;
    for (size_t i = 0; i + 1 < n;) {
        if (p[i] < 0x80) {
            after = false;
            ++i;
            continue;
        }
        const uint8_t lead = p[i], trail = p[i + 1];
        // A character GBK lacks, in GB18030's four bytes: what Chinese text rarely holds.
        if (trail < 0x40) {
            score += kRankScore[4];
            after = false;
            i += 4;
            continue;
        }
        pairs_[size_t(lead << 8 | trail) >> 6] |= uint64_t(1) << (trail & 63);
        leads_[lead >> 6] |= uint64_t(1) << (lead & 63);
        // As common as the characters of each part of GBK are in Chinese text: GB2312's first level (3,755
        // characters), its second, its signs, GBK's additions, what no one writes.
        bool traditionalHere = false;
        if (trail >= 0xA1 && lead >= 0xB0 && lead <= 0xD7) score -= 8.3;
        else if (trail >= 0xA1 && lead >= 0xD8 && lead <= 0xF7) score -= 10.7;
        else if (trail >= 0xA1 && lead >= 0xA1 && lead <= 0xA9) score -= lead == 0xA3 ? 9 : 10;
        else if (GbkAdded(lead, trail)) {
            int rank = PairRank(lead, trail);
            // Traditional text writes its characters beside others of their kind; one alone is what GBK reads
            // of other text (Kazakh's қ is 覜).
            const uint8_t* next = p + i + 2;
            if (rank == kTraditional && !after &&
                !(i + 3 < n && next[0] >= 0x80 && next[1] >= 0x40 && GbkAdded(next[0], next[1]) &&
                  PairRank(next[0], next[1]) == kTraditional))
                rank = 3;
            traditionalHere = rank == kTraditional;
            traditional_[kGbk] = traditional_[kGbk] || traditionalHere;
            score += kRankScore[rank];
        } else {
            score -= 16;
        }
        after = traditionalHere;
        // An ASCII byte that is the pair's second: the other readings pay for it as a letter or sign, as GBK does
        // for those it reads alone.
        if (AsciiLetter(trail)) score += kAsciiLetter;
        else if (trail >= 0x40 && trail < 0x80 && std::strchr("@[\\]^_`{|}~", trail)) score += kAsciiSign;
        // Chinese between letters, as a Western or UTF-8 letter inside a word reads; one between a number and
        // its unit, as a sign of UTF-8 does ("25掳C", "3脳4"). GBK's own signs stand there ("25°C", "3×4").
        const bool sign = trail >= 0xA1 && lead >= 0xA1 && lead <= 0xA9;
        if (!sign && i > 0 && AsciiAlnum(p[i - 1]) && i + 2 < n && AsciiAlnum(p[i + 2])) score -= 6;
        i += 2;
    }
    // A character cut by the field's end is rare, and tells nothing of what it was.
    if (n > 0 && p[n - 1] >= 0x80 && !ReadsAsGbk(p, n, false) && !ReadsAsGb18030(p, n, false)) score -= 10;
    return score;
}

int GisTextCensus::PairRank(uint8_t lead, uint8_t trail) {
    if (pairRank_.empty()) pairRank_.assign(0x8000, 0);
    uint8_t& rank = pairRank_[size_t(lead & 0x7F) << 8 | trail];
    if (!rank) {
        if (!gbkToBig5_) gbkToBig5_ = std::make_unique<TextConverter>("CP950", "CP936");
        const char pair[2] = {char(lead), char(trail)};
        std::string big5;
        rank = gbkToBig5_->TryConvert(pair, 2, big5) && Big5FirstLevel(big5) ? kTraditional : 3;
    }
    return rank;
}

int GisTextCensus::Rank(uint32_t c) {
    const bool cached = c >= 0x3400 && c <= 0xD7A3;
    if (cached) {
        if (rank_.empty()) rank_.assign(0xD7A3 - 0x3400 + 1, 0);
        if (const uint8_t r = rank_[c - 0x3400]) return r;
    }
    const bool hangul = c >= 0xAC00;
    std::unique_ptr<TextConverter>& to = hangul ? toKorean_ : toGbk_;
    if (!to) to = std::make_unique<TextConverter>(hangul ? "EUC-KR" : "CP936", "UTF-32LE");
    char bytes[4];
    std::memcpy(bytes, &c, 4);
    std::string out;
    int rank = 4;
    if (to->TryConvert(bytes, 4, out) && out.size() == 2) {
        const uint8_t lead = uint8_t(out[0]), trail = uint8_t(out[1]);
        rank = hangul ? 1 : trail < 0xA1 ? 3 : lead >= 0xB0 && lead <= 0xD7 ? 1 : lead >= 0xD8 && lead <= 0xF7 ? 2 : 3;
    }
    // Most characters GBK adds are traditional ones, as common for those who write them as Big5 ranks them: its
    // first level (5,401 characters) is theirs.
    if (rank == 3 && !hangul) {
        if (!toBig5_) toBig5_ = std::make_unique<TextConverter>("CP950", "UTF-32LE");
        if (toBig5_->TryConvert(bytes, 4, out) && Big5FirstLevel(out)) rank = kTraditional;
    }
    if (cached) rank_[c - 0x3400] = uint8_t(rank);
    return rank;
}

double GisTextCensus::LetterScore(const uint32_t* c, size_t n, bool utf8) {
    double score = 0;
    unsigned& scripts = scripts_[utf8 ? kUtf8 : kNamed];
    double& looks = looks_[utf8 ? kUtf8 : kNamed];
    bool& traditional = traditional_[utf8 ? kUtf8 : kNamed];
    // Whether the word of Latin letters around each letter holds one of ASCII: accented letters stand in words.
    // A hyphen or an apostrophe between letters joins them ("Saint-Étienne", "Côte-d'Or"). Whether its ASCII
    // letters are of both cases, as words that an ASCII-only tool put in capitals ("ZüRICH") are not.
    auto latin = [](uint32_t d) { return AsciiLetter(d) || Script(d) == kLatin; };
    bool asciiInWord[256] = {}, mixedCase[256] = {};
    n = std::min(n, std::size(asciiInWord));
    for (size_t i = 0; i < n;) {
        size_t end = i;
        bool small = false, capital = false;
        while (end < n && (latin(c[end]) || (end > i && (c[end] == '-' || c[end] == '\'') && end + 1 < n &&
                                              latin(c[end + 1]) && latin(c[end - 1])))) {
            small = small || (AsciiLetter(c[end]) && !Upper(c[end]));
            capital = capital || (c[end] < 0x80 && Upper(c[end]));
            ++end;
        }
        for (size_t k = i; k < end; ++k) asciiInWord[k] = small || capital, mixedCase[k] = small && capital;
        i = end > i ? end : i + 1;
    }
    auto digit = [&](size_t k, int step) {
        const uint32_t d = c[k];
        if (d == ' ' && (step < 0 ? k > 0 : k + 1 < n)) return c[k + step] >= '0' && c[k + step] <= '9';
        return d >= '0' && d <= '9';
    };
    // Whether a letter or digit came before, in the value.
    bool started = false;
    for (size_t i = 0; i < n; ++i) {
        if (c[i] < 0x80) {
            started = started || AsciiAlnum(c[i]);
            continue;
        }
        const bool first = !started;
        const int script = Script(c[i]);
        started = started || script;
        const uint32_t before = i > 0 ? c[i - 1] : 0, after = i + 1 < n ? c[i + 1] : 0;
        if (script) scripts |= 1u << (script - 1);
        if (script == kHan && c[i] >= 0x3400 && c[i] < 0xFF00) {
            auto traditionalAt = [&](size_t k) {
                return k < n && c[k] >= 0x3400 && c[k] < 0xFF00 && Rank(c[k]) == kTraditional;
            };
            int rank = Rank(c[i]);
            // Common only beside others of its kind, as in GBK.
            if (rank == kTraditional && !(i > 0 && traditionalAt(i - 1)) && !traditionalAt(i + 1)) rank = 3;
            traditional = traditional || rank == kTraditional;
            score += kRankScore[rank];
            continue;
        }
        if (!script) {
            score -= Rarity(c[i], before, after, (i > 0 && digit(i - 1, -1)) || (i + 1 < n && digit(i + 1, 1)));
            continue;
        }
        // A letter in a word of its script is as common as letters are (a Latin one where the word holds
        // ASCII); beside letters or digits of ASCII, less so (Greek in codes); alone, it is rare.
        auto same = [&](uint32_t d) { return Script(d) == script || (script == kLatin && AsciiLetter(d)); };
        if (script == kLatin ? asciiInWord[i] && (AsciiLetter(before) || AsciiLetter(after))
                             : same(before) || same(after))
            score -= 4;
        else if (script == kLatin && asciiInWord[i])
            score -= Script(before) == kLatin && Script(after) == kLatin ? 10 : 8;
        else if (script != kLatin && (AsciiLetter(before) || AsciiLetter(after))) score -= 10;
        else if (AsciiAlnum(before) || AsciiAlnum(after)) score -= 5;
        else score -= 9;
        // A Korean syllable stands for a letter and its vowel, and a mistaken reading meets those no one writes;
        // an Ethiopic one for a consonant and its vowel.
        if (script == kHangul && c[i] >= 0xAC00) score -= Rank(c[i]) == 1 ? 4 : 16;
        if (script == kEthiopic) score -= 2;
        // Latin Extended-B beyond the letters of Vietnamese, pinyin and Romanian: what no one writes.
        if (c[i] >= 0x180 && c[i] <= 0x24F && !(c[i] >= 0x1A0 && c[i] <= 0x1B0) && !(c[i] >= 0x1CD && c[i] <= 0x1DD) &&
            !(c[i] >= 0x218 && c[i] <= 0x21B))
            score -= 8;
        if (!Cased(script)) continue;
        // A word of two or three Greek or Cyrillic letters alone, as a Chinese name in GBK read as UTF-8 gives, is
        // written as the words of its script are: with a vowel, each letter where it stands, and small, in
        // capitals or with a capital first, as the column's others.
        auto apart = [](uint32_t d) { return d < 0x80 && !AsciiAlnum(d); };
        if ((script == kGreek || script == kCyrillic) && apart(before)) {
            size_t end = i + 1;
            while (end < n && end < i + 4 && Script(c[end]) == script) ++end;
            if (end - i >= 2 && end - i <= 3 && (end == n || apart(c[end]))) {
                bool vowel = false;
                unsigned capitals = 0;
                for (size_t k = i; k < end; ++k) {
                    vowel = vowel || Vowel(c[k]);
                    capitals |= unsigned(Upper(c[k])) << (k - i);
                }
                const int r = utf8 ? kUtf8 : kNamed;
                const unsigned all = (1u << (end - i)) - 1;
                const WordCase shape = capitals == 0 ? kSmall
                                       : capitals == all ? kCapitals
                                       : capitals == 1   ? kCapitalFirst
                                                         : kOtherCase;
                // Units and abbreviations mix the cases without a vowel (кВт, МГц, СПб).
                if (shape != kOtherCase || vowel) ++shapes_[r][shape];
                bare_[r] += !vowel;
                misplaced_[r] += Misplaced(c + i, end - i);
            }
        }
        // A capital after a small letter of the word, or one of ASCII after it in a word of mixed case ("ÔªéLàl" is
        // 元長鄉 in GBK); a small letter after two capitals; a name of Greek, Cyrillic or Armenian letters that
        // starts small, or that is two letters ("Τά" is 韦维 in GBK).
        if ((Upper(c[i]) && same(before) && !Upper(before)) ||
            (!Upper(c[i]) && mixedCase[i] && AsciiLetter(after) && Upper(after)))
            score -= 8;
        if (!Upper(c[i]) && i >= 2 && same(before) && Upper(before) && same(c[i - 2]) && Upper(c[i - 2])) score -= 6;
        if (first && script != kLatin && !Upper(c[i])) looks -= 8;
        if (first && script != kLatin && i + 1 < n && same(after) &&
            std::none_of(c + i + 2, c + n, [](uint32_t d) { return AsciiAlnum(d) || Script(d); }))
            looks -= 7;
        // A word of ASCII that ends in a letter few words end in after a consonant ("Tomè"; "Tomé" is written):
        // è î ï õ û þ ÿ. Not ò, ø, å, ç, ü, ö, ñ, as Italian, Norwegian, Catalan and Turkish end words.
        if (script == kLatin && AsciiLetter(before) && !std::strchr("aeiouAEIOU", int(before)) && !latin(after) &&
            std::strchr("\xE8\xEE\xEF\xF5\xFB\xFE\xFF", int(c[i] < 0x100 ? c[i] : 1)))
            looks -= 3;
    }
    return score;
}

GisTextEvidence GisTextCensus::Evidence() const {
    GisTextEvidence e = evidence_;
    for (int r : {kNamed, kGbk, kUtf8}) {
        if (traditional_[r]) e.score[r] += kTraditionalTable;
        // How single values look decides only a table of a few: past that, what grows with the table does.
        e.score[r] += std::max(looks_[r], -kLooks);
    }
    for (int r : {kNamed, kUtf8}) {
        // The short words of a column are written alike, where a mistaken reading puts each letter in either case.
        // One word otherwise may be a slip; words without a vowel are codes or abbreviations, in a column of
        // words written alike.
        const size_t* shapes = shapes_[r];
        const size_t alike = std::max({shapes[kSmall], shapes[kCapitals], shapes[kCapitalFirst]});
        const double odd = double(shapes[kSmall] + shapes[kCapitals] + shapes[kCapitalFirst] + shapes[kOtherCase] -
                                  alike + misplaced_[r]);
        if (odd > 1) e.score[r] -= kOddWord * (odd + double(bare_[r]));
        // Letters of several scripts in one table are what Chinese read as UTF-8 or a Western code page gives.
        const int count = std::popcount(scripts_[r]);
        if (count > 1) e.score[r] -= 10 * (count - 1);
    }
    // Chinese characters spread over the rows of GBK as the words of a language do; a mistaken reading puts
    // them in a few (German's in the row of 茅, Russian's in two).
    size_t distinct = 0, rows = 0;
    for (const uint64_t w : pairs_) distinct += size_t(std::popcount(w));
    for (const uint64_t w : leads_) rows += size_t(std::popcount(w));
    const double expected = 72 * (1 - std::pow(1 - 1.0 / 72, double(distinct)));
    e.score[kGbk] -= 3 * std::max(0.0, expected / 2 - double(rows));
    return e;
}

bool GisTextCensus::Open() const {
    if (evidence_.values < kWeighed) return true;
    const GisTextEvidence e = Evidence();
    // Past the values weighed, more can only lower a reading: one that can no longer beat the named code page is
    // out, as the page could fall behind it again only by bytes it lacks, in a table whose header names it.
    if (evidence_.possible[kNamed])
        return e.score[kGbk] > e.score[kNamed] + kMargin || e.score[kUtf8] > e.score[kNamed] + kMargin;
    // Between GBK and UTF-8, values met later could lower UTF-8 until GBK wins, but the verdict would then read
    // no value better. Under UTF-8 a value that is not UTF-8 is read as the GBK it is (the table reader keeps
    // its bytes), as GBK would read it; the two verdicts differ only on values both take, and once UTF-8 has
    // read every value and GBK is ruled out for the table, those are UTF-8.
    return GisJudgeText(e) != GisTextReading::Utf8 || evidence_.bad[kUtf8] > 0 || !GbkRuledOut();
}

bool GisTextCensus::GbkRuledOut() const {
    // Out once a table of GBK would show what the values show with a chance below the one the judge gives a
    // value GBK cannot read: as plainly as by such a value alone.
    const double plain = -Unreadable(1);
    auto logChoose = [](double n, double k) {
        return std::lgamma(n + 1) - std::lgamma(k + 1) - std::lgamma(n - k + 1);
    };
    // Values it cannot read, each as rare as that, anywhere among those taken (two are, one alone is not, in
    // up to a million values);
    const double bad = double(evidence_.bad[kGbk]);
    if (bad > 0 && logChoose(double(evidence_.values), bad) + bad * plain < plain) return true;
    // or characters in too few of its rows for Chinese. No row of GBK holds more than a twentieth of the
    // characters Chinese text is written with (GB2312's first level alone spreads them over 40 rows), so
    // `distinct` characters of such text fall in some `rows` of GBK's 126 with a chance below
    // C(126, rows) (rows / 20)^distinct.
    double distinct = 0, rows = 0;
    for (const uint64_t w : pairs_) distinct += std::popcount(w);
    for (const uint64_t w : leads_) rows += std::popcount(w);
    constexpr double kLeads = 126, kShare = 20;
    if (rows == 0 || rows >= kShare) return false;
    return logChoose(kLeads, rows) + distinct * std::log(rows / kShare) < plain;
}
