/*
 * Shared pieces for Render module tests built on ScriptApiImage's Image and Machine. It provides a
 * parameter kind for object handles, record parameters of fixed byte sizes, and an argument helper
 * that tags an integer as an object. Host turns a script handle back into the engine object.
 * TRecordingHuman stubs a human model so tests can see which setters and loads ran. Rotation
 * setters and Initialize log to the instance's Calls, while URL loads go to one static list shared
 * by every instance, which nothing here clears.
 */
#pragma once
// Helpers of the Render module's texture and geometry tests, and a human
// model whose setters record their calls.
#include <string>
#include <vector>

#include "Engine/engine/models/VEModel.h"
#include "Engine/qel/QelHostReceiver.h"
#include "Engine/bindings/VeskApiFrame.h"
#include "Engine/bindings/VeskScriptApiRenderer.h"
#include "ScriptApiImage.h"

namespace render_media_test {

using namespace vesk;
using namespace vesk::test::script_api;
using vesk::veskScriptApiRenderer::kModule;

const P O{qvObject};

inline A Obj(std::int64_t h) { return A::Tagged(A::Object, h); }

// The engine object behind a script's handle.
template <class T>
T* Host(Machine& m, std::int64_t handle, const vesk::TQelNativeClass& hostClass) {
  const vesk::TQelReceiver r = vesk::QelReceiver(*m.rt.Data(), static_cast<std::uint32_t>(handle), hostClass);
  // A kept reference wraps the object in a holder, so the pointer comes from the holder's Value
  // instead of Object.
  if (r.Kept) return static_cast<T*>(static_cast<vesk::TVeskKeptBase*>(r.Kept.get())->Value());
  return static_cast<T*>(r.Object);
}
// Records are known by byte size only, so Image gives every 8-byte record, Pair among them, the
// same record type.
const P Url{0, 24}, Pair{0, 8}, Transform{0, 60};

struct TRecordingHuman : vesk::TVEHumanModel {
  std::vector<std::string> Calls;
  void SetHeadRotation(const vesk::TGLVectorf3& v) override {
    Calls.push_back("head");
    TVEHumanModel::SetHeadRotation(v);
  }
  void SetBodyRotation(const vesk::TGLVectorf3& v) override {
    Calls.push_back("body");
    TVEHumanModel::SetBodyRotation(v);
  }
  int GetMaterialCount() const override { return 0; }
  vesk::TVEMaterial* GetMaterial(int) const override { return nullptr; }
  void LoadFromURL(const vesk::TVEURL& url, const vesk::TVEModelLoadArgs&) override { Loaded.push_back(url.ToString()); }
  bool SupportsType(std::string_view) const override { return true; }
  bool IsAnimated() const override { return true; }
  bool IsInFrustum(const vesk::TVEFrustum&) const override { return true; }
  void GetExtent(vesk::TGLVectorf3& extent) const override { extent = {}; }
  void Initialize() override { Calls.push_back("initialize"); }
  bool UsesMaterial(const vesk::TVEMaterial*) const override { return false; }
  bool IntersectRay(const vesk::TGLVectorf3&, const vesk::TGLVectorf3&, vesk::TGLVectorf3&) override { return false; }
  // Every URL any instance loaded, in order.
  static inline std::vector<std::string> Loaded;
};

}  // namespace render_media_test
