/** @file json_reader_test.cpp  The JSON reader (json_reader.h): documents it takes and what
 *  they read as, documents it refuses and why, its limits, and values written back. */
#include "base/json_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace std::string_literals;

/** A document taken: its value written back with JsonWriter. */
struct Taken {
    std::string text;
    // Differs from the text where white space is dropped or an escape or number has a second
    // spelling.
    std::string dumped;
};

// Comparing the written form checks nesting, order and contents with one string per case, but it
// hides the kind of a number: 1E2 is written as 100, just as an integer would be. The next test
// looks at the kinds.
TEST(JsonReader, TakesEveryKindOfValueAndWritesItBack)
{
    const Taken cases[] = {
        {"null", "null"},
        {"true", "true"},
        {" \t\r\n false \n", "false"},
        {"0", "0"},
        {"-0", "0"},
        {"42", "42"},
        {"9223372036854775807", "9223372036854775807"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"1.5", "1.5"},
        {"-2.5e-3", "-0.0025000000000000001"},
        {"1E2", "100"},
        {"1e+2", "100"},
        {"1e-400", "0"}, // below the smallest double: zero, as any reader rounds it
        {"1.7976931348623157e308", "1.7976931348623157e+308"},
        {"\"\"", "\"\""},
        {R"("a\"b\\c\/d\b\f\n\r\t")", R"("a\"b\\c/d\u0008\u000c\n\r\t")"},
        {R"("\u0041\u00e9\u20AC")", "\"A\xC3\xA9\xE2\x82\xAC\""},
        {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""}, // a surrogate pair: U+1F600
        {"\"\xF0\x9F\x98\x80 \xC3\xA9\"", "\"\xF0\x9F\x98\x80 \xC3\xA9\""}, // UTF-8 as it is
        {"\"\xF4\x8F\xBF\xBF\"", "\"\xF4\x8F\xBF\xBF\""},                   // U+10FFFF
        {R"("\u0000")", R"("\u0000")"},
        {"[]", "[]"},
        {"{}", "{}"},
        {"[1, [2, [3]], {\"a\": []}]", "[1,[2,[3]],{\"a\":[]}]"},
        {R"({"b": 1, "a": {"c": null}})", R"({"b":1,"a":{"c":null}})"}, // order kept
    };
    for (const Taken& c : cases) {
        const JsonResult result = readJson(c.text);
        EXPECT_TRUE(result.ok) << c.text << ": " << result.error << " at " << result.offset;
        EXPECT_EQ(result.value.dump(), c.dumped) << c.text;
        EXPECT_EQ(result.error, "");
    }
}

TEST(JsonReader, NumbersKeepTheirKindAndRange)
{
    EXPECT_TRUE(readJson("7").value.isInt());
    // The default of 0 differs from both limits, so a number that was not kept as an integer
    // cannot pass here or in the next check.
    EXPECT_EQ(readJson("-9223372036854775808").value.intOr(0), INT64_MIN);
    EXPECT_EQ(readJson("9223372036854775807").value.intOr(0), INT64_MAX);
    // A fraction or an exponent makes a double, even when its value is whole.
    const JsonValue whole = readJson("7.0").value;
    EXPECT_FALSE(whole.isInt());
    EXPECT_TRUE(whole.isNumber());
    // intOr does not convert a double, even a whole one, and gives its default instead; numberOr
    // takes both kinds, as the "5" below shows. A caller that accepts 7 and 7.0 alike needs
    // numberOr.
    EXPECT_EQ(whole.intOr(-1), -1);
    EXPECT_EQ(whole.numberOr(0), 7.0);
    EXPECT_EQ(readJson("1e2").value.numberOr(0), 100.0);
    EXPECT_EQ(readJson("5").value.numberOr(0), 5.0);
    EXPECT_EQ(readJson("\"5\"").value.numberOr(-1), -1);
}

