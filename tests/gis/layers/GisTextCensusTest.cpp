// Tables of real names, in every encoding they come in, read as a shapefile's table is read: the lists under
// names/ are taken from Debian's iso-codes (country and subdivision names, translated) and friso-dict (Chinese
// place names, words, surnames and given names, characters GBK adds to GB2312); tw_places.txt holds Taiwan's
// townships and districts, in traditional characters.
#include "gis/layers/GisTextCensus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gis/core/GisDefs.h"
#include "gis/layers/GisFileDBF.h"
#include "gis/layers/GisLayerVector.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/TextConverter.h"

namespace {

std::vector<std::string> Lines(const std::string& name) {
    std::ifstream in(std::string(QM_SOURCE_DIR) + "/tests/gis/layers/names/" + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string Gbk(const std::string& utf8) { return ConvertText(utf8, "CP936", "UTF-8"); }
// Literals are compiled as GBK, the lists are read as UTF-8.
std::string Utf8(const std::string& gbk) { return ConvertText(gbk, "UTF-8", "CP936"); }
std::string FromUtf8(const std::string& utf8, const char* to) {
    std::string out;
    return TryConvertEncoding(utf8, to, "UTF-8", out) ? out : std::string();
}

// One text column as wide as its longest value, the header's language driver `driver`.
std::string Table(const std::vector<std::string>& values, uint8_t driver) {
    size_t width = 1;
    for (const std::string& v : values) width = std::max(width, v.size());
    width = std::min<size_t>(width, 254);
    std::string t(32, '\0');
    t[0] = 3;
    const uint32_t count = uint32_t(values.size());
    const uint16_t header = 32 + 32 + 1, record = uint16_t(1 + width);
    std::memcpy(&t[4], &count, 4);
    std::memcpy(&t[8], &header, 2);
    std::memcpy(&t[10], &record, 2);
    t[29] = char(driver);
    std::string d(32, '\0');
    std::memcpy(&d[0], "NAME", 4);
    d[11] = 'C';
    d[16] = char(width);
    t += d + '\x0D';
    for (const std::string& v : values) t += " " + v.substr(0, width) + std::string(width - std::min(width, v.size()), ' ');
    return t + '\x1A';
}

// The values read as a shapefile layer reads its table: through the ".cpg", else as the header and the text
// tell.
std::vector<std::string> ReadAs(const std::string& path, const std::string& table, const char* cpg) {
    EXPECT_TRUE(DiskWriteAll(path, table));
    const std::string cpgPath = GisCompanionPath(path, ".cpg");
    DiskRemove(cpgPath);
    if (cpg) {
        EXPECT_TRUE(DiskWriteAll(cpgPath, cpg));
    }
    TGIS_LayerVector layer;
    layer.UseConfig = false;
    TGIS_FileDBF t(path, false, &layer);
    t.TextEncoding = TGIS_FileDBF::CpgEncoding(path);
    if (t.TextEncoding.empty()) {
        const std::string named = t.DriverEncoding();
        const char* own = GisCodePageEncoding(layer.GetCodePage());
        if (!own || named != own) t.TextEncoding = named;
        if (named.empty()) t.GuessText = TGIS_FileDBF::Guess::Utf8;
        else if (TGIS_FileDBF::WesternEncoding(named)) t.GuessText = TGIS_FileDBF::Guess::Gbk;
    }
    t.DecodeNames();
    std::vector<std::string> read;
    for (uint32_t r = 1; r <= t.RecordCount(); ++r) read.push_back(VarToStr(t.ReadFieldValue(int32_t(r), "NAME")));
    return read;
}

// A family of tables: each the bytes of its values and what they read as (GBK), under some drivers.
struct Family {
    std::string name;
    std::vector<uint8_t> drivers;
    const char* cpg = nullptr;
    std::vector<std::vector<std::string>> tables, expected;
};

// Tables of 1, 2, 3, 5, 8, 13 ... values taken in turn from `values`, up to `count` tables.
std::vector<std::vector<std::string>> Chunks(const std::vector<std::string>& values, size_t count,
                                             size_t largest = 40) {
    std::vector<std::vector<std::string>> out;
    size_t at = 0, size = 1, next = 2;
    while (out.size() < count && !values.empty()) {
        std::vector<std::string> t;
        for (size_t k = 0; k < size; ++k) t.push_back(values[at++ % values.size()]);
        out.push_back(t);
        const size_t s = size + next;
        size = next;
        next = s;
        if (size > largest) size = 1, next = 2;
    }
    return out;
}

}  // namespace

TEST(TextCensus, RealNameTablesReadInTheirEncodingWhateverTheHeaderSays) {
    const std::vector<std::string> places = Lines("zh_places.txt"), words = Lines("zh_words.txt"),
                                   surnames = Lines("zh_surnames.txt"), given = Lines("zh_given.txt"),
                                   gbkOnly = Lines("zh_gbk_only.txt"), subdivisions = Lines("subdivisions.txt"),
                                   countries = Lines("countries.txt");
    ASSERT_GT(places.size(), 2000u);
    ASSERT_GT(countries.size(), 5000u);
    // Person names: a surname and one or two given characters; villages named with a character GBK adds.
    std::vector<std::string> persons, rare;
    for (size_t i = 0; i < 3000; ++i) {
        std::string p = surnames[i * 7 % surnames.size()] + given[i * 13 % given.size()];
        if (i % 3) p += given[i * 29 % given.size()];
        persons.push_back(p);
    }
    for (size_t i = 0; i < gbkOnly.size(); ++i) {
        rare.push_back(surnames[i * 11 % surnames.size()] + gbkOnly[i]);
        rare.push_back(places[i * 17 % places.size()].substr(0, 6) + gbkOnly[i] + Utf8("村"));
    }
    // GBK Chinese whose bytes are also UTF-8, the values that could mislead.
    std::vector<std::string> misleading;
    for (const std::vector<std::string>* list : std::vector<const std::vector<std::string>*>{&persons, &words, &places})
        for (const std::string& v : *list) {
            std::string ignored;
            if (TryConvertEncoding(Gbk(v), "UTF-16LE", "UTF-8", ignored)) misleading.push_back(v);
        }
    ASSERT_GT(misleading.size(), 20u);

    std::vector<Family> families;
    auto add = [&](const std::string& name, std::vector<uint8_t> drivers,
                   const std::vector<std::vector<std::string>>& utf8Tables, const char* from, const char* cpg = nullptr) {
        Family f{name, std::move(drivers), cpg, {}, {}};
        for (const auto& t : utf8Tables) {
            std::vector<std::string> bytes, read;
            bool ok = true;
            for (const std::string& v : t) {
                const std::string b = std::string(from) == "UTF-8" ? v : FromUtf8(v, from);
                ok = ok && !b.empty();
                bytes.push_back(b);
                read.push_back(ConvertText(b, "CP936", from));
            }
            if (!ok) continue;
            f.tables.push_back(bytes);
            f.expected.push_back(read);
        }
        families.push_back(std::move(f));
    };
    const std::vector<uint8_t> all = {0x00, 0x57, 0x03, 0xC8}, none = {0x00};
    add("GBK place names", all, Chunks(places, 80), "CP936");
    add("GBK words", all, Chunks(words, 80), "CP936");
    add("GBK person names", all, Chunks(persons, 80), "CP936");
    add("GBK names with characters GBK adds", all, Chunks(rare, 80, 13), "CP936");
    add("GBK with a .cpg", {0x00, 0x57}, Chunks(persons, 50), "CP936", "936");
    // Traditional characters, which GBK adds, under a Western byte; 島 holds 0x8D, which Windows-1252 lacks.
    const std::vector<std::string> taiwan = Lines("tw_places.txt");
    std::vector<std::vector<std::string>> traditional = {{Utf8("元長鄉")}, {Utf8("離島區")}};
    for (auto& t : Chunks(taiwan, 200, 3)) traditional.push_back(t);
    add("GBK Taiwan place names", all, traditional, "CP936");
    // Chinese among letters and digits, as codes and addresses have them.
    std::vector<std::string> coded;
    const char* codes[] = {"A", "B2", "G107", "K1+200", "Tom", "No.3", "X"};
    for (size_t i = 0; i < 1200; ++i) {
        const std::string& w = (i % 2 ? words : places)[i * 7 % (i % 2 ? words.size() : places.size())];
        coded.push_back(i % 3 == 0 ? codes[i % std::size(codes)] + w
                        : i % 3 == 1 ? w + std::to_string(i % 40) + Utf8("号")
                                     : w + codes[i % std::size(codes)]);
    }
    add("GBK among letters and digits", all, Chunks(coded, 80, 13), "CP936");
    add("UTF-8 among letters and digits", {0x00, 0x57}, Chunks(coded, 60, 13), "UTF-8");
    // One value that passes for UTF-8 among others that do not.
    std::vector<std::vector<std::string>> mixed;
    for (size_t i = 0; i < misleading.size() && mixed.size() < 80; ++i) {
        std::vector<std::string> t;
        for (size_t k = 0; k < i % 12 + 1; ++k) t.push_back(persons[(i * 5 + k) % persons.size()]);
        t.insert(t.begin() + long(i % t.size()), misleading[i]);
        mixed.push_back(t);
    }
    add("GBK with one value that decodes as UTF-8", all, mixed, "CP936");
    // Values that all pass for UTF-8, or all but one.
    std::vector<std::vector<std::string>> passing = Chunks(misleading, 60, 13);
    for (size_t i = 0, whole = passing.size(); i < whole; ++i) {
        std::vector<std::string> t = passing[i];
        t.push_back(persons[i]);
        passing.push_back(t);
    }
    // Names of one row of GBK, as UTF-8 short words of Greek or Cyrillic letters in random case, or of letters
    // no text of today writes.
    for (const std::vector<const char*>& t : std::vector<std::vector<const char*>>{
             {"魏蔚", "韦唯", "魏未", "韦伟位", "尉慰", "卫味"},
             {"谢小芯", "肖小薪", "谢孝", "肖笑", "谢薪", "效小", "谢写", "肖小芯"},
             {"魏洗", "溪委", "微细", "尾希", "唯伟系", "唯魏息"}}) {
        passing.emplace_back();
        for (const char* v : t) passing.back().push_back(Utf8(v));
    }
    add("GBK whose values decode as UTF-8", all, passing, "CP936");
    // Person and pet names that decode as UTF-8, a few a table.
    std::vector<std::string> named = {Utf8("韦维"), Utf8("谢小芯"), Utf8("魏蔚"), Utf8("Tom猫")};
    const char* pets[] = {"Tom", "Kitty", "Lucy", "Max", "Coco", "Bobo"};
    for (size_t i = 0; i < given.size() * 2; ++i) {
        const std::string& g = given[i / 2];
        for (const std::string& v : {i % 2 ? surnames[i * 7 % surnames.size()] + g : pets[i % std::size(pets)] + g}) {
            std::string ignored;
            if (TryConvertEncoding(Gbk(v), "UTF-16LE", "UTF-8", ignored)) named.push_back(v);
        }
    }
    add("GBK names that decode as UTF-8, a few a table", all, Chunks(named, 80, 3), "CP936");
    add("UTF-8 place names", {0x00, 0x57}, Chunks(places, 80), "UTF-8");
    add("UTF-8 person names", {0x00, 0x57}, Chunks(persons, 80), "UTF-8");
    add("UTF-8 Taiwan place names", {0x00, 0x57}, Chunks(taiwan, 80), "UTF-8");
    add("UTF-8 study area", {0x00, 0x57}, {{Utf8("研究区")}, {Utf8("研究区"), Utf8("缓冲区")}, {Utf8("北京"), Utf8("上海"), Utf8("天津")}}, "UTF-8");
    // Names in one language a table.
    std::map<std::string, std::vector<std::string>> byLanguage;
    for (const std::string& line : countries) {
        const size_t tab = line.find('\t');
        byLanguage[line.substr(0, tab)].push_back(line.substr(tab + 1));
    }
    std::vector<std::vector<std::string>> utf8Western, utf8Other, utf8Scripts, cp1252, cp1250;
    for (const auto& [language, names] : byLanguage) {
        const bool other = language == "ru" || language == "uk" || language == "bg" || language == "sr" || language == "el";
        if (std::string(" ko hy am ja th ar he hi ka ").find(" " + language + " ") != std::string::npos) {
            for (auto& t : Chunks(names, 20, 8)) utf8Scripts.push_back(t);
            continue;
        }
        for (auto& t : Chunks(names, 12, 21)) (other ? utf8Other : utf8Western).push_back(t);
        const char* page = std::string("cs pl sk sl hr hu ro").find(language) != std::string::npos ? "CP1250" : "CP1252";
        for (auto& t : Chunks(names, 12, 21)) (page == std::string("CP1250") ? cp1250 : cp1252).push_back(t);
    }
    std::vector<std::string> accented;
    for (const std::string& s : subdivisions)
        for (unsigned char c : s)
            if (c >= 0x80) {
                accented.push_back(s);
                break;
            }
    for (auto& t : Chunks(accented, 60, 21)) utf8Western.push_back(t);
    // Kazakh, whose қ is a traditional character of GBK's (覜) among simplified ones.
    utf8Other.push_back({"\xD2\x9B\xD0\xB0\xD1\x8F\xD1\x83\xD0\xBB\xD1\x8B\xD2\x9B"});
    // Units, whose short words mix the cases without a vowel.
    utf8Other.push_back({Utf8("кВт"), Utf8("МГц"), Utf8("мВ")});
    // Towns of which one holds a letter many words end in after a consonant.
    utf8Western.push_back({"Oslo", "Bergen", "Trondheim", "Stavanger", "Troms\xC3\xB8", "Drammen", "Fredrikstad",
                           "Kristiansand", "Sandnes", "Skien"});
    utf8Western.push_back({"abbaglier\xC3\xB2"});
    // Put in capitals by a tool that knows only ASCII's.
    utf8Western.push_back({"Z\xC3\xBCRICH"});
    add("UTF-8 Western names", {0x00, 0x57}, utf8Western, "UTF-8");
    add("UTF-8 Cyrillic and Greek names", {0x00, 0x57}, utf8Other, "UTF-8");
    add("UTF-8 names of other scripts", {0x00, 0x57}, utf8Scripts, "UTF-8");
    add("UTF-8 with a .cpg", {0x00, 0x57}, Chunks(accented, 30), "UTF-8", "UTF-8");
    std::vector<std::vector<std::string>> towns1252 = cp1252, towns1250 = cp1250;
    for (auto& t : Chunks(accented, 80, 21)) towns1252.push_back(t), towns1250.push_back(t);
    towns1252.push_back({"Z\xC3\xBCRICH", "ST. G\xC3\xA9RARD"});
    add("Windows-1252 names", {0x57, 0x03}, towns1252, "CP1252");
    add("Windows-1250 names", {0xC8}, towns1250, "CP1250");
    // A sign that Windows-1252 has and GBK's lead bytes take, before a DEL, which no GBK pair ends in.
    std::vector<std::string> marked;
    for (size_t i = 0; i < 40; ++i) marked.push_back(byLanguage["de"][i] + "\xE2\x84\xA2\x7F");  // ™
    add("Windows-1252 signs before a DEL", {0x57}, Chunks(marked, 20, 8), "CP1252");
    // A first value that alone reads the other way, as a lone accented letter or a GBK name may.
    auto led = [](std::vector<std::vector<std::string>> tables, const std::string& first) {
        for (auto& t : tables) t.insert(t.begin(), first);
        return tables;
    };
    add("UTF-8 whose first value alone reads as GBK", none, led(Chunks(accented, 20, 8), Utf8("Tomè")), "UTF-8");
    add("GBK whose first value alone reads as UTF-8", none, led(Chunks(persons, 20, 8), Utf8("濮锋传")), "CP936");
    // Values past those the census weighs that one reading cannot read, after many that lean the other way.
    auto after = [](const std::string& leaning, const std::vector<std::string>& telling, size_t count = 9000) {
        std::vector<std::string> t(count, leaning);
        t.insert(t.end(), telling.begin(), telling.end());
        // A value as wide as a field is: the table is read a block at a time, as a big one is.
        t.push_back(std::string(254, 'x'));
        return std::vector<std::vector<std::string>>{t};
    };
    // "лСо" in UTF-8 is 谢小芯 in GBK.
    add("UTF-8 that GBK reads to its last values", none, after("谢小芯", std::vector<std::string>(1000, "\xE2\x82\xAC 5")),
        "UTF-8");
    add("GBK that UTF-8 reads to its last values", none, after(Utf8("濮锋传"), persons), "CP936");
    // ASCII values, however many, tell nothing.
    add("GBK after more ASCII values than are weighed", all, after("Road 12", persons, 10000), "CP936");
    // UTF-8 that GBK cannot be (Cyrillic in two of its rows; Chinese, simplified or traditional, it cannot read)
    // is taken past the values weighed, however many GBK values follow (weighed whole, the table would turn to
    // GBK): those that are not UTF-8 still read as the GBK they are, one cut by its field's end as GBK cuts it.
    Family late{"UTF-8 with GBK values past those weighed", none, nullptr, {}, {}};
    for (const std::vector<std::string>* head : {&std::as_const(byLanguage["ru"]), &places, &taiwan}) {
        std::vector<std::string> t, read;
        for (size_t i = 0; i < 9000; ++i) {
            t.push_back((*head)[i % head->size()]);
            read.push_back(ConvertText(t.back(), "CP936", "UTF-8"));
        }
        std::string cut = "A";
        for (int k = 0; k < 127; ++k) cut += k % 2 ? "你" : "好";
        t.push_back(cut);
        read.push_back(cut.substr(0, 253));
        for (size_t i = 0; i < 20000; ++i) {
            std::string ignored;
            const std::string p = Gbk(persons[i % persons.size()]);
            if (TryConvertEncoding(p, "UTF-16LE", "UTF-8", ignored)) continue;
            t.push_back(p);
            read.push_back(t.back());
        }
        late.tables.push_back(t);
        late.expected.push_back(read);
    }
    families.push_back(late);
    // GBK under a Western byte, then UTF-8 that GBK cannot read (an odd count of bytes), each value with a byte
    // Windows-1252 has no character for: the page pays for those as GBK does, and is not handed the table. Read
    // as UTF-8, the GBK values keep their bytes.
    Family gaps{"Western byte with late values the page has no character for", {0x57, 0x03}, nullptr, {{}}, {{}}};
    for (size_t i = 0; gaps.tables[0].size() < 9000; ++i) {
        std::string ignored;
        const std::string p = Gbk(places[i % places.size()]);
        if (TryConvertEncoding(p, "UTF-16LE", "UTF-8", ignored)) continue;
        gaps.tables[0].push_back(p);
    }
    gaps.expected[0] = gaps.tables[0];
    for (size_t i = 0; gaps.tables[0].size() < 14000; ++i) {
        const std::string& v = places[i % places.size()];
        if (v.size() % 2 && v.find_first_of("\x81\x8D\x8F\x90\x9D") != std::string::npos) {
            gaps.tables[0].push_back(v);
            gaps.expected[0].push_back(Gbk(v));
        }
    }
    // The same with long UTF-8 values that GBK cannot read only across their 64th or 128th byte, a lead byte
    // before a digit there.
    std::vector<std::string> han;
    for (const std::string& v : places)
        for (size_t k = 0; k + 3 <= v.size() && (uint8_t(v[k]) & 0xF0) == 0xE0; k += 3) han.push_back(v.substr(k, 3));
    gaps.tables.push_back(std::vector<std::string>(gaps.tables[0].begin(), gaps.tables[0].begin() + 9000));
    gaps.expected.push_back(gaps.tables.back());
    for (size_t i = 0; gaps.tables.back().size() < 9600; ++i) {
        std::string v = "A";
        for (size_t k = 0; k < (i % 2 ? 41 : 21); ++k) v += han[(i * 31 + k * 7) % han.size()];
        v += std::string(i % 2 ? "\xC3\xA9\xC3\xA8" : "") + "5";
        for (size_t k = 0; k < 20; ++k) v += han[(i * 17 + k * 11) % han.size()];
        if (v.find_first_of("\x81\x8D\x8F\x90\x9D") == std::string::npos) continue;
        gaps.tables.back().push_back(v);
        gaps.expected.back().push_back(Gbk(v));
    }
    families.push_back(gaps);
    // Townships named with a character only GB18030 has, in four bytes, which a GBK table keeps.
    const std::vector<std::vector<std::string>> fourBytes = {{"䢺江镇"}, {"㽏村", Gbk(places[0]), Gbk(places[1])}};
    families.push_back({"GBK with characters GB18030 adds", all, nullptr, fourBytes, fourBytes});
    // One value GBK cannot read (UTF-8 another program put there) does not rule it out: the GBK after values
    // both readings take still tells.
    std::vector<std::string> stray = after("濮锋传", {}, 8500)[0];
    stray.insert(stray.begin(), "\xE2\x82\xAC 5");
    for (const std::string& p : persons) stray.push_back(Gbk(p));
    families.push_back({"GBK with one value it cannot read past those weighed", none, nullptr, {stray}, {stray}});
    // Rock units of geological maps: era, series, Greek letters of the rock.
    const char* greek[] = {"α", "β", "γ", "δ", "η", "θ", "κ", "λ", "μ", "ν", "ξ", "ο", "π", "ρ", "σ", "τ", "φ", "χ", "ψ", "ω"};
    const char* eras[] = {"Q", "N", "E", "K", "J", "T", "P", "C", "D", "S", "O", "Z", "Pt", "Ar"};
    std::vector<std::string> rocks;
    for (size_t i = 0; i < 400; ++i)
        rocks.push_back(std::string(eras[i % std::size(eras)]) + char('1' + i % 3) + Utf8(greek[i * 7 % std::size(greek)]) +
                        (i % 2 ? Utf8(greek[i * 3 % std::size(greek)]) : ""));
    std::vector<std::vector<std::string>> rockTables = Chunks(rocks, 80, 21);
    rockTables.emplace_back();
    for (int i = 0; i < 5; ++i)
        for (const char* v : {"K1γδ", "J3ηγ", "T2βμ"}) rockTables.back().push_back(Utf8(v));
    rockTables.push_back(std::vector<std::string>(15, Utf8("γδ")));
    add("UTF-8 rock units", {0x00, 0x57}, rockTables, "UTF-8");
    // Measures whose only characters beyond ASCII are signs.
    const char* signed_[] = {"%d°C", "±0.%d m", "%d×4", "%d°30′N", "%d‰", "1.%d±0.2", "%d × 30 cm", "-%d °C",
                             "%d℃"};
    std::vector<std::string> measures;
    for (int i = 0; i < 400; ++i) {
        char v[32];
        std::snprintf(v, sizeof v, Utf8(signed_[i % std::size(signed_)]).c_str(), i % 97 + 1);
        measures.push_back(v);
    }
    add("UTF-8 measures with signs", {0x00, 0x57, 0x03}, Chunks(measures, 60, 13), "UTF-8");
    std::vector<std::vector<std::string>> gbkMeasures = {{Utf8("25°C")}, {Utf8("1.2×10")}};
    for (auto& t : Chunks(measures, 60, 13)) gbkMeasures.push_back(t);
    add("GBK measures with signs", {0x00, 0x57, 0x03, 0xC8}, gbkMeasures, "CP936");

    const std::string dir = std::string(QM_TEST_OUT) + "/census";
    std::filesystem::create_directories(dir);
    size_t misreadTotal = 0, tablesTotal = 0;
    for (const Family& f : families) {
        size_t misread = 0, tables = 0;
        std::string example;
        for (const uint8_t driver : f.drivers)
            for (size_t t = 0; t < f.tables.size(); ++t) {
                ++tables;
                const std::vector<std::string> read = ReadAs(dir + "/t.dbf", Table(f.tables[t], driver), f.cpg);
                if (read == f.expected[t]) continue;
                ++misread;
                if (!example.empty()) continue;
                // The first misread, with what the census made of it.
                GisTextCensus census(driver == 0 ? "" : driver == 0xC8 ? "CP1250" : "CP1252");
                for (std::string v : f.tables[t]) {
                    const size_t width = v.size();
                    v.append(4, ' ');
                    census.Take(reinterpret_cast<const uint8_t*>(v.data()), width);
                }
                const GisTextEvidence e = census.Evidence();
                char scores[96];
                std::snprintf(scores, sizeof scores, " (named %.1f, GBK %.1f, UTF-8 %.1f)", e.score[0], e.score[1],
                              e.score[2]);
                example = "driver " + std::to_string(driver) + ": " + f.expected[t][0] + " as " +
                          (read.empty() ? std::string() : read[0]) + scores;
            }
        std::printf("%-45s %5zu of %5zu tables misread %s\n", f.name.c_str(), misread, tables, example.c_str());
        EXPECT_EQ(misread, 0u) << f.name << ": " << example;
        misreadTotal += misread;
        tablesTotal += tables;
    }
    std::printf("%-45s %5zu of %5zu tables misread\n", "all", misreadTotal, tablesTotal);
}
