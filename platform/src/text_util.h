#pragma once
// Small text helpers of the platform layer. Case folding follows how Windows
// compares names (registry keys, NTFS file names, ini keys): ASCII and the
// common European letters, byte-for-byte elsewhere.
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

// Lower-cased copy. Bytes that are not valid UTF-8 pass through unchanged, so
// ANSI text folds its ASCII letters and stays otherwise as it is.
std::string FoldCase(std::string_view text);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// Without leading and trailing blanks (space, tab).
std::string_view TrimBlanks(std::string_view text);

// The non-empty pieces of `text` between any of the `separators`.
std::vector<std::string_view> SplitNonEmpty(std::string_view text, std::string_view separators);

// Appends a code point (up to U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace platform::detail
