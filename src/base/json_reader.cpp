/** @file json_reader.cpp  The JSON reader: a recursive descent over the bytes, its depth
 *  bounded by the limits. */
#include "base/json_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>

// Turns JSON text into a tree of JsonValue nodes and writes such a tree back through JsonWriter.
// readJson makes a Reader, whose cursor at_ moves over the text while value() picks a parser by
// the first byte; array() and object() call value() again for what they hold. A parser returns
// false once fail() has recorded a reason and an offset, and read() then hands out a null value
// with that error instead of a partial tree. In a JsonValue, kind_ says which field counts, and an
// object keeps names_ and items_ in step, index by index.
JsonValue JsonValue::makeBool(bool v)
{
    JsonValue value;
    value.kind_ = Kind::Bool;
    value.bool_ = v;
    return value;
}

JsonValue JsonValue::makeInt(int64_t v)
{
    JsonValue value;
    value.kind_ = Kind::Int;
    value.int_ = v;
    return value;
}

JsonValue JsonValue::makeDouble(double v)
{
    JsonValue value;
    value.kind_ = Kind::Double;
    value.double_ = v;
    return value;
}

JsonValue JsonValue::makeString(std::string v)
{
    JsonValue value;
    value.kind_ = Kind::String;
    value.string_ = std::move(v);
    return value;
}

// push() ignores other kinds, so a list has to start here: a default JsonValue is null and would
// stay null.
JsonValue JsonValue::makeArray()
{
    JsonValue value;
    value.kind_ = Kind::Array;
    return value;
}

JsonValue JsonValue::makeObject()
{
    JsonValue value;
    value.kind_ = Kind::Object;
    return value;
}

// An integer beyond 2^53 may be rounded on the way: 9007199254740993 comes back as
// 9007199254740992.
double JsonValue::numberOr(double otherwise) const
{
    if (kind_ == Kind::Int) return static_cast<double>(int_);
    return kind_ == Kind::Double ? double_ : otherwise;
}

// Returns a reference to the caller's own `otherwise` when this is not a string, so that argument
// must outlive the result. A string literal picks the overload below, which returns a copy.
const std::string& JsonValue::stringOr(const std::string& otherwise) const
{
    return isString() ? string_ : otherwise;
}

std::string JsonValue::stringOr(const char* otherwise) const
{
    return isString() ? string_ : std::string(otherwise);
}

// A linear search in the order of the names. The pointer goes into items_, so a later set() that
// adds a member may move the values and leave it dangling.
const JsonValue* JsonValue::find(std::string_view name) const
{
    if (kind_ != Kind::Object) return nullptr;
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return &items_[i];
    return nullptr;
}

const JsonValue& JsonValue::operator[](std::string_view name) const
{
    // One null shared by all lookups and never destroyed before the program ends, so they can be
    // chained: v["a"]["b"] is null when "a" is missing.
    static const JsonValue kNull;
    const JsonValue* member = find(name);
    return member != nullptr ? *member : kNull;
}

void JsonValue::push(JsonValue value)
{
    if (kind_ == Kind::Array) items_.push_back(std::move(value));
}

void JsonValue::set(std::string_view name, JsonValue value)
{
    if (kind_ != Kind::Object) return;
    // Replacing in place keeps the member's position: setting "a" again in an object with a, b
    // leaves the order a, b.
    for (size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name) {
            items_[i] = std::move(value);
            return;
        }
    }
    // Both vectors must grow together, since find() and write() use one index for the two.
    names_.emplace_back(name);
    items_.push_back(std::move(value));
}

void JsonValue::write(JsonWriter& out) const
{
    switch (kind_) {
    case Kind::Null: out.null(); break;
    case Kind::Bool: out.value(bool_); break;
    case Kind::Int: out.value(int_); break;
    // A whole double loses its kind in the text: 1.0 is written as 1, which reads back as Int. An
    // infinity or NaN given to makeDouble is written as null.
    case Kind::Double: out.value(double_); break;
    case Kind::String: out.value(std::string_view(string_)); break;
    case Kind::Array:
        out.beginArray();
        for (const JsonValue& item : items_)
            item.write(out);
        out.endArray();
        break;
    case Kind::Object:
        out.beginObject();
        for (size_t i = 0; i < names_.size(); ++i) {
            out.key(names_[i]);
            items_[i].write(out);
        }
        out.endObject();
        break;
    }
}