/** A document refused: the reason given and the byte where it was found. */
struct Refused {
    // A std::string and not a char pointer, because two of the cases hold a zero byte: "null\0"s
    // is five bytes long, and a pointer would lose the fifth, which is the one refused.
    std::string text;
    // Compared as a whole, so a message reworded in the reader has to be reworded here too.
    std::string reason;
    // Counted in bytes from 0, not in characters.
    size_t offset;
};

// The offset depends on the kind of mistake. A number out of range and a broken UTF-8 sequence are
// reported at their first byte, a missing digit or separator at the place where it was expected,
// and a name given twice at the opening quote of the second one.
TEST(JsonReader, RefusesMalformedDocumentsSayingWhyAndWhere)
{
    const Refused cases[] = {
        {"", "the document ends where a value should be", 0},
        {"   ", "the document ends where a value should be", 3},
        {"nul", "not a JSON value", 0},
        {"True", "not a JSON value", 0},
        {"nan", "not a JSON value", 0},
        {"'a'", "not a JSON value", 0},
        {"1 2", "text after the document", 2},
        {"{} x", "text after the document", 3},
        {"[1]]", "text after the document", 3},
        {"null\0"s, "text after the document", 4},
        {"[1,]", "not a JSON value", 3},
        {"[,1]", "not a JSON value", 1},
        {"[1 2]", "expected ',' or ']' in an array", 3},
        {"[1", "expected ',' or ']' in an array", 2},
        {"{\"a\":1,}", "expected a name in quotes in an object", 7},
        {"{a:1}", "expected a name in quotes in an object", 1},
        {"{\"a\" 1}", "expected ':' after a name in an object", 5},
        {"{\"a\":1 \"b\":2}", "expected ',' or '}' in an object", 7},
        {"{\"a\":}", "not a JSON value", 5},
        {R"({"a":1,"a":2})", "a name given twice in an object", 7},
        {"01", "text after the document", 1},
        {"-", "not a JSON value", 0},
        {"+1", "not a JSON value", 0},
        {".5", "not a JSON value", 0},
        {"1.", "a number needs a digit after '.'", 2},
        {"1.e3", "a number needs a digit after '.'", 2},
        {"1e", "a number needs a digit in its exponent", 2},
        {"1e+", "a number needs a digit in its exponent", 3},
        {"9223372036854775808", "an integer outside the 64-bit range", 0},
        {"-9223372036854775809", "an integer outside the 64-bit range", 0},
        {"[123456789012345678901234567890]", "an integer outside the 64-bit range", 1},
        {"1e309", "a number outside the range of a double", 0},
        {"-1.8e308", "a number outside the range of a double", 0},
        {"\"abc", "the document ends inside a string", 4},
        {"\"abc\\", "the document ends inside a string", 5},
        {"\"a\nb\"", "a control character in a string", 2},
        {"\"a\tb\"", "a control character in a string", 2},
        {"\"\0\""s, "a control character in a string", 1},
        {R"("\x41")", "an unknown escape in a string", 2},
        {R"("\U0041")", "an unknown escape in a string", 2},
        {R"("\u41")", "a \\u escape needs four hexadecimal digits", 3},
        {R"("\u00G1")", "a \\u escape needs four hexadecimal digits", 3},
        {R"("\ude00")", "a low surrogate without a high one", 7},
        {R"("\ud83d")", "a high surrogate without a low one after it", 7},
        {R"("\ud83d x")", "a high surrogate without a low one after it", 7},
        {R"("\ud83d\u0041")", "a high surrogate without a low one after it", 13},
        {R"("\ud83d\ud83d")", "a high surrogate without a low one after it", 13},
        {"\"\x80\"", "a string that is not UTF-8", 1},             // a lone continuation byte
        {"\"\xC3\"", "a string that is not UTF-8", 1},             // cut short
        {"\"\xC0\xAF\"", "a string that is not UTF-8", 1},         // an overlong '/'
        {"\"\xE0\x80\xAF\"", "a string that is not UTF-8", 1},     // overlong in three bytes
        {"\"\xED\xA0\x80\"", "a string that is not UTF-8", 1},     // a surrogate as UTF-8
        {"\"\xF4\x90\x80\x80\"", "a string that is not UTF-8", 1}, // above U+10FFFF
        {"\"\xFF\"", "a string that is not UTF-8", 1},
        {"\"ok\xE2\x82\"", "a string that is not UTF-8", 3},
        {"\xEF\xBB\xBFnull", "not a JSON value", 0}, // a byte order mark is no white space
    };
    for (const Refused& c : cases) {
        const JsonResult result = readJson(c.text);
        EXPECT_FALSE(result.ok) << c.text;
        EXPECT_EQ(result.error, c.reason) << c.text;
        EXPECT_EQ(result.offset, c.offset) << c.text;
        EXPECT_TRUE(result.value.isNull()) << c.text << ": nothing half read is kept";
        // The short form drops reason and offset, so its caller sees a refused document only as
        // null.
        EXPECT_TRUE(readJsonOrNull(c.text).isNull()) << c.text;
    }
}

