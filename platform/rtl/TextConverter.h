// One pair of encodings (iconv names) opened once and used for many texts, as a table's values are read.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <string>
#include <vector>

// The length of the UTF-8 character at p[0..left) when it is whole and well formed (no overlong form, surrogate
// or code point past U+10FFFF); 0 when it is not, ASCII included.
size_t Utf8CharacterLength(const unsigned char* p, size_t left);

// Ends a conversion by `cd` into out[0..used): a character the decoder still holds back, waiting for a
// combining mark (CP1258, CP1255 do), or a shift back to the initial state is written there, `out` grown as
// needed and `used` moved past it, and the state is the initial one again.
void FinishConversion(iconv_t cd, std::string& out, size_t& used);

class TextConverter {
public:
    TextConverter(const char* to, const char* from);
    ~TextConverter();
    TextConverter(const TextConverter&) = delete;
    TextConverter& operator=(const TextConverter&) = delete;

    // False when iconv does not know the pair: the texts then come back unchanged.
    bool Known() const { return direct_ != kNone; }
    // As ConvertText: a byte that does not decode and a character the target lacks each become one '?'. `cut`:
    // the text may end in a character cut short (a value that fills its field), which is dropped instead.
    std::string Convert(const char* text, size_t size, bool cut = false);
    std::string Convert(const std::string& text) { return Convert(text.data(), text.size()); }
    // The whole text converted; false, with `out` untouched, when any of it does not decode or convert.
    bool TryConvert(const char* text, size_t size, std::string& out);
    bool TryConvert(const std::string& text, std::string& out) { return TryConvert(text.data(), text.size(), out); }
    // As Convert, in one pass; false, with `out` untouched, when a byte of the text does not decode.
    bool ConvertDecoded(const char* text, size_t size, std::string& out);

private:
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    enum class Outcome { Done, Failed, Slow };
    // What fails a conversion: nothing, a byte that does not decode, or that too and a character the target lacks.
    enum class Strict { None, Bytes, All };
    // Runs `text` through `cd` into `out`; 0, or iconv's error at the first sequence it cannot take (EINVAL: one
    // cut short by the end), `at` its offset.
    static int Run(iconv_t cd, const char* text, size_t size, std::string& out, size_t& at);
    // Character by character through the caches below; Slow for what they cannot answer (a character beyond
    // the Basic Multilingual Plane, one that the target writes in more than three bytes). Failed at the first
    // byte or character that `strict` fails on, else a '?' for it. `cut` as Convert's.
    Outcome Cached(const char* text, size_t size, std::string& out, Strict strict, bool cut);
    // The target's bytes for a code point of the BMP, packed as Cached reads them.
    uint32_t Encoded(uint32_t code);
    // Through iconv, for the pairs and texts Cached does not take.
    std::string Slow(const char* text, size_t size, bool cut);

    std::string to_, from_;
    iconv_t direct_ = kNone;
    // Single-byte and UTF-8 sources are decoded here, into code points that are turned into the target's
    // bytes once each, as they are met; others go through UTF-32 as ConvertText does.
    enum class Source { SingleByte, Utf8, Other } source_ = Source::Other;
    iconv_t wide_ = kNone, narrow_ = kNone;
    std::vector<uint32_t> decoded_, encoded_;
    // A single-byte source's bytes straight to the target's, as encoded_ packs them.
    std::vector<uint32_t> bytes_;
};
