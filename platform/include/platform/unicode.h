#pragma once
// Unicode text operations the C++ library lacks: full case mapping and
// comparison by the user's locale (the platform's locale-aware string
// calls). Texts are UTF-16 code units; unpaired surrogates pass through.
// The locale is taken from the environment (LC_ALL, LC_COLLATE, LANG) on
// first use; the C and POSIX locales give the root rules.
#include <string>
#include <string_view>

namespace platform {

// Full mappings: a result may be longer than its text ("ß" upper-cases to "SS").
std::u16string UnicodeUpperCase(std::u16string_view text);
std::u16string UnicodeLowerCase(std::u16string_view text);
// The simple one-to-one mapping, code point by code point; the result keeps
// the length of the text (a character whose mapping would change its
// length in code units stays as it is).
std::u16string UnicodeUpperCaseSimple(std::u16string_view text);

// Negative, 0 or positive by the locale's collation; ignoreCase compares at
// secondary strength (accents count, letter case does not).
int UnicodeCompare(std::u16string_view a, std::u16string_view b, bool ignoreCase);

// Replaces the locale for the whole process ("de_DE", "en_US.UTF-8"; "C" or
// "" for the root rules). Tests pin one.
void SetUnicodeLocale(std::string_view name);

}  // namespace platform
