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
          "\xCE\xBA\xD0\xBB"}},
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
