#pragma once
// Shared by the Render module's light and effect tables (one copy per source,
// file-local): stand-in types for classes other families of the module bind,
// and stored host pointers as script words.
#include <cstdint>
#include <memory>

#include "Engine/script/VeskRenderRows.h"
#include "Engine/script/VeskScriptApiRenderer.h"
#include "Engine/util/VEException.h"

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
using U32 = std::uint32_t;
using I32 = std::int32_t;

template <class F>
F* In(const void* o) {
  return reinterpret_cast<F*>(const_cast<void*>(o));
}
template <class T, const TQelNativeClass& C>
T* Out(TVeskWorldForeign<C, T>* o) {
  return reinterpret_cast<T*>(o);
}

// A stored host pointer as a script word: a script can read it and write back
// only what it read (or nil); any other word would be dereferenced later.
inline U32 PointerWord(const void* p) {
  const auto v = reinterpret_cast<std::uintptr_t>(p);
  return v > 0xFFFFFFFFu ? 0 : static_cast<U32>(v);
}
template <class T>
void SetPointerWord(T*& field, U32 word) {
  if (word && word != PointerWord(field)) throw EVEException("Only a value read from this property can be stored");
  if (!word) field = nullptr;
}
}  // namespace world_row
}  // namespace

}  // namespace vesk
