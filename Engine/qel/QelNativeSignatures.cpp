// The typed natives of the shared wire signatures, compiled once here.
#include "Engine/qel/QelNativeCalls.h"

namespace vesk {

#define VX_QEL_MAKE_NATIVE(R, ...)                                     \
  template class TQelTypedNative<R __VA_OPT__(, ) __VA_ARGS__>;        \
  template std::unique_ptr<TQelNativeRoutine> QelNativeOnData<R __VA_OPT__(, ) __VA_ARGS__>( \
      std::function<R(TQelExecutionData& __VA_OPT__(, ) __VA_ARGS__)>);
VX_QEL_NATIVE_SIGNATURES(VX_QEL_MAKE_NATIVE)
#undef VX_QEL_MAKE_NATIVE

}  // namespace vesk
