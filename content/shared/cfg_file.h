#pragma once
// The simulator's cfg files are ANSI text, but some tools save them as UTF-8
// with a byte-order mark. Both are read into one line-keeping ini document
// and written back in the encoding they came in.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/ini_document.h"

namespace content {

struct CfgDocument {
  platform::IniDocument ini;
  bool utf8WithBom = false;
};

std::optional<CfgDocument> LoadCfgFile(const std::filesystem::path& file, std::string* error = nullptr);
// Through ReplaceFileContents; false with a reason, the file then untouched.
bool SaveCfgFile(const CfgDocument& cfg, const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace content
