#pragma once
// script/map.run, the map's compiled script, as a compiler lays it out. The
// engine runs compiled images only; here the tests' image builder writes it
// (tests/Engine/qel/QelImageBuilder.h), one instruction at a time. Test code:
// ScriptApiImage.h lives in tests/Engine/bindings and includes GoogleTest and
// QelImageBuilder.h (tests/Engine/qel); a program including this header adds
// both folders to its include path and links vesk_script_testsupport (built
// from tests/Engine/qel), GoogleTest and vesk_script_api.
//   unit Scene;
//   var Copy: TVELObject;
//   procedure Start(Map: TVEMap; Button: TVEGUIButton);  // the program calls it once loaded
//   begin
//     Copy := Map.Level.Geometry.FindChild('cube').Duplicate;
//     Map.Level.Geometry.Add(Copy);
//     Copy.MatTranslate(kCopyAt); Copy.Apply(False, True); Copy.CheckMaterial;
//     Button.OnClick := Clicked;
//   end;
//   procedure Clicked(Sender: TObject);
//   begin Copy.MatTranslate(kClickMove); Copy.Apply(False, True); end;
// Each engine routine the script calls is an external key of its module:
// "Class.Method[overload]", "Class.|GetProp[0]" / "Class.|SetProp[0]" for
// a property, bound when the image loads.
#include <algorithm>
#include <bit>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Engine/bindings/VeskScriptApiGame.h"
#include "Engine/bindings/VeskScriptApiGui.h"
#include "Engine/bindings/VeskScriptApiLevel.h"
#include "ScriptApiImage.h"
#include "first_scene.h"

namespace vesk::first_scene {

struct TMapScript : test::script_api::Image {
  static constexpr int kGlobal = 1;  // the variable operations' global flag
  std::vector<std::u16string> slots;  // the frame of the routine being written, bottom to top

  // `moreKeys` declares further external keys before the code is written.
  explicit TMapScript(const std::function<void(TMapScript&)>& moreKeys = {}) {
    using test::script_api::P;
    const P object{qvObject}, single{qvSingle}, flag{qvByte}, method{qvMethodPtr};
    const std::u16string objects(veskScriptApiLevel::kObjectsModule);  // "Vesk.System.Map.Objects"
    External(u"TVEMap.|GetLevel[0]", {object}, qvObject, std::u16string(veskScriptApiGame::kModule))
        .External(u"TVELevel.|GetGeometry[0]", {object}, qvObject, std::u16string(veskScriptApiLevel::kMapModule))
        .External(u"TVELObject.FindChild[1]", {object, test::script_api::T}, qvObject, objects)
        .External(u"TVELObject.Duplicate[0]", {object}, qvObject, objects)
        .External(u"TVELObject.Add[0]", {object, object}, qvInteger, objects)
        .External(u"TVELObject.MatTranslate[0]", {object, single, single, single}, 0, objects)
        .External(u"TVELObject.Apply[0]", {object, flag, flag}, 0, objects)
        .External(u"TVELObject.CheckMaterial[0]", {object}, 0, objects)
        .External(u"TVEGUIItem.|SetOnClick[0]", {object, method}, 0, std::u16string(veskScriptApiGui::kModule));
    if (moreKeys) moreKeys(*this);

    const std::int32_t init = b.Here();
    b.Emit(ocPushNewGlobal, qvObject);  // Copy
    b.Emit(ocJumpA, 1);

    // Clicked's meta comes first: Start takes its address.
    const std::int32_t clickedMeta = static_cast<std::int32_t>(b.Metas().size());
    const std::int32_t clicked = b.Here();
    slots = {u"Sender", u"return"};
    b.Emit(ocPushVarCopy, 0, kGlobal);
    slots.push_back(u"Copy");
    Translate(u"Copy", kClickMove);
    b.Emit(ocPopA);
    b.Emit(ocReturn);
    test::TQelEntrySpec c;
    c.Name = u"Clicked";
    c.UnitName = u"Scene";
    c.CodePos = clicked;
    c.ParamCount = 1;
    c.ParamTypes = std::string(1, static_cast<char>(qvObject));
    b.AddMeta(c);

    const std::int32_t start = b.Here();
    slots = {u"Map", u"Button", u"return"};
    Call(u"TVEMap.|GetLevel[0]", u"Level", [&] { Push(u"Map"); });
    Call(u"TVELevel.|GetGeometry[0]", u"Geometry", [&] { Push(u"Level"); });
    const std::int32_t cubeName = b.AddString(u"cube");
    Call(u"TVELObject.FindChild[1]", u"Cube", [&] {
      Push(u"Geometry");
      b.Emit(ocPushString, cubeName);
      slots.push_back({});
    });
    Call(u"TVELObject.Duplicate[0]", u"Copy", [&] { Push(u"Cube"); });
    Push(u"Copy");
    b.Emit(ocPopToVar, 0, kGlobal);
    slots.pop_back();
    Call(u"TVELObject.Add[0]", u"index", [&] {
      Push(u"Geometry");
      Push(u"Copy");
    });
    Translate(u"Copy", kCopyAt);
    Call(u"TVELObject.CheckMaterial[0]", {}, [&] { Push(u"Copy"); });
    // Button.OnClick := Clicked: a method pointer is the meta index of the
    // routine, pushed by ocPushMethodPointer.
    Call(u"TVEGUIItem.|SetOnClick[0]", {}, [&] {
      Push(u"Button");
      b.Emit(ocPushMethodPointer, clickedMeta);
      slots.push_back({});
    });
    b.Emit(ocPopMany, 5 << 24, 0);  // Level, Geometry, Cube, Copy, index
    b.Emit(ocReturn);
    // The program finds it with FindMethod("Start", "Scene", {in, in}, {object, object}).
    b.AddMethod(u"Start", u"Scene", start, std::string(2, static_cast<char>(qvObject)));
    b.SetEntries(init, 0, 0);
  }

