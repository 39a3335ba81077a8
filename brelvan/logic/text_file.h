#pragma once
// Text files of the simulator and of presets: ANSI unless a byte-order mark
// says UTF-8 or UTF-16. Inside the program all text is UTF-8.
#include <optional>
#include <string>
#include <string_view>

#include "logic/modification.h"

namespace brelvan {

enum class TTextEncoding { Ansi, Utf8Bom, Utf16LeBom, Utf16BeBom };

TTextEncoding DetectTextEncoding(std::string_view bytes);
// Never fails: malformed UTF-8 or UTF-16 falls back to the code page.
std::string DecodeTextFile(std::string_view bytes);

// Each line followed by CR LF, in the ANSI code page without byte-order mark;
// nullopt (with the first offending line number, 1-based) when a character
// lies beyond the code page.
std::optional<std::string> EncodeAnsiLines(const TLineList& lines, std::size_t* badLine = nullptr);

}  // namespace brelvan
