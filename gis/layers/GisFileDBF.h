// dBASE III table: the attributes of a shapefile (".dbf") and of a MapInfo table (".dat"). Record n holds the
// values of the shape whose uid is n. Values are read lazily, field by field, with a cache of one record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Variants.h"

class TGIS_LayerVector;
class TGIS_MappedStream;
class TextConverter;
class TGIS_Shape;
struct TGIS_FieldInfo;

class TGIS_FileDBF : public TStream {
public:
    // create: a new, empty table for writing (an existing file is overwritten; nothing is written yet).
    // Otherwise the table is opened for reading, as a file stream would open it (EFOpenError), and read
    // through a mapped view that holds no descriptor; its descriptors replace the layer's fields.
    // Raises 0011 for an unknown type letter, 0034 for descriptors cut by the end of the file.
    TGIS_FileDBF(const std::string& path, bool create, TGIS_LayerVector* layer);
    // A table being written and not closed gets what Close writes, its errors untold.
    ~TGIS_FileDBF() override;
    TGIS_FileDBF(const TGIS_FileDBF&) = delete;
    TGIS_FileDBF& operator=(const TGIS_FileDBF&) = delete;

    // As a file stream's: a read at or past the end moves fewer bytes (none). A read of bytes another program
    // cut from the table raises 0030 with "文件已被另一个程序修改。".
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    const std::string& FileName() const { return path_; }
    std::string DiskFileName() const override { return path_; }

    // Writing: the header (again after the last record, with the count), the descriptors with their
    // terminator, and one record per shape. WriteFields raises 0011 before writing anything for a field type it
    // cannot write or a table whose header or record would pass 65,535 bytes. A number is written with fewer
    // decimals where its integer digits need the room; AppendRecord raises 0070, naming the field and the
    // shape's uid, for one that its field cannot hold at all. Bytes are held and written in large pieces: a
    // write's error may surface in a later call, at the latest in Close.
    void WriteHeader();
    void WriteFields();
    void AppendRecord(TGIS_Shape& shape);
    // A text field is written as wide as its longest value, at most 254 bytes and as far as the record's 65,535
    // allow, the narrowest fields first; a longer value is cut where a character ends. A value that does not fit
    // widens its field over the records already appended. Where that would cost more than writing them again,
    // MustWiden tells so after the last record, and Rewind starts the table again, header and fields written
    // with the widths the values need, for the same records to be appended once more.
    bool MustWiden() const { return deferred_; }
    void Rewind();
    // Finishes a table being written: the end-of-file byte and every byte held are written, what was written
    // over bytes already on the disk (the header) is read back from the disk, and the file is closed. Raises
    // EWriteError naming the file and the cause when any of it did not arrive.
    void Close();

    // Empty for a record outside 1..count or a field the table does not have. A record's bytes are read once,
    // when the first of its values is asked for.
    Variant ReadFieldValue(int32_t record, const std::string& name);

    // The encoding of the table's text as an iconv name, empty for the layer's code page. Text is read from it
    // into the layer's output code page and written from that into it.
    std::string TextEncoding;
    // The encoding that the ".cpg" beside a table names, when iconv knows it; else empty. `unreadable` gets the
    // errno when there is a ".cpg" that cannot be read.
    static std::string CpgEncoding(const std::string& tablePath, int* unreadable = nullptr);
    // The encoding that the header's language-driver byte names, when iconv knows it; else empty.
    std::string DriverEncoding() const;
    // For a table without a ".cpg": what its text may be instead, settled on the first text beyond ASCII (a
    // field's name or a value) by the table's text (GisTextCensus), read until more could read no value
    // better. Utf8, for a table that names no encoding: TextEncoding becomes UTF-8 when the text plainly is that
    // rather than the layer's own. Gbk, for one whose language-driver byte alone names a Western code page: the
    // table is read as GBK or as UTF-8 when its text plainly is that rather than the code page named.
    enum class Guess { None, Utf8, Gbk };
    Guess GuessText = Guess::None;
    // The code pages of Western text, that a Chinese table's driver byte may name (ArcView's 0x57 does).
    static bool WesternEncoding(const std::string& name);
    // The fields' names again, read through TextEncoding (or settling GuessText) when any is beyond ASCII.
    void DecodeNames();
    // Settles GuessText now rather than at the first text beyond ASCII.
    void SettleText() {
        if (GuessText != Guess::None) GuessTextEncoding();
    }

    uint32_t RecordCount() const { return recordCount_; }
    uint32_t HeaderLength() const { return headerLength_; }
    uint32_t RecordLength() const { return recordLength_; }

