#pragma once
// Small text helpers for the catalogue tweaks: indented shader lines and the
// locale number test some tweaks use to choose which lines they write.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "logic/modification.h"

namespace brelvan::tweak_lines {

// count tabs, then text.
std::string Tabs(int count, std::string_view text);
// count blanks, then text.
std::string Blanks(int count, std::string_view text);
// Blank after trimming blanks, tabs and control characters.
bool IsBlank(std::string_view value);
// Replaces the first occurrence of from; false when there is none.
bool ReplaceFirst(std::string& text, std::string_view from, std::string_view to);

// Moves rows into target in the given order of their indexes, for tweaks
// whose editor lists its parameters in another order than the preset keys.
void AppendRowsInOrder(TParameterList& rows, std::initializer_list<std::size_t> order,
                       TParameterList& target);

// The decimal separator of the user's locale (the C library's current one).
char LocaleDecimalSeparator();
// The text as a decimal number in the locale's format; nullopt when it is no
// number. Blanks around the number are allowed.
std::optional<double> LocaleNumber(std::string_view text,
                                   char decimalSeparator = LocaleDecimalSeparator());
// As LocaleNumber, with a text that is no number reading as 0.
double LocaleNumberOrZero(std::string_view text, char decimalSeparator);
// Whether a parameter "is one" in the locale's number format.
bool IsNumberOne(std::string_view text, char decimalSeparator = LocaleDecimalSeparator());

}  // namespace brelvan::tweak_lines
