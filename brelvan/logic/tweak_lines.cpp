/*
 * Builds indented shader lines, tests and edits text, reorders parameter rows and reads numbers
 * written with the C library's current decimal separator. LocaleNumber rewrites such text into
 * point form for TryParseShaderFloat, and LocaleNumberOrZero and IsNumberOne build on it.
 */
#include "logic/tweak_lines.h"

#include <clocale>

#include "logic/modification.h"

namespace brelvan::tweak_lines {

std::string Tabs(int count, std::string_view text) {
  std::string line(static_cast<std::size_t>(count), '\t');
  line += text;
  return line;
}

std::string Blanks(int count, std::string_view text) {
  std::string line(static_cast<std::size_t>(count), ' ');
  line += text;
  return line;
}

bool IsBlank(std::string_view value) {
  for (char c : value)
    if (static_cast<unsigned char>(c) > 32) return false;
  return true;
}

bool ReplaceFirst(std::string& text, std::string_view from, std::string_view to) {
  const auto pos = text.find(from);
  if (pos == std::string::npos) return false;
  text.replace(pos, from.size(), to);
  return true;
}

void AppendRowsInOrder(TParameterList& rows, std::initializer_list<std::size_t> order,
                       TParameterList& target) {
  // Indexes past the end of rows, and rows that test false, are skipped. The others are moved out
  // of rows rather than copied.
  for (std::size_t index : order)
    if (index < rows.size() && rows[index]) target.push_back(std::move(rows[index]));
}

char LocaleDecimalSeparator() {
  const std::lconv* conv = std::localeconv();
  // Falls back to a point when localeconv gives no structure or an empty decimal_point.
  return conv && conv->decimal_point && conv->decimal_point[0] ? conv->decimal_point[0] : '.';
}

std::optional<double> LocaleNumber(std::string_view text, char decimalSeparator) {
  std::string canonical(text);
  if (decimalSeparator != '.') {
    // A point is no separator in this format, so "1.0" is no number.
    if (canonical.find('.') != std::string::npos) return std::nullopt;
    // With ',' as separator, "1,5" becomes "1.5" and parses to 1.5.
    for (auto& c : canonical)
      if (c == decimalSeparator) c = '.';
  }
  double value = 0;
  if (!TryParseShaderFloat(canonical, value)) return std::nullopt;
  return value;
}

double LocaleNumberOrZero(std::string_view text, char decimalSeparator) {
  return LocaleNumber(text, decimalSeparator).value_or(0);
}

bool IsNumberOne(std::string_view text, char decimalSeparator) {
  return LocaleNumberOrZero(text, decimalSeparator) == 1.0;
}

}  // namespace brelvan::tweak_lines
