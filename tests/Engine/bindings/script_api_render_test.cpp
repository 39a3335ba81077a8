// "Vesk.System.Render": its units, texts and tables, and the pass and shader
// families' keys as scripts call them through a built image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Engine/view/VEFBOPass.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/vbo/VEMaterialShader.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/passes/VERenderPass.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/view/VEStandardPasses.h"
#include "Engine/bindings/VeskApiFrame.h"
#include "Engine/bindings/VeskRenderRows.h"
#include "Engine/bindings/VeskScriptApiRenderer.h"
#include "ScriptApiImage.h"
#include "VEGLTestFixture.h"

using namespace vesk;
using namespace vesk::test::script_api;

namespace api_render_test {

namespace R = veskScriptApiRenderer;
// Tests for how the render script module is described, bound and called. The first tests check the
// module's unit list and script texts, the class table's order, and how many keys each class and
// row kind has across the family tables. DeclaredKeys turns a script text into the key strings
// those tables must hold, and KeyTables lists the six family tables that hold every key. The
// behaviour tests call keys through a RenderMachine built over a RenderImage, which also registers
// a test unit whose natives report back through the statics RenderCalls and HeldHandle. Those
// statics live for the whole process, so each test clears or sets them before relying on them.
constexpr std::u16string_view kModule = R::kModule;
// O and D are the object and double parameter types; V2 is the type used below for the
// two-component records passed by reference, the pass offsets and the mouse position.
const P O{qvObject}, D{qvDouble}, V2{0, 8};

// The module's 82 classes in its class order.
const std::vector<S> kModuleClassOrder = {
    u"TVEBlendFunc", u"TVEPointView", u"TVECamera", u"TVECameraLib", u"TVEFont", u"TVEFontContext", u"TVEFontLib",
    u"TVEVolumetricData", u"TVEVolumetricLightData", u"TVEVolumetricIndirectLight", u"TVEIndirectLightLayer",
    u"TVEIndirectLightLayerLib", u"TVELight", u"TVELightProperties", u"TVEDynamicLight", u"TVEDynamicSpotLight",
    u"TVELightShaft", u"TVEDynamicPointLight", u"TVELightLib", u"TVEFaceProperties", u"TVEMaterial",
    u"TVEShaderOverride", u"TVEMaterialLib", u"TVEMaterialShader", u"TVEMaterialShaderLib", u"TVEModelAnimation",
    u"TVEModelAnimationLib", u"TVEModel", u"TVEHumanModel", u"TVEAnimModelLib", u"TVEParticleAppearanceData",
    u"TVEParticleAppearance", u"TVEParticle", u"TVEParticleCache", u"TVEParticleContainer", u"TVEParticleEmitter",
    u"TVECustomParticleEmitter", u"TVEParticleEffect", u"TVEParticleController", u"TVEParticleControllerLib",
    u"TVEParticleEffectLib", u"TVEPostSceneEffect", u"TVEPostSceneEffectLib", u"TVEPostSceneCurvedVisibility",
    u"TVEPostSceneLightGlow", u"TVEPostSceneLensflare", u"TVERenderInfo", u"TVERenderPass", u"TVECallBackPass",
    u"TVENormalPass", u"TVEDepthPass", u"TVELightGlowPass", u"TVEPostEffectPass", u"TVEFBOPass",
    u"TVECameraRenderPass", u"TVESimplePostRenderPass", u"TVERenderPassLib", u"TVEShaderSource", u"TVEShaderDefines",
    u"TVEShaderObject", u"TVEShaderAccess", u"TVEShader", u"TVEShaderLib", u"TVEShaderProperty", u"TVEShaderFloat",
    u"TVEShaderInt", u"TVEShaderVec2", u"TVEShaderVec3", u"TVEShaderVec4", u"TVEShaderProperties", u"TVETextOut",
    u"TVETexGenMode", u"TVETexGenModes", u"TVETexture", u"TVETextureLib", u"TVETextureData", u"TVETextureDataLib",
    u"TVEVBO", u"TVEVBOLib", u"TVEVertexList", u"TVERenderEventHandler", u"TVERenderEventHandlerLib"};

// A function-local static, so the list is built once. It names only the family tables; ClassTable
// is left out because it holds classes and no methods, which the class-table test asserts.
const std::vector<const TQelModuleTable*>& KeyTables() {
  static const std::vector<const TQelModuleTable*> tables = {&R::PassTable,     &R::ShaderTable, &R::TextureTable,
                                                             &R::GeometryTable, &R::LightTable,  &R::EffectTable};
  return tables;
}

// Takes the text before the first dot, so "TVEShaderLib.Add[0]" gives "TVEShaderLib". A key with
// no dot makes find return npos, and substr then keeps the whole key.
S Prefix(std::u16string_view key) { return S(key.substr(0, key.find(u'.'))); }

// The keys text 1 declares: "Class.Member[n]" for methods by overload, and
// "|Get"/"|Set" for the accessors a property names.
std::set<S> DeclaredKeys(std::u16string_view text) {
  // std::regex works on narrow strings, so the UTF-16 text is encoded to UTF-8 here and each key
  // is decoded back when it is inserted.
  const std::string t = EncodeUTF8(S(text));
  std::set<S> keys;
  // cls starts a new class at a "Name = class" line. method takes procedure, function and
  // constructor lines, with an optional leading "class". prop takes external properties, capturing
  // whether "read" and "write;" appear. For example, "property Quality: Integer read; write;
  // external;" yields Class.|GetQuality[0] and Class.|SetQuality[0].
  const std::regex cls(R"(^\s*(\w+)\s*=\s*class)"), method(R"(^\s*(?:class\s+)?(procedure|function|constructor)\s+(\w+))"),
      prop(R"(^\s*property\s+(\w+)[^:]*:[^;]*?\s(read)?;?\s*(write;)?\s*external;)"), end(R"(^\s*end;)");
  // Class name that prefixes each key. It stays empty until the first class line, so a method
  // declared before any class would get a key like ".Foo[0]".
  std::string current;
  // Counts how often each method name has been declared in the current class, so that two
  // "procedure Add" lines give Add[0] and then Add[1].
  std::map<std::string, int> overloads;
  std::size_t pos = 0;
  // Splits the text on '\n' by hand. A last line without a newline is still read, because pos then
  // jumps to t.size() and ends the loop.
  while (pos < t.size()) {
    const std::size_t nl = t.find('\n', pos);
    const std::string line = t.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? t.size() : nl + 1;
    std::smatch m;
    // The checks run in this order and each line takes at most one branch. Lines matching none of
    // the patterns, such as fields, uses clauses and "end;", add nothing.
    if (std::regex_search(line, m, cls)) {
      current = m[1];
      // Overload numbering restarts for each class, so the same name in two classes starts at [0]
      // in both.
      overloads.clear();
    } else if (std::regex_search(line, m, method)) {
      const std::string name = m[2];
      // overloads[name]++ inserts 0 for a name seen for the first time and then increments it, so
      // the key uses the count before this declaration.
      keys.insert(DecodeUTF8(current + "." + name + "[" + std::to_string(overloads[name]++) + "]"));
    } else if (std::regex_search(line, m, prop)) {
      // Property accessors always take index [0]. A property that has only read gets just the |Get
      // key, and one that has neither gets no key.
      if (m[2].matched) keys.insert(DecodeUTF8(current + ".|Get" + std::string(m[1]) + "[0]"));
      if (m[3].matched) keys.insert(DecodeUTF8(current + ".|Set" + std::string(m[1]) + "[0]"));
    }
  }
  return keys;
}

// A test Machine with helpers that turn script handles into host objects and back, create objects
// through constructor keys and build script method pointers.
struct RenderMachine : Machine {
  explicit RenderMachine(Image& image) : Machine(image) {}
  // Tags a raw handle as an object argument. Obj(0) serves as nil in the calls below.
  static A Obj(std::int64_t h) { return A::Tagged(A::Object, h); }
  // Calls a constructor key with no arguments and returns the new object's handle, which the call
  // result carries in Int.
  std::int64_t New(const S& key) { return Call(key).Int; }
  template <class T>
  std::int64_t HostHandle(T* object, const TQelNativeClass& cls) {
    return rt.Data()->HandleOfHostObject(object, &cls);
  }
  // The host class recorded for the handle. The handle is narrowed to 32 bits, as the run time's
  // handles are.
  const TQelNativeClass* ClassOf(std::int64_t h) { return rt.Data()->HostRef(static_cast<std::uint32_t>(h)).HostClass; }
  // If the run time keeps a host object for this handle, the pointer comes from its kept wrapper.
  // Otherwise it comes from the host reference, as for objects handed in through HostHandle.
  void* ObjectOf(std::int64_t h) {
    auto kept = rt.Data()->HostObject(static_cast<std::uint32_t>(h));
    if (kept) return static_cast<TVeskKeptBase*>(kept.get())->Value();
    return rt.Data()->HostRef(static_cast<std::uint32_t>(h)).Object;
  }
  // A script method pointer to a routine of the event unit.
  TQelNativeMethodPointer Pointer(const S& key) {
    // metas.at throws for a key that the image did not declare.
    const TQelNativeCallRecord* record = rt.GetMethodPointer(pe->Metas().GetItem(metas.at(key)), 0);
    // The code is the meta index plus one, so even the first routine gives a non-zero code. An
    // event that was never set reads back with code 0.
    return {static_cast<std::uint32_t>(metas.at(key) + 1), record->Handle};
  }
};

// What the script's render callback saw.
std::vector<std::pair<std::uint32_t, std::uint32_t>>& RenderCalls() {
  // Shared by every test in the process; tests clear it before counting calls.
  static std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;
  return calls;
}
// Native for OnRenderCalled[0]. It records the sender and info handles, and the GL test checks
// that the second one is the Info handle it passed to Render.
void OnRenderCalled(std::uint32_t sender, std::uint32_t info) { RenderCalls().emplace_back(sender, info); }
// The object a script variable holds, freed by FreeHeld as the script's Free does.
std::uint32_t& HeldHandle() {
  // Stays 0 until a test stores the handle it wants FreeHeld to release.
  static std::uint32_t handle = 0;
  return handle;
}
// The two trailing parameters match the two object arguments declared for FreeHeld[0] and are
// ignored.
void FreeHeld(TQelExecutionData& d, std::uint32_t, std::uint32_t) {
  // Releases only a handle the run time still holds, so calling it again for the same handle does
  // nothing.
  if (d.HostObject(HeldHandle())) d.ReleaseHostObject(HeldHandle());
}

// A script-made object whose Run sends the script its event, then counts the
// run on itself: the event may free it.
struct TRunProbe {
  // Execution data used to call back into the script; set by the test after construction.
  TQelExecutionData* Data = nullptr;
  // The probe's own handle, passed as the sender of the event.
  std::uint32_t Self = 0;
  // Script method to call; the tests point it at FreeHeld[0].
  TQelNativeMethodPointer OnRun;
  // Counts finished runs. It is written after the event returns, when the event may already have
  // released the probe.
  int Runs = 0;
  void Run() {
    // Passes the probe as the sender and nil as the second object. Because ++Runs follows this
    // call, the probe must still exist when the call returns even if FreeHeld released it, which
    // is what the last test checks.
    QelCallScriptMethod(*Data, OnRun, {A::Tagged(A::Object, Self), A::Tagged(A::Object, 0)});
    ++Runs;
  }
};
// Native class the probe is bound under; the specialisation below ties TRunProbe to it.
const TQelNativeClass kRunProbeClass{"TRunProbe", nullptr};
}  // namespace api_render_test
// Maps TRunProbe to kRunProbeClass for templates that look up a host type's class. The
// specialisation has to sit outside api_render_test, which is why that namespace is closed and
// reopened around it.
template <>
struct vesk::TQelHostType<api_render_test::TRunProbe> {
  static const TQelNativeClass& Class() { return api_render_test::kRunProbeClass; }
};
namespace api_render_test {
// Hand-written native that resolves the handle to the probe and runs the same body as the member
// row, so both ways of calling Run can be compared.
void RunByHand(TQelExecutionData& d, std::uint32_t self) { VeskObject<TRunProbe>(d, self)->Run(); }

// Unit that holds the event natives. RenderImage declares those five keys under this unit instead
// of the render module.
constexpr std::u16string_view kEvents = u"Test.Render.Events";
// The probe's Run as a member row (the direct call) and by hand.
constexpr TQelMethodRow kEventRows[] = {QelRoutine<&OnRenderCalled>(u"OnRenderCalled[0]"),
                                        {u"FreeHeld[0]", TQelRowKind::Logic, &VeskNative<&FreeHeld>},
                                        VeskConstructor<TRunProbe>(u"TRunProbe.Create[0]"),
                                        VeskMember<&TRunProbe::Run>(u"TRunProbe.Run[0]"),
                                        {u"TRunProbe.RunByHand[0]", TQelRowKind::Logic, &VeskNative<&RunByHand>}};
// Table that the test unit registered in RenderImage binds.
const TQelModuleTable kEventTable{kEvents, kEventRows, {}, {}};

// The keys the behaviour tests call, with their parameters.
struct RenderImage : Image {
  // Each External declares a key with its parameter types, an optional result type and an optional
  // unit (the module when left out). Only keys declared here can be called by the behaviour tests.
  RenderImage() : Image(kModule) {
    // Byte parameter, used for the flags and for the small integer arguments below.
    const P Flag{qvByte};
    // TExternalObject.Free[0] comes from the System unit and the last five keys from kEvents; all
    // the others belong to the render module.
    External(u"TVECameraRenderPass.Create[0]", {}, qvObject)
        .External(u"TVECallBackPass.Create[0]", {}, qvObject)
        .External(u"TVENormalPass.Create[0]", {}, qvObject)
        .External(u"TVERenderPass.Render[0]", {O, O})
        .External(u"TVERenderPass.Prepare[0]", {O, O})
        .External(u"TVEFBOPass.Create[0]", {}, qvObject)
        .External(u"TVEFBOPass.AddChildPass[0]", {O, O})
        .External(u"TVERenderPass.GetShaderType[0]", {O, Flag}, qvInteger)
        .External(u"TVERenderPass.|GetEnabled[0]", {O}, qvByte)
        .External(u"TVERenderPass.|SetOffsetValues[0]", {O, V2})
        .External(u"TVERenderPass.|GetOffsetValues[0]", {O, V2})
        .External(u"TVERenderPassLib.Create[0]", {}, qvObject)
        .External(u"TVERenderPassLib.Add[0]", {O, T, O})
        .External(u"TVERenderPassLib.Add[1]", {O, O}, qvInteger)
        .External(u"TVERenderPassLib.|GetCount[0]", {O}, qvInteger)
        .External(u"TVERenderPassLib.|GetItems[0]", {O, T}, qvObject)
        .External(u"TVERenderInfo.|SetFieldOfView[0]", {O, D})
        .External(u"TVERenderInfo.|GetFieldOfView[0]", {O}, qvDouble)
        .External(u"TVERenderInfo.|SetMinZValue[0]", {O, D})
        .External(u"TVERenderInfo.|SetMaxZValue[0]", {O, D})
        .External(u"TVERenderInfo.|SetMousePos[0]", {O, V2})
        .External(u"TVERenderInfo.BeginPerspective[1]", {O})
        .External(u"TVEShader.Create[0]", {}, qvObject)
        .External(u"TVEShaderObject.Bind[0]", {O})
        .External(u"TVEShaderAccess.|SetUniform3f[0]", {O, T, V3})
        .External(u"TVEShaderAccess.|GetUniform3f[0]", {O, T, V3})
        .External(u"TVEShaderLib.Add[0]", {O, O})
        .External(u"TVEShaderLib.|GetQuality[0]", {O}, qvInteger)
        .External(u"TVEShaderLib.|SetQuality[0]", {O, I})
        .External(u"TVEShaderLib.|GetShaderDefines[0]", {O}, qvObject)
        .External(u"TVEShaderDefines.Add[0]", {O, T})
        .External(u"TVEShaderDefines.ToShaderSource[0]", {O}, qvString)
        .External(u"TVEMaterial.Create[0]", {}, qvObject)
        .External(u"TVEMaterial.|SetForwardMatShader[0]", {O, O})
        .External(u"TVEMaterial.|GetForwardMatShader[0]", {O}, qvObject)
        .External(u"TVEMaterial.|SetCastShadows[0]", {O, Flag})
        .External(u"TVEMaterial.|SetPolyOffset[0]", {O, Flag})
        .External(u"TVEMaterial.|GetPolyOffset[0]", {O}, qvByte)
        .External(u"TVEMaterialShader.|SetActiveShader[0]", {O, O})
        .External(u"TVEMaterialShader.|SetOwnsShader[0]", {O, Flag})
        .External(u"TVEMaterialShader.|SetDepthShader[0]", {O, O})
        .External(u"TVEMaterialShader.|GetDepthShader[0]", {O}, qvObject)
        .External(u"TVEMaterial.|GetBlendFunc[0]", {O}, qvObject)
        .External(u"TVEBlendFunc.|GetEnabled[0]", {O}, qvByte)
        .External(u"TVEShaderFloat.|SetValue[0]", {O, F})
        .External(u"TExternalObject.Free[0]", {O}, 0, u"System")
        .External(u"TVERenderPass.EndRender[0]", {O, O})
        .External(u"OnRenderCalled[0]", {O, O}, 0, S(kEvents))
        .External(u"FreeHeld[0]", {O, O}, 0, S(kEvents))
        .External(u"TRunProbe.Create[0]", {}, qvObject, S(kEvents))
        .External(u"TRunProbe.Run[0]", {O}, 0, S(kEvents))
        .External(u"TRunProbe.RunByHand[0]", {O}, 0, S(kEvents));
    // A static initialised by a lambda, so the unit is registered once per process however many
    // RenderImages are built. C++ guarantees that this initialisation runs only once, even across
    // threads.
    static const bool registered = [] {
      vesk::test::RegisterTestUnit(S(kEvents), [](TQelRunAccess& a) { QelBindMethodTable(a, kEventTable); });
      return true;
    }();
    (void)registered;
  }
};

}  // namespace api_render_test

