// The anchor line finder and the block replacement of the custom tweaks on
// shader text. Input: shader text, NUL, block to find, NUL, its replacement.
#include "fuzz_support.h"
#include "logic/modification.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brelvan;
  // parts[0] is the shader text, parts[1] the block to find and parts[2] its replacement.
  const auto parts = vxfuzz::SplitInput(vxfuzz::AsText(data, size), 3);
  TLineList lines = SplitLines(parts[0]);
  const TLineList oldBlock = SplitLines(parts[1]);
  const TLineList newBlock = SplitLines(parts[2]);

  // The anchor is the block's first line; an empty block searches for an empty string.
  const std::string anchor = oldBlock.empty() ? std::string() : oldBlock.front();
  // The start runs from 0 to 6 and may lie past the text's end, in which case the finder must
  // answer -1.
  const int start = static_cast<int>(size % 7);
  const int line = TModification::FindLine(lines, anchor, start);
  vxfuzz::Check(line == -1 || (line >= start && line < static_cast<int>(lines.size())), "a line found outside the text");

  const int first = TCustomAdjustmentExecute::FindBlock(lines, oldBlock);
  vxfuzz::Check(first == -1 || first + oldBlock.size() <= lines.size(), "a block found reaching past the text");

  TCustomAdjustmentExecute tweak;
  // The context points at lines, so Execute edits them in place; before keeps the old count.
  TExecutionContext context(TP3DVersion::p3d43_0, nullptr);
  context.Lines = &lines;
  const std::size_t before = lines.size();
  const bool replaced = tweak.Execute(context, oldBlock, newBlock);
  vxfuzz::Check(replaced == (first >= 0), "the replacement and the finder disagree");
  if (replaced)
    vxfuzz::Check(lines.size() == before - oldBlock.size() + newBlock.size(), "the replacement lost or added lines");
  // The insert position runs from -1 to 9, so -1 and positions past the end are tried too.
  tweak.ExecuteInsert(context, static_cast<int>(size % 11) - 1, parts[2]);
  return 0;
}
