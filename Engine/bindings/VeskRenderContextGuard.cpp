// The render context check of the Render module's GL natives.
#include <epoxy/egl.h>

#include "Engine/bindings/VeskScriptApiRenderer.h"

namespace vesk {

namespace VeskRenderClasses {
// The exception class scripts see when a GL native runs without a current context; it derives from
// the host's Exception class.
const TQelNativeClass NoRenderContext{"EVENoRenderContext", &QelHostClasses::Exception};
}

void VeskRequireRenderContext() {
  if (eglGetCurrentContext() == EGL_NO_CONTEXT) throw EVENoRenderContext();
}

namespace {

class TVeskGuardedRoutine final : public TQelNativeRoutine {
 public:
  explicit TVeskGuardedRoutine(std::unique_ptr<TQelNativeRoutine> inner) : inner_(std::move(inner)) {}
  // The context check comes before the inner routine is resolved for this call's data, so a
  // missing context stops the native before any of its work.
  void Invoke(TQelMethodCall& call) override {
    VeskRequireRenderContext();
    inner_->For(call.Data())->Invoke(call);
  }

 private:
  std::unique_ptr<TQelNativeRoutine> inner_;
};

}  // namespace

// The wrapper takes ownership of inner, and every later invocation passes through the check.
std::unique_ptr<TQelNativeRoutine> VeskRenderContextGuard(std::unique_ptr<TQelNativeRoutine> inner) {
  return std::make_unique<TVeskGuardedRoutine>(std::move(inner));
}

}  // namespace vesk
