#pragma once
// The model holds engine objects (a part's vertex buffer, a loaded texture)
// without knowing them: the engine derives its objects from this and fills the
// slots in; the model only owns and frees them.

namespace content {

class TEngineObject {
 public:
  virtual ~TEngineObject() = default;
};

}  // namespace content
