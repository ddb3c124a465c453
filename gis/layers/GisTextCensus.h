// The encoding of a table's text where nothing names it, or only a header byte that may be wrong: each reading
// the bytes may have (UTF-8, GBK, the single-byte code page named) is weighed over the values of the whole table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class GisTextReading { Named, Gbk, Utf8 };

// What the values tell of each reading (indexed by GisTextReading): how likely its text is as people write
// text (a log-likelihood: higher is likelier), and how many values it cannot read at all.
struct GisTextEvidence {
    bool possible[3] = {};
    double score[3] = {};
    size_t bad[3] = {};
    size_t values = 0;
};

// Whether the bytes are all ASCII.
bool GisAsciiBytes(const uint8_t* p, size_t n);
// Where UTF-8 text ends once a character cut by its end is dropped.
size_t GisUtf8Whole(const uint8_t* p, size_t n);

// The reading the evidence plainly favours; Named (the code page named, else the layer's own) otherwise.
GisTextReading GisJudgeText(const GisTextEvidence& evidence);

class TextConverter;

class GisTextCensus {
public:
    // `named`: the iconv name of the single-byte code page the header names, empty when it names none: the
    // text is then the layer's own GBK or UTF-8.
    explicit GisTextCensus(const std::string& named);
    ~GisTextCensus();
    GisTextCensus(const GisTextCensus&) = delete;
    GisTextCensus& operator=(const GisTextCensus&) = delete;

    // A value of `width` bytes, three more readable after it, ending at a NUL or its blanks. A character cut by
    // the end of a full field, as writers that count bytes leave it, does not count against a reading.
    void Take(const uint8_t* p, size_t width);
    // The evidence so far, with what the table as a whole tells: letters of many scripts, Chinese characters of
    // few rows of GBK's, as mistaken readings give them.
    GisTextEvidence Evidence() const;
    // False once more values can change no verdict, or only to one that reads no value better.
    bool Open() const;

private:
    // The values looked at whole; past them, only whether each value reads at all.
    static constexpr size_t kWeighed = 8192;
    void Weigh(const uint8_t* p, size_t n, bool full);
    // A value that `r` cannot read, of `high` bytes beyond ASCII.
    void Bad(GisTextReading r, size_t high);
    // Whether the values weighed rule GBK out: one it cannot read, or characters in too few of its rows.
    bool GbkRuledOut() const;
    // Log-likelihoods of a text as Chinese in GBK, and as decoded text (UTF-8 or a single-byte code page).
    double GbkScore(const uint8_t* p, size_t n);
    double LetterScore(const uint32_t* c, size_t n, bool utf8);
    // How common the Chinese character or Korean syllable `c` is: 1 (GB2312's first level, a syllable of
    // EUC-KR) to 4 (GBK or EUC-KR lacks it), or kTraditional (one GBK adds that is of Big5's first level).
    int Rank(uint32_t c);
    // Rank of a GBK pair of a character GBK adds to GB2312.
    int PairRank(uint8_t lead, uint8_t trail);

    GisTextEvidence evidence_;
    // The named code page's characters by byte (0: none).
    std::vector<uint32_t> single_;
    // Its bytes that have none; few and beyond ASCII, they are looked for in the readings' pass over a value.
    std::string gaps_;
    bool fewGaps_ = false;
    std::unique_ptr<TextConverter> toGbk_, toKorean_, toBig5_, gbkToBig5_;
    std::vector<uint8_t> rank_, pairRank_;
    // Over the values weighed: the GBK pairs met and their lead bytes; the scripts of the letters of each
    // decoded reading (a bit for each script).
    std::vector<uint64_t> pairs_;
    uint64_t leads_[4] = {};
    unsigned scripts_[3] = {};
    // Whether each reading met characters only traditional text writes often.
    bool traditional_[3] = {};
    // What how values look weighs against each reading, before its cap.
    double looks_[3] = {};
    // The words of two or three Greek or Cyrillic letters alone in each decoded reading, by their case (small,
    // capitals, a capital first, other); those of them without a vowel, and with a letter where none stands.
    size_t shapes_[3][4] = {}, bare_[3] = {}, misplaced_[3] = {};
};