using namespace api_render_test;

// Registers the script library and the script API before reading their unit lists.
TEST(ScriptApiRender, UnitsAndTexts) {
  QelRegisterScriptLibrary();
  VeskRegisterScriptApi();
  const std::vector<TVeskApiUnit> units = UnitsOf(kModule);
  // 19 units: 18 that use script text 1, then one that uses text 2, as the loop checks.
  ASSERT_EQ(units.size(), 19u);
  for (std::size_t i = 0; i < units.size(); ++i) {
    // Each unit's Order equals its position in the list.
    EXPECT_EQ(units[i].Order, static_cast<std::int32_t>(i));
    EXPECT_EQ(units[i].Text, i < 18 ? 1 : 2) << i;
  }
  // The module comes right after "Vesk.System.Types".
  const auto all = VeskScriptApiUnits();
  // Finds the module's first unit in the full list. The ASSERT_NE keeps std::prev from stepping
  // before begin.
  const auto first = std::find_if(all.begin(), all.end(), [](const TVeskApiUnit& u) { return u.Module == kModule; });
  ASSERT_NE(first, all.begin());
  EXPECT_EQ(std::prev(first)->Module, u"Vesk.System.Types");

  // Both texts open with the same unit header.
  const std::u16string_view one = R::GetScriptSource(), two = R::GetScriptSource2();
  EXPECT_TRUE(one.starts_with(u"unit Vesk.System.Render;"));
  EXPECT_NE(one.find(u"System.Collections, Vesk.System.Types;"), S::npos);
  // The shader source list is declared as an empty subclass of TStringList.
  EXPECT_NE(one.find(u"TVEShaderSource = class(TStringList)\n  end;"), S::npos);
  EXPECT_TRUE(two.starts_with(u"unit Vesk.System.Render;"));
  // Each text declares its classes and nothing else.
  const std::regex decl(R"(\n  (\w+) = (class|record|\())");
  auto declared = [&](std::u16string_view text) {
    std::vector<std::string> names;
    const std::string t = EncodeUTF8(S(text));
    for (auto it = std::sregex_iterator(t.begin(), t.end(), decl); it != std::sregex_iterator(); ++it) {
      EXPECT_EQ((*it)[2], "class") << (*it)[1];
      names.push_back((*it)[1]);
    }
    return names;
  };
  // The names are compared as vectors, so the order of declaration is checked as well as the set
  // of names.
  EXPECT_EQ(declared(one), (std::vector<std::string>{"TVEShaderSource", "TVEShaderDefines", "TVEShaderObject",
                                                     "TVEShaderAccess", "TVEShader", "TVEShaderLib",
                                                     "TVEShaderProperty", "TVEShaderFloat", "TVEShaderInt",
                                                     "TVEShaderVec2", "TVEShaderVec3", "TVEShaderVec4",
                                                     "TVEShaderProperties"}));
  // Text two declares only the two event-handler classes.
  EXPECT_EQ(declared(two), (std::vector<std::string>{"TVERenderEventHandler", "TVERenderEventHandlerLib"}));
}

