#pragma once
// The promise of every level object record target: what loaded saves into
// bytes that load again (without engine data) and save the same.
#include <memory>
#include <utility>
#include <vector>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/engine/scene/VELObject.h"
#include "fuzz_support.h"

namespace vxfuzz {

// The object loaded again from its saved bytes; after adjust (a hook to
// change the copy before it saves) it must save the same bytes.
template <class Adjust>
void CheckRecordRoundTrip(const vesk::TVELObject& object, Adjust adjust) {
  vesk::TMemoryStream first;
  object.SaveToStream(first, false);
  first.SetPosition(0);
  std::unique_ptr<vesk::TVELObject> again;
  try {
    again = vesk::TVELObject::FromStream(first, nullptr, nullptr);
  } catch (const vesk::EVEException&) {
    Fail("a saved object does not load");
  }
  adjust(*again);
  vesk::TMemoryStream second;
  again->SaveToStream(second, false);
  Check(first.Bytes() == second.Bytes(), "saving a loaded object again changes its bytes");
}

// A copy made with Assign gives the children new GUIDs, as duplicating does:
// they take from's back, so that the bytes compare all that must survive.
inline void KeepChildGUIDs(const vesk::TVELObject& from, vesk::TVELObject& to) {
  std::vector<std::pair<const vesk::TVELObject*, vesk::TVELObject*>> pending{{&from, &to}};
  while (!pending.empty()) {
    const auto [a, b] = pending.back();
    pending.pop_back();
    Check(a->Count() == b->Count(), "a copy holds another number of children");
    for (int i = 0; i < a->Count(); ++i) {
      b->Items(i)->SetGUID(a->Items(i)->GUID());
      pending.emplace_back(a->Items(i), b->Items(i));
    }
  }
}

inline void CheckRecordRoundTrip(const vesk::TVELObject& object) {
  CheckRecordRoundTrip(object, [](vesk::TVELObject&) {});
}

}  // namespace vxfuzz
