/*
 * Parses the text form of a component resource into a tree of TFormObject. The tree holds each
 * object header, its 'name = value' properties and its nested objects, with values that may be
 * strings, integers, floats, identifiers, sets, lists, item collections or binary data.
 * ParseFormResource builds one Parser over the text, reads a single root object with Object, then
 * calls Finish so that anything but blanks and comments after its 'end' is an error. The Parser
 * walks one cursor p_ through the text and counts lines in line_, so every EFormResourceError
 * names the line it stopped on; depth_ bounds the recursion.
 */
#include "platform/rtl/FormResource.h"

#include "platform/rtl/CodePage.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace {

// A recursive-descent reader over a borrowed text: it holds only a reference, so the text must
// outlive it, as ParseFormResource ensures.
class Parser {
public:
    explicit Parser(const std::string& t) : t_(t) {}

    // Reads one 'object', 'inherited' or 'inline' block up to its 'end', recursing for each nested
    // block; properties and children are kept in the order they appear.
    TFormObject Object() {
        SkipBlanks();
        Nesting guard(*this);
        TFormObject o;
        // Taken after SkipBlanks, so the recorded line is the header's own and not that of a blank
        // line before it.
        o.line = line_;
        std::string kw = LowerCase(Word());
        if (kw == "inherited" || kw == "inline") o.inherited = true;
        else if (kw != "object") Fail("'object' expected");
        std::string first = Word();
        if (first.empty()) Fail("component name expected");
        SkipBlanks();
        if (Peek() == ':') {
            ++p_;
            o.name = first;
            o.className = Word();
            if (o.className.empty()) Fail("class name expected");
        } else {
            o.className = first;  // an unnamed component
        }
        SkipLineRest();
        for (;;) {
            SkipBlanks();
            if (AtEnd()) Fail("'end' expected");
            // The word is read ahead to tell a property from a nested block; for a block the
            // cursor and line count are put back so the recursive Object reads the keyword itself.
            size_t save = p_;
            int saveLine = line_;
            std::string w = Word();
            std::string lw = LowerCase(w);
            // Keywords match in any case because the word is lowered before comparing, while
            // property names keep their spelling from w.
            if (lw == "end") return o;
            if (lw == "object" || lw == "inherited" || lw == "inline") {
                p_ = save;
                line_ = saveLine;
                o.children.push_back(Object());
                continue;
            }
            o.properties.push_back(Property(w));
        }
    }

    // Called after the root object: blanks and // comments may follow its 'end', nothing else.
    void Finish() {
        SkipBlanks();
        if (!AtEnd()) Fail("text after the last 'end'");
    }

private:
    // Objects, lists and collections nest by recursion: a hostile resource must not exhaust the stack.
    static constexpr int kMaxNesting = 64;
    // Counts depth while a guard lives. Each Object, list and collection holds one, so a 65th
    // level raises through Fail, and the destructor gives the level back when the guarded scope
    // ends.
    class Nesting {
    public:
        explicit Nesting(Parser& p) : p_(p) {
            if (++p_.depth_ > kMaxNesting) p_.Fail("nested more than " + std::to_string(kMaxNesting) + " levels deep");
        }
        ~Nesting() { --p_.depth_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        Parser& p_;
    };

    // Every error passes through here and carries the line the cursor has reached, which is where
    // parsing stopped and not always where the bad construct began.
    [[noreturn]] void Fail(const std::string& what) const {
        throw EFormResourceError("Form resource, line " + std::to_string(line_) + ": " + what);
    }

    bool AtEnd() const { return p_ >= t_.size(); }
    char Peek() const { return AtEnd() ? '\0' : t_[p_]; }

    // Passes control characters, spaces and // comments up to their line end; line_ is advanced
    // only here and in binary data, and put back in two lookaheads.
    void SkipBlanks() {
        while (!AtEnd()) {
            char c = t_[p_];
            if (c == '\n') {
                ++line_;
                ++p_;
            } else if (static_cast<unsigned char>(c) <= ' ') {
                ++p_;
            } else if (c == '/' && p_ + 1 < t_.size() && t_[p_ + 1] == '/') {
                while (!AtEnd() && t_[p_] != '\n') ++p_;
            } else {
                break;
            }
        }
    }

    // Passes blanks on the rest of the current line without crossing its newline, leaving that to
    // SkipBlanks so line_ stays right.
    void SkipLineRest() {
        while (!AtEnd() && t_[p_] != '\n' && static_cast<unsigned char>(t_[p_]) <= ' ') ++p_;
    }

