/*
 * Formats double and long double values by a picture text of up to three ';'-separated sections,
 * for positive, negative and zero values. Format picks the section, Analyse reads its placeholders
 * into a Picture, FixedDigits rounds the decimal digits, and Apply lays the number, sign and
 * exponent into the section's literal text. Quoted text is copied without its quotes and never
 * read as placeholders.
 */
#include "platform/rtl/FloatFormat.h"

#include <charconv>
#include <cmath>
#include <type_traits>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace {

// A ';' inside quotes does not split, and the quotes stay in each section. For example,
// "0.00;(0.00);'none'" gives three sections.
std::vector<std::string> Sections(const std::string& f) {
    std::vector<std::string> out(1);
    char quote = 0;
    for (char c : f) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            out.emplace_back();
            continue;
        }
        out.back() += c;
    }
    return out;
}

struct Picture {
    int intZeros = 0;      // '0' left of the point: minimum integer digits
    int fracZeros = 0;     // '0' right of the point
    int fracDigits = 0;    // '0' and '#' right of the point
    bool thousands = false;
    bool point = false;
    bool sci = false;
    bool sciPlus = false;  // E+ shows the sign of positive exponents
    int expDigits = 0;
    char expChar = 'E';
    bool any = false;      // holds any digit placeholder
};

// Example "#,##0.0#E+00" gives thousands, intZeros 1, fracDigits 2, fracZeros 1, sci with '+', and
// expDigits 2. fracZeros is the place of the last '0' after the point, so "0.#0" keeps two
// decimals. A ',' after the point and anything after the exponent are ignored.
Picture Analyse(const std::string& s) {
    Picture p;
    char quote = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if ((c == 'E' || c == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-') && !p.sci) {
            p.sci = true;
            p.expChar = c;
            p.sciPlus = s[i + 1] == '+';
            i += 2;
            while (i < s.size() && s[i] == '0') {
                ++p.expDigits;
                ++i;
            }
            --i;
        } else if (p.sci) {
            continue;
        } else if (c == '0' || c == '#') {
            p.any = true;
            if (p.point) {
                ++p.fracDigits;
                if (c == '0') p.fracZeros = p.fracDigits;
            } else if (c == '0') {
                ++p.intZeros;
            }
        } else if (c == '.') {
            p.point = true;
        } else if (c == ',') {
            if (!p.point) p.thousands = true;
        }
    }
    return p;
}

// The significant digits a value shows: 15 for double, 18 for extended, as the class library shows them.
template <class T>
constexpr int kSignificant = std::is_same_v<T, double> ? 15 : 18;

// Digits of |v| rounded to `frac` decimals: the value is first taken to its significant digits, then
// rounded half away from zero on those decimal digits (2.675 gives 2.68, as a user reads it).
template <class T>
void FixedDigits(T v, int frac, std::string& ip, std::string& fp) {
    ip.clear();
    fp.clear();
    T a = std::fabs(v);
    std::string digits;
    int exp = 0;
    if (a != 0) {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, kSignificant<T> - 1);
        std::string t(buf, r.ptr);
        size_t e = t.find('e');
        exp = std::stoi(t.substr(e + 1));
        for (size_t i = 0; i < e; ++i)
            if (t[i] != '.') digits += t[i];
    }
    // Fixed text: integer digits then `frac + 1` decimals, from the significant digits.
    std::string intPart, fracPart;
    // Trace of 2.675 with frac 2: digits "267500000000000" and exp 0 give intPart "2" and fracPart
    // "675". The last '5' rounds "267" up to "268", so ip is "2" and fp is "68". A negative exp
    // gives intPart "0".
    for (int pos = std::max(exp, 0); pos >= 0; --pos) {
        int idx = exp - pos;
        intPart += idx >= 0 && idx < static_cast<int>(digits.size()) && a != 0 ? digits[idx] : '0';
    }
    for (int k = 1; k <= frac + 1; ++k) {
        int idx = exp + k;
        fracPart += idx >= 0 && idx < static_cast<int>(digits.size()) ? digits[idx] : '0';
    }
    std::string all = intPart + fracPart;
    bool up = all.back() >= '5';
    all.pop_back();
    size_t intLen = intPart.size();
    if (up) {
        int k = static_cast<int>(all.size()) - 1;
        while (k >= 0 && all[k] == '9') all[k--] = '0';
        if (k >= 0) ++all[k];
        else {
            all.insert(all.begin(), '1');
            ++intLen;
        }
    }
    // Leading zeros are dropped, so a value below one leaves ip empty; Apply pads it back to
    // intZeros.
    ip = all.substr(0, intLen);
    fp = all.substr(intLen);
    while (!ip.empty() && ip[0] == '0') ip.erase(0, 1);
}