// Walks the class rows in table order and collects their script names.
TEST(ScriptApiRender, ClassTableKeepsTheModuleOrderOnce) {
  std::vector<S> names;
  for (const TQelClassRow& row : R::ClassTable.Classes) {
    names.push_back(S(row.ScriptClass));
    // Script class and host class share the name.
    EXPECT_EQ(DecodeUTF8(row.HostClass->Name), row.ScriptClass);
  }
  // Same order as kModuleClassOrder, which also proves that no class appears twice.
  EXPECT_EQ(names, kModuleClassOrder);
  // 82 classes, matching the count stated above kModuleClassOrder.
  EXPECT_EQ(names.size(), 82u);
  EXPECT_EQ(R::ClassTable.Module, kModule);
  // The class table has no methods; every key sits in one of the family tables.
  EXPECT_TRUE(R::ClassTable.Methods.empty());
  // The source list has no keys; its script parent is the string list.
  EXPECT_EQ(std::string(VeskRenderClasses::ShaderSource.Parent->Name), "TStringList");
  // The camera pass's host parent is the FBO pass class.
  EXPECT_EQ(VeskRenderClasses::CameraRenderPass.Parent, &VeskRenderClasses::FBOPass);
}

TEST(ScriptApiRender, KeysPerFamilyAndClass) {
  // Class name to key count for the pass family; KeysPerClass must give exactly these pairs, with
  // no extra classes.
  const std::map<S, int> passes = {
      {u"TVERenderInfo", 34}, {u"TVERenderPass", 34},         {u"TVECallBackPass", 7},
      {u"TVENormalPass", 1},  {u"TVEDepthPass", 1},           {u"TVELightGlowPass", 1},
      {u"TVEPostEffectPass", 1}, {u"TVEFBOPass", 22},          {u"TVECameraRenderPass", 1},
      {u"TVESimplePostRenderPass", 4}, {u"TVERenderPassLib", 11}, {u"TVERenderEventHandler", 4},
      {u"TVERenderEventHandlerLib", 10}};
  const std::map<S, int> shaders = {
      {u"TVEShaderDefines", 6},   {u"TVEShaderObject", 13},   {u"TVEShaderAccess", 11}, {u"TVEShader", 1},
      {u"TVEShaderLib", 15},      {u"TVEShaderProperty", 2},  {u"TVEShaderFloat", 2},   {u"TVEShaderInt", 2},
      {u"TVEShaderVec2", 2},      {u"TVEShaderVec3", 2},      {u"TVEShaderVec4", 2},    {u"TVEShaderProperties", 7},
      {u"TVEMaterialShader", 18}, {u"TVEMaterialShaderLib", 10}, {u"TVEFaceProperties", 22},
      {u"TVEShaderOverride", 10}, {u"TVEMaterial", 47},       {u"TVEMaterialLib", 10}, {u"TVEBlendFunc", 9}};
  // Each family is compared as a whole map, so a class with an extra or missing key, or a class in
  // the wrong family, fails here.
  EXPECT_EQ(KeysPerClass(R::PassTable), passes);
  EXPECT_EQ(KeysPerClass(R::ShaderTable), shaders);
  // 34+34+7+1+1+1+1+22+1+4+11+4+10 = 131, so every pass-table key belongs to a class listed above.
  EXPECT_EQ(R::PassTable.Methods.size(), 131u);
  // The shader counts add up to 191 in the same way, so the shader table has no key outside those
  // 19 classes either.
  EXPECT_EQ(R::ShaderTable.Methods.size(), 191u);

  // Lights and effects.
  const std::map<S, int> lights = {
      {u"TVELightProperties", 34}, {u"TVELight", 30},          {u"TVEDynamicLight", 12},
      {u"TVELightShaft", 18},      {u"TVEDynamicSpotLight", 13}, {u"TVEDynamicPointLight", 4},
      {u"TVELightLib", 12},        {u"TVEVolumetricData", 19},   {u"TVEVolumetricLightData", 14},
      {u"TVEVolumetricIndirectLight", 21}, {u"TVEIndirectLightLayer", 33}, {u"TVEIndirectLightLayerLib", 13}};
  const std::map<S, int> effects = {
      {u"TVEParticleAppearanceData", 9}, {u"TVEParticleAppearance", 13}, {u"TVEParticle", 38},
      {u"TVEParticleCache", 7},          {u"TVEParticleContainer", 22},  {u"TVEParticleEmitter", 71},
      {u"TVECustomParticleEmitter", 7},  {u"TVEParticleEffect", 22},     {u"TVEParticleController", 16},
      {u"TVEParticleControllerLib", 5},  {u"TVEParticleEffectLib", 11},  {u"TVEPostSceneEffect", 12},
      {u"TVEPostSceneEffectLib", 8},     {u"TVEPostSceneCurvedVisibility", 4}, {u"TVEPostSceneLightGlow", 9},
      {u"TVEPostSceneLensflare", 19}};
  EXPECT_EQ(KeysPerClass(R::LightTable), lights);
  EXPECT_EQ(KeysPerClass(R::EffectTable), effects);
  // 223 and 273 are the sums of the lights and effects maps. The four checked families hold 818
  // keys, which leaves 398 for the texture and geometry tables.
  EXPECT_EQ(R::LightTable.Methods.size(), 223u);
  EXPECT_EQ(R::EffectTable.Methods.size(), 273u);

  // The whole module: 1,216 keys by kind.
  using K = TQelRowKind;
  std::map<K, int> kinds;
  std::size_t keys = 0;
  // Adds up the keys of all six tables and counts them by row kind.
  for (const TQelModuleTable* table : KeyTables()) {
    keys += table->Methods.size();
    for (const TQelMethodRow& row : table->Methods) ++kinds[row.Kind];
  }
  // The kind counts below add up to this same 1216: 437+282+218+134+14+14+33+44+4+32+4.
  EXPECT_EQ(keys, 1216u);
  EXPECT_EQ(kinds, (std::map<K, int>{{K::Forward, 437},
                                     {K::FieldRead, 282},
                                     {K::FieldWrite, 218},
                                     {K::RecordValue, 134},
                                     {K::EventRead, 14},
                                     {K::EventWrite, 14},
                                     {K::VirtualCall, 33},
                                     {K::Constructor, 44},
                                     {K::ClassLevel, 4},
                                     {K::Adapter, 32},
                                     {K::Empty, 4}}));
  // Collects the four keys whose rows are of the Empty kind, so the exact names are checked as
  // well as the count.
  std::set<S> empty;
  for (const TQelModuleTable* table : KeyTables())
    for (const TQelMethodRow& row : table->Methods)
      if (row.Kind == K::Empty) empty.insert(S(row.Key));
  EXPECT_EQ(empty, (std::set<S>{u"TVEParticleContainer.UpdateVBO[0]", u"TVEParticleEmitter.Process[0]",
                                u"TVEParticleEffect.Process[0]", u"TVEParticleEffectLib.Process[0]"}));

  // Over every family: keys unique without regard to case, of the module,
  // and every class prefix but the transform record's is in the class table.
  std::set<S> classes(kModuleClassOrder.begin(), kModuleClassOrder.end()), seen;
  for (const TQelModuleTable* table : KeyTables()) {
    EXPECT_EQ(table->Module, kModule);
    EXPECT_TRUE(table->Classes.empty());
    for (const TQelMethodRow& row : table->Methods) {
      // Upper-casing makes keys that differ only in case collide; a failed insert means a
      // duplicate and reports the key.
      EXPECT_TRUE(seen.insert(Upper(row.Key)).second) << EncodeUTF8(row.Key);
      const S prefix = Prefix(row.Key);
      // TVETransform prefixes keys but is not a class in the table, so it alone is exempt from the
      // class check.
      if (prefix != u"TVETransform") {
        EXPECT_TRUE(classes.count(prefix)) << EncodeUTF8(row.Key);
      }
      // Every key ends with its overload index in brackets.
      EXPECT_TRUE(row.Key.ends_with(u"]")) << EncodeUTF8(row.Key);
    }
  }
  // The source list is registered without keys.
  EXPECT_FALSE(std::any_of(seen.begin(), seen.end(), [](const S& k) { return k.starts_with(u"TVESHADERSOURCE."); }));
}

