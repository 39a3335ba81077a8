#include "logic/preset.h"

#include <system_error>

#include "logic/text_file.h"
#include "platform/codepage.h"
#include "platform/ini_document.h"
#include "platform/safe_file.h"

namespace brelvan {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

void SetMessage(std::string* message, std::string_view text) {
  if (message) *message = std::string(text);
}

bool IsAnsi(std::string_view text) { return platform::Utf8ToAnsi(text).has_value(); }

// The first text the preset would have to store beyond the code page, named
// for the message; empty when everything fits.
std::string FirstNonAnsiText(const TModificationList& list) {
  if (!IsAnsi(list.Comment())) return "the preset comment";
  for (const auto& item : list.Items()) {
    if (item->ConfigKey().empty()) continue;
    if (!IsAnsi(item->Name())) return "the name of \"" + item->ConfigKey() + "\"";
    TParameterList parameters;
    item->CollectParameter(parameters);
    for (const auto& p : parameters)
      if (p->HasValue() && !IsAnsi(p->Value()))
        return "\"" + p->Name() + "\" of \"" + item->Name() + "\"";
  }
  return {};
}

bool SameFile(const fs::path& a, const fs::path& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  const bool same = fs::equivalent(a, b, ec);
  return !ec && same;
}

}  // namespace

TPresetOpenResult OpenPresetFile(TModificationList& list, const fs::path& file,
                                 std::string* message, std::vector<std::string>* refusedOut) {
  SetMessage(message, "");
  if (refusedOut) refusedOut->clear();
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return TPresetOpenResult::Missing;
  std::string bytes, error;
  if (!platform::ReadFileContents(file, bytes, &error)) {
    SetMessage(message, error);
    return TPresetOpenResult::Unreadable;
  }
  const auto ini = platform::IniDocument::Parse(DecodeTextFile(bytes));
  if (!ini.HasSection("KSV VERSION")) {
    SetMessage(message, kMsgNotAPresetFile);
    return TPresetOpenResult::NotAPreset;
  }
  if (ini.ValueOr("KSV VERSION", "Preset format", "") != "2") {
    SetMessage(message, kMsgIncompatiblePreset);
    return TPresetOpenResult::Incompatible;
  }
  list.Load(ini);
  std::vector<std::string> refused;
  for (const auto& item : list.Items())
    for (const auto& why : item->RefusedValues()) refused.push_back(item->Name() + " - " + why);
  if (!refused.empty()) {
    // The box must fit the screen with its button: the first few, then how
    // many more; the caller logs the whole list.
    std::string text(kMsgPresetValuesRefused);
    for (std::size_t i = 0; i < refused.size() && i < kPresetRefusalsShown; ++i) text += "\n" + refused[i];
    if (refused.size() > kPresetRefusalsShown)
      text += "\n... and " + std::to_string(refused.size() - kPresetRefusalsShown) +
              " more, all named in the log";
    SetMessage(message, text);
  }
  if (refusedOut) *refusedOut = std::move(refused);
  return TPresetOpenResult::Loaded;
}

bool SavePresetFile(TModificationList& list, const fs::path& file,
                    const fs::path& loadedFrom, std::string* message) {
  SetMessage(message, "");
  if (const auto what = FirstNonAnsiText(list); !what.empty()) {
    SetMessage(message, "The preset was not saved: " + what +
                            " holds characters that a preset file cannot store");
    return false;
  }

  platform::IniDocument ini;
  bool utf8 = false;
  std::error_code ec;
  if (SameFile(file, loadedFrom) && fs::is_regular_file(file, ec)) {
    std::string bytes, error;
    if (!platform::ReadFileContents(file, bytes, &error)) {
      SetMessage(message, error);
      return false;
    }
    // A preset that came with a UTF-8 mark keeps it; anything else is ANSI
    // unless its text would read back as marked (below).
    utf8 = DetectTextEncoding(bytes) == TTextEncoding::Utf8Bom;
    ini = platform::IniDocument::Parse(DecodeTextFile(bytes));
  }

  ini.SetValue("KSV VERSION", "Preset format", "2");
  list.Save(ini);

  std::string bytes;
  if (!utf8) {
    auto ansi = platform::Utf8ToAnsi(ini.Text());
    if (!ansi) {
      SetMessage(message, "The preset was not saved: it holds characters that a preset file cannot store");
      return false;
    }
    // Text that begins with what reads as a byte-order mark ("\xFF\xFE" kept
    // from a file whose UTF-16 decoding fell back to ANSI) would open as
    // UTF-16 garbage; such a preset is stored as UTF-8 with its mark instead.
    if (DetectTextEncoding(*ansi) == TTextEncoding::Ansi) bytes = std::move(*ansi);
    else utf8 = true;
  }
  if (utf8) bytes = std::string(kUtf8Bom) + ini.Text();
  std::string error;
  if (!platform::ReplaceFileContents(file, bytes, &error)) {
    SetMessage(message, error);
    return false;
  }
  list.Saved();
  return true;
}

}  // namespace brelvan
