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
