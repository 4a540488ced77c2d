#pragma once

// Small text helpers for UTF-8 strings. Pure functions, any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace mqdz {

// Removes leading and trailing white space: ASCII blanks and the Unicode spaces (no-break,
// ideographic and the other space separators, line and paragraph separators), since users
// type full-width blanks in Chinese text.
std::string_view trimSpace(std::string_view text);

// Number of Unicode code points; a byte that starts no valid sequence counts as one.
std::size_t countCodePoints(std::string_view text);

// ASCII letters lowered, other bytes unchanged.
std::string asciiLower(std::string_view text);

char asciiLower(char c);

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);
bool endsWithIgnoringCase(std::string_view text, std::string_view suffix);

// From the last "." of the name to its end, dot included, ASCII letters in lower case;
// "" when the name has no ".".
std::string lowerExtension(std::string_view name);

}  // namespace mqdz
