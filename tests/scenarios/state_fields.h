/** @file state_fields.h  Reads the runner's state lines. */
#pragma once

#include <map>
#include <string>

namespace {

/** The top-level fields of a JSON object, each as its raw text. */
std::map<std::string, std::string> topLevelFields(const std::string& json)
{
    std::map<std::string, std::string> fields;
    // Skips the opening brace; for "{}" the loop meets '}' at once and the map stays empty.
    size_t i = 1;
    while (i < json.size() && json[i] == '"') {
        const size_t nameEnd = json.find('"', i + 1);
        const std::string name = json.substr(i + 1, nameEnd - i - 1);
        size_t j = nameEnd + 2; // past '":'
        const size_t start = j;
        int depth = 0;
        bool inString = false;
        for (; j < json.size(); ++j) {
            const char c = json[j];
            // Commas and brackets inside a string are text and must not end the value or change
            // the depth.
            if (inString) {
                if (c == '"') inString = false;
                continue;
            }
            if (c == '"')
                inString = true;
            else if (c == '[' || c == '{')
                ++depth;
            else if (c == ']' || c == '}') {
                // At depth 0 this is the object's own closing brace, which ends the last value.
                if (depth == 0) break;
                --depth;
            } else if (c == ',' && depth == 0)
                break;
        }
        // In {"mode":3,"cursor":[0,1]} start is 8 and j stops at 9, giving "3"; a string value
        // keeps its quotes.
        fields[name] = json.substr(start, j - start);
        // The next name's quote must directly follow the comma, as a space there would end the
        // loop.
        i = j + 1;
    }
    return fields;
}

} // namespace
