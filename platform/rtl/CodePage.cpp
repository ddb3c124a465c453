#include "platform/rtl/CodePage.h"

#include <iconv.h>
#include <strings.h>

#include <cerrno>

#include "platform/rtl/TextConverter.h"

namespace {

// Runs the whole input through `cd`; an input sequence it cannot take is replaced by `bad` and
// skipped by `skip` bytes.
std::string Run(iconv_t cd, const std::string& in, const std::string& bad, size_t skip) {
    std::string out;
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    size_t used = 0;
    while (srcLeft > 0) {
        char* dst = out.data() + used;
        size_t dstLeft = out.size() - used;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        used = out.size() - dstLeft;
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL: a sequence that does not convert, or is cut at the end; what the decoder held back
        // before it goes first.
        FinishConversion(cd, out, used);
        if (out.size() - used < bad.size()) out.resize(out.size() * 2 + bad.size());
        out.replace(used, bad.size(), bad);
        used += bad.size();
        size_t n = skip < srcLeft ? skip : srcLeft;
        src += n;
        srcLeft -= n;
    }
    FinishConversion(cd, out, used);
    out.resize(used);
    return out;
}
}  // namespace

bool ConvertEncoding(const std::string& in, const char* to, const char* from, const std::string& bad, size_t skip,
                     std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out = Run(cd, in, bad, skip);
    iconv_close(cd);
    return true;
}

std::string ConvertText(const std::string& text, const char* to, const char* from, size_t unit) {
    static const std::string question("?\0\0\0", 4);
    std::string wide, result;
    if (!ConvertEncoding(text, "UTF-32LE", from, question, unit, wide)) return text;
    if (!ConvertEncoding(wide, to, "UTF-32LE", "?", 4, result)) return text;
    return result;
}

bool TryConvertEncoding(const std::string& in, const char* to, const char* from, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string result(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size(), used = 0;
    bool ok = true;
    for (;;) {
        char* dst = result.data() + used;
        size_t dstLeft = result.size() - used;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        used = result.size() - dstLeft;
        if (r != static_cast<size_t>(-1)) break;
        if (errno != E2BIG) {
            ok = false;  // EILSEQ, or EINVAL for a sequence cut at the end
            break;
        }
        result.resize(result.size() * 2);
    }
    if (ok) FinishConversion(cd, result, used);
    iconv_close(cd);
    if (!ok) return false;
    result.resize(used);
    out = std::move(result);
    return true;
}

size_t CharacterCut(const std::string& text, size_t limit, const char* encoding) {
    if (limit >= text.size()) return text.size();
    if (!encoding) return limit;
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    if (strcasecmp(encoding, "UTF-8") == 0) {
        // Back over the continuation bytes of the character the limit falls in.
        size_t cut = limit;
        while (cut > 0 && limit - cut < 3 && (b[cut] & 0xC0) == 0x80) --cut;
        return (b[cut] & 0xC0) == 0x80 ? limit : cut;
    }
    const bool gb18030 = strcasecmp(encoding, "GB18030") == 0;
    if (gb18030 || strcasecmp(encoding, "CP936") == 0 || strcasecmp(encoding, "GBK") == 0 ||
        strcasecmp(encoding, "GB2312") == 0) {
        // A lead byte takes the next one; GB18030's four-byte sequences have a digit second.
        size_t at = 0;
        for (;;) {
            size_t next = at + 1;
            if (b[at] >= 0x81 && b[at] <= 0xFE)
                next = gb18030 && at + 1 < text.size() && b[at + 1] >= 0x30 && b[at + 1] <= 0x39 ? at + 4 : at + 2;
            if (next > limit) return at;
            at = next;
        }
    }
    iconv_t cd = iconv_open("UTF-32LE", encoding);
    if (cd == reinterpret_cast<iconv_t>(-1)) return limit;
    // One character a call: room for one code point (a few characters give two).
    char* src = const_cast<char*>(text.data());
    size_t left = text.size(), cut = 0, room = 4;
    for (;;) {
        char out[16];
        char* dst = out;
        size_t dstLeft = room;
        const size_t before = left;
        const size_t r = iconv(cd, &src, &left, &dst, &dstLeft);
        const int code = errno;
        if (text.size() - left > limit) break;
        cut = text.size() - left;
        if (r != static_cast<size_t>(-1) || left == 0) break;
        if (code == E2BIG) {
            room = left == before ? sizeof out : 4;
            if (left == before && dstLeft == sizeof out) break;
            continue;
        }
        if (code != EILSEQ) break;  // EINVAL: the rest is a character cut short
        ++src;
        --left;
        if (text.size() - left > limit) break;
        cut = text.size() - left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return cut;
}
