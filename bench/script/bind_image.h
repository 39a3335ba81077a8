#pragma once
// The images the binding benchmarks load and bind: 20,000 externals of other
// units, then what `declare` adds.
#include <functional>
#include <memory>
#include <string>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/util/VEStrings.h"
#include "QelImageBuilder.h"

namespace vesk::test {

inline constexpr int kOtherEntries = 20000;

inline std::string BindImageBytes(const std::function<void(TQelImageBuilder&)>& declare) {
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  for (int i = 0; i < kOtherEntries; ++i)
    b.AddNativeStub(u"Other" + DecodeUTF8(std::to_string(i)) + u"[0]", u"Bench.Unit" + DecodeUTF8(std::to_string(i % 50)), "");
  declare(b);
  return b.Build();
}

inline std::unique_ptr<TQelPE> LoadImageBytes(const std::string& bytes) {
  TMemoryStream s(bytes);
  auto pe = std::make_unique<TQelPE>();
  pe->LoadFromStream(s);
  return pe;
}

}  // namespace vesk::test
