// Records of the nine level physics kinds behind a selector byte (the kind,
// modulo nine), read with engine data into a small level: the object joins
// the level's tree, builds its body or joint and resets. Any input loads or
// raises an engine exception; what loads saves into bytes that load again
// and save the same.
#include <memory>
#include <string>

#include "Engine/engine/collision/VEPhysicObjects.h"
#include "Engine/engine/collision/VEWorldServices.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/engine/scene/VELevel.h"
#include "fuzz_support.h"

namespace {
constexpr const char* kKinds[] = {"TVELPhysicObject",       "TVELPhysicBox",        "TVELPhysicCylinder",
                                  "TVELPhysicSphere",       "TVELPhysicStaticObject", "TVELPhysicConvexHull",
                                  "TVELPhysicBallJoint",    "TVELPhysicHingeJoint", "TVELPhysicUniversalJoint"};

std::unique_ptr<vesk::TVELObject> Read(const char* kind, const std::string& bytes, vesk::TVEEngineData& engine,
                                       vesk::TVELevel& level) {
  const vesk::TVELObjectClassList& list = vesk::TVELObjectClassList::Instance();
  std::unique_ptr<vesk::TVELObject> object = list.Items(list.IndexOf(kind))->Factory(&engine);
  vesk::TMemoryStream input{std::string(bytes)};
  vesk::TVELoadContext context{&input, &engine, &level, false, 0};
  object->LoadFromStream(context);
  object->ResolveReferences(level.Geometry());
  return object;
}

std::string Saved(const vesk::TVELObject& object) {
  vesk::TMemoryStream out;
  object.SaveRecord(out, false);
  return out.Bytes();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vesk::RegisterLevelObjectClasses();
  vesk::RegisterWorldServices();
  static vesk::TVEEngineData engine(nullptr, true);
  if (size == 0) return 0;
  const char* kind = kKinds[data[0] % 9];
  vesk::TVELevel level(&engine);
  std::unique_ptr<vesk::TVELObject> object;
  try {
    object = Read(kind, std::string(vxfuzz::AsText(data + 1, size - 1)), engine, level);
  } catch (const vesk::EVEException&) {
    return 0;
  }
  // In the level's tree, followed by a body for a joint to find.
  vesk::TVELObject* placed = object.release();
  placed->SetParent(&level.Geometry());
  (new vesk::TVELPhysicBox(&engine))->SetParent(&level.Geometry());
  if (auto* body = dynamic_cast<vesk::TVELPhysicBodyBase*>(placed)) {
    body->BuildBody();
    body->Reset();
  }
  if (auto* hull = dynamic_cast<vesk::TVELPhysicConvexHull*>(placed)) hull->BuildHull();
  if (auto* fixed = dynamic_cast<vesk::TVELPhysicStaticObject*>(placed)) fixed->BuildTree();
  if (auto* joint = dynamic_cast<vesk::TVELPhysicJointBase*>(placed)) joint->BuildJoint();
  const std::string first = Saved(*placed);
  std::unique_ptr<vesk::TVELObject> again;
  try {
    again = Read(kind, first, engine, level);
  } catch (const vesk::EVEException&) {
    vxfuzz::Fail("a saved physics record does not load");
  }
  vxfuzz::Check(Saved(*again) == first, "saving a loaded physics record again changes its bytes");
  return 0;
}
