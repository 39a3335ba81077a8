// Event binding: handlers made from script methods of a test image (a class
// with a parent class), entered with the item's handle as Sender.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "Engine/gui/VEGUIControls.h"
#include "Engine/gui/VEGUIEdit.h"
#include "Engine/gui/VEGUIListControls.h"
#include "Engine/gui/VEGUIEvents.h"
#include "Engine/qel/QelRunTime.h"
#include "QelImageBuilder.h"
#include "gui_test_items.h"

using namespace vesk;
using namespace vesk::test;

namespace {

constexpr int kGlobal = 1;  // F5 of the variable operations
// This flag is ORed into a parameter descriptor to mark a parameter passed by reference, as data
// is in Down, Key and Big.
constexpr int kByRef = 0x80;

// Each descriptor becomes one char, which is the form ParamTypes takes.
std::string Params(std::initializer_list<int> descriptors) {
  std::string s;
  for (int d : descriptors) s.push_back(static_cast<char>(d));
  return s;
}

// Class TForm (unit Form) with parent TBase. Three object globals record the
// Sender of TForm.Clicked, TBase.Entered and TForm.Down. Down (var data:
// TMouse) also sets data.Y := data.X and data.Handled := True; Key (var data:
// TKey) sets Handled; Big takes a record of 20 bytes where the mouse record
// has 17. TForm.Wrong takes an Integer where the Sender belongs; TForm.Boom
// fails inside the script.
struct Script {
  std::shared_ptr<TQelPE> pe;
  std::int32_t form = 0;
  TQelRunTime rt;
  TQelAddr instance = 0;
  std::vector<std::string> errors;