TEST(JsonReader, BoundsTheNestingAndTheSize)
{
    // nested(2) is "[[]]": the depth is the number of brackets open at once.
    const auto nested = [](int depth) {
        return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
    };
    JsonLimits limits;
    limits.maxDepth = 8;
    EXPECT_TRUE(readJson(nested(8), limits).ok);
    const JsonResult deep = readJson(nested(9), limits);
    EXPECT_FALSE(deep.ok);
    EXPECT_EQ(deep.error, "nested too deeply");
    // The ninth bracket is the one refused, and counted from 0 it is byte 8.
    EXPECT_EQ(deep.offset, 8u);
    // The object is the first level, so the eight arrays inside it reach the ninth.
    EXPECT_FALSE(readJson("{\"a\":" + nested(8) + "}", limits).ok) << "objects count too";

    // The default depth takes the lists the game keeps and refuses a document built to
    // use up the stack, without reading it.
    EXPECT_TRUE(readJson(nested(64)).ok);
    EXPECT_EQ(readJson(nested(100000)).error, "nested too deeply");
    // The brackets are never closed here, so the depth has to be noticed on the way in, before the
    // missing end is.
    EXPECT_EQ(readJson(std::string(100000, '[')).error, "nested too deeply");

    // The limit includes its own value: "[1,2,3,44]" is exactly 10 bytes and is taken, one digit
    // more is 11 and is refused. The message is built from the limit that was set.
    limits.maxBytes = 10;
    EXPECT_TRUE(readJson("[1,2,3,44]", limits).ok);
    const JsonResult large = readJson("[1,2,3,444]", limits);
    EXPECT_FALSE(large.ok);
    EXPECT_EQ(large.error, "the document is larger than 10 bytes");
}

TEST(JsonReader, ReadsMembersByNameAndDefaultsForWhatIsMissingOrOfAnotherKind)
{
    const JsonValue run =
        readJson(R"({"id": 12, "name": "ABC", "score": 1234, "rank": -1, "timed": true})").value;
    // Stops the test here when the document was refused: members of a non-object read as null, and
    // the checks below would then fail without showing the cause.
    ASSERT_TRUE(run.isObject());
    EXPECT_EQ(run.size(), 5u);
    EXPECT_EQ(run["id"].intOr(0), 12);
    EXPECT_EQ(run["name"].stringOr(""), "ABC");
    // The stored rank is -1, so the default is 0; with -1 as the default a missing member would
    // look right.
    EXPECT_EQ(run["rank"].intOr(0), -1);
    EXPECT_TRUE(run["timed"].boolOr(false));
    EXPECT_TRUE(run.has("score"));
    EXPECT_FALSE(run.has("Score")) << "names are compared exactly";
    EXPECT_TRUE(run["missing"].isNull());
    // A member of another kind gives the default just as a missing one does, and nothing is
    // converted: 12 does not become "12", nor true.
    EXPECT_EQ(run["name"].intOr(-7), -7);
    EXPECT_EQ(run["id"].stringOr("none"), "none");
    EXPECT_FALSE(run["id"].boolOr(false));
    // Members of something that is not an object are null; so are an array's.
    EXPECT_TRUE(readJson("[1]").value["id"].isNull());
    EXPECT_TRUE(readJson("\"id\"").value["id"].isNull());
    const JsonValue array = readJson("[1]").value;
    EXPECT_EQ(array.names().size(), 0u);
}

