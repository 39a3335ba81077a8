// Zone, sector (with its octree) and portal records, and bare sector octree
// records, read against the small collision test level. The first byte
// selects: even, an octree record; odd, a level object record whose
// references then resolve under the level. Any input loads or raises an
// engine exception; what loads builds its buffers, answers visibility and
// saves.
#include <memory>
#include <string>

#include "Engine/engine/collision/VELevelZone.h"
#include "Engine/engine/collision/VESectorOctree.h"
#include "Engine/engine/collision/VEWorldServices.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/renderer/VEFrustum.h"
#include "Engine/vbo/VEVBOLib.h"
#include "Engine/engine/scene/VELObjects.h"
#include "Engine/engine/scene/VEMapSector.h"
#include "VECollisionTestLevel.h"
#include "fuzz_support.h"

namespace {

void Exercise(vesk::TVESectorOctree& octree) {
  vesk::TVEVBOLib lib;
  octree.SetVBOLib(&lib);
  octree.BuildVBOs(false);
  vesk::TVEFrustum frustum;
  frustum.CalcFrustumFromMatrices(vesk::OrthoMatrix(-10, 10, -10, 10, 0.1, 100), vesk::TMatrix4::Identity());
  std::vector<vesk::IVESectorNode*> nodes;
  octree.CheckVisibilty(frustum, nodes);
  for (vesk::IVESectorNode* node : nodes) node->SetVBOsEnabled(true);
  vesk::TMemoryStream saved;
  octree.SaveToStream(saved);
  octree.Clear();
  octree.SetVBOLib(nullptr);
  vxfuzz::Check(lib.Count() == 0, "a cleared octree left buffers in the library");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::unique_ptr<vesk::TVELObject> level = [] {
    vesk::RegisterLevelObjectClasses();
    vesk::RegisterSceneObjectClasses();
    vesk::RegisterWorldServices();
    return vesk::test::MakeCollisionTestLevel();
  }();
  if (size == 0) return 0;
  vesk::TMemoryStream input(std::string(vxfuzz::AsText(data + 1, size - 1)));
  try {
    if (data[0] % 2 == 0) {
      vesk::TVESectorOctree octree;
      octree.LoadFromStream(input, level.get());
      Exercise(octree);
      return 0;
    }
    std::unique_ptr<vesk::TVELObject> object = vesk::TVELObject::FromStream(input, nullptr, nullptr);
    if (!object) return 0;
    object->ResolveReferences(*level);
    if (auto* sector = dynamic_cast<vesk::TVEMapSector*>(object.get())) Exercise(sector->Octree);
    if (auto* zone = dynamic_cast<vesk::TVELZone*>(object.get())) {
      zone->PointIsIn({0, 0, 0});
      zone->LineCutsArea({-5, 0, 0}, {5, 0, 0});
      zone->RayCutsArea({-5, 0, 0}, {1, 0, 0});
    }
    vesk::TMemoryStream saved;
    object->SaveToStream(saved, false);
  } catch (const vesk::EVEException&) {
  }
  return 0;
}
