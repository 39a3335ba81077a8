// Ini documents (presets, the simulator's cfg files): the text comes back byte
// for byte, and a change is found again after the text is parsed anew.
#include "fuzz_support.h"
#include "platform/ini_document.h"

// Reads every input as text, so any bytes are a valid test case; the checks fall into three
// groups: the parsed text is kept unchanged, an edit survives a fresh parse, and a removal
// survives one too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using platform::IniDocument;
  const auto text = vxfuzz::AsText(data, size);
  IniDocument ini = IniDocument::Parse(text);
  vxfuzz::Check(ini.Text() == text, "the document did not keep its text");

  const auto sections = ini.Sections();
  // The caps of 32 sections and 32 keys per section bound the work per input; Value and RawValue
  // are called only to run them, and their results are dropped.
  for (std::size_t i = 0; i < sections.size() && i < 32; ++i) {
    const auto values = ini.SectionValues(sections[i]);
    for (std::size_t k = 0; k < values.size() && k < 32; ++k) {
      ini.Value(sections[i], values[k].first);
      ini.RawValue(sections[i], values[k].first);
    }
  }

  // This section and key are looked up in other letter case at 125, so that check needs name
  // lookup to ignore case.
  ini.SetValue("Fuzz Section", "Fuzz Key", "fuzz value");
  // The first section need not hold "Index"; removing a missing key must still leave text that
  // parses.
  if (!sections.empty()) ini.RemoveKey(sections.front(), "Index");
  const IniDocument again = IniDocument::Parse(ini.Text());
  vxfuzz::Check(again.Text() == ini.Text(), "a changed document did not keep its text");
  vxfuzz::Check(again.Value("fuzz section", "FUZZ KEY") == "fuzz value", "a value set was not read back");
  if (!sections.empty()) {
    // An absent key must read as false, the same as one never written.
    vxfuzz::Check(!again.Value(sections.front(), "Index"), "a removed key was read back");
    ini.RemoveSection(sections.front());
    vxfuzz::Check(!IniDocument::Parse(ini.Text()).HasSection(sections.front()), "a removed section was read back");
  }
  return 0;
}