template <class T>
std::string Apply(const std::string& sec, T v, bool showMinus) {
    const char sep = GetDecimalSeparator();
    Picture p = Analyse(sec);
    // A section with no placeholder shows only its literal text, whatever the value.
    if (!p.any) {
        std::string lit;
        char quote = 0;
        for (char c : sec) {
            if (quote) {
                if (c == quote) quote = 0;
                else lit += c;
            } else if (c == '\'' || c == '"') quote = c;
            else lit += c;
        }
        return lit;
    }
    std::string ip, fp, expText;
    if (p.sci) {
        T a = std::fabs(v);
        int e = 0;
        int intDigits = std::max(1, p.intZeros);
        if (a != 0) {
            // The exponent leaves intDigits integer digits. Where rounding adds a digit, as 9.999
            // in "0.0E+0" giving ip "10", the exponent is raised and the value formatted again,
            // which gives "1.0E+1".
            e = static_cast<int>(std::floor(std::log10(a))) - (intDigits - 1);
            a /= std::pow(T(10), T(e));
            FixedDigits(a, p.fracDigits, ip, fp);
            if (static_cast<int>(ip.size()) > intDigits) {
                ++e;
                a /= 10;
                FixedDigits(a, p.fracDigits, ip, fp);
            }
        } else {
            FixedDigits(T(0), p.fracDigits, ip, fp);
        }
        std::string ed = std::to_string(std::abs(e));
        while (static_cast<int>(ed.size()) < p.expDigits) ed = "0" + ed;
        // With 'E-', a positive exponent shows no sign, so 1234.5 in "0.00E-00" gives "1.23E03".
        expText = std::string(1, p.expChar) + (e < 0 ? "-" : (p.sciPlus ? "+" : "")) + ed;
    } else {
        FixedDigits(v, p.fracDigits, ip, fp);
    }
    while (static_cast<int>(ip.size()) < p.intZeros) ip = "0" + ip;
    while (static_cast<int>(fp.size()) > p.fracZeros && fp.back() == '0') fp.pop_back();
    // The ip "1234567" becomes "1,234,567"; a scientific picture is never grouped.
    if (p.thousands && !p.sci) {
        // Where the comma is the decimal separator the point groups the thousands, so the text reads back.
        const char group = sep == ',' ? '.' : ',';
        std::string g;
        for (size_t i = 0; i < ip.size(); ++i) {
            if (i > 0 && (ip.size() - i) % 3 == 0) g += group;
            g += ip[i];
        }
        ip = g;
    }
    std::string number = ip + (fp.empty() ? "" : std::string(1, sep) + fp) + expText;
    // Used below so that a negative value rounding to zero shows no '-'.
    bool nonZero = number.find_first_of("123456789") != std::string::npos;
    // The digits go where the first placeholder stands; literals keep their places.
    std::string out;
    char quote = 0;
    bool placed = false;
    for (size_t i = 0; i < sec.size(); ++i) {
        char c = sec[i];
        if (quote) {
            if (c == quote) quote = 0;
            else out += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '0' || c == '#' || c == '.' || c == ',') {
            // Only the first of '0', '#', '.' or ',' receives the number and its sign; later
            // placeholders print nothing.
            if (!placed) {
                if (showMinus && v < 0 && nonZero) out += '-';
                out += number;
                placed = true;
            }
        } else if ((c == 'E' || c == 'e') && p.sci && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-')) {
            i += 2;
            while (i < sec.size() && sec[i] == '0') ++i;
            --i;
        } else {
            out += c;
        }
    }
    return out;
}

template <class T>
std::string Format(const std::string& format, T value) {
    // NaN and infinities skip the picture, and an empty picture falls back to FloatToStr.
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (format.empty()) return FloatToStr(double(value));
    auto secs = Sections(format);
    // Only an exact zero takes the zero section, shown without a minus; an empty section counts as
    // absent.
    if (value == 0 && secs.size() >= 3 && !secs[2].empty()) return Apply(secs[2], value, false);
    if (value < 0 && secs.size() >= 2 && !secs[1].empty()) {
        // A value that rounds to zero in the negative picture is shown by the positive one.
        Picture p = Analyse(secs[1]);
        std::string ip, fp;
        // The negative section adds no minus, so its literals, such as brackets, carry the sign.
        // With '.' as the separator, -0.001 in "0.00;(0.00)" rounds to all zeros and is shown as
        // "0.00" by the positive section.
        FixedDigits(value, p.fracDigits, ip, fp);
        if ((ip + fp).find_first_not_of('0') != std::string::npos || p.sci) return Apply(secs[1], value, false);
        return Apply(secs[0], T(0), true);
    }
    // Any other value, including a negative one without its own section, uses the first section,
    // which puts a '-' before the number.
    return Apply(secs[0], value, true);
}

}  // namespace

std::string FormatFloat(const std::string& format, double value) { return Format(format, value); }
std::string FormatExtended(const std::string& format, long double value) { return Format(format, value); }
