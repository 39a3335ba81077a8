#pragma once
// Shared by the Render module's light and effect tables (one copy per source,
// file-local): stand-in types for classes other families of the module bind,
// stored host pointers as script words, and the row macros of both tables.
#include <cstdint>
#include <memory>

#include "Engine/bindings/VeskRenderRows.h"
#include "Engine/bindings/VeskScriptApiRenderer.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

namespace {
// A class another source binds: this type stands for it, so no host-type
// specialisation here meets that source's.
template <const TQelNativeClass& C, class T>
struct TVeskWorldForeign {};
}  // namespace
template <const TQelNativeClass& C, class T>
struct TQelHostType<TVeskWorldForeign<C, T>> {
  static const TQelNativeClass& Class() { return C; }
};

namespace {
namespace world_row {
using D = TQelExecutionData;
using K = TQelRowKind;
using U32 = std::uint32_t;
using I32 = std::int32_t;
using V3 = TGLVectorf3;
using V4 = TGLVectorf4;
using FMaterial = TVeskWorldForeign<VeskRenderClasses::Material, TVEMaterial>;

template <class F>
F* In(const void* o) {
  return reinterpret_cast<F*>(const_cast<void*>(o));
}
template <class T, const TQelNativeClass& C>
T* Out(TVeskWorldForeign<C, T>* o) {
  return reinterpret_cast<T*>(o);
}

// A stored host pointer as a script word: a script can read it and write back
// only what it read, or nil; any other word would be dereferenced later.
inline U32 PointerWord(const void* p) {
  const auto v = reinterpret_cast<std::uintptr_t>(p);
  return v > 0xFFFFFFFFu ? 0 : static_cast<U32>(v);
}
// A pointer that reads as 0 (beyond 32 bits) stays when 0 is written back.
template <class T>
void SetPointerWord(T*& field, U32 word) {
  if (word == PointerWord(field)) return;
  if (word) throw EVEException("Only a value read from this property can be stored");
  field = nullptr;
}
}  // namespace world_row
}  // namespace

// A host class of the module's: the engine type and its class object.
#define VX_RENDER_HOST_TYPE(T, C)                                          \
  template <>                                                              \
  struct TQelHostType<T> {                                                 \
    static const TQelNativeClass& Class() { return VeskRenderClasses::C; } \
  };
// Rows of both tables: stored members, both accessors of one, routines.
#define VX_GET(Key, P) VeskFieldRead<P>(u"" Key)
#define VX_SET(Key, P) VeskFieldWrite<P>(u"" Key)
#define VX_FIELD(C, F) VX_GET(#C ".|Get" #F "[0]", &C::F), VX_SET(#C ".|Set" #F "[0]", &C::F)
#define VX_ROW(F, Key, Kind) render_row::Row<F>(u"" Key, Kind)

}  // namespace vesk
