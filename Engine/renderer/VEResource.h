#pragma once
// Every loadable engine item (texture data, texture, shader, material shader
// set, material, sound) is a resource: a named component that can list the
// other resources it uses.
#include <vector>

#include "Engine/component/VEComponent.h"

namespace vesk {

class TVEResource;
// A plain list of references owned by the caller.
using TVEResourceList = std::vector<TVEResource*>;

class TVEResource : public TVEComponentObject {
 public:
  using TVEComponentObject::TVEComponentObject;

  // Appends every resource this item uses; never clears the list and never
  // hands over ownership. The base uses none.
  virtual void GetLinkedResources(TVEResourceList& list) const {}
};

}  // namespace vesk
