#include "platform/rtl/TextConverter.h"

#include <strings.h>

#include <cerrno>
#include <cstring>

namespace {
// A source byte that decodes to no character.
constexpr uint32_t kNoCode = 0xFFFFFFFF;
// A character in the target's bytes, packed: the bytes from the lowest up, their count in bits 24 to 26. One the
// target lacks is a '?' marked in bit 31, a byte that does not decode a '?' marked in bits 31 and 30; kUnknown
// for a character not yet asked about, kUncached for one left to iconv.
constexpr uint32_t kUnknown = 0, kLacking = 0x8100003F, kUndecodable = 0xC100003F, kUncached = 0xFFFFFFFE;
// Packed characters less one are below this; the marks and kUnknown less one are not.
constexpr uint32_t kPlain = 0x3FFFFFFF;
}  // namespace

size_t Utf8CharacterLength(const unsigned char* p, size_t left) {
    if (left == 0) return 0;
    const unsigned char lead = p[0];
    const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4                                   ? 4
                                                                                           : 0;
    if (!length || length > left) return 0;
    const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (p[1] < low || p[1] > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if (p[k] < 0x80 || p[k] > 0xBF) return 0;
    return length;
}

void FinishConversion(iconv_t cd, std::string& out, size_t& used) {
    for (;;) {
        char* dst = out.data() + used;
        size_t room = out.size() - used;
        const size_t r = iconv(cd, nullptr, nullptr, &dst, &room);
        used = out.size() - room;
        if (r != size_t(-1)) break;
        if (errno != E2BIG) {
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            break;
        }
        out.resize(out.size() * 2 + 16);
    }
}

namespace {
// Whether p[0..left) is the start of a UTF-8 character that goes on past it.
bool Utf8CutShort(const unsigned char* p, size_t left) {
    const unsigned char lead = p[0];
    const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4                                   ? 4
                                                                                           : 0;
    if (left >= length) return false;
    const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (left > 1 && (p[1] < low || p[1] > high)) return false;
    for (size_t k = 2; k < left; ++k)
        if (p[k] < 0x80 || p[k] > 0xBF) return false;
    return true;
}
}  // namespace

TextConverter::TextConverter(const char* to, const char* from) : to_(to), from_(from) {
    direct_ = iconv_open(to, from);
    if (direct_ == kNone) return;
    wide_ = iconv_open("UTF-32LE", from);
    narrow_ = iconv_open(to, "UTF-32LE");
    if (wide_ == kNone || narrow_ == kNone) return;
    if (strcasecmp(from, "UTF-8") == 0 || strcasecmp(from, "UTF8") == 0) {
        source_ = Source::Utf8;
        return;
    }
    // Each byte alone: a code point, none, or the lead of a longer character, which iconv finds cut short.
    decoded_.assign(256, kNoCode);
    source_ = Source::SingleByte;
    for (int b = 0; b <= 0xFF && source_ == Source::SingleByte; ++b) {
        char in = char(b);
        uint32_t code = 0;
        char *src = &in, *dst = reinterpret_cast<char*>(&code);
        size_t left = 1, room = sizeof code;
        const size_t r = iconv(wide_, &src, &left, &dst, &room);
        if (r != size_t(-1) ? room != 0 || left != 0 : errno != EILSEQ)
            source_ = Source::Other;
        else if (r != size_t(-1))
            decoded_[size_t(b)] = code;
        iconv(wide_, nullptr, nullptr, nullptr, nullptr);
    }
    if (source_ == Source::Other) decoded_.clear();
}

TextConverter::~TextConverter() {
    for (iconv_t cd : {direct_, wide_, narrow_})
        if (cd != kNone) iconv_close(cd);
}

int TextConverter::Run(iconv_t cd, const char* text, size_t size, std::string& out, size_t& at) {
    size_t used = out.size();
    out.resize(used + size * 2 + 16);
    char* src = const_cast<char*>(text);
    size_t left = size;
    int error = 0;
    for (;;) {
        char* dst = out.data() + used;
        size_t room = out.size() - used;
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        used = out.size() - room;
        if (r != size_t(-1)) break;
        if (errno != E2BIG) {
            error = errno;  // EILSEQ, or EINVAL for a sequence cut at the end
            break;
        }
        out.resize(out.size() * 2 + 16);
    }
    FinishConversion(cd, out, used);
    out.resize(used);
    at = size - left;
    return error;
}

uint32_t TextConverter::Encoded(uint32_t code) {
    if (encoded_.empty()) encoded_.assign(0x10000, kUnknown);
    uint32_t& e = encoded_[code];
    if (e != kUnknown) return e;
    char bytes[8];
    char *src = reinterpret_cast<char*>(&code), *dst = bytes;
    size_t left = sizeof code, room = sizeof bytes;
    const size_t r = iconv(narrow_, &src, &left, &dst, &room);
    const int error = errno;
    // Shift states would need flushing: such a target is left to iconv.
    char* end = dst;
    size_t flush = iconv(narrow_, nullptr, nullptr, &end, &room);
    const size_t length = size_t(end - bytes);
    if (r == size_t(-1))
        e = error == EILSEQ ? kLacking : kUncached;
    else if (end != dst || flush == size_t(-1) || length == 0 || length > 3)
        e = kUncached;
    else
        e = uint32_t(length) << 24 | uint8_t(bytes[0]) | (length > 1 ? uint32_t(uint8_t(bytes[1])) << 8 : 0) |
            (length > 2 ? uint32_t(uint8_t(bytes[2])) << 16 : 0);
    return e;
}

TextConverter::Outcome TextConverter::Cached(const char* text, size_t size, std::string& out, Strict strict,
                                             bool cut) {
    if (source_ == Source::Other) return Outcome::Slow;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const size_t n = size;
    // A byte or character of the source gives at most three bytes, stored four at a time; a value of a table's
    // field fits the stack.
    char stack[1024];
    const bool small = n * 3 + 1 <= sizeof stack;
    if (!small) out.resize(n * 3 + 1);
    char* const begin = small ? stack : out.data();
    char* o = begin;
    // The marks (bits 31 and 30) that fail the conversion: none, a byte that does not decode, or any '?'.
    const uint32_t fails = strict == Strict::All ? 2 : strict == Strict::Bytes ? 3 : 4;
    // In locals: the bytes written could alias the members, which would be read again for every character.
    // Encoded fills the table in place.
    if (encoded_.empty()) encoded_.assign(0x10000, kUnknown);
    const uint32_t* const encoded = encoded_.data();
    if (source_ == Source::SingleByte) {
        // Each byte is looked up once, with no branch on what it is.
        if (bytes_.empty()) bytes_.assign(256, kUnknown);
        uint32_t* const bytes = bytes_.data();
        for (size_t i = 0; i < n; ++i) {
            uint32_t e = bytes[p[i]];
            // One test for what is none of the target's characters: none asked yet, none cached, a '?'.
            if (e - 1 >= kPlain) {
                if (e == kUnknown) {
                    const uint32_t code = decoded_[p[i]];
                    e = bytes[p[i]] = code == kNoCode ? kUndecodable : code > 0xFFFF ? kUncached : Encoded(code);
                }
                if (e == kUncached) return Outcome::Slow;
                if (e >> 30 >= fails) return Outcome::Failed;
            }
            // Four bytes stored, as many kept as the character has: the next overwrites the rest.
            std::memcpy(o, &e, 4);
            o += e >> 24 & 7;
        }
    } else {
        for (size_t i = 0; i < n;) {
            const unsigned char lead = p[i];
            uint32_t code = 0;
            // The two bytes after it, read at once where the text has them.
            uint16_t tails = 0;
            if (i + 2 < n) std::memcpy(&tails, p + i + 1, 2);
            if (lead < 0x80) {
                code = lead;
                ++i;
            } else if ((lead & 0xF0) == 0xE0 && (tails & 0xC0C0) == 0x8080 &&
                       (lead == 0xE0 ? (tails & 0x20) != 0 : lead != 0xED || !(tails & 0x20))) {
                // Three bytes, as Chinese and the scripts of South and Southeast Asia take; the second after E0
                // (A0 to BF) and ED (80 to 9F) in the narrower range Utf8CharacterLength checks.
                code = uint32_t(lead & 0x0F) << 12 | uint32_t(tails & 0x3F) << 6 | (uint32_t(tails) >> 8 & 0x3F);
                i += 3;
            } else if (lead >= 0xC2 && lead <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
                // Two bytes, as the letters of most alphabets take.
                code = uint32_t(lead & 0x1F) << 6 | (p[i + 1] & 0x3F);
                i += 2;
            } else if (const size_t length = Utf8CharacterLength(p + i, n - i)) {
                code = lead & (0xFF >> (length + 1));
                for (size_t k = 1; k < length; ++k) code = code << 6 | (p[i + k] & 0x3F);
                i += length;
                if (code > 0xFFFF) return Outcome::Slow;
            } else if (cut && Utf8CutShort(p + i, n - i)) {
                break;
            } else {
                code = kNoCode;  // a byte that does not decode, passed over alone
                ++i;
            }
            uint32_t e = code == kNoCode ? kUndecodable : encoded[code];
            if (e - 1 >= kPlain) {
                if (e == kUnknown) e = Encoded(code);
                if (e == kUncached) return Outcome::Slow;
                if (e >> 30 >= fails) return Outcome::Failed;
            }
            std::memcpy(o, &e, 4);
            o += e >> 24 & 7;
        }
    }
    if (small)
        out.assign(stack, size_t(o - stack));
    else
        out.resize(size_t(o - begin));
    return Outcome::Done;
}

std::string TextConverter::Slow(const char* text, size_t size, bool cut) {
    // Through UTF-32, as ConvertText goes.
    std::string wide, out;
    static const std::string wideQuestion("?\0\0\0", 4);
    size_t from = 0, at = 0;
    while (const int error = Run(wide_, text + from, size - from, wide, at)) {
        if (cut && error == EINVAL) break;  // a character cut short by the end
        wide += wideQuestion;
        from += at + 1;
        if (from >= size) break;
    }
    from = 0;
    while (Run(narrow_, wide.data() + from, wide.size() - from, out, at) != 0) {
        out += "?";
        from += at + 4;
        if (from >= wide.size()) break;
    }
    return out;
}

bool TextConverter::TryConvert(const char* text, size_t size, std::string& out) {
    if (!Known()) return false;
    std::string result;
    const Outcome o =
        wide_ == kNone || narrow_ == kNone ? Outcome::Slow : Cached(text, size, result, Strict::All, false);
    if (o == Outcome::Failed) return false;
    if (o == Outcome::Slow) {
        size_t at = 0;
        result.clear();
        if (Run(direct_, text, size, result, at) != 0) return false;
    }
    out = std::move(result);
    return true;
}

std::string TextConverter::Convert(const char* text, size_t size, bool cut) {
    if (!Known() || wide_ == kNone || narrow_ == kNone) return std::string(text, size);
    std::string out;
    if (Cached(text, size, out, Strict::None, cut) == Outcome::Done) return out;
    return Slow(text, size, cut);
}

bool TextConverter::ConvertDecoded(const char* text, size_t size, std::string& out) {
    if (!Known() || wide_ == kNone || narrow_ == kNone) return TryConvert(text, size, out);
    std::string result;
    const Outcome o = Cached(text, size, result, Strict::Bytes, false);
    if (o == Outcome::Failed) return false;
    if (o == Outcome::Slow) {
        std::string wide;
        size_t at = 0;
        if (Run(wide_, text, size, wide, at) != 0) return false;
        result = Slow(text, size, false);
    }
    out = std::move(result);
    return true;
}