TEST(JsonReader, BuildsValuesThatWriteAsJson)
{
    JsonValue item = JsonValue::makeObject();
    item.set("key", JsonValue::makeString("k\"1"));
    // A default-made value is null, and it is written as null rather than left out of the object.
    item.set("token", JsonValue());
    item.set("failures", JsonValue::makeInt(2));
    item.set("failures", JsonValue::makeInt(3)); // replaces, keeps its place
    item.set("waits", JsonValue::makeBool(false));
    JsonValue list = JsonValue::makeArray();
    list.push(item);
    list.push(JsonValue::makeDouble(0.5));
    const std::string text = list.dump();
    EXPECT_EQ(text, R"([{"key":"k\"1","token":null,"failures":3,"waits":false},0.5])");
    // Holds because members keep their order and the writer spells each value one way, so the text
    // reaches its final form at the first writing.
    EXPECT_EQ(readJson(text).value.dump(), text) << "what is written reads back the same";

    JsonValue notAnArray = JsonValue::makeInt(1);
    // Both calls leave the number as it was and raise no error, so a wrong kind shows only in the
    // result.
    notAnArray.push(JsonValue());
    notAnArray.set("a", JsonValue());
    EXPECT_EQ(notAnArray.dump(), "1") << "a scalar takes no items and no members";
}

// The lists the page keeps in its storage, as the earlier client wrote them (names in
// alphabetical order, null for a run without a token or name), read as they were meant.
TEST(JsonReader, ReadsTheKeptListsAsTheyWereWritten)
{
    const JsonValue pending =
        readJson(R"([{"failures":2,"key":"1735689600000-0a1b2c3d","name":null,)"
                 R"("replay":"VkJSAQ==","token":"0123abcd","waits":true},)"
                 R"({"failures":0,"key":"1735689600001-ffffffff","name":"ANNA",)"
                 R"("replay":"","token":null,"waits":false}])")
            .value;
    ASSERT_TRUE(pending.isArray());
    // The items are reached by index below, so a shorter list has to end the test before that.
    ASSERT_EQ(pending.size(), 2u);
    // Refers into the list, which is constant and lives to the end of the test.
    const JsonValue& first = pending.items()[0];
    EXPECT_EQ(first["key"].stringOr(""), "1735689600000-0a1b2c3d");
    EXPECT_EQ(first["replay"].stringOr(""), "VkJSAQ==");
    EXPECT_EQ(first["token"].stringOr(""), "0123abcd");
    EXPECT_TRUE(first["name"].isNull());
    EXPECT_TRUE(first["waits"].boolOr(false));
    EXPECT_EQ(first["failures"].intOr(0), 2);
    EXPECT_EQ(pending.items()[1]["name"].stringOr(""), "ANNA");

    // An ordinary literal and not a raw one, because \xC3\x85 must become two bytes of UTF-8. The
    // escape ends at the S; a letter from A to F there would be taken as a further hexadecimal
    // digit.
    const JsonValue runs =
        readJson("[{\"id\":31,\"name\":\"\xC3\x85SA\",\"score\":98765,\"timed\":false}]").value;
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.items()[0]["name"].stringOr(""), "\xC3\x85SA");
    EXPECT_EQ(runs.items()[0]["score"].intOr(0), 98765);
}

} // namespace
