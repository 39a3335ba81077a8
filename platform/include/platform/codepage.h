#pragma once
// The simulator's text files are in the ANSI code page, which on the target
// systems is Windows-1252. Conversions are byte-transparent: the five bytes that
// Windows-1252 leaves undefined map to the C1 controls of the same value and back.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Every byte converts; never fails.
std::string AnsiToUtf8(std::string_view ansi);

// nullopt when the text holds a character outside the code page or is not valid UTF-8.
std::optional<std::string> Utf8ToAnsi(std::string_view utf8);

}  // namespace platform