std::string JsonValue::dump() const
{
    JsonWriter out;
    write(out);
    return out.text();
}

namespace {

// A parser for a single document; the cursor and the error are not reset, so read() is meant for
// one call. Between calls of its methods at_ stays at or below text_.size(), which the substr()
// calls and the subtraction in hex4() rely on. The text is only viewed, not copied.
class Reader {
  public:
    Reader(std::string_view text, const JsonLimits& limits) : text_(text), limits_(limits) {}

    JsonResult read()
    {
        JsonResult result;
        // Refused before a byte is parsed, so the offset stays 0 and the value null.
        if (text_.size() > limits_.maxBytes) {
            result.error =
                "the document is larger than " + std::to_string(limits_.maxBytes) + " bytes";
            return result;
        }
        skipSpace();
        if (value(&result.value, 0)) {
            skipSpace();
            // value() stops right after the first complete value, so what follows shows only here:
            // "1 2" fails at offset 2.
            if (at_ != text_.size()) fail("text after the document");
        }
        // Covers a failed value as well as trailing text. The value is reset because containers
        // fill *out as they go and may hold the members read before the error.
        if (!error_.empty()) {
            result.value = JsonValue();
            result.error = error_;
            result.offset = errorAt_;
            return result;
        }
        result.ok = true;
        return result;
    }