    // Identifier, possibly dotted (Font.Name).
    std::string Word() {
        // Gives an empty string when the next character cannot start a word; each caller turns
        // that into its own error.
        SkipBlanks();
        size_t b = p_;
        while (!AtEnd() && (std::isalnum(static_cast<unsigned char>(t_[p_])) || t_[p_] == '_' || t_[p_] == '.'))
            ++p_;
        return t_.substr(b, p_ - b);
    }

    // Called with the name already read; an empty name means the cursor stands on a character no
    // rule accepts, and the message shows it.
    TFormProperty Property(const std::string& name) {
        if (name.empty()) Fail(std::string("unexpected character '") + Peek() + "'");
        TFormProperty prop;
        prop.name = name;
        prop.line = line_;
        SkipBlanks();
        if (Peek() != '=') Fail("'=' expected after " + name);
        ++p_;
        prop.value = Value();
        return prop;
    }

    // The first character picks the kind: quote or '#' a string, '[' a set, '(' a list, '<' a
    // collection, '{' binary, a sign, '$' or digit a number, anything else an identifier.
    TFormValue Value() {
        SkipBlanks();
        TFormValue v;
        char c = Peek();
        if (c == '\'' || c == '#') {
            v.kind = TFormValue::String;
            v.s = StringValue();
        } else if (c == '[') {
            ++p_;
            v.kind = TFormValue::Set;
            // Set elements are bare identifiers separated by commas; '[]' is empty and a comma
            // just before ']' is accepted. Sets take no Nesting guard since their elements cannot
            // recurse.
            for (;;) {
                SkipBlanks();
                if (Peek() == ']') {
                    ++p_;
                    break;
                }
                TFormValue e;
                e.kind = TFormValue::Ident;
                e.s = Word();
                if (e.s.empty()) Fail("set element expected");
                v.items.push_back(e);
                SkipBlanks();
                if (Peek() == ',') ++p_;
                else if (Peek() != ']') Fail("',' or ']' expected");
            }
        } else if (c == '(') {
            // Lists hold values with no separator between them, e.g. ('a' 'b' 3); the AtEnd test
            // gives an unclosed list its own message before Value would fail on the end.
            Nesting guard(*this);
            ++p_;
            v.kind = TFormValue::List;
            for (;;) {
                SkipBlanks();
                if (Peek() == ')') {
                    ++p_;
                    break;
                }
                if (AtEnd()) Fail("')' expected");
                v.items.push_back(Value());
            }
        } else if (c == '<') {
            // Collections are 'item ... end' blocks of properties between '<' and '>'; 'item' and
            // 'end' are matched in any case.
            Nesting guard(*this);
            ++p_;
            v.kind = TFormValue::Collection;
            for (;;) {
                SkipBlanks();
                if (Peek() == '>') {
                    ++p_;
                    break;
                }
                if (LowerCase(Word()) != "item") Fail("'item' expected");
                TFormItem item;
                for (;;) {
                    SkipBlanks();
                    if (AtEnd()) Fail("'end' expected");
                    std::string w = Word();
                    if (LowerCase(w) == "end") break;
                    item.properties.push_back(Property(w));
                }
                v.collection.push_back(std::move(item));
            }
        } else if (c == '{') {
            // Binary data is pairs of hexadecimal digits with blanks and newlines allowed between
            // them, e.g. {0A 1F} gives the two bytes 0x0A and 0x1F.
            ++p_;
            v.kind = TFormValue::Binary;
            std::string hex;
            while (!AtEnd() && Peek() != '}') {
                char h = t_[p_++];
                if (h == '\n') ++line_;
                if (std::isxdigit(static_cast<unsigned char>(h))) hex += h;
                else if (static_cast<unsigned char>(h) > ' ') Fail("hexadecimal digit expected");
            }
            if (AtEnd()) Fail("'}' expected");
            ++p_;
            if (hex.size() % 2) Fail("odd number of hexadecimal digits");
            for (size_t i = 0; i < hex.size(); i += 2) v.s += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        } else if (c == '-' || c == '+' || c == '$' || std::isdigit(static_cast<unsigned char>(c))) {
            Number(v);
        } else {
            v.kind = TFormValue::Ident;
            v.s = Word();
            if (v.s.empty()) Fail(std::string("value expected, found '") + c + "'");
        }
        return v;
    }