TEST(ScriptApiRender, TextOneMembersHaveKeysButName) {
  // Every key of the six tables, kept in its original case for comparing with the declared keys.
  std::set<S> keys;
  for (const TQelModuleTable* table : KeyTables())
    for (const TQelMethodRow& row : table->Methods) keys.insert(S(row.Key));
  std::set<S> missing;
  const std::set<S> declared = DeclaredKeys(R::GetScriptSource());
  // The 65 keys of the 12 shader classes with members, and Name's accessors.
  EXPECT_EQ(declared.size(), 67u);
  for (const S& k : declared)
    if (!keys.count(k)) missing.insert(k);
  // Of the declared keys, only Name's two accessors have no row in any table.
  EXPECT_EQ(missing, (std::set<S>{u"TVEShaderObject.|GetName[0]", u"TVEShaderObject.|SetName[0]"}));
  // And every key of the declared classes is declared.
  const std::set<S> textClasses = {u"TVEShaderDefines", u"TVEShaderObject", u"TVEShaderAccess", u"TVEShader",
                                   u"TVEShaderLib",     u"TVEShaderProperty", u"TVEShaderFloat", u"TVEShaderInt",
                                   u"TVEShaderVec2",    u"TVEShaderVec3",   u"TVEShaderVec4",   u"TVEShaderProperties"};
  // The converse: every shader-table key of a class that text one declares must be declared there.
  for (const TQelMethodRow& row : R::ShaderTable.Methods)
    if (textClasses.count(Prefix(row.Key))) {
      EXPECT_TRUE(declared.count(S(row.Key))) << EncodeUTF8(row.Key);
    }
  // Text two is checked in one direction only: each key it declares must exist in some table.
  for (const S& k : DeclaredKeys(R::GetScriptSource2())) EXPECT_TRUE(keys.count(k)) << EncodeUTF8(k);
}

