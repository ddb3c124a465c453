#include "platform/rtl/TextConverter.h"

#include <strings.h>

#include <cerrno>

TextConverter::TextConverter(const char* to, const char* from) : to_(to), from_(from) {
    direct_ = iconv_open(to, from);
    if (direct_ == kNone) return;
    if (strcasecmp(from, "UTF-8") == 0 || strcasecmp(from, "UTF8") == 0) {
        source_ = Source::Utf8;
    } else {
        // A byte alone that iconv finds cut short is the lead of a longer character.
        source_ = Source::SingleByte;
        for (int b = 0x80; b <= 0xFF && source_ == Source::SingleByte; ++b) {
            char in = char(b), out[16];
            char *src = &in, *dst = out;
            size_t left = 1, room = sizeof out;
            if (iconv(direct_, &src, &left, &dst, &room) == size_t(-1) && errno == EINVAL) source_ = Source::Other;
            iconv(direct_, nullptr, nullptr, nullptr, nullptr);
        }
    }
    // Ours is a '?' in place of what does not convert, which needs ASCII on both sides.
    std::string probe;
    size_t at = 0;
    if (!Run(direct_, "A?", 2, probe, at) || probe != "A?") source_ = Source::Other;
}

TextConverter::~TextConverter() {
    for (iconv_t cd : {direct_, wide_, narrow_})
        if (cd != kNone) iconv_close(cd);
}

bool TextConverter::Run(iconv_t cd, const char* text, size_t size, std::string& out, size_t& at) {
    size_t used = out.size();
    out.resize(used + size * 2 + 16);
    char* src = const_cast<char*>(text);
    size_t left = size;
    bool ok = true;
    for (;;) {
        char* dst = out.data() + used;
        size_t room = out.size() - used;
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        used = out.size() - room;
        if (r != size_t(-1)) break;
        if (errno != E2BIG) {
            ok = false;  // EILSEQ, or EINVAL for a sequence cut at the end
            break;
        }
        out.resize(out.size() * 2 + 16);
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.resize(used);
    at = size - left;
    return ok;
}

size_t TextConverter::CharacterAt(const unsigned char* p, size_t left) const {
    if (source_ == Source::SingleByte || left == 0) return left ? 1 : 0;
    const unsigned char lead = p[0];
    const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4                                   ? 4
                                                                                           : 0;
    if (!length || length > left) return 0;
    // The second byte's range leaves out overlong forms, surrogates and what lies past U+10FFFF.
    const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (p[1] < low || p[1] > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if (p[k] < 0x80 || p[k] > 0xBF) return 0;
    return length;
}

bool TextConverter::TryConvert(const std::string& text, std::string& out) {
    if (!Known()) return false;
    std::string result;
    size_t at = 0;
    if (!Run(direct_, text.data(), text.size(), result, at)) return false;
    out = std::move(result);
    return true;
}

std::string TextConverter::Convert(const std::string& text) {
    if (!Known()) return text;
    std::string out;
    size_t from = 0, at = 0;
    if (source_ != Source::Other) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        while (!Run(direct_, text.data() + from, text.size() - from, out, at)) {
            // A character the target lacks is passed over whole, a byte that does not decode alone.
            from += at;
            out += '?';
            const size_t length = CharacterAt(bytes + from, text.size() - from);
            from += length ? length : 1;
            if (from >= text.size()) break;
        }
        return out;
    }
    // Through UTF-32, as ConvertText goes.
    if (wide_ == kNone) wide_ = iconv_open("UTF-32LE", from_.c_str());
    if (narrow_ == kNone) narrow_ = iconv_open(to_.c_str(), "UTF-32LE");
    if (wide_ == kNone || narrow_ == kNone) return text;
    std::string wide;
    static const std::string wideQuestion("?\0\0\0", 4);
    while (!Run(wide_, text.data() + from, text.size() - from, wide, at)) {
        wide += wideQuestion;
        from += at + 1;
        if (from >= text.size()) break;
    }
    from = 0;
    while (!Run(narrow_, wide.data() + from, wide.size() - from, out, at)) {
        out += "?";
        from += at + 4;
        if (from >= wide.size()) break;
    }
    return out;
}
