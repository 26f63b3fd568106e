/** @file json_reader.h  A small, strict JSON reader: one document into a tree of values.
 *  It reads the online board's answers and the lists the page keeps in its storage, so
 *  every input is outside input: anything that is not one well-formed JSON document (RFC
 *  8259) within the limits is refused with the reason and where it was found, never read
 *  half.
 *
 *  Strings must be UTF-8 and come out as UTF-8 (\u escapes, surrogate pairs included).
 *  An integer (no fraction, no exponent) must fit int64_t; any other number must be a
 *  finite double. An object's names are unique and keep their order. The nesting and the
 *  size of the document are bounded, so that no input can use up the stack or the heap.
 *  write() spells a value back with JsonWriter. */
#pragma once

#include "base/json_writer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class JsonValue {
  public:
    enum class Kind : uint8_t { Null, Bool, Int, Double, String, Array, Object };

    JsonValue() = default;
    static JsonValue makeBool(bool v);
    static JsonValue makeInt(int64_t v);
    static JsonValue makeDouble(double v);
    static JsonValue makeString(std::string v);
    static JsonValue makeArray();
    static JsonValue makeObject();

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    bool isBool() const { return kind_ == Kind::Bool; }
    bool isInt() const { return kind_ == Kind::Int; }
    /** An integer or any other number. */
    bool isNumber() const { return kind_ == Kind::Int || kind_ == Kind::Double; }
    bool isString() const { return kind_ == Kind::String; }
    bool isArray() const { return kind_ == Kind::Array; }
    bool isObject() const { return kind_ == Kind::Object; }

    /** The value, or `otherwise` when it is of another kind. */
    bool boolOr(bool otherwise) const { return isBool() ? bool_ : otherwise; }
    int64_t intOr(int64_t otherwise) const { return isInt() ? int_ : otherwise; }
    /** An integer as a double too. */
    double numberOr(double otherwise) const;
    const std::string& stringOr(const std::string& otherwise) const;
    std::string stringOr(const char* otherwise) const;

    /** An array's values or an object's values (in the order of its names); empty for
     *  the other kinds. Not of a temporary, which a loop over them would outlive. */
    const std::vector<JsonValue>& items() const& { return items_; }
    const std::vector<JsonValue>& items() const&& = delete;
    /** An object's names; empty for the other kinds. */
    const std::vector<std::string>& names() const& { return names_; }
    const std::vector<std::string>& names() const&& = delete;
    size_t size() const { return items_.size(); }

    /** An object's member; null for a name it does not have and for other kinds. */
    const JsonValue& operator[](std::string_view name) const;
    bool has(std::string_view name) const { return find(name) != nullptr; }

    /** Appends to an array (ignored for other kinds). */
    void push(JsonValue value);
    /** Sets an object's member, replacing one of that name (ignored for other kinds). */
    void set(std::string_view name, JsonValue value);

    /** Writes the value as the next value of `out`. */
    void write(JsonWriter& out) const;
    /** The value as one line of JSON. */
    std::string dump() const;

  private:
    const JsonValue* find(std::string_view name) const;

    Kind kind_ = Kind::Null;
    bool bool_ = false;
    int64_t int_ = 0;
    double double_ = 0;
    std::string string_;
    std::vector<JsonValue> items_;
    std::vector<std::string> names_;
};

struct JsonLimits {
    /** Arrays and objects nested in each other. */
    int maxDepth = 64;
    /** The document's size in bytes. */
    size_t maxBytes = 16u << 20;
};

struct JsonResult {
    bool ok = false;
    JsonValue value;
    /** Why it was refused ("" when ok), and the byte offset where. */
    std::string error;
    size_t offset = 0;
};

/** Reads `text` as one JSON document; white space may surround it, nothing else may. */
JsonResult readJson(std::string_view text, const JsonLimits& limits = {});

/** The document's value, or null for anything refused. */
inline JsonValue readJsonOrNull(std::string_view text, const JsonLimits& limits = {})
{
    JsonResult result = readJson(text, limits);
    return result.ok ? std::move(result.value) : JsonValue();
}