TEST(ScriptApiRender, AnImageBindsEveryKeyOnceAndOnlyWithTheModule) {
  std::size_t count = 0;
  // Module, keys and classes are named in upper case while the tables use mixed case, so binding
  // here has to match keys without regard to case.
  Image image(Upper(kModule));
  for (const TQelModuleTable* table : KeyTables())
    for (const TQelMethodRow& row : table->Methods) {
      image.External(Upper(row.Key), {});
      ++count;
    }
  // Every module class is declared under the module so that the class library can find each host
  // class.
  for (const S& name : kModuleClassOrder) image.b.AddClass(Upper(name), Upper(kModule), 4);
  RenderMachine m(image);
  std::map<S, std::uint32_t> bound;
  for (const TQelModuleTable* table : KeyTables())
    for (const TQelMethodRow& row : table->Methods) {
      // GetMethod gives 0 for a key that no native was bound to.
      bound[S(row.Key)] = m.rt.GetRunAccess()->GetMethod(Upper(row.Key), Upper(kModule));
      EXPECT_NE(bound[S(row.Key)], 0u) << EncodeUTF8(row.Key);
    }
  // 19 units bind the tables once: one routine a key.
  EXPECT_EQ(m.pe->RoutineCount(), count);
  bool fallback = false;
  // FindScriptClass reports through fallback; the check only requires that each host class finds
  // some script class.
  for (const TQelClassRow& row : R::ClassTable.Classes)
    EXPECT_NE(m.rt.GetRunAccess()->ClassLib().FindScriptClass(row.HostClass, fallback), nullptr)
        << EncodeUTF8(row.ScriptClass);
  // 82 script classes, one for each row of the class table.
  EXPECT_EQ(m.rt.GetRunAccess()->ClassLib().Count(), static_cast<std::int32_t>(kModuleClassOrder.size()));
  // The same image again: every key keeps its native.
  m.rt.SetProgramImage(m.pe);
  for (const auto& [key, method] : bound) EXPECT_EQ(m.rt.GetRunAccess()->GetMethod(Upper(key), Upper(kModule)), method);
  EXPECT_EQ(m.pe->RoutineCount(), count);

  // The same keys and classes under another unit: nothing of the module.
  Image other(u"Vesk.System.Other");
  for (const TQelMethodRow& row : R::PassTable.Methods) other.External(S(row.Key), {});
  for (const S& name : kModuleClassOrder) other.b.AddClass(name, u"Vesk.System.Other", 4);
  RenderMachine n(other);
  for (const TQelMethodRow& row : R::PassTable.Methods)
    EXPECT_EQ(n.rt.GetRunAccess()->GetMethod(S(row.Key), u"Vesk.System.Other"), 0u) << EncodeUTF8(row.Key);
  EXPECT_EQ(n.rt.GetRunAccess()->ClassLib().Count(), 0);
}

