#include "platform/rtl/TextConverter.h"

#include <gtest/gtest.h>

#include "platform/rtl/CodePage.h"

// One converter gives for many texts what ConvertText gives for each alone: bytes that do not decode and
// characters the target lacks become one '?' each, a character cut at the end too, whatever came before.
TEST(TextConverter, ConvertsManyTextsAsConvertTextDoesEach) {
    const struct {
        const char *to, *from;
        std::vector<std::string> texts;
    } cases[] = {
        {"CP936", "UTF-8",
         {"\xE5\x8C\x97\xE4\xBA\xAC", "ab\xE0\xB8\x81" "cd", "\xE5\x8C", "x\xFFy\xC3", "\xED\xA0\x80z", "", "plain",
          "\xCE\xBA\xD0\xBB", "\xED\x95\x9C\xE0\x80\x80\xE0\xA4\x95"}},
        {"CP936", "CP1254", {"Ay\xFE" "e G\xFC" "ne\xFE", "\x81\xFC"}},
        {"CP936", "CP1252", {"Fr\xE9" "d\xE9ric", "Stra\xDF" "e", "\x81\x8D", "\xE0\xE9"}},
        {"UTF-8", "CP936", {"\xB1\xB1\xBE\xA9", "\xB1", "a\xFF\xFF" "b", "\x81\x30\x81\x30"}},
        {"CP936", "CP1251", {"\xCC\xEE\xF1\xEA\xE2\xE0", "\x98"}},
        {"CP1252", "UTF-16LE", {std::string("a\0b\0", 4), std::string("\x34\x12z", 3)}},
    };
    for (const auto& c : cases) {
        TextConverter converter(c.to, c.from);
        ASSERT_TRUE(converter.Known()) << c.from;
        for (const std::string& t : c.texts) {
            SCOPED_TRACE(std::string(c.from) + " " + t);
            EXPECT_EQ(converter.Convert(t), ConvertText(t, c.to, c.from));
            std::string exact;
            EXPECT_EQ(converter.TryConvert(t, exact), TryConvertEncoding(t, c.to, c.from, exact));
            // In one pass: what decodes whole, its characters the target lacks as '?'.
            std::string decoded, wide;
            const bool whole = TryConvertEncoding(t, "UTF-32LE", c.from, wide);
            EXPECT_EQ(converter.ConvertDecoded(t.data(), t.size(), decoded), whole);
            if (whole) {
                EXPECT_EQ(decoded, ConvertText(t, c.to, c.from));
            }
        }
    }
    TextConverter unknown("CP936", "NO-SUCH-PAGE");
    EXPECT_FALSE(unknown.Known());
    EXPECT_EQ(unknown.Convert("\xB1\xB1"), "\xB1\xB1");
}

// A text that fills its field may end in a character its writer cut short: asked to, the converter drops it,
// but not a byte that decodes as nothing, nor one cut short before the end.
TEST(TextConverter, ACharacterCutShortAtTheEndIsDroppedWhenAsked) {
    const struct {
        const char *to, *from;
        std::string text, cut;
    } cases[] = {
        {"CP936", "UTF-8", "\xE5\x8C\x97\xE4\xBA", "\xB1\xB1"},
        {"CP936", "UTF-8", "a\xF0\x9F\x98", "a"},
        {"CP936", "UTF-8", "a\xFF", "a?"},
        {"CP936", "UTF-8", "a\xE5\x8C" "b", "a??b"},
        {"CP936", "GB18030", "\xB1\xB1\xBE", "\xB1\xB1"},
        {"CP936", "GB18030", "\xB1\xB1\x81\x30\x81", "\xB1\xB1"},
        {"UTF-8", "CP936", "\xB1\xB1\xBE", "\xE5\x8C\x97"},
        {"UTF-8", "CP936", "\xB1\xB1\xFF", "\xE5\x8C\x97?"},
        {"CP936", "BIG5", "\xA5\x5F\xA8", "\xB1\xB1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.text);
        TextConverter converter(c.to, c.from);
        ASSERT_TRUE(converter.Known());
        EXPECT_EQ(converter.Convert(c.text.data(), c.text.size(), true), c.cut);
        EXPECT_EQ(converter.Convert(c.text), ConvertText(c.text, c.to, c.from));
    }
}

// Every code page a ".cpg", a table's language byte or a MapInfo charset names, each with a value ending in a
// letter beyond ASCII: some decoders hold the last character back for a combining mark that may follow, and it
// must still come out, before the '?' of a byte that does not decode too. Texts in GB18030, as literals are.
TEST(TextConverter, EveryNamedCodePageKeepsTheLastLetterOfAValue) {
    const char* const cases[][2] = {
        {"CP437", "café"}, {"CP737", "Αθήνα"}, {"CP850", "Ñandú"}, {"CP852", "Łódź"}, {"CP857", "Beşiktaş"},
        {"CP860", "Amapá"}, {"CP861", "Jökulsá"}, {"CP863", "café"}, {"CP865", "Tromsø"}, {"CP866", "Москва"},
        {"CP874", "ไทย"}, {"CP932", "東京"}, {"CP936", "北京"}, {"CP949", "서울"}, {"CP950", "臺北"},
        {"CP1250", "Łódź"}, {"CP1251", "Значение"}, {"CP1252", "Café"}, {"CP1253", "Αθήνα"}, {"CP1254", "Beşiktaş"},
        {"CP1255", "שלום"}, {"CP1256", "القاهرة"}, {"CP1257", "ceļš"}, {"CP1258", "thím"}, {"CP1258", "Hà Nội"},
        {"JOHAB", "서울"}, {"MACINTOSH", "Café"}, {"KOI8-R", "Москва"}, {"GB2312", "北京"}, {"GB18030", "北京"},
        {"UTF-8", "北京"}, {"EUC-JP", "東京"}, {"MAC-CENTRALEUROPE", "Łódź"}, {"MAC-CYRILLIC", "Москва"},
        {"ISO-8859-1", "Café"}, {"ISO-8859-2", "Łódź"}, {"ISO-8859-3", "Ħaż-Żebbuġ"}, {"ISO-8859-4", "ceļš"},
        {"ISO-8859-5", "Москва"}, {"ISO-8859-6", "القاهرة"}, {"ISO-8859-7", "Αθήνα"}, {"ISO-8859-8", "שלום"},
        {"ISO-8859-9", "Beşiktaş"}, {"ISO-8859-10", "Jökulsá"}, {"ISO-8859-11", "ไทย"}, {"ISO-8859-13", "ceļš"},
        {"ISO-8859-14", "Tŷ"}, {"ISO-8859-15", "10 €"}, {"ISO-8859-16", "Piatra Neamț"}};
    for (const auto& [encoding, text] : cases) {
        SCOPED_TRACE(encoding);
        std::string bytes, exact;
        ASSERT_TRUE(TryConvertEncoding(text, encoding, "GB18030", bytes));
        TextConverter converter("GB18030", encoding);
        EXPECT_EQ(converter.Convert(bytes), text);
        EXPECT_TRUE(converter.TryConvert(bytes, exact) && exact == text);
        EXPECT_EQ(ConvertText(bytes, "GB18030", encoding), text);
    }
    for (const std::string& got : {TextConverter("GB18030", "CP1255").Convert("\xF9\xFF"),
                                   ConvertText("\xF9\xFF", "GB18030", "CP1255")})
        EXPECT_EQ(got, "ש?");
}
