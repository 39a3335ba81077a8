/*
 * Restores the current matrix from the saved stack, or resets it to identity.
 */
#include "Engine/renderer/VEMatrixStack.h"

#include "Engine/foundation/util/VEException.h"

namespace vesk {

void TVEMatrixStack::Pop() {
  if (FSaved.empty()) throw EVEException("Matrix stack underflow");
  // Copied before pop_back, which destroys the element back() refers to.
  Current = FSaved.back();
  FSaved.pop_back();
}

void TVEMatrixStack::Clear() {
  FSaved.clear();
  Current = TMatrix4::Identity();
}

}  // namespace vesk
