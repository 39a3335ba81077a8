#pragma once
// The script program the event benchmarks send to.
#include <functional>
#include <string>

#include "QelImageBuilder.h"

namespace vesk::test {

// Game.TMover with an empty OnTick(self); `more` adds its methods before the
// entry code.
inline std::string MoverProgram(const std::function<void(TQelImageBuilder&)>& more = {}) {
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  b.AddClass(u"TMover", u"Game", 8);
  const std::int32_t code = b.Here();
  b.Emit(ocReturn);
  b.AddMethod(u"TMover.OnTick", u"Game", code, std::string(1, static_cast<char>(qvObject)));
  if (more) more(b);
  const std::int32_t entry = b.Here();
  b.Emit(ocJumpA, 1);
  b.SetEntries(entry, 0, entry);
  return b.Build();
}

}  // namespace vesk::test
