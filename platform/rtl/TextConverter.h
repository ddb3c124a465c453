// One pair of encodings (iconv names) opened once and used for many texts, as a table's values are read.
#pragma once

#include <iconv.h>

#include <string>

class TextConverter {
public:
    TextConverter(const char* to, const char* from);
    ~TextConverter();
    TextConverter(const TextConverter&) = delete;
    TextConverter& operator=(const TextConverter&) = delete;

    // False when iconv does not know the pair: the texts then come back unchanged.
    bool Known() const { return direct_ != kNone; }
    // As ConvertText: a byte that does not decode and a character the target lacks each become one '?'.
    std::string Convert(const std::string& text);
    // The whole text converted; false, with `out` untouched, when any of it does not decode or convert.
    bool TryConvert(const std::string& text, std::string& out);

private:
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    // Runs `text` through `cd` into `out`; false at the first sequence it cannot take, `at` its offset.
    static bool Run(iconv_t cd, const char* text, size_t size, std::string& out, size_t& at);
    // The length of the source's character at `p` (of `left` bytes) when it is whole; 0 when it is not.
    size_t CharacterAt(const unsigned char* p, size_t left) const;

    std::string to_, from_;
    iconv_t direct_ = kNone;
    // Sources whose characters this class can measure (single bytes, UTF-8) skip a bad one in place; others go
    // through UTF-32 as ConvertText does, with these opened on first need.
    enum class Source { SingleByte, Utf8, Other } source_ = Source::Other;
    iconv_t wide_ = kNone, narrow_ = kNone;
};
