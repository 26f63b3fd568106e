/** @file json_writer.h  One line of JSON, written field by field: the headless runner's
 *  state and replay lines, the web page's probe and the board client's lists. Escaping and
 *  the number formats are here and nowhere else, so every line the tests compare is spelt
 *  the same way.
 *
 *  Numbers: integers in decimal; a float with 9 significant digits and a double with 17
 *  (each reads back to the same bits); a value that is not finite as null. */
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class JsonWriter {
  public:
    JsonWriter& beginObject() { return open('{'); }
    JsonWriter& endObject() { return close('}'); }
    JsonWriter& beginArray() { return open('['); }
    JsonWriter& endArray() { return close(']'); }

    /** The name of the next member of an object. */
    JsonWriter& key(std::string_view name)
    {
        separate();
        quoted(name);
        text_ += ':';
        return *this;
    }

    JsonWriter& null()
    {
        separate();
        text_ += "null";
        return done();
    }
    JsonWriter& value(bool v)
    {
        separate();
        text_ += v ? "true" : "false";
        return done();
    }
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) JsonWriter& value(T v)
    {
        separate();
        text_ += std::to_string(v);
        return done();
    }
    JsonWriter& value(float v) { return number(static_cast<double>(v), "%.9g", std::isfinite(v)); }
    JsonWriter& value(double v) { return number(v, "%.17g", std::isfinite(v)); }
    JsonWriter& value(std::string_view v)
    {
        separate();
        quoted(v);
        return done();
    }
    JsonWriter& value(const char* v) { return value(std::string_view(v)); }
    /** A 64-bit value as a string of 16 lower-case hexadecimal digits (hashes). */
    JsonWriter& hex64(uint64_t v)
    {
        char digits[17];
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(v));
        return value(std::string_view(digits, 16));
    }

    /** A member: key(name).value(v). */
    template <typename T> JsonWriter& field(std::string_view name, const T& v)
    {
        return key(name).value(v);
    }

    const std::string& text() const { return text_; }

  private:
    JsonWriter& open(char bracket)
    {
        separate();
        text_ += bracket;
        return *this;
    }
    JsonWriter& close(char bracket)
    {
        text_ += bracket;
        return done();
    }
    JsonWriter& done()
    {
        afterValue_ = true;
        return *this;
    }
    /** A comma between two values of an array or two members of an object. */
    void separate()
    {
        if (afterValue_) text_ += ',';
        afterValue_ = false;
    }
    JsonWriter& number(double v, const char* format, bool finite)
    {
        separate();
        if (finite) {
            char digits[40];
            std::snprintf(digits, sizeof digits, format, v);
            text_ += digits;
        } else {
            text_ += "null";
        }
        return done();
    }
    void quoted(std::string_view s)
    {
        text_ += '"';
        for (const char c : s) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                text_ += '\\';
                text_ += c;
            } else if (c == '\n') {
                text_ += "\\n";
            } else if (c == '\t') {
                text_ += "\\t";
            } else if (c == '\r') {
                text_ += "\\r";
            } else if (u < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", u);
                text_ += escape;
            } else {
                text_ += c;
            }
        }
        text_ += '"';
    }

    std::string text_;
    bool afterValue_ = false;
};
