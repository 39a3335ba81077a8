// Regular expressions of "System.Text": the input is split into pattern,
// options byte, subject and replacement (UTF-16, separated by a zero unit);
// the pattern compiles under the limits or raises, every match walks to the
// end, and every reported range lies inside the subject.
#include <string>
#include <vector>

#include "Engine/scriptlib/QelRegEx.h"
#include "fuzz_support.h"

namespace {

void CheckRanges(const vesk::TQelRegEx& rx) {
  const auto length = static_cast<std::int32_t>(rx.GetSubject().size());
  for (std::int32_t g = 0; g <= rx.GetGroupCount(); ++g) {
    const std::int32_t at = rx.GetGroupOffsets(g), n = rx.GetGroupLengths(g);
    vxfuzz::Check(at >= 0 && n >= 0 && (at == 0 ? n == 0 : at - 1 + n <= length), "a group lies outside the subject");
    vxfuzz::Check(static_cast<std::int32_t>(rx.GetGroups(g).size()) == n, "a group's text and length differ");
  }
  vxfuzz::Check(rx.GetStart() >= 1 && rx.GetStart() <= length + 2, "Start left the subject");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t options = data[0];
  ++data;
  --size;
  std::vector<std::u16string> parts(1);
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const auto c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (c == 0 && parts.size() < 3) parts.emplace_back();
    else parts.back() += c;
  }
  parts.resize(3);
  try {
    vesk::TQelRegEx rx(parts[0], options & 0x7F);
    rx.SetState(options >> 5);
    rx.SetSubject(parts[1]);
    rx.SetReplacement(parts[2]);
    if (options & 0x80) rx.Study();
    int matches = 0;
    for (bool found = rx.Match(); found && matches < 10000; found = rx.MatchAgain(), ++matches) {
      CheckRanges(rx);
      rx.ComputeReplacement();
    }
    vxfuzz::Check(matches < 10000 || parts[1].size() >= 9999, "more matches than positions in the subject");
    std::size_t total = 0;
    for (const auto& piece : rx.Split(0)) total += piece.size();
    vxfuzz::Check(total <= parts[1].size(), "the pieces hold more than the subject");
    rx.SetSubject(parts[1]);
    for (const auto& piece : rx.SplitCapture(3, 2)) vxfuzz::Check(piece.size() <= parts[1].size(), "a piece outgrew the subject");
  } catch (const vesk::ERegularExpressionError&) {
  }
  return 0;
}
