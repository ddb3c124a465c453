/*
 * Checks ParseFormResource, which turns a textual form description ("object Name: Class ... end")
 * into a TFormObject tree of properties, child objects and their line numbers. The tests cover the
 * value kinds: integers including $ hexadecimal, quoted strings, floats, identifiers, [sets],
 * (lists), <collections> of items and {binary} data. Malformed text throws EFormResourceError with
 * a message naming the line. Nesting is capped at 64 levels, so very deep input is refused with an
 * error.
 */
#include "platform/rtl/FormResource.h"

#include <gtest/gtest.h>

namespace {

const char* kForm = R"(object frmMain: TfrmMain
  Left = -8
  Caption = '图幅 ''A'''#13#10 +
    'second'
  Font.Height = -12
  Scale = 1.5
  Color = $00FF8000
  Visible = True
  Options = [goA, goB]
  OnClick = FormClick
  Items.Strings = (
    '一'
    'two')
  Panels = <
    item
      Width = 50
    end
    item
      Text = 'x'
    end>
  Glyph.Data = {
    0A0b FF}
  object Panel1: TPanel
    object Edit1: TEdit
      Text = ''
    end
  end
  object Button1: TButton
  end
end
)";

TEST(FormResource, ParsesEveryValueKind) {
    TFormObject o = ParseFormResource(kForm);
    EXPECT_EQ(o.name, "frmMain");
    EXPECT_EQ(o.className, "TfrmMain");
    ASSERT_EQ(o.properties.size(), 11u);
    EXPECT_EQ(o.properties[0].value.i, -8);
    // A doubled quote gives one quote, #13#10 gives CR LF, and '+' joins the string on the next
    // line.
    EXPECT_EQ(o.properties[1].value.s, "图幅 'A'\r\nsecond");
    EXPECT_EQ(o.properties[2].name, "Font.Height");
    EXPECT_EQ(o.properties[3].value.kind, TFormValue::Float);
    EXPECT_EQ(o.properties[3].value.d, 1.5);
    EXPECT_EQ(o.properties[4].value.i, 0x00FF8000);
    EXPECT_TRUE(o.properties[5].value.IsTrue());
    ASSERT_EQ(o.properties[6].value.items.size(), 2u);
    EXPECT_EQ(o.properties[6].value.items[1].s, "goB");
    EXPECT_EQ(o.properties[7].value.s, "FormClick");
    ASSERT_EQ(o.properties[8].value.items.size(), 2u);
    EXPECT_EQ(o.properties[8].value.items[0].s, "一");
    ASSERT_EQ(o.properties[9].value.collection.size(), 2u);
    EXPECT_EQ(o.properties[9].value.collection[1].properties[0].value.s, "x");
    // Hex pairs may be in either case and may be split by spaces or line breaks: "0A0b FF" gives
    // bytes 0A 0B FF.
    EXPECT_EQ(o.properties[10].value.s, std::string("\x0A\x0B\xFF"));
    ASSERT_EQ(o.children.size(), 2u);
    EXPECT_EQ(o.children[0].children[0].name, "Edit1");
    EXPECT_EQ(o.children[1].className, "TButton");
    EXPECT_EQ(o.children[1].line, 28);
}

// Hexadecimal numbers take 64 bits as they stand, a sign negating them as a 64-bit register would.
TEST(FormResource, HexadecimalNumbersWrapAt64Bits) {
    const struct {
        const char* text;
        int64_t value;
    } rows[] = {{"$FF", 255}, {"-$1", -1}, {"$FFFFFFFFFFFFFFFF", -1}, {"-$8000000000000000", INT64_MIN},
                {"$8000000000000000", INT64_MIN}, {"-$FFFFFFFFFFFFFFFF", 1}};
    for (const auto& r : rows) {
        const TFormObject o = ParseFormResource(std::string("object A: TA\n  N = ") + r.text + "\nend\n");
        ASSERT_EQ(o.properties.size(), 1u) << r.text;
        EXPECT_EQ(o.properties[0].value.i, r.value) << r.text;
    }
}

TEST(FormResource, ErrorsNameTheLine) {
    // Each text has one fault: a string that never closes, a missing '=', a missing or extra
    // 'end', a wrong keyword, a collection that never closes, an odd number of hex digits, or a
    // '+' with no string after it.
    const char* bad[] = {
        "object A: TA\n  Caption = 'x\nend\n",
        "object A: TA\n  Left 5\nend\n",
        "object A: TA\n",
        "object A: TA\nend\nend\n",
        "thing A: TA\nend\n",
        "object A: TA\n  Items = <\n    item\n      W = 1\n",
        "object A: TA\n  Data = {0A0}\nend\n",
        "object A: TA\n  S = 'a' +\nend\n",
    };
    for (const char* t : bad) EXPECT_THROW(ParseFormResource(t), EFormResourceError) << t;
    try {
        ParseFormResource("object A: TA\n  Left 5\nend\n");
    } catch (const EFormResourceError& e) {
        // The missing '=' is on the second line of the text.
        EXPECT_NE(e.Message.find("line 2"), std::string::npos) << e.Message;
    }
}

// Resources nested n levels deep through lists, collections or objects.
std::string NestedLists(int n) { return "object A: TA\n  L =\n" + std::string(n, '(') + std::string(n, ')') + "\nend\n"; }
// The object and the n collections make n+1 levels, because the innermost "C = <>" sits inside n-1
// nested items.
std::string NestedCollections(int n) {
    std::string s = "object A: TA\n";
    for (int i = 1; i < n; ++i) s += "  C = <item\n";
    s += "  C = <>\n";
    for (int i = 1; i < n; ++i) s += "  end>\n";
    return s + "end\n";
}
std::string NestedObjects(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "object A: TA\n";
    for (int i = 0; i < n; ++i) s += "end\n";
    return s;
}

TEST(FormResource, DeepNestingIsRefusedNotOverflowed) {
    // An object holding 63 nested lists is 64 levels: the limit, accepted.
    EXPECT_EQ(ParseFormResource(NestedLists(63)).properties.at(0).value.items.size(), 1u);
    EXPECT_NO_THROW(ParseFormResource(NestedCollections(63)));
    EXPECT_NO_THROW(ParseFormResource(NestedObjects(64)));
    // The large sizes check that the depth limit refuses input before parsing goes deep enough to
    // exhaust the stack.
    for (const std::string& t : {NestedLists(64), NestedCollections(64), NestedObjects(65), NestedLists(3000),
                                 NestedObjects(100000), NestedCollections(20000)}) {
        try {
            ParseFormResource(t);
            ADD_FAILURE() << "accepted " << t.size() << " bytes";
        } catch (const EFormResourceError& e) {
            EXPECT_NE(e.Message.find("line "), std::string::npos) << e.Message;
            EXPECT_NE(e.Message.find("nested"), std::string::npos) << e.Message;
        }
    }
    // The line named is the one where the limit is passed.
    try {
        ParseFormResource(NestedCollections(64));
    } catch (const EFormResourceError& e) {
        EXPECT_NE(e.Message.find("line 65:"), std::string::npos) << e.Message;
    }
    // Depth is nesting, not count: many siblings side by side are fine.
    std::string wide = "object A: TA\n  L = (";
    // This gives depth 3 (object, outer list, inner list) with 1000 inner lists side by side.
    for (int i = 0; i < 1000; ++i) wide += "(1)";
    EXPECT_EQ(ParseFormResource(wide + ")\nend\n").properties.at(0).value.items.size(), 1000u);
}

}  // namespace