    // Reads an optional sign, then either '$' and hexadecimal digits or a decimal number whose
    // text decides the kind: -42 gives Integer, 1.5e-3 gives Float.
    void Number(TFormValue& v) {
        size_t b = p_;
        bool neg = false;
        // neg is used only on the '$' path; the decimal path keeps the sign inside text, since b
        // was taken before it.
        if (Peek() == '-' || Peek() == '+') neg = t_[p_++] == '-';
        if (Peek() == '$') {
            ++p_;
            size_t h = p_;
            while (!AtEnd() && std::isxdigit(static_cast<unsigned char>(Peek()))) ++p_;
            uint64_t x = 0;
            auto r = std::from_chars(t_.data() + h, t_.data() + p_, x, 16);
            if (h == p_ || r.ec != std::errc()) Fail("hexadecimal number expected");
            v.kind = TFormValue::Integer;
            v.i = static_cast<int64_t>(neg ? 0 - x : x);  // wraps as a 64-bit register would, -$8000000000000000 too
            return;
        }
        // A '+' or '-' is taken only right after e or E, so in 1e-5 it belongs to the exponent.
        while (!AtEnd() && (std::isdigit(static_cast<unsigned char>(Peek())) || Peek() == '.' || Peek() == 'e' ||
                            Peek() == 'E' || ((Peek() == '-' || Peek() == '+') && (t_[p_ - 1] == 'e' || t_[p_ - 1] == 'E'))))
            ++p_;
        std::string text = t_.substr(b, p_ - b);
        if (text.find_first_of(".eE") == std::string::npos) {
            int64_t x;
            // std::from_chars accepts a leading '-' but not '+', so a '+' is stepped over;
            // requiring r.ptr at the end rejects leftovers such as 1.2.3, a bare sign, and an
            // integer beyond 64 bits.
            const char* s = text.data() + (text[0] == '+' ? 1 : 0);
            auto r = std::from_chars(s, text.data() + text.size(), x);
            if (r.ec != std::errc() || r.ptr != text.data() + text.size()) Fail("bad number " + text);
            v.kind = TFormValue::Integer;
            v.i = x;
        } else {
            double x;
            const char* s = text.data() + (text[0] == '+' ? 1 : 0);
            auto r = std::from_chars(s, text.data() + text.size(), x);
            if (r.ec != std::errc() || r.ptr != text.data() + text.size()) Fail("bad number " + text);
            v.kind = TFormValue::Float;
            v.d = x;
        }
    }

    // 'quoted' pieces ('' is a quote), #n character codes, joined by '+' across lines.
    std::string StringValue() {
        // Pieces join in order, e.g. 'It''s'#13#10 + 'x' gives It's, a carriage return, a line
        // feed and x; a quoted piece may not run past a line end.
        std::string out;
        for (;;) {
            char c = Peek();
            if (c == '\'') {
                ++p_;
                for (;;) {
                    if (AtEnd() || Peek() == '\n') Fail("unterminated string");
                    char ch = t_[p_++];
                    if (ch == '\'') {
                        if (Peek() == '\'') {
                            out += '\'';
                            ++p_;
                        } else {
                            break;
                        }
                    } else {
                        out += ch;
                    }
                }
            } else if (c == '#') {
                ++p_;
                size_t b = p_;
                while (!AtEnd() && std::isdigit(static_cast<unsigned char>(Peek()))) ++p_;
                unsigned code = 0;
                auto r = std::from_chars(t_.data() + b, t_.data() + p_, code);
                if (b == p_ || r.ec != std::errc() || code > 0x10FFFF) Fail("bad character code");
                out += CodeToGbk(code);
            } else {
                // Without a following '+', the blanks and newlines just skipped are given back,
                // line_ included, so the caller sees the text after the string unchanged.
                size_t save = p_;
                int saveLine = line_;
                SkipBlanks();
                if (Peek() == '+') {
                    ++p_;
                    SkipBlanks();
                    // After '+' another piece must follow, possibly on the next line.
                    if (Peek() != '\'' && Peek() != '#') Fail("string expected after '+'");
                    continue;
                }
                p_ = save;
                line_ = saveLine;
                return out;
            }
        }
    }

    // Character codes above 255 are Unicode code points, written in the system's code page.
    std::string CodeToGbk(unsigned code) {
        // Codes below 256 become that byte unchanged. Higher ones are laid out as four
        // little-endian bytes, one UTF-32LE character, for conversion; the result is '?' when
        // ConvertEncoding reports failure.
        if (code < 256) return std::string(1, static_cast<char>(code));
        const char in[4] = {static_cast<char>(code & 0xFF), static_cast<char>(code >> 8 & 0xFF),
                            static_cast<char>(code >> 16 & 0xFF), 0};
        std::string out;
        return ConvertEncoding(std::string(in, 4), "GBK", "UTF-32LE", "?", 4, out) ? out : "?";
    }

    // The text parsed, not owned; p_ is the cursor, line_ the 1-based line for messages and depth_
    // the current nesting.
    const std::string& t_;
    size_t p_ = 0;
    int line_ = 1;
    int depth_ = 0;
};

}  // namespace

// Object must run before Finish, which only checks what lies after the root's 'end'.
TFormObject ParseFormResource(const std::string& text) {
    Parser p(text);
    TFormObject o = p.Object();
    p.Finish();
    return o;
}