  // Pushes a copy of the named slot.
  void Push(const std::u16string& name) {
    const auto at = std::find(slots.rbegin(), slots.rend(), name);
    b.Emit(ocPushVarCopy, -static_cast<std::int32_t>(at - slots.rbegin()));
    slots.push_back({});
  }
  // A call of an external key: its result cell (named `result`, none when
  // empty), the arguments `push` pushes, the return cell, the jump to the key's
  // code; the arguments are popped after.
  template <class PushArgs>
  void Call(const std::u16string& key, const std::u16string& result, PushArgs push) {
    const std::int32_t meta = metas.at(key);
    const test::TQelEntrySpec& entry = b.Metas()[static_cast<std::size_t>(meta)];
    if (!result.empty()) {
      b.Emit(ocPushNew, entry.ResultType);
      slots.push_back(result);
    }
    const std::size_t height = slots.size();
    push();
    const test::TQelImageBuilder::Label after = b.NewLabel();
    b.EmitJump(ocPushReturn, after, meta + 1);
    b.Emit(ocJumpA, entry.CodePos);
    b.Bind(after);
    const auto args = static_cast<std::int32_t>(slots.size() - height);
    if (args) b.Emit(ocPopMany, args << 24, 0);
    slots.resize(height);
  }
  // object.MatTranslate(by); object.Apply(False, True)
  void Translate(const std::u16string& object, const TGLVectorf3& by) {
    Call(u"TVELObject.MatTranslate[0]", {}, [&] {
      Push(object);
      for (float f : {by.x, by.y, by.z}) {
        b.Emit(ocPushSingle, std::bit_cast<std::int32_t>(f));
        slots.push_back({});
      }
    });
    Call(u"TVELObject.Apply[0]", {}, [&] {
      Push(object);
      for (int f : {0, 1}) {
        b.Emit(ocPushIntA, f);
        slots.push_back({});
      }
    });
  }
};

}  // namespace vesk::first_scene
