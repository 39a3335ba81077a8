// The script text readers and string-list parsers over any bytes: the stream
// reader (Windows-1252, chunks of 1,024 bytes, so long inputs cross chunk
// boundaries) reads the same lines as the string reader over the decoded
// text; CommaText, DelimitedText (delimiter and quote character from the
// first two bytes) and Text parse anything, and items written and parsed
// again are the same items.
#include <memory>
#include <string>
#include <vector>

#include "Engine/scriptlib/QelIncCollections.h"
#include "Engine/scriptlib/QelIncTextReader.h"
#include "fuzz_support.h"

namespace {

std::vector<std::u16string> Items(const vesk::TQelScriptStringList& l) {
  std::vector<std::u16string> out;
  for (const auto& item : l.Items) out.push_back(item.Text);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  TQelStreamReader whole(std::make_shared<TQelResourceStream>(bytes), false);
  const std::u16string text = whole.ReadToEnd();
  vxfuzz::Check(text.size() == size, "one character per byte");
  TQelStringReader strings(text);
  TQelStreamReader stream(std::make_shared<TQelResourceStream>(bytes), false);
  for (std::size_t lines = 0; lines <= size + 1; ++lines) {
    const bool more = strings.Position != -1;
    vxfuzz::Check(strings.ReadLine() == stream.ReadLine(), "the readers read different lines");
    if (!more) break;
  }
  vxfuzz::Check(stream.EndOfStream(), "the stream reader did not reach the end");

  const char16_t delimiter = size > 0 ? text[0] : u',';
  const char16_t quote = size > 1 ? text[1] : u'"';
  struct Form {
    char16_t delimiter, quote;
  };
  for (const Form& f : {Form{u',', u'"'}, Form{delimiter, quote}}) {
    TQelScriptStringList parsed;
    parsed.SetDelimitedText(text, f.delimiter, f.quote);
    // A quote character equal to the delimiter or blank cannot be told apart.
    if (f.delimiter == f.quote || (f.quote >= 1 && f.quote <= u' ')) continue;
    TQelScriptStringList again;
    again.SetDelimitedText(parsed.GetDelimitedText(f.delimiter, f.quote), f.delimiter, f.quote);
    vxfuzz::Check(Items(again) == Items(parsed), "written items do not read back");
  }
  TQelScriptStringList lines;
  lines.SetText(text);
  TQelScriptStringList linesAgain;
  linesAgain.SetText(lines.GetText());
  bool plain = true;
  for (const auto& item : lines.Items)
    if (item.Text.find_first_of(u"\r\n") != std::u16string::npos) plain = false;
  vxfuzz::Check(plain && Items(linesAgain) == Items(lines), "Text does not read back");
  return 0;
}
