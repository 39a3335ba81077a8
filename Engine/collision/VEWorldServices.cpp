#include "Engine/collision/VEWorldServices.h"

#include <mutex>

namespace vesk {

void RegisterWorldServices() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Each world service adds its level object kinds and factories here, in
    // the order of zones, sector and portal, particle object, light glow and
    // lens flare, and the physics objects. The collision entries and tree
    // are plain classes and register nothing.
  });
}

}  // namespace vesk