  // The init code pushes three new object globals, the ones Global(0) to Global(2) read. The
  // method bodies follow it.
  Script() {
    TQelImageBuilder b;
    b.Emit(ocNop);
    b.Emit(ocNop);
    const std::int32_t init = b.Here();
    for (int i = 0; i < 3; ++i) b.Emit(ocPushNewGlobal, qvObject);
    b.Emit(ocJumpA, 1);
    // Slot -1 is the last parameter. For Clicked and Entered that is the Sender, which is copied
    // into the given global.
    auto storeSender = [&b](int global) {
      const std::int32_t at = b.Here();
      b.Emit(ocPushVarCopy, -1);
      b.Emit(ocPopToVar, global, kGlobal);
      b.Emit(ocReturn);
      return at;
    };
    const std::int32_t clicked = storeSender(0);
    const std::int32_t entered = storeSender(1);
    // Frame: Self, Sender, data, return cell.
    auto setHandled = [&b](int offset) {
      b.Emit(ocPushVarCopy, -1);
      b.Emit(ocFieldRef, offset, qvByte);  // a reference to the field
      b.Emit(ocPushIntA, 1);
      b.Emit(ocStoreToOffset, -1);
      b.Emit(ocPopA);
    };
    // Down stores the Sender from slot -2 in global 2, copies the integer at offset 0 (X) into
    // offset 4 (Y), then sets Handled.
    const std::int32_t down = b.Here();
    b.Emit(ocPushVarCopy, -2);
    b.Emit(ocPopToVar, 2, kGlobal);
    b.Emit(ocPushVarCopy, -1);
    b.Emit(ocFieldRef, 4, qvInteger);
    b.Emit(ocPushVarCopy, -2);
    b.Emit(ocFieldRef, 0, qvInteger);
    b.Emit(ocStoreToOffset, -1);
    b.Emit(ocPopA);
    setHandled(16);
    b.Emit(ocReturn);
    const std::int32_t key = b.Here();
    setHandled(6);
    b.Emit(ocReturn);
    const std::int32_t boom = b.Here();
    // The read goes far below the frame, and the run time reports the failure through OnError.
    b.Emit(ocPushVarCopy, -50);
    b.Emit(ocReturn);
    b.AddClass(u"TBase", u"Form", 8);
    // TForm names Form.TBase as its parent, so a TForm instance also finds TBase.Entered.
    form = b.AddClass(u"TForm", u"Form", 8, "Form.TBase");
    auto recordType = [&b](std::u16string name, std::int32_t size) {
      TQelEntrySpec e;
      e.Kind = mkRecord;
      e.Name = std::move(name);
      e.UnitName = u"Form";
      e.ParamCount = size;  // a record's size
      return b.AddMeta(std::move(e));
    };
    // Big's record has 20 bytes against the mouse record's 17, so it cannot bind to a mouse event.
    const std::int32_t mouseType = recordType(u"TMouse", 17), keyType = recordType(u"TKey", 7),
                       bigType = recordType(u"TBig", 20);
    auto method = [&b](std::u16string name, std::int32_t at, std::string params, std::int32_t recordType = -1) {
      TQelEntrySpec e;
      e.Kind = mkMethod;
      e.Name = std::move(name);
      e.UnitName = u"Form";
      e.CodePos = at;
      e.HasSelf = true;
      e.ParamCount = static_cast<std::int32_t>(params.size());
      e.ParamTypes = std::move(params);
      // The TypeList ties parameter 2 to the record type, which gives the binder a record size to
      // compare with the event's.
      if (recordType >= 0) e.TypeList = {{2, recordType, qvRecord}};
      b.AddMeta(std::move(e));
    };
    method(u"TForm.Clicked", clicked, Params({qvObject, qvObject}));
    method(u"TBase.Entered", entered, Params({qvObject, qvObject}));
    const std::string data = Params({qvObject, qvObject, qvRecord | kByRef});
    method(u"TForm.Down", down, data, mouseType);
    method(u"TForm.Key", key, data, keyType);
    // Big shares Down's code, so its refusal comes from the record size alone.
    method(u"TForm.Big", down, data, bigType);
    // Wrong reuses Clicked's code but declares its second parameter an Integer, where the Sender
    // belongs.
    method(u"TForm.Wrong", clicked, Params({qvObject, qvInteger}));
    method(u"TForm.Boom", boom, Params({qvObject, qvObject}));
    b.SetEntries(init, 0, 0);
    pe = std::shared_ptr<TQelPE>(b.Load().release());
    rt.SetProgramImage(pe);
    // Script errors are collected as class and message, so tests can count them and search them.
    rt.OnError = [this](TQelRunTime&, const std::string& cls, const std::string& msg, const std::u16string&,
                        std::int32_t) { errors.push_back(cls + ": " + msg); };
    rt.Initialize();
    // This is the TForm instance that every handler is bound to.
    instance = rt.CreateClassInstance(pe->Metas().GetItem(form));
  }
  ~Script() { rt.Data()->Classes().FreeInstance(instance); }
  std::uint32_t Global(int index) {
    TQelStack& g = rt.Data()->GlobalStack();
    // The result is all ones while the global does not exist yet. Otherwise it is the global's
    // first four heap bytes.
    if (g.Top() <= index) return 0xFFFFFFFF;
    std::uint32_t v;
    std::memcpy(&v, rt.Data()->Heap().Ptr(g.GetItem(index)->Data, 4), 4);
    return v;
  }
  // This is the handle the run time gives a GUI item, the value handlers store as Sender.
  std::uint32_t Handle(TVEGUIItem* item) { return rt.Data()->HandleOfHostObject(item, &GUIItemHostClass()); }
};

TEST(GUIEvents, BindingToScriptMethods) {
  Script s;
  ASSERT_NE(s.instance, 0u);
  TVEGUIManager root;
  auto* button = Child<TVEGUIButton>(&root, "b", {0, 0, 0}, {10, 10, 0});
  auto* deep = Child<TVEGUIPanel>(Child<TVEGUIPanel>(&root, "outer"), "deep");
  // Clicked is on TForm, Entered is inherited, Wrong has a mismatched parameter, and Missing is
  // not a method at all.
  button->EventsText = R"(<Events OnClick="Clicked" OnMouseEnter="Entered" OnRightClick="Wrong" OnKeyDown="Missing"/>)";
  // The lowercase clicked still binds, as the assertion on deep's OnClick shows, so method names
  // match without regard to case.
  deep->EventsText = R"(<Events OnClick="clicked" OnMouseDown="Down"/>)";
  bool kept = false;
  // This handler is set before binding. Binding Wrong fails, so this one must stay.
  button->SetOnRightClick([&](TVEGUIItem*) { kept = true; });
  // Binding from the root reaches deep through the outer panel.
  root.BindEvents(&s.rt, s.instance);

  const auto* handler = button->OnClick().target<TVEGUIScriptHandler>();
  ASSERT_NE(handler, nullptr) << "bound from the root to a descendant";
  // The stored record must equal the method pointer fetched again from its meta and the instance.
  EXPECT_EQ(handler->Record, s.rt.GetMethodPointer(handler->Record->Meta, s.instance)) << "the pair comes back";
  ASSERT_NE(button->OnMouseEnter().target<TVEGUIScriptHandler>(), nullptr) << "found on the parent class";
  EXPECT_EQ(button->OnKeyDown(), nullptr) << "no method of that name";
  button->OnRightClick()(button);
  EXPECT_TRUE(kept) << "wrong parameter kinds leave the handler";
  ASSERT_NE(deep->OnClick().target<TVEGUIScriptHandler>(), nullptr);
  ASSERT_NE(deep->OnMouseDown().target<TVEGUIScriptHandler>(), nullptr);

  TMouseEventData click{};
  button->Click(click);
  EXPECT_EQ(s.Global(0), s.Handle(button)) << "Sender is the button's handle";
  button->OnMouseEnter()(button);
  EXPECT_EQ(s.Global(1), s.Handle(button));
  EXPECT_TRUE(s.errors.empty()) << s.errors.front();

  // A failing script method is reported and ends only its handler.
  deep->EventsText = R"(<Events OnClick="Boom"/>)";
  // Rebinding only deep replaces its OnClick with Boom and leaves the button's bindings alone.
  deep->BindEvents(&s.rt, s.instance);
  deep->OnClick()(deep);
  // Exactly one error is reported, and the button's handler afterwards still stores its Sender.
  EXPECT_EQ(s.errors.size(), 1u);
  button->Click(click);
  EXPECT_EQ(s.Global(0), s.Handle(button));
}

// The input record travels by reference: a script handler that sets Handled
// stops the bubbling, and what it writes comes back.
TEST(GUIEvents, ScriptHandlersTakeTheInputRecordByReference) {
  Script s;
  TVEGUIManager root;
  // The panel fills the root, the button covers 10 to 30 and the other button covers 50 to 70.
  root.SetSize({100, 100, 0});
  auto* panel = Child<TVEGUIPanel>(&root, "p", {0, 0, 0}, {100, 100, 0});
  auto* button = Child<TVEGUIButton>(panel, "b", {10, 10, 0}, {20, 20, 0});
  auto* other = Child<TVEGUIButton>(panel, "o", {50, 50, 0}, {20, 20, 0});
  std::vector<std::string> log;
  for (TVEGUIItem* i : {static_cast<TVEGUIItem*>(panel), static_cast<TVEGUIItem*>(button), static_cast<TVEGUIItem*>(other)})
    test::LogEvents(i, log);
  button->EventsText = R"(<Events OnMouseDown="Down" OnKeyDown="Key" OnMouseUp="Big"/>)";
  other->EventsText = R"(<Events OnMouseDown="Key" OnKeyDown="Down"/>)";
  root.BindEvents(&s.rt, s.instance);
  // All three refusals leave the handlers unset: a 20 byte record for a mouse event, the key
  // record for a mouse event, and the mouse record for a key event.
  EXPECT_EQ(button->OnMouseUp().target<TVEGUIScriptHandler>(), nullptr) << "a record of another size";
  EXPECT_EQ(other->OnMouseDown().target<TVEGUIScriptHandler>(), nullptr) << "the key record for a mouse event";
  EXPECT_EQ(other->OnKeyDown().target<TVEGUIScriptHandler>(), nullptr) << "the mouse record for a key event";

  TMouseEventData down{};
  down.X = 15;
  down.Y = 25;
  down.Buttons = 1;
  // (15, 25) hits the button. Down sets Y to X, which is 15, marks the event handled, and records
  // the button in global 2.
  root.DoMouseDown(down);
  EXPECT_TRUE(down.Handled);
  EXPECT_EQ(down.Y, 15) << "the script's write comes back";
  EXPECT_EQ(s.Global(2), s.Handle(button));
  EXPECT_TRUE(std::find(log.begin(), log.end(), "p down") == log.end()) << "bubbling stopped at the button";

  TMouseEventData up{};
  up.X = up.Y = 15;
  root.DoMouseUp(up);  // ends the capture
  TMouseEventData elsewhere{};
  elsewhere.X = elsewhere.Y = 55;
  elsewhere.Buttons = 1;
  // (55, 55) hits the other button, which has no script handler, so the press reaches the panel's
  // log.
  root.DoMouseDown(elsewhere);
  EXPECT_FALSE(elsewhere.Handled);
  EXPECT_TRUE(std::find(log.begin(), log.end(), "p down") != log.end()) << "without a script, it bubbles";

  TKeyEventData key{};
  key.Key = 65;
  // The key goes to the focused button, whose Key handler sets the byte at offset 6.
  button->SetFocused(true);
  root.DoKeyDown(key);
  EXPECT_TRUE(key.Handled);
  EXPECT_TRUE(s.errors.empty()) << s.errors.front();

  // A handler made by hand for a method whose record does not fit is refused when called.
  ASSERT_NE(button->OnKeyDown().target<TVEGUIScriptHandler>(), nullptr);
  // A copy of the key handler, called with a mouse record, is refused. The refusal is reported as
  // "Parameter not compatible" and m is left untouched.
  const TVEGUIScriptHandler wrong = *button->OnKeyDown().target<TVEGUIScriptHandler>();
  TMouseEventData m{};
  wrong(button, m);
  ASSERT_EQ(s.errors.size(), 1u);
  EXPECT_NE(s.errors[0].find("Parameter not compatible"), std::string::npos) << s.errors[0];
  EXPECT_FALSE(m.Handled);
}

TEST(GUIEvents, PopupMenuBindsItsEntries) {
  Script s;
  TVEGUIManager root;
  auto* menu = NewGUIItem<TVEGUIPopupMenu>(&root);
  // The menu's own events text is expected to stay unbound. Only its entries' OnClickName values
  // bind.
  menu->EventsText = R"(<Events OnMouseEnter="Entered"/>)";
  menu->ItemTemplate().SetSize({50, 10, 0});
  menu->Menu().Add("Open")->OnClickName = "Clicked";
  menu->Menu().Add("Hidden")->OnClickName = "Clicked";
  // The hidden entry gets no button from Rebuild, so it gets no handler either.
  menu->Menu().Items(1)->SetVisible(false);
  menu->Rebuild();
  root.BindEvents(&s.rt, s.instance);
  EXPECT_EQ(menu->OnMouseEnter(), nullptr) << "the menu's own events text is not bound";
  ASSERT_NE(menu->Menu().Items(0)->OnClick, nullptr);
  EXPECT_EQ(menu->Menu().Items(1)->OnClick, nullptr) << "no button, no binding";
  TMouseEventData click{};
  // Clicking the first entry's button stores that button's handle, not the menu's.
  menu->Menu().Items(0)->Button()->Click(click);
  EXPECT_EQ(s.Global(0), s.Handle(menu->Menu().Items(0)->Button()));
}

TEST(GUIEvents, EditAndListBoxBindTheirOwnEvents) {
  Script s;
  TVEGUIManager root;
  auto* edit = Child<TVEGUIEdit>(&root, "e", {0, 0, 0}, {40, 10, 0});
  auto* list = Child<TVEGUIListBox>(&root, "l", {0, 20, 0}, {40, 40, 0});
  // A row template is added first so that AddItem(0) can make the list's one row.
  auto* row = new TVEGUIListBoxRow();
  row->SetSize({40, 10, 0});
  list->Templates().Add(row);
  list->AddItem(0);
  // The edit's and the list's own OnChanged and OnSelectionChanged fields are bound by name, like
  // the standard events.
  edit->EventsText = R"(<Events OnChanged="Clicked" OnSelectionChanged="Entered"/>)";
  list->EventsText = R"(<Events OnSelectionChanged="Entered" OnChanged="Clicked"/>)";
  root.BindEvents(&s.rt, s.instance);
  ASSERT_NE(edit->OnChanged.target<TVEGUIScriptHandler>(), nullptr);
  ASSERT_NE(list->OnSelectionChanged.target<TVEGUIScriptHandler>(), nullptr);
  TKeyEventData key{};
  key.Char = u'a';
  // The typed letter fires OnChanged, which runs Clicked and stores the edit in global 0.
  edit->KeyPress(key);
  EXPECT_EQ(s.Global(0), s.Handle(edit)) << "a typed letter reaches the script with the edit as Sender";
  TMouseEventData click{};
  // Clicking row 0 selects it, and the list's OnSelectionChanged runs Entered with the list as
  // Sender.
  list->Items().Items(0)->Click(click);
  EXPECT_EQ(s.Global(1), s.Handle(list)) << "the selection names the list box";
  EXPECT_TRUE(s.errors.empty());
}

TEST(GUIEvents, PackedRecords) {
  TMouseEventData m{};
  m.X = -2;
  m.Y = 0x01020304;
  m.Buttons = 3;
  m.Button = 1;
  m.Shift = 0x41;
  m.WheelDelta = 120;
  m.Handled = true;
  std::uint8_t bytes[kPackedMouseSize];
  // In the packed layout, Y starts at byte 4 with its low byte first, Buttons is at 8, Shift at
  // 10, WheelDelta at 12 and Handled at 16.
  PackMouse(m, bytes);
  EXPECT_EQ(bytes[4], 0x04);
  EXPECT_EQ(bytes[8], 3);
  EXPECT_EQ(bytes[10], 0x41);
  EXPECT_EQ(bytes[12], 120);
  EXPECT_EQ(bytes[16], 1);
  // Clearing byte 16 before unpacking shows that Handled is taken from the bytes: it comes back
  // false although m held true.
  bytes[16] = 0;
  UnpackMouse(bytes, m);
  EXPECT_FALSE(m.Handled);
  EXPECT_EQ(m.Y, 0x01020304);
  TKeyEventData k{};
  k.Key = 13;
  k.Char = u'x';
  k.Shift = 4;
  std::uint8_t kb[kPackedKeySize];
  // In the packed key layout, Key starts at byte 0, Char at 2, Shift at 4 and Handled at 6.
  PackKey(k, kb);
  EXPECT_EQ(kb[0], 13);
  EXPECT_EQ(kb[2], 'x');
  EXPECT_EQ(kb[4], 4);
  // Setting byte 6 makes UnpackKey report Handled as true.
  kb[6] = 1;
  UnpackKey(kb, k);
  EXPECT_TRUE(k.Handled);
}

}  // namespace
