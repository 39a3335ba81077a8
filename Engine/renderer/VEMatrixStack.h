#pragma once
// A current 4x4 matrix with the matrices saved beneath it; the engine keeps
// its camera, rotation and translation matrices in three of these.
#include <vector>

#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVEMatrixStack {
 public:
  TVEMatrixStack() : Current(TMatrix4::Identity()) {}

  // Saves a copy of the current matrix.
  void Push() { FSaved.push_back(Current); }
  // Current := the most recently saved matrix. Throws EVEException
  // "Matrix stack underflow" with nothing saved, leaving Current as it is.
  void Pop();
  // Drops every saved matrix; Current := identity.
  void Clear();
  std::size_t SavedCount() const { return FSaved.size(); }

  // Read and written directly by the owners.
  TGLMatrixf4 Current;

 private:
  std::vector<TGLMatrixf4> FSaved;  // oldest first
};

}  // namespace vesk
