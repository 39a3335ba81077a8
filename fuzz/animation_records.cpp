// Key frame, object animation and animation sequence records. The first byte
// picks the record kind; sequences resolve their GUIDs under a small tree
// holding the generator's target object and animation object. Any input loads
// or raises an engine exception; what loads saves into bytes that load again
// and save the same, and a loaded sequence plays.
#include <memory>
#include <string>
#include <type_traits>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/engine/scene/VEAnimationSequence.h"
#include "fuzz_support.h"

namespace {

using namespace vesk;

template <class Record>
std::string Save(const Record& record) {
  TMemoryStream out;
  record.SaveToStream(out);
  return out.Bytes();
}

template <class Record, class... Root>
void RoundTrip(std::string_view bytes, Root*... root) {
  Record first;
  TMemoryStream input{std::string(bytes)};
  try {
    first.LoadFromStream(input, root...);
  } catch (const EVEException&) {
    return;
  }
  const std::string saved = Save(first);
  Record again;
  TMemoryStream reread(saved);
  try {
    again.LoadFromStream(reread, root...);
  } catch (const EVEException&) {
    vxfuzz::Fail("a saved record does not load");
  }
  vxfuzz::Check(Save(again) == saved, "saving a loaded record again changes its bytes");
  if constexpr (sizeof...(Root) == 1) {
    for (float t : {0.0f, 0.5f, again.TotalTime(), again.TotalTime() + 1}) again.SetTimeOffset(t);
  } else if constexpr (std::is_same_v<Record, TVEMapObjectAnimation>) {
    TVELObject target(nullptr);
    for (float t : {0.0f, 0.5f, again.TotalTime()}) again.SetTimeOffset(&target, t);
  }
}

TGUID Guid(const char* text) {
  TGUID id;
  VEUniqueID::FromString(text, id);
  return id;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RegisterLevelObjectClasses();
  RegisterAnimationClasses();
  if (size == 0) return 0;
  const std::string_view bytes = vxfuzz::AsText(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      RoundTrip<TVEAnimationKeyFrame>(bytes);
      break;
    case 1:
      RoundTrip<TVEMapObjectAnimation>(bytes);
      break;
    default: {
      TVELObject root(nullptr);
      auto* target = new TVELObject(nullptr);
      target->SetGUID(Guid("{8a0d6a54-2f43-4f6e-9a4c-0b6a2d7e1a01}"));
      target->SetParent(&root);
      auto* animation = new TVELObjectAnimation(nullptr);
      animation->SetGUID(Guid("{8a0d6a54-2f43-4f6e-9a4c-0b6a2d7e1a02}"));
      animation->SetParent(&root);
      RoundTrip<TVEMapAnimationSequence>(bytes, &root);
      break;
    }
  }
  return 0;
}