    // The 20-character float text of the table: 15 significant digits (14 for a negative value or a
    // three-digit exponent), '.' always; all '*' when the value is not finite.
    static std::string FormatFloat20(double value);

private:
    void ReadHeader();
    void ReadFields();
    [[noreturn]] void RaiseCorrupt() const;
    Variant Convert(const TGIS_FieldInfo& field, const uint8_t* bytes, int32_t width);
    // Settles GuessText.
    void GuessTextEncoding();
    // The layer's fields from the descriptors read, their names through ReadText.
    void AppendFields();
    // Text read into the layer's output code page; `full` when it fills its field, whose end may have cut the
    // last character, which is dropped. Text in UTF-8 that does not decode is kept as its bytes; GBK read as
    // GBK is kept as its bytes.
    std::string ReadText(const char* text, size_t size, bool full);
    // Settles how ReadText reads for these code pages and TextEncoding.
    void OpenReader(int file, int output);
    // The value of a field other than text in its written width and decimals; throws, for AppendRecord to name,
    // when it cannot be.
    std::string FormatValue(const TGIS_FieldInfo& field, const Variant& value, int32_t width,
                            int32_t decimals) const;
    // Text of the layer's output code page in the encoding written (reading goes through ReadText).
    std::string FileText(std::string text) const;
    // The iconv name of the encoding FileText writes; empty when not known.
    std::string WrittenEncoding() const;
    // Where the next record goes.
    int64_t RecordsEnd() const;
    // Writing: `n` bytes at `at`, held while they follow what is held; what is held, written.
    void Put(int64_t at, const void* bytes, size_t n);
    void Flush();
    // The widths, by field index, that the longest text values appended want, within the record's limit.
    std::vector<int32_t> Allot() const;
    // The fields widened to `widths` over the records held; false when some are on the disk already, or the
    // records have been laid out anew as many bytes as were appended.
    bool Widen(const std::vector<int32_t>& widths);
    // The descriptor's name of a field: upper case in the written encoding, at most 11 bytes cut where a
    // character ends, and none of `taken` (which it joins).
    std::string DescriptorName(const std::string& exportName, std::unordered_set<std::string>& taken) const;
    // Written text in `width` bytes after the record being appended: cut where a character ends, padded with
    // blanks.
    void AppendCell(const std::string& text, int32_t width);
    // Writing: widths_ and the per-field buffers for every field of the layer.
    void FieldWidths();
    // The bytes of record `record` and the fields' offsets in them.
    void LoadRecord(int32_t record);

    std::string path_;
    // The table written, or the view of the table read (none for an empty file) and the position in it.
    std::unique_ptr<TFileStream> file_;
    std::unique_ptr<TGIS_MappedStream> view_;
    int64_t at_ = 0;
    TGIS_LayerVector* layer_;
    bool writing_;
    uint8_t header_[32] = {};
    uint32_t recordCount_ = 0;
    uint32_t headerLength_ = 0;
    uint32_t recordLength_ = 0;
    int32_t cachedRecord_ = -1;
    std::vector<Variant> cache_;
    // Bytes of the file from blockStart_ (blockBytes_ of them, then 8 zeros) that hold the cached record, which
    // starts at recordStart_; the offsets of the fields in a record.
    static constexpr int64_t kBlockBytes = 64 * 1024;
    std::vector<uint8_t> block_;
    int64_t blockStart_ = 0, blockBytes_ = 0, recordStart_ = 0;
    int32_t loadedRecord_ = -1;
    bool recordLoaded_ = false;
    // The file's size when it was opened: a read that finds fewer of these bytes finds it cut by another program.
    int64_t openSize_ = 0;
    std::vector<int64_t> offsets_;
    // Writing, by field index: the longest text appended and the width written (0 for a deleted field); the
    // encoding written; the text of the record being appended.
    std::vector<size_t> longest_;
    std::vector<int32_t> widths_;
    std::string written_;
    std::vector<std::string> texts_;
    std::string record_;
    // Bytes held, from outAt_ in the file; the end of what is on the disk; the last bytes written over what
    // was there, at lastAt_, to be read back.
    static constexpr size_t kHeldBytes = 16 << 20;
    std::string out_;
    int64_t outAt_ = 0, diskEnd_ = 0, lastAt_ = -1;
    std::string last_;
    // Bytes laid out anew and bytes appended; a widening left to Rewind.
    int64_t relaid_ = 0, appended_ = 0;
    bool deferred_ = false, closed_ = false;
    // The field of the last value asked for.
    int lastIndex_ = -1;
    // The descriptors as read: name (raw bytes), type, width and decimals.
    struct Descriptor {
        std::string name;
        uint8_t type, width, decimals;
    };
    std::vector<Descriptor> descriptors_;
    // Reading text: how, for the code pages and TextEncoding it was settled for; the converter.
    enum class Reading { Bytes, Gbk, Utf8, Converted } reading_ = Reading::Bytes;
    int readerFile_ = -1, readerOutput_ = -1;
    std::string readerEncoding_;
    std::unique_ptr<TextConverter> reader_;
};