TEST(ScriptApiRender, PassesAndRenderInformation) {
  RenderImage image;
  // The machine over the declared keys, used by every call in this test.
  RenderMachine m(image);
  // The camera pass is made as its own class.
  const std::int64_t camera = m.New(u"TVECameraRenderPass.Create[0]");
  EXPECT_EQ(m.ClassOf(camera), &VeskRenderClasses::CameraRenderPass);
  // ObjectOf gives void*, so the pointer is first cast to TVERenderPass* before the dynamic_cast.
  EXPECT_NE(dynamic_cast<TVECameraRenderPass*>(static_cast<TVERenderPass*>(m.ObjectOf(camera))), nullptr);
  // A virtual call reaches the object's own override.
  const std::int64_t normal = m.New(u"TVENormalPass.Create[0]");
  // The key is declared on TVERenderPass, but called on a normal pass with the argument 1 it
  // returns 3, that class's own result.
  EXPECT_EQ(m.Call(u"TVERenderPass.GetShaderType[0]", {RenderMachine::Obj(normal), A::Int32(1)}).Int, 3);

  // A pair copied whole.
  TQelAddr pair = m.Record(TGLVectorf2{0.5f, 2.0f}), back = m.Record(TGLVectorf2{});
  m.Call(u"TVERenderPass.|SetOffsetValues[0]", {RenderMachine::Obj(normal), A::Ref(&pair)});
  m.Call(u"TVERenderPass.|GetOffsetValues[0]", {RenderMachine::Obj(normal), A::Ref(&back)});
  // Reading y back as 2.0 shows that both components crossed, not only the first.
  EXPECT_EQ(m.Read<TGLVectorf2>(back).y, 2.0f);

  // Library Add[0] with a name it holds adds nothing: the pass stays the script's.
  const std::int64_t lib = m.New(u"TVERenderPassLib.Create[0]");
  const A Lib = RenderMachine::Obj(lib);
  // The library takes the camera pass under the name "Main", and GetItems gives back the same
  // handle.
  m.Call(u"TVERenderPassLib.Add[0]", {Lib, A::Text(u"Main"), RenderMachine::Obj(camera)});
  EXPECT_EQ(m.Call(u"TVERenderPassLib.|GetItems[0]", {Lib, A::Text(u"Main")}).Int, camera);
  const std::int64_t second = m.New(u"TVECameraRenderPass.Create[0]");
  // A second pass under the same name is not added, so the count stays 1 and the script still owns
  // that pass.
  m.Call(u"TVERenderPassLib.Add[0]", {Lib, A::Text(u"Main"), RenderMachine::Obj(second)});
  EXPECT_EQ(m.Call(u"TVERenderPassLib.|GetCount[0]", {Lib}).Int, 1);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // Freeing the pass that was not added raises nothing, since the library never took it.
  m.Call(u"TExternalObject.Free[0]", {RenderMachine::Obj(second)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // Add[1] always adds; the library's passes are no longer the script's to free.
  EXPECT_EQ(m.Call(u"TVERenderPassLib.Add[1]", {Lib, RenderMachine::Obj(normal)}).Int, 1);
  EXPECT_EQ(m.Call(u"TVERenderPassLib.|GetCount[0]", {Lib}).Int, 2);
  // Freeing a pass the library now owns raises EInvalidPointer. The errors are cleared so that
  // later checks start empty.
  m.Call(u"TExternalObject.Free[0]", {RenderMachine::Obj(normal)});
  EXPECT_NE(m.LastError().find("EInvalidPointer"), std::string::npos) << m.LastError();
  m.errors.clear();
  // Nor can a library take an object the script does not own.
  const std::int64_t other = m.New(u"TVERenderPassLib.Create[0]");
  // A second library cannot take the normal pass either, because the first library now owns it.
  m.Call(u"TVERenderPassLib.Add[1]", {RenderMachine::Obj(other), RenderMachine::Obj(normal)});
  EXPECT_NE(m.LastError().find("The object belongs to another owner"), std::string::npos) << m.LastError();
  m.errors.clear();

  // Render information: stored values store only.
  TVERenderInfo info;
  const A Info = RenderMachine::Obj(m.HostHandle(&info, VeskRenderClasses::RenderInfo));
  // A copy of the projection, to show that the setters below store their values without
  // recomputing the projection.
  const TGLMatrixf4 projection = info.ProjectionMatrix;
  m.Call(u"TVERenderInfo.|SetFieldOfView[0]", {Info, A::Real(90)});
  m.Call(u"TVERenderInfo.|SetMinZValue[0]", {Info, A::Real(1)});
  m.Call(u"TVERenderInfo.|SetMaxZValue[0]", {Info, A::Real(100)});
  EXPECT_EQ(m.Call(u"TVERenderInfo.|GetFieldOfView[0]", {Info}).Float, 90.0);
  EXPECT_EQ(std::make_pair(info.MinZValue, info.MaxZValue), std::make_pair(1.0, 100.0));
  EXPECT_EQ(std::memcmp(&projection, &info.ProjectionMatrix, sizeof projection), 0);
  // Two 32-bit integers fill 8 bytes of script heap, copied into a zeroed block and passed by
  // reference.
  const std::int32_t mouse[2] = {7, -3};
  TQelAddr mousePair = m.Heap().AllocZeroed(8);
  std::memcpy(m.Heap().Ptr(mousePair, 8), mouse, 8);
  m.Call(u"TVERenderInfo.|SetMousePos[0]", {Info, A::Ref(&mousePair)});
  EXPECT_EQ(std::make_pair(info.MousePosX, info.MousePosY), std::make_pair(7, -3));

  // A new callback pass reads empty event pairs.
  const std::int64_t callback = m.New(u"TVECallBackPass.Create[0]");
  // Event indexes 0 to 2 of a new callback pass all read as code 0 and data 0.
  for (int which = 0; which < 3; ++which) {
    const TQelNativeMethodPointer p = VeskRenderEvents::GetPassEvent(*m.rt.Data(), static_cast<std::uint32_t>(callback), which);
    EXPECT_EQ(std::make_pair(p.Code, p.Data), std::make_pair(0u, 0u)) << which;
  }
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

TEST(ScriptApiRender, ShadersAndMaterials) {
  RenderImage image;
  RenderMachine m(image);
  // Handed in under the ShaderLib class; the test keeps it on the stack.
  TVEXMLShaderLib lib;
  const A Lib = RenderMachine::Obj(m.HostHandle(&lib, VeskRenderClasses::ShaderLib));
  // Quality stores the number; the define lines change only at BuildDefines.
  const A Defines = RenderMachine::Obj(m.Call(u"TVEShaderLib.|GetShaderDefines[0]", {Lib}).Int);
  // A new library's defines produce empty source text.
  EXPECT_EQ(m.Call(u"TVEShaderDefines.ToShaderSource[0]", {Defines}).Text, u"");
  m.Call(u"TVEShaderLib.|SetQuality[0]", {Lib, A::Int32(3)});
  EXPECT_EQ(m.Call(u"TVEShaderLib.|GetQuality[0]", {Lib}).Int, 3);
  // Quality reads back 3, but no define line was added for it.
  EXPECT_EQ(lib.ShaderDefines().Count(), 0);
  // Lines come back with CR LF, UTF-8 both ways.
  m.Call(u"TVEShaderDefines.Add[0]", {Defines, A::Text(u"#define A 1")});
  m.Call(u"TVEShaderDefines.Add[0]", {Defines, A::Text(u"// \u00e9t\u00e9")});
  // Each line ends with CR LF, the last one included, and the accented text comes back unchanged.
  EXPECT_EQ(m.Call(u"TVEShaderDefines.ToShaderSource[0]", {Defines}).Text, u"#define A 1\r\n// \u00e9t\u00e9\r\n");

  // A shader the script adds is the library's; its handlers survive a read
  // and write-back from the script.
  const std::int64_t shader = m.New(u"TVEShader.Create[0]");
  // After the library takes the shader, ItemByIndex(0) is the object the script created.
  m.Call(u"TVEShaderLib.Add[0]", {Lib, RenderMachine::Obj(shader)});
  ASSERT_EQ(lib.Count(), 1);
  TVEShader* host = lib.ItemByIndex(0);
  const auto self = static_cast<std::uint32_t>(shader);
  // Event 0 of a shader the library holds already has a handler, so its code is non-zero.
  const TQelNativeMethodPointer read = VeskRenderEvents::GetShaderEvent(*m.rt.Data(), self, 0);
  EXPECT_NE(read.Code, 0u);
  // Writing back the value just read must leave the host handler working, as OnActivated then
  // shows.
  VeskRenderEvents::SetShaderEvent(*m.rt.Data(), self, 0, read);
  host->OnActivated(host);
  // Calling the host handler makes the library's active shader this one.
  EXPECT_EQ(lib.Active(), host);
  // Written as nil, the handler goes.
  VeskRenderEvents::SetShaderEvent(*m.rt.Data(), self, 1, {});
  EXPECT_FALSE(host->OnDeactivated);

  // Materials: stored flags store; the forward set moves usage counts.
  const std::int64_t material = m.New(u"TVEMaterial.Create[0]");
  const A Mat = RenderMachine::Obj(material);
  auto* mat = static_cast<TVEMaterial*>(static_cast<TVEResource*>(m.ObjectOf(material)));
  TVEMaterialShader set;
  TVEShader used;
  // The set holds used at index 2, so giving the set to a material affects that shader's usage
  // count.
  set.SetShader(2, &used);
  const A Set = RenderMachine::Obj(m.HostHandle(&set, VeskRenderClasses::MaterialShader));
  m.Call(u"TVEMaterial.|SetCastShadows[0]", {Mat, A::Int32(0)});
  m.Call(u"TVEMaterial.|SetPolyOffset[0]", {Mat, A::Int32(2)});
  EXPECT_FALSE(mat->CastShadows);
  EXPECT_EQ(m.Call(u"TVEMaterial.|GetPolyOffset[0]", {Mat}).Int, 2);
  m.Call(u"TVEMaterial.|SetForwardMatShader[0]", {Mat, Set});
  // Setting the forward set raises used's usage count to 1, and setting nil drops it back to 0.
  EXPECT_EQ(used.UsageCount(), 1);
  // The getter returns the same handle the set was passed in with.
  EXPECT_EQ(m.Call(u"TVEMaterial.|GetForwardMatShader[0]", {Mat}).Int, Set.Int);
  m.Call(u"TVEMaterial.|SetForwardMatShader[0]", {Mat, RenderMachine::Obj(0)});
  EXPECT_EQ(used.UsageCount(), 0);
  // The active shader of a set is stored only: nothing binds.
  m.Call(u"TVEMaterialShader.|SetActiveShader[0]", {Set, RenderMachine::Obj(m.HostHandle(&used, VeskRenderClasses::Shader))});
  EXPECT_EQ(set.ActiveShader(), &used);
  EXPECT_FALSE(used.Active());
  // A member object read from the material goes stale with it.
  const A Blend = RenderMachine::Obj(m.Call(u"TVEMaterial.|GetBlendFunc[0]", {Mat}).Int);
  EXPECT_EQ(m.Call(u"TVEBlendFunc.|GetEnabled[0]", {Blend}).Int, 0);
  m.Call(u"TExternalObject.Free[0]", {Mat});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // After the material is freed, the same blend-function handle raises exactly one error.
  m.Call(u"TVEBlendFunc.|GetEnabled[0]", {Blend});
  EXPECT_EQ(m.errors.size(), 1u);
}

// A set that owns its shaders frees them (a material's override set), so a
// script never makes a set own the library's shaders it holds, nor puts its
// own or a library's shader in an owning set: both would be freed twice.
TEST(ScriptApiRender, ShaderSetsTakeOverNoShaders) {
  RenderImage image;
  RenderMachine m(image);
  TVEShader listed;
  // handed holds a library shader, owning already owns a shader, and empty holds nothing.
  TVEMaterialShader handed, owning, empty;
  handed.SetShader(2, &listed);
  owning.OwnsShader = true;
  // owning owns this shader, and the test deletes it itself at the end.
  owning.SetShader(1, new TVEShader);
  const A Handed = RenderMachine::Obj(m.HostHandle(&handed, VeskRenderClasses::MaterialShader));
  const A Owning = RenderMachine::Obj(m.HostHandle(&owning, VeskRenderClasses::MaterialShader));
  const A Empty = RenderMachine::Obj(m.HostHandle(&empty, VeskRenderClasses::MaterialShader));
  const A Listed = RenderMachine::Obj(m.HostHandle(&listed, VeskRenderClasses::Shader));
  const A Own = RenderMachine::Obj(m.New(u"TVEShader.Create[0]"));
  // Checks the last error for a text and then clears all errors, so each check starts from an
  // empty list.
  const auto raised = [&](const std::string& text) {
    const bool found = m.LastError().find(text) != std::string::npos;
    m.errors.clear();
    return found;
  };

  // handed holds a library's shader, so it is refused ownership and OwnsShader stays false.
  m.Call(u"TVEMaterialShader.|SetOwnsShader[0]", {Handed, A::Int32(1)});
  EXPECT_TRUE(raised("The material shader cannot take over its shaders"));
  EXPECT_FALSE(handed.OwnsShader);
  TVEShader* const kept = owning.DepthShader();
  // Each offer is refused, nil included, and the set keeps the depth shader it had.
  for (const A& offered : {Own, Listed, RenderMachine::Obj(0)}) {
    m.Call(u"TVEMaterialShader.|SetDepthShader[0]", {Owning, offered});
    EXPECT_TRUE(raised("The material shader owns its shaders"));
    EXPECT_EQ(owning.DepthShader(), kept);
  }
  // A set holding nothing may own what it is given later: only what it makes.
  m.Call(u"TVEMaterialShader.|SetOwnsShader[0]", {Empty, A::Int32(1)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  m.Call(u"TVEMaterialShader.|SetDepthShader[0]", {Empty, Own});
  EXPECT_TRUE(raised("owns its shaders"));
  // Letting go is always allowed; the set then holds what it is handed.
  m.Call(u"TVEMaterialShader.|SetOwnsShader[0]", {Owning, A::Int32(0)});
  m.Call(u"TVEMaterialShader.|SetDepthShader[0]", {Owning, Own});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  EXPECT_EQ(m.ObjectOf(m.Call(u"TVEMaterialShader.|GetDepthShader[0]", {Owning}).Int), m.ObjectOf(Own.Int));
  EXPECT_EQ(static_cast<void*>(owning.DepthShader()), m.ObjectOf(Own.Int));
  // The set no longer owns kept, so the test deletes it.
  delete kept;
  // The script still owns Own, so freeing it raises nothing.
  m.Call(u"TExternalObject.Free[0]", {Own});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

TEST(ScriptApiRender, EventsOfAnEndedRunTimeGoQuiet) {
  // Declared outside the block so that the library outlives the run time built inside it.
  TVERenderPassLib lib;
  {
    RenderImage image;
    RenderMachine m(image);
    const std::int64_t pass = m.New(u"TVECallBackPass.Create[0]");
    const TQelNativeMethodPointer pointer = m.Pointer(u"OnRenderCalled[0]");
    VeskRenderEvents::SetPassEvent(*m.rt.Data(), static_cast<std::uint32_t>(pass), 1, pointer);
    // Written again, the event adds nothing to what the run time keeps.
    const std::size_t kept = m.rt.Data()->Handles().Count();
    for (int which = 0; which < 3; ++which)
      for (int i = 0; i < 10; ++i)
        VeskRenderEvents::SetPassEvent(*m.rt.Data(), static_cast<std::uint32_t>(pass), which, pointer);
    EXPECT_EQ(m.rt.Data()->Handles().Count(), kept);
    // The library takes the pass, so the pass survives when the machine is destroyed at the end of
    // the block.
    m.Call(u"TVERenderPassLib.Add[1]", {RenderMachine::Obj(m.HostHandle(&lib, VeskRenderClasses::RenderPassLib)),
                                        RenderMachine::Obj(pass)});
    ASSERT_EQ(lib.Count(), 1) << m.LastError();
  }
  // The library's pass outlives the script: its handler calls nothing.
  RenderCalls().clear();
  TVERenderInfo info;
  auto* pass = static_cast<TVECallBackPass*>(lib.ItemByIndex(0));
  // The handler is still set after the run time has ended.
  ASSERT_TRUE(pass->OnRenderCall);
  pass->OnRenderCall(*pass, info);
  // Calling it reaches no script: RenderCalls stays empty.
  EXPECT_TRUE(RenderCalls().empty());
}

TEST(ScriptApiRender, GLNativesNeedARenderContextOnTheCallingThread) {
  RenderImage image;
  RenderMachine m(image);
  const std::int64_t shader = m.New(u"TVEShader.Create[0]");
  TVERenderInfo info;
  const A Info = RenderMachine::Obj(m.HostHandle(&info, VeskRenderClasses::RenderInfo));
  const TGLMatrixf4 projection = info.ProjectionMatrix;
  // A script thread without a context: the call raises before any GL call.
  std::thread([&] {
    m.Call(u"TVEShaderObject.Bind[0]", {RenderMachine::Obj(shader)});
    m.Call(u"TVERenderInfo.BeginPerspective[1]", {Info});
  }).join();
  // One error for each call, both saying that no render context exists.
  ASSERT_EQ(m.errors.size(), 2u);
  for (const std::string& e : m.errors) EXPECT_NE(e.find("No render context on this thread"), std::string::npos) << e;
  // The projection did not change and the shader was not activated, so neither call reached GL.
  EXPECT_EQ(std::memcmp(&projection, &info.ProjectionMatrix, sizeof projection), 0);
  EXPECT_FALSE(static_cast<TVEShader*>(static_cast<TVEResource*>(m.ObjectOf(shader)))->Active());
}

class ScriptApiRenderGL : public vesk::test::GLTest {};

TEST_F(ScriptApiRenderGL, PerspectiveCallbacksAndUniforms) {
  RenderImage image;
  RenderMachine m(image);
  // BeginPerspective[1] projects with the values the script stored.
  TVERenderInfo info;
  // A square viewport, so the aspect ratio is 1.
  info.ViewPortX = info.ViewPortY = kSize;
  const A Info = RenderMachine::Obj(m.HostHandle(&info, VeskRenderClasses::RenderInfo));
  m.Call(u"TVERenderInfo.|SetFieldOfView[0]", {Info, A::Real(90)});
  m.Call(u"TVERenderInfo.|SetMinZValue[0]", {Info, A::Real(1)});
  m.Call(u"TVERenderInfo.|SetMaxZValue[0]", {Info, A::Real(100)});
  m.Call(u"TVERenderInfo.BeginPerspective[1]", {Info});
  // Field of view 90 gives 1/tan(45°) = 1 in element 5, and with near 1 and far 100, element 10 is
  // -(100+1)/(100-1) = -101/99.
  EXPECT_NEAR(info.ProjectionMatrix[5], 1.0f, 1e-5f);
  EXPECT_NEAR(info.ProjectionMatrix[10], -101.0f / 99.0f, 1e-5f);

  // The script's method written to OnRenderCall runs when the pass renders.
  const std::int64_t pass = m.New(u"TVECallBackPass.Create[0]");
  // Event index 1 is OnRenderCall, as the comment above says. Reading it back gives the same code.
  VeskRenderEvents::SetPassEvent(*m.rt.Data(), static_cast<std::uint32_t>(pass), 1, m.Pointer(u"OnRenderCalled[0]"));
  const TQelNativeMethodPointer read = VeskRenderEvents::GetPassEvent(*m.rt.Data(), static_cast<std::uint32_t>(pass), 1);
  EXPECT_EQ(read.Code, m.Pointer(u"OnRenderCalled[0]").Code);
  RenderCalls().clear();
  m.Call(u"TVERenderPass.Render[0]", {RenderMachine::Obj(pass), Info});
  ASSERT_EQ(RenderCalls().size(), 1u) << m.LastError();
  // The callback receives the Info handle that was passed to Render.
  EXPECT_EQ(RenderCalls()[0].second, static_cast<std::uint32_t>(Info.Int));
  // Render through the pass keys on an FBO pass runs the FBO pass's own
  // rendering, which renders its child.
  const std::int64_t fbo = m.New(u"TVEFBOPass.Create[0]");
  m.Call(u"TVEFBOPass.AddChildPass[0]", {RenderMachine::Obj(fbo), RenderMachine::Obj(pass)});
  m.Call(u"TVERenderPass.Prepare[0]", {RenderMachine::Obj(fbo), Info});
  m.Call(u"TVERenderPass.Render[0]", {RenderMachine::Obj(fbo), Info});
  // The FBO pass's own rendering ran its child, so the callback count rises to 2.
  EXPECT_EQ(RenderCalls().size(), 2u) << m.LastError();

  // A uniform set by name reads back from the linked program.
  TVEShader shader;
  // The same vec3 uniform is declared in both stages, and the fragment stage uses it so that it
  // survives linking.
  ASSERT_TRUE(shader.SetSources("uniform vec3 tint; void main() { gl_Position = ftransform(); }",
                                "uniform vec3 tint; void main() { gl_FragColor = vec4(tint, 1.0); }"));
  ASSERT_TRUE(shader.CompileShader(nullptr)) << shader.GetInfoLog();
  const A Shader = RenderMachine::Obj(m.HostHandle(&shader, VeskRenderClasses::Shader));
  m.Call(u"TVEShaderObject.Bind[0]", {Shader});
  TQelAddr tint = m.Record(TGLVectorf3{0.25f, 0.5f, 0.75f}), out = m.Record(TGLVectorf3{});
  // Sets the uniform by name from a script record while the shader is bound.
  m.Call(u"TVEShaderAccess.|SetUniform3f[0]", {Shader, A::Text(u"tint"), A::Ref(&tint)});
  float direct[3] = {};
  // Reads the value straight from the linked program to check that it reached GL.
  glGetUniformfvARB(shader.Program(), glGetUniformLocationARB(shader.Program(), "tint"), direct);
  EXPECT_EQ((std::vector<float>{direct[0], direct[1], direct[2]}), (std::vector<float>{0.25f, 0.5f, 0.75f}));
  m.Call(u"TVEShaderAccess.|GetUniform3f[0]", {Shader, A::Text(u"tint"), A::Ref(&out)});
  EXPECT_EQ(m.Read<TGLVectorf3>(out).z, 0.75f);
  shader.Unbind();
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // Frees the callback pass created earlier in this test.
  m.Call(u"TExternalObject.Free[0]", {RenderMachine::Obj(pass)});
}

// A native's receiver freed by the script code it runs (P := Create;
// P.OnEndRender := Ended; P.EndRender(Info), Ended freeing P) lives on to the
// end of the call, then goes: the marshalled GL row, the direct member row and
// a hand-written native.
TEST_F(ScriptApiRenderGL, AReceiverFreedByItsEventLivesToTheEndOfTheCall) {
  RenderImage image;
  RenderMachine m(image);
  TVERenderInfo info;
  const A Info = RenderMachine::Obj(m.HostHandle(&info, VeskRenderClasses::RenderInfo));
  // Each case names how the receiver is created and which key is called on it.
  const struct {
    const char* name;
    const char16_t* create;
    const char16_t* call;
  } cases[] = {
      {"callback pass ending its render", u"TVECallBackPass.Create[0]", u"TVERenderPass.EndRender[0]"},
      {"member row", u"TRunProbe.Create[0]", u"TRunProbe.Run[0]"},
      {"hand-written native", u"TRunProbe.Create[0]", u"TRunProbe.RunByHand[0]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t object = m.New(c.create);
    const auto handle = static_cast<std::uint32_t>(object);
    // The probe is filled in as a whole: run-time data, its own handle, FreeHeld as the event, and
    // a run count of 0.
    if (S(c.create) == u"TRunProbe.Create[0]") {
      auto* probe = static_cast<TRunProbe*>(m.ObjectOf(object));
      *probe = {m.rt.Data(), handle, m.Pointer(u"FreeHeld[0]"), 0};
    } else {
      // For the callback pass, event index 2 is the end-render event, pointed at FreeHeld.
      VeskRenderEvents::SetPassEvent(*m.rt.Data(), handle, 2, m.Pointer(u"FreeHeld[0]"));
    }
    HeldHandle() = handle;
    // A weak pointer that watches the host object without keeping it alive.
    const std::weak_ptr<TQelHostObject> held = m.rt.Data()->HostObject(handle);
    ASSERT_FALSE(held.expired());
    std::vector<A> args{RenderMachine::Obj(object)};
    // Only EndRender takes the render info; the probe calls take just the receiver.
    if (S(c.create) != u"TRunProbe.Create[0]") args.push_back(Info);
    m.Call(c.call, args);
    EXPECT_TRUE(m.errors.empty()) << m.LastError();
    // Freed once the call is over, and its handle is stale.
    EXPECT_TRUE(held.expired());
    // Calling again with the stale handle raises exactly one EQelRunTimeError, which is then
    // cleared for the next case.
    m.Call(c.call, args);
    ASSERT_EQ(m.errors.size(), 1u);
    EXPECT_NE(m.errors[0].find("EQelRunTimeError"), std::string::npos) << m.errors[0];
    m.errors.clear();
  }
}