  private:
    // Keeps the first error only and takes the offset from at_, so a caller that wants to point at
    // the start of a token moves at_ back first. The constant false lets parsers write `return
    // fail(...)`.
    bool fail(const char* why)
    {
        if (error_.empty()) {
            error_ = why;
            errorAt_ = at_;
        }
        return false;
    }
    bool atEnd() const { return at_ >= text_.size(); }
    // Gives '\0' at the end, which matches none of the characters the parsers look for, so they
    // need no separate end check.
    char peek() const { return atEnd() ? '\0' : text_[at_]; }
    void skipSpace()
    {
        while (!atEnd()) {
            const char c = text_[at_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
            ++at_;
        }
    }
    // substr() shortens itself near the end, so "tru" compares unequal instead of being read past.
    // "truex" passes here and leaves the 'x' for the caller to refuse.
    bool literal(std::string_view word)
    {
        if (text_.substr(at_, word.size()) != word) return fail("not a JSON value");
        at_ += word.size();
        return true;
    }

    // `depth` counts the containers already open around this value; entering another passes one
    // more. The first byte alone decides the parser, and whatever is left over goes to number(),
    // which also reports bytes that start no value.
    bool value(JsonValue* out, int depth)
    {
        if (atEnd()) return fail("the document ends where a value should be");
        switch (text_[at_]) {
        case '{': return object(out, depth + 1);
        case '[': return array(out, depth + 1);
        case '"': {
            std::string s;
            if (!string(&s)) return false;
            *out = JsonValue::makeString(std::move(s));
            return true;
        }
        case 't': *out = JsonValue::makeBool(true); return literal("true");
        case 'f': *out = JsonValue::makeBool(false); return literal("false");
        case 'n': *out = JsonValue(); return literal("null");
        default: return number(out);
        }
    }

    bool array(JsonValue* out, int depth)
    {
        // The outermost container has depth 1, so with maxDepth 64 the 64th level is read and the
        // 65th refused. The check comes before the recursion, which is what bounds the stack.
        if (depth > limits_.maxDepth) return fail("nested too deeply");
        ++at_; // [
        *out = JsonValue::makeArray();
        skipSpace();
        // The empty array is handled apart because the loop demands a value after each '[' or ',';
        // that is also how "[1,]" gets refused.
        if (peek() == ']') {
            ++at_;
            return true;
        }
        for (;;) {
            JsonValue item;
            skipSpace();
            if (!value(&item, depth)) return false;
            out->push(std::move(item));
            skipSpace();
            const char c = peek();
            // Steps over the separator before testing it. On a wrong character or at the end of
            // the text the step is taken back, so the error points at that place and at_ does not
            // stay past the end.
            ++at_;
            if (c == ']') return true;
            if (c != ',') {
                --at_;
                return fail("expected ',' or ']' in an array");
            }
        }
    }

    bool object(JsonValue* out, int depth)
    {
        if (depth > limits_.maxDepth) return fail("nested too deeply");
        ++at_; // {
        *out = JsonValue::makeObject();
        skipSpace();
        if (peek() == '}') {
            ++at_;
            return true;
        }
        for (;;) {
            skipSpace();
            if (peek() != '"') return fail("expected a name in quotes in an object");
            // Remembered so that a repeated name is reported at its opening quote, not after its
            // closing one.
            const size_t nameAt = at_;
            std::string name;
            if (!string(&name)) return false;
            if (out->has(name)) {
                at_ = nameAt;
                return fail("a name given twice in an object");
            }
            skipSpace();
            if (peek() != ':') return fail("expected ':' after a name in an object");
            ++at_;
            skipSpace();
            JsonValue item;
            if (!value(&item, depth)) return false;
            out->set(name, std::move(item));
            skipSpace();
            const char c = peek();
            ++at_;
            if (c == '}') return true;
            if (c != ',') {
                --at_;
                return fail("expected ',' or '}' in an object");
            }
        }
    }

    /** Four hexadecimal digits after \u. */
    bool hex4(uint32_t* unit)
    {
        // Written as a subtraction from the size, which cannot wrap because at_ is never past the
        // end here.
        if (text_.size() - at_ < 4) return fail("a \\u escape needs four hexadecimal digits");
        uint32_t n = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_ + i];
            uint32_t digit = 0;
            if (c >= '0' && c <= '9') {
                digit = uint32_t(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = uint32_t(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = uint32_t(c - 'A' + 10);
            } else {
                return fail("a \\u escape needs four hexadecimal digits");
            }
            // Each digit shifts the earlier ones up by four bits: "00e9" goes 0, 0, 0xE, 0xE9.
            n = n << 4 | digit;
        }
        at_ += 4;
        *unit = n;
        return true;
    }

    // Spreads a code point over one to four bytes, six bits in each byte after the first. 0xE9
    // gives 0xC0 | 3 and 0x80 | 0x29, that is C3 A9. Surrogates must not get here; escape()
    // refuses or joins them first.
    static void appendUtf8(std::string* s, uint32_t code)
    {
        if (code < 0x80) {
            *s += static_cast<char>(code);
        } else if (code < 0x800) {
            *s += static_cast<char>(0xC0 | code >> 6);
            *s += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            *s += static_cast<char>(0xE0 | code >> 12);
            *s += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            *s += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            *s += static_cast<char>(0xF0 | code >> 18);
            *s += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            *s += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            *s += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool escape(std::string* s)
    {
        ++at_; // the backslash
        if (atEnd()) return fail("the document ends inside a string");
        const char c = text_[at_++];
        switch (c) {
        case '"': *s += '"'; return true;
        case '\\': *s += '\\'; return true;
        case '/': *s += '/'; return true;
        case 'b': *s += '\b'; return true;
        case 'f': *s += '\f'; return true;
        case 'n': *s += '\n'; return true;
        case 'r': *s += '\r'; return true;
        case 't': *s += '\t'; return true;
        case 'u': break;
        // Steps back so that the offset names the unknown letter itself.
        default: --at_; return fail("an unknown escape in a string");
        }
        uint32_t code = 0;
        if (!hex4(&code)) return false;
        // A low surrogate is only valid as the second half of a pair, and that half is consumed
        // below, so one met here stands alone.
        if (code >= 0xDC00 && code <= 0xDFFF) return fail("a low surrogate without a high one");
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (text_.substr(at_, 2) != "\\u")
                return fail("a high surrogate without a low one after it");
            at_ += 2;
            uint32_t low = 0;
            if (!hex4(&low)) return false;
            if (low < 0xDC00 || low > 0xDFFF)
                return fail("a high surrogate without a low one after it");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(s, code);
        return true;
    }

    /** One character of UTF-8 as it stands in the text: well-formed, shortest form, no
     *  surrogate, at most U+10FFFF. */
    bool utf8(std::string* s)
    {
        // Reads 0 past the end, which is no valid continuation byte, so a character cut off by the
        // end of the text fails the range tests.
        const auto byte = [this](size_t i) {
            return at_ + i < text_.size() ? static_cast<unsigned char>(text_[at_ + i]) : 0u;
        };
        const unsigned lead = byte(0);
        size_t length = 0;
        // Narrowed for four lead bytes: E0 and F0 would otherwise allow overlong forms, ED the
        // surrogates, and F4 values above U+10FFFF. C0, C1 and F5 upwards are refused as lead
        // bytes.
        unsigned low = 0x80, high = 0xBF; // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return fail("a string that is not UTF-8");
        }
        if (byte(1) < low || byte(1) > high) return fail("a string that is not UTF-8");
        for (size_t i = 2; i < length; ++i)
            if (byte(i) < 0x80 || byte(i) > 0xBF) return fail("a string that is not UTF-8");
        s->append(text_.substr(at_, length));
        at_ += length;
        return true;
    }

    // Appends the decoded characters to *s and leaves at_ after the closing quote. The caller has
    // already seen the opening quote, which is skipped unchecked.
    bool string(std::string* s)
    {
        ++at_; // the opening quote
        for (;;) {
            if (atEnd()) return fail("the document ends inside a string");
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c == '\\') {
                if (!escape(s)) return false;
            } else if (c < 0x20) {
                // Raw line breaks and tabs are refused too; in JSON they must be written as
                // escapes.
                return fail("a control character in a string");
            } else if (c < 0x80) {
                *s += static_cast<char>(c);
                ++at_;
            } else if (!utf8(s)) {
                return false;
            }
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool number(JsonValue* out)
    {
        const size_t start = at_;
        bool integer = true;
        if (peek() == '-') ++at_;
        // A leading zero ends the integer part: in "01" the number is 0, and the caller then
        // refuses the '1'.
        if (peek() == '0') {
            ++at_;
        } else if (isDigit(peek())) {
            while (isDigit(peek()))
                ++at_;
        } else {
            at_ = start;
            return fail("not a JSON value");
        }
        if (peek() == '.') {
            integer = false;
            ++at_;
            // at_ stays where the digit is missing, unlike the range errors below, which go back
            // to the start of the number.
            if (!isDigit(peek())) return fail("a number needs a digit after '.'");
            while (isDigit(peek()))
                ++at_;
        }
        if (peek() == 'e' || peek() == 'E') {
            integer = false;
            ++at_;
            if (peek() == '+' || peek() == '-') ++at_;
            if (!isDigit(peek())) return fail("a number needs a digit in its exponent");
            while (isDigit(peek()))
                ++at_;
        }
        const std::string_view digits = text_.substr(start, at_ - start);
        if (integer) {
            // Accumulated negatively, so that the most negative int64_t fits as well.
            const bool negative = digits[0] == '-';
            int64_t n = 0;
            for (size_t i = negative ? 1 : 0; i < digits.size(); ++i) {
                const int digit = digits[i] - '0';
                // Tests n * 10 - digit before computing it, since signed overflow is undefined.
                // Division rounds towards zero, which gives the exact bound: with n at
                // -922337203685477580 a digit 8 passes (bound -922337203685477580) and a 9 fails
                // (bound -922337203685477579).
                if (n < (INT64_MIN + digit) / 10) {
                    at_ = start;
                    return fail("an integer outside the 64-bit range");
                }
                n = n * 10 - digit;
            }
            if (!negative) {
                // 9223372036854775808 without a sign passes the loop but has no positive int64_t,
                // so negating it would overflow.
                if (n == INT64_MIN) {
                    at_ = start;
                    return fail("an integer outside the 64-bit range");
                }
                n = -n;
            }
            *out = JsonValue::makeInt(n);
            return true;
        }
        // The text is JSON's number syntax, which strtod reads the same in any locale
        // that keeps '.' as its point (the C locale the game runs in).
        const std::string copy(digits);
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(copy.c_str(), &end);
        if (end != copy.c_str() + copy.size()) {
            at_ = start;
            return fail("a number that cannot be read");
        }
        // An overflow such as 1e999 comes back from strtod as infinity and is refused; a number
        // too small for a double, such as 1e-400, is accepted as zero or close to it.
        if (!std::isfinite(v)) {
            at_ = start;
            return fail("a number outside the range of a double");
        }
        *out = JsonValue::makeDouble(v);
        return true;
    }

    std::string_view text_;
    JsonLimits limits_;
    size_t at_ = 0;
    std::string error_;
    size_t errorAt_ = 0;
};

} // namespace

JsonResult readJson(std::string_view text, const JsonLimits& limits)
{
    return Reader(text, limits).read();
}
