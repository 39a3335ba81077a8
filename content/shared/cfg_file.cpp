/*
 * Reads and writes a cfg file as an ini document and remembers whether the file began with a UTF-8
 * byte-order mark; in memory the text is UTF-8 either way.
 */
#include "cfg_file.h"

#include <string_view>

#include "platform/codepage.h"
#include "platform/safe_file.h"

namespace content {

namespace {
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
}

std::optional<CfgDocument> LoadCfgFile(const std::filesystem::path& file, std::string* error) {
  std::string bytes;
  if (!platform::ReadFileContents(file, bytes, error)) return std::nullopt;
  CfgDocument cfg;
  // With the mark, the rest of the bytes are already UTF-8; without it, they are taken as ANSI and
  // converted.
  if (std::string_view(bytes).starts_with(kUtf8Bom)) {
    cfg.utf8WithBom = true;
    cfg.ini = platform::IniDocument::Parse(std::string_view(bytes).substr(kUtf8Bom.size()));
  } else {
    cfg.ini = platform::IniDocument::Parse(platform::AnsiToUtf8(bytes));
  }
  return cfg;
}

bool SaveCfgFile(const CfgDocument& cfg, const std::filesystem::path& file, std::string* error) {
  std::string bytes;
  if (cfg.utf8WithBom) {
    bytes = std::string(kUtf8Bom) + cfg.ini.Text();
  } else {
    // Text that the ANSI code page cannot hold fails here, before the file is touched.
    auto ansi = platform::Utf8ToAnsi(cfg.ini.Text());
    if (!ansi) {
      if (error) *error = "text holds characters outside the ANSI code page";
      return false;
    }
    bytes = std::move(*ansi);
  }
  return platform::ReplaceFileContents(file, bytes, error);
}

}  // namespace content
