// "Vesk.System.Gui": its units and tables, and GUI items driven by scripts
// through a built image (no drawing, so no GL context).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "Engine/gui/VEGUIControls.h"
#include "Engine/gui/VEGUIEdit.h"
#include "Engine/gui/VEGUIEvents.h"
#include "Engine/gui/VEGUIFace.h"
#include "Engine/qel/QelBaseTypes.h"
#include "Engine/qel/QelRunTime.h"
#include "Engine/scriptlib/QelScriptLibrary.h"
#include "Engine/qel/QelUnitManager.h"
#include "Engine/bindings/VeskScriptApi.h"
#include "Engine/bindings/VeskScriptApiGui.h"
#include "Engine/foundation/util/VEStrings.h"
#include "QelImageBuilder.h"
#include "ScriptApiImage.h"

using namespace vesk;
using vesk::test::TQelEntrySpec;
using vesk::test::TQelImageBuilder;

namespace api_gui_test {

using namespace vesk::test::script_api;
using U32 = std::uint32_t;
// O marks an object parameter in the External lists below; Mouse is the second parameter of
// DoMouseDown and DoMouseUp, which Click fills with a record built from PackMouse bytes.
const P O{qvObject}, Mouse{0, 17};

// A test unit whose external routine stands for a script's event method.
constexpr char16_t kEvents[] = u"Test.GuiEvents";
// The function-local static lets one list of sender handles outlive every machine and every test,
// so each test that counts clicks clears it first.
std::vector<U32>& Clicks() {
  static std::vector<U32> senders;
  return senders;
}
// The routine bound under "OnGuiClicked[0]": it receives the sender's handle and appends it, so
// the list holds the senders in call order.
void OnGuiClicked(U32 sender) { Clicks().push_back(sender); }
// The key must match the External in GuiImage and the lookup in ClickPointer, or the event cannot
// be resolved.
constexpr TQelMethodRow kEventRows[] = {QelRoutine<&OnGuiClicked>(u"OnGuiClicked[0]")};
// Binds the rows to the kEvents unit name; GuiImage registers it with the test units.
const TQelModuleTable kEventTable{kEvents, kEventRows, {}, {}};

// The run time with the module's handles made readable.
struct GuiMachine : Machine {
  using Machine::Machine;
  // Execution data is what VeskGuiEvents and HandleOfHostObject work on, so the cases reach it
  // through here.
  TQelExecutionData& Data() { return *rt.Data(); }
  // Calls a routine and narrows its integer result to a 32-bit handle; used for every routine
  // whose result is qvObject.
  U32 Object(const S& key, std::vector<TQelCallArg> args = {}) { return static_cast<U32>(Call(key, std::move(args)).Int); }
  template <class T = TVEGUIItem>
  T* Host(U32 handle) {
    // The stored object is cast to TVEGUIItem first and only then down to T, so the handle must
    // name an item whose class is T or derives from it.
    return static_cast<T*>(static_cast<TVEGUIItem*>(rt.Data()->HostRef(handle).Object));
  }
  // Reads the host class recorded with the handle, which lets cases check that an item reaches
  // scripts as its own class rather than the class of the routine that made it.
  std::string ClassOf(U32 handle) { return rt.Data()->HostRef(handle).HostClass->Name; }
};

// Exact float comparison: the positions compared here are small whole numbers, which floats hold
// exactly.
bool Same(const TGLVectorf3& a, const TGLVectorf3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Tags a handle as an object argument; handle 0 is passed wherever a case means no parent, no
// owner or no source.
A Obj(U32 h) { return A::Tagged(A::Object, h); }

// Everything the behaviour cases call.
struct GuiImage : Image {
  // The image is built for the GUI module, so its externals resolve against veskScriptApiGui's
  // table.
  GuiImage() : Image(S(veskScriptApiGui::kModule)) {
    // The static flag makes the event unit register once per process, however many GuiImage
    // objects the tests construct.
    static const bool registered = [] {
      vesk::test::RegisterTestUnit(kEvents, [](TQelRunAccess& a) { QelBindMethodTable(a, kEventTable); });
      return true;
    }();
    (void)registered;
    // Each External declares one imported routine: key, parameter specs and, for functions, the
    // result type; the last two name their own unit, "System" for Free and kEvents for the click
    // handler.
    External(u"TVEGUIItem.FriendlyClassName[0]", {}, qvString)
        .External(u"TVEGUIItem.Create[0]", {O}, qvObject)
        .External(u"TVEGUIManager.Create[0]", {O}, qvObject)
        .External(u"TVEGUIPanel.Create[0]", {O}, qvObject)
        .External(u"TVEGUILabel.Create[0]", {O}, qvObject)
        .External(u"TVEGUIEdit.Create[0]", {O}, qvObject)
        .External(u"TVEGUIProgressBar.Create[0]", {O}, qvObject)
        .External(u"TVEGUIItem.|SetPosition[0]", {O, V3})
        .External(u"TVEGUIItem.|GetPosition[0]", {O, V3})
        .External(u"TVEGUIItem.|SetSize[0]", {O, V3})
        .External(u"TVEGUIItem.|SetAnchors[0]", {O, B})
        .External(u"TVEGUIItem.|SetEnabled[0]", {O, B})
        .External(u"TVEGUIItem.|SetFocused[0]", {O, B})
        .External(u"TVEGUIItem.|GetFocused[0]", {O}, qvByte)
        .External(u"TVEGUIItem.|GetParent[0]", {O}, qvObject)
        .External(u"TVEGUIItem.|SetParent[0]", {O, O})
        .External(u"TVEGUIItem.|GetChildren[0]", {O}, qvObject)
        .External(u"TVEGUIItem.DoMouseDown[0]", {O, Mouse})
        .External(u"TVEGUIItem.DoMouseUp[0]", {O, Mouse})
        .External(u"TVEGUIItems.Assign[0]", {O, O})
        .External(u"TVEGUIItems.Clear[0]", {O})
        .External(u"TVEGUIListBoxRow.Create[0]", {O}, qvObject)
        .External(u"TVEGUIListBoxList.Create[0]", {O}, qvObject)
        .External(u"TVEGUIListBoxList.Add[0]", {O, O})
        .External(u"TVEGUIListBoxList.|GetCount[0]", {O}, qvInteger)
        .External(u"TVEGUIEdit.|SetPasswordChar[0]", {O, T})
        .External(u"TVEGUIEdit.|GetPasswordChar[0]", {O}, qvString)
        .External(u"TVEGUIEdit.|SetText[0]", {O, T})
        .External(u"TVEGUIEdit.|GetText[0]", {O}, qvString)
        .External(u"TVEGUIEdit.|SetSelStart[0]", {O, I})
        .External(u"TVEGUIEdit.|SetSelLength[0]", {O, I})
        .External(u"TVEGUIEdit.|SetCursorPos[0]", {O, I})
        .External(u"TVEGUIEdit.CopyToClipboard[0]", {O})
        .External(u"TVEGUIEdit.PasteFromClipboard[0]", {O})
        .External(u"TVEGUIProgressBar.|SetProgress[0]", {O, F})
        .External(u"TVEGUIProgressBar.|SetMinPosition[0]", {O, F})
        .External(u"TVEGUIProgressBar.|SetMaxPosition[0]", {O, F})
        .External(u"TVEGUIProgressBar.|GetPercentDone[0]", {O}, qvSingle)
        .External(u"TVEGUIPanel.|GetFace[0]", {O}, qvObject)
        .External(u"TVEGUIFace.|GetNormal[0]", {O}, qvObject)
        .External(u"TVEGUIFaceState.|SetColor[0]", {O, O})
        .External(u"TVEGUIFaceState.|GetColor[0]", {O}, qvObject)
        .External(u"TVEGUIStaticColorFunction.Create[1]", {V4}, qvObject)
        .External(u"TVEGUIHorizontalColorFade.Create[1]", {O}, qvObject)
        .External(u"TVEGUIColorModifier.|SetSource[0]", {O, O})
        .External(u"TVEGUIColorFunction.GetColor[0]", {O, V3, V4})
        .External(u"TExternalObject.Free[0]", {O}, 0, u"System")
        .External(u"OnGuiClicked[0]", {O}, 0, kEvents);
  }
};

// Size, then position, written as a script writes them.
void Place(GuiMachine& m, U32 item, TGLVectorf3 size, TGLVectorf3 at) {
  // Both vectors go into run-time records first, because the setters take them by reference
  // (A::Ref) to a record address.
  TQelAddr s = m.Record(size), p = m.Record(at);
  m.Call(u"TVEGUIItem.|SetSize[0]", {Obj(item), A::Ref(&s)});
  m.Call(u"TVEGUIItem.|SetPosition[0]", {Obj(item), A::Ref(&p)});
}

// Builds the method pointer a script would store for OnGuiClicked: Code is the meta index plus
// one, so it is non-zero even for index 0 (an unset event reads back with Code 0), and Data is the
// native call record's handle.
TQelNativeMethodPointer ClickPointer(GuiMachine& m) {
  // at() throws when the image declares no OnGuiClicked[0], so a missing External fails loudly.
  const std::int32_t meta = m.metas.at(u"OnGuiClicked[0]");
  const TQelNativeCallRecord* record = m.rt.GetMethodPointer(m.pe->Metas().GetItem(meta), 0);
  return {static_cast<U32>(meta + 1), record->Handle};
}

// Simulates one press and release at (x, y), sent to the root, which passes it down to whatever
// item lies under the point.
void Click(GuiMachine& m, U32 root, std::int32_t x, std::int32_t y) {
  TMouseEventData e;
  e.X = x;
  e.Y = y;
  // Buttons 1 marks the press and 0 the release that follows.
  e.Buttons = 1;
  std::array<std::uint8_t, kPackedMouseSize> bytes{};
  PackMouse(e, bytes.data());
  // The press and the release each get their own record, because the routines take the event by
  // reference.
  TQelAddr down = m.Record(bytes);
  m.Call(u"TVEGUIItem.DoMouseDown[0]", {Obj(root), A::Ref(&down)});
  e.Buttons = 0;
  PackMouse(e, bytes.data());
  TQelAddr up = m.Record(bytes);
  m.Call(u"TVEGUIItem.DoMouseUp[0]", {Obj(root), A::Ref(&up)});
}

}  // namespace api_gui_test

using namespace api_gui_test;

// The GUI module must expose six units, numbered 0 to 5 in list order, each starting with the unit
// header and declaring its own group of classes, and the unit manager must hold exactly those six.
TEST(ScriptApiGui, UnitsAndTheirTexts) {
  const std::vector<TVeskApiUnit> units = UnitsOf(veskScriptApiGui::kModule);
  // ASSERT stops here so the loop cannot index past the six groups in declares.
  ASSERT_EQ(units.size(), 6u);
  // Each unit's text declares its classes.
  const std::vector<std::vector<std::u16string_view>> declares = {
      {u"TVEGUIColorFunction", u"TVEGUIStaticColorFunction", u"TVEGUIVerticalGradientColor",
       u"TVEGUIHorizontalGradientColor", u"TVEGUIColorModifier", u"TVEGUIHorizontalColorFade",
       u"TVEGUIVerticalColorFade"},
      {u"TVEGUIPlaneTexCoords", u"TVEGUIRenderFace", u"TVEGUIRenderRectangle", u"TVEGUIRenderRoundRectangle",
       u"TVEGUIFaceState", u"TVEGUIFace"},
      {u"TVEGUIItems", u"TVEGUIItem", u"TVEGUIManager", u"TVEGUIPopupControl"},
      {u"TVEGUIEventHandler", u"TVEGUIRenderer"},
      {u"TVEGUIPanel", u"TVEGUILabel", u"TVEGUIPopupMenuItem", u"TVEGUIPopupMenuItemList", u"TVEGUIPopupMenu",
       u"TVEGUIButton", u"TVEGUIProgressBar", u"TVEGUIEdit"},
      {u"TVEGUIListBoxRow", u"TVEGUIListBoxList", u"TVEGUIListBox"},
  };
  for (std::size_t i = 0; i < units.size(); ++i) {
    // A unit's Order must equal its position in the list UnitsOf returns.
    EXPECT_EQ(units[i].Order, static_cast<std::int32_t>(i));
    const std::u16string_view text = veskScriptApiGui::GetScriptSource(units[i].Text);
    EXPECT_TRUE(text.starts_with(u"unit Vesk.System.Gui;")) << i;
    for (std::u16string_view cls : declares[i])
      EXPECT_NE(text.find(S(cls) + u" = class("), S::npos) << i << " " << EncodeUTF8(cls);
  }
  // The six units are registered with the unit manager, in their order.
  std::vector<std::int32_t> orders;
  // The manager is process-wide and holds other modules' units too, so only units whose module
  // name matches are collected.
  TQelUnitManager& manager = TQelUnitManager::Instance();
  for (std::int32_t i = 0; i < manager.Count(); ++i)
    if (manager.GetUnit(i)->GetModuleName(0) == veskScriptApiGui::kModule) orders.push_back(manager.GetUnit(i)->OrderNumber);
  // Units must appear in ascending order with no repeats; a duplicate registration would add a
  // seventh entry.
  EXPECT_EQ(orders, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
}

TEST(ScriptApiGui, KeysClassesAndBinding) {
  const auto& table = veskScriptApiGui::Table;
  std::set<S> seen;
  std::map<S, int> perClass;
  for (const TQelMethodRow& row : table.Methods) {
    // insert() returns false in .second when an upper-cased key is already there, so two keys
    // differing only by case fail.
    EXPECT_TRUE(seen.insert(Upper(row.Key)).second) << EncodeUTF8(row.Key);
    // The class is the text before the first dot; a key with no dot gives npos, and substr then
    // keeps the whole key.
    ++perClass[S(row.Key.substr(0, row.Key.find(u'.')))];
  }
  // TVEGUIRenderFace has no rows of its own, so it is absent here yet still listed among the
  // classes below; the counts add up to 317 (e.g. 88 for TVEGUIItem, 38 for TVEGUIEdit).
  const std::map<S, int> expected = {
      {u"TVEGUIColorFunction", 5},      {u"TVEGUIStaticColorFunction", 2},  {u"TVEGUIVerticalGradientColor", 2},
      {u"TVEGUIHorizontalGradientColor", 2}, {u"TVEGUIColorModifier", 2}, {u"TVEGUIHorizontalColorFade", 5},
      {u"TVEGUIVerticalColorFade", 5},  {u"TVEGUIPlaneTexCoords", 10},     {u"TVEGUIRenderRectangle", 1},
      {u"TVEGUIRenderRoundRectangle", 13}, {u"TVEGUIFaceState", 8},        {u"TVEGUIFace", 8},
      {u"TVEGUIItems", 9},              {u"TVEGUIItem", 88},               {u"TVEGUIManager", 3},
      {u"TVEGUIPopupControl", 3},       {u"TVEGUIEventHandler", 7},        {u"TVEGUIRenderer", 11},
      {u"TVEGUIPanel", 2},              {u"TVEGUILabel", 16},              {u"TVEGUIButton", 6},
      {u"TVEGUIPopupMenuItem", 14},     {u"TVEGUIPopupMenuItemList", 6},   {u"TVEGUIPopupMenu", 5},
      {u"TVEGUIProgressBar", 16},       {u"TVEGUIEdit", 38},               {u"TVEGUIListBoxRow", 1},
      {u"TVEGUIListBoxList", 9},        {u"TVEGUIListBox", 20},
  };
  EXPECT_EQ(perClass, expected);
  EXPECT_EQ(table.Methods.size(), 317u);

  // The class table's order differs from the units' text order: TVEGUIItem comes before
  // TVEGUIItems, and TVEGUIListBox before its row and list classes.
  const std::vector<S> classOrder = {
      u"TVEGUIColorFunction", u"TVEGUIStaticColorFunction", u"TVEGUIVerticalGradientColor",
      u"TVEGUIHorizontalGradientColor", u"TVEGUIColorModifier", u"TVEGUIHorizontalColorFade",
      u"TVEGUIVerticalColorFade", u"TVEGUIPlaneTexCoords", u"TVEGUIRenderFace", u"TVEGUIRenderRectangle",
      u"TVEGUIRenderRoundRectangle", u"TVEGUIFaceState", u"TVEGUIFace", u"TVEGUIItem", u"TVEGUIItems",
      u"TVEGUIPopupControl", u"TVEGUIManager", u"TVEGUIEventHandler", u"TVEGUIRenderer", u"TVEGUIPanel",
      u"TVEGUILabel", u"TVEGUIButton", u"TVEGUIPopupMenuItemList", u"TVEGUIPopupMenuItem", u"TVEGUIPopupMenu",
      u"TVEGUIProgressBar", u"TVEGUIEdit", u"TVEGUIListBox", u"TVEGUIListBoxRow", u"TVEGUIListBoxList"};
  std::vector<S> classes;
  for (const TQelClassRow& c : table.Classes) {
    classes.emplace_back(c.ScriptClass);
    // Script name = host class name.
    EXPECT_EQ(EncodeUTF8(c.ScriptClass), c.HostClass->Name);
  }
  EXPECT_EQ(classes, classOrder);

  // Every key in upper case binds, module name in upper case too; the
  // classes map; an image that spells another module gets none of it.
  auto image = [&](const S& unit) {
    auto i = std::make_unique<Image>(S(veskScriptApiGui::kModule));
    for (const TQelMethodRow& row : table.Methods) i->External(Upper(row.Key), {}, 0, unit);
    for (const S& c : classOrder) i->b.AddClass(Upper(c), unit, 8);
    return i;
  };
  // The module name is upper-cased too, so module matching must ignore case as well.
  auto with = image(Upper(table.Module));
  GuiMachine m(*with);
  for (const TQelMethodRow& row : table.Methods)
    EXPECT_NE(m.rt.GetRunAccess()->GetMethod(Upper(row.Key), Upper(table.Module)), 0u) << EncodeUTF8(row.Key);
  EXPECT_EQ(m.pe->RoutineCount(), table.Methods.size());  // six units, one table
  std::set<std::string> mapped;
  const TQelRegisteredClassLib& lib = m.rt.GetRunAccess()->ClassLib();
  // The class library can also hold other modules' classes, so the check below asks only that each
  // GUI class is present.
  for (std::int32_t i = 0; i < lib.Count(); ++i) mapped.insert(lib.GetItem(i)->HostClass->Name);
  for (const S& c : classOrder) EXPECT_TRUE(mapped.count(EncodeUTF8(c))) << EncodeUTF8(c);

  // The same declarations under another module's name must bind no routine and map no GUI class.
  auto without = image(u"Vesk.System.Other");
  GuiMachine n(*without);
  EXPECT_EQ(n.pe->RoutineCount(), 0u);
  const TQelRegisteredClassLib& none = n.rt.GetRunAccess()->ClassLib();
  // Non-GUI classes may still be registered; only names starting with "TVEGUI" are ruled out.
  for (std::int32_t i = 0; i < none.Count(); ++i)
    EXPECT_FALSE(std::string(none.GetItem(i)->HostClass->Name).starts_with("TVEGUI")) << none.GetItem(i)->HostClass->Name;
}

// Each case runs on a fresh GuiMachine over one shared image, so handles, host objects and errors
// do not carry from one case to the next.
TEST(ScriptApiGui, ScriptsDriveItems) {
  const struct Case {
    const char* name;
    std::function<void(GuiMachine&)> run;
  } cases[] = {
      {"FriendlyClassName is the base item's",
       [](GuiMachine& m) {
         const U32 label = m.Object(u"TVEGUILabel.Create[0]", {Obj(0)});
         EXPECT_EQ(m.ClassOf(label), "TVEGUILabel");
         // Called with no object, the routine gives the base item's name, while the label object
         // itself answers with its own name.
         EXPECT_EQ(m.Call(u"TVEGUIItem.FriendlyClassName[0]").Text, u"GUIItem");
         EXPECT_EQ(m.Host(label)->FriendlyClassName(), "Label");
       }},
      {"Position stores, Size lays out the anchored children",
       [](GuiMachine& m) {
         const U32 parent = m.Object(u"TVEGUIItem.Create[0]", {Obj(0)});
         const U32 child = m.Object(u"TVEGUIPanel.Create[0]", {Obj(parent)});
         Place(m, parent, Vec3(100, 100, 0), Vec3(0, 0, 0));
         Place(m, child, Vec3(20, 20, 0), Vec3(10, 10, 0));
         // Worked example: the parent is 100x100, the child 20x20 at (10,10), anchored right and
         // bottom. Moving the parent leaves the child's stored position alone; growing the parent
         // to 150x130 adds 50 and 30, and the anchors keep the child's distance to those edges, so
         // it moves to (60,40).
         m.Call(u"TVEGUIItem.|SetAnchors[0]", {Obj(child), A::Int32(akRight | akBottom)});
         TQelAddr moved = m.Record(Vec3(200, 300, 0));
         m.Call(u"TVEGUIItem.|SetPosition[0]", {Obj(parent), A::Ref(&moved)});
         EXPECT_TRUE(Same(m.Host(parent)->Position, Vec3(200, 300, 0)));
         EXPECT_TRUE(Same(m.Host(child)->Position, Vec3(10, 10, 0)));
         TQelAddr bigger = m.Record(Vec3(150, 130, 0));
         m.Call(u"TVEGUIItem.|SetSize[0]", {Obj(parent), A::Ref(&bigger)});
         TQelAddr read = m.Record(TGLVectorf3{});
         m.Call(u"TVEGUIItem.|GetPosition[0]", {Obj(child), A::Ref(&read)});
         EXPECT_TRUE(Same(m.Read<TGLVectorf3>(read), Vec3(60, 40, 0)));
       }},
      {"Enabled false takes the focus from inside",
       [](GuiMachine& m) {
         // The edit sits two levels below the manager; disabling the panel between them must clear
         // the edit's focus although the edit itself was never disabled.
         const U32 root = m.Object(u"TVEGUIManager.Create[0]", {Obj(0)});
         const U32 panel = m.Object(u"TVEGUIPanel.Create[0]", {Obj(root)});
         const U32 edit = m.Object(u"TVEGUIEdit.Create[0]", {Obj(panel)});
         m.Call(u"TVEGUIItem.|SetFocused[0]", {Obj(edit), A::Int32(1)});
         // ASSERT, because if the edit never gains focus, losing it proves nothing.
         ASSERT_EQ(m.Call(u"TVEGUIItem.|GetFocused[0]", {Obj(edit)}).Int, 1);
         m.Call(u"TVEGUIItem.|SetEnabled[0]", {Obj(panel), A::Int32(0)});
         EXPECT_EQ(m.Call(u"TVEGUIItem.|GetFocused[0]", {Obj(edit)}).Int, 0);
       }},
      {"OnClick written by the script runs on the manager's input",
       [](GuiMachine& m) {
         const U32 root = m.Object(u"TVEGUIManager.Create[0]", {Obj(0)});
         const U32 button = m.Object(u"TVEGUIPanel.Create[0]", {Obj(root)});
         // The root covers 0..100 and the button 10..30 on both axes, which decides the hits
         // below.
         Place(m, root, Vec3(100, 100, 0), Vec3(0, 0, 0));
         Place(m, button, Vec3(20, 20, 0), Vec3(10, 10, 0));
         const TQelNativeMethodPointer pointer = ClickPointer(m);
         VeskGuiEvents::SetItemEvent(m.Data(), button, "OnClick", pointer);
         const TQelNativeMethodPointer read = VeskGuiEvents::GetItemEvent(m.Data(), button, "OnClick");
         // Code and Data must read back exactly as stored.
         EXPECT_EQ(std::make_pair(read.Code, read.Data), std::make_pair(pointer.Code, pointer.Data));
         // An event that was never set reads back with Code 0.
         EXPECT_EQ(VeskGuiEvents::GetItemEvent(m.Data(), button, "OnRightClick").Code, 0u);
         Clicks().clear();
         // (15,15) lies inside the button, so the handler runs once with the button's handle as
         // sender.
         Click(m, root, 15, 15);
         EXPECT_EQ(Clicks(), std::vector<U32>{button});
         // Only (90,90) inside the root but outside the button: no second call.
         Click(m, root, 90, 90);  // beside the button
         EXPECT_EQ(Clicks().size(), 1u);
         // An empty pointer clears the handler, so the next click on the button calls nothing.
         VeskGuiEvents::SetItemEvent(m.Data(), button, "OnClick", {});
         Click(m, root, 15, 15);
         EXPECT_EQ(Clicks().size(), 1u);
       }},
      {"PasswordChar from a text",
       [](GuiMachine& m) {
         const U32 edit = m.Object(u"TVEGUIEdit.Create[0]", {Obj(0)});
         // Only the first character is kept: "ab" gives 'a'; an empty text gives '\0', which reads
         // back as an empty text, not a one-character one.
         m.Call(u"TVEGUIEdit.|SetPasswordChar[0]", {Obj(edit), A::Text(u"ab")});
         EXPECT_EQ(m.Host<TVEGUIEdit>(edit)->PasswordChar(), u'a');
         EXPECT_EQ(m.Call(u"TVEGUIEdit.|GetPasswordChar[0]", {Obj(edit)}).Text, u"a");
         m.Call(u"TVEGUIEdit.|SetPasswordChar[0]", {Obj(edit), A::Text(u"")});
         EXPECT_EQ(m.Host<TVEGUIEdit>(edit)->PasswordChar(), u'\0');
         EXPECT_EQ(m.Call(u"TVEGUIEdit.|GetPasswordChar[0]", {Obj(edit)}).Text, u"");
       }},
      {"Progress through the indexed setter updates PercentDone",
       [](GuiMachine& m) {
         const U32 bar = m.Object(u"TVEGUIProgressBar.Create[0]", {Obj(0)});
         // Worked example: with min 10 and max 50, progress 20 gives (20-10)/(50-10) = 0.25.
         m.Call(u"TVEGUIProgressBar.|SetMinPosition[0]", {Obj(bar), A::Real(10)});
         m.Call(u"TVEGUIProgressBar.|SetMaxPosition[0]", {Obj(bar), A::Real(50)});
         m.Call(u"TVEGUIProgressBar.|SetProgress[0]", {Obj(bar), A::Real(20)});
         EXPECT_FLOAT_EQ(static_cast<float>(m.Call(u"TVEGUIProgressBar.|GetPercentDone[0]", {Obj(bar)}).Float), 0.25f);
         EXPECT_EQ(m.Host<TVEGUIProgressBar>(bar)->MinPosition(), 10.0f);
       }},
      {"Edit text resets the cursor and selection; the clipboard does nothing",
       [](GuiMachine& m) {
         const U32 edit = m.Object(u"TVEGUIEdit.Create[0]", {Obj(0)});
         m.Call(u"TVEGUIEdit.|SetText[0]", {Obj(edit), A::Text(u"hello")});
         // Cursor 3 and a selection of 2 from 2 give a state unlike the defaults, so a reset is
         // visible.
         m.Call(u"TVEGUIEdit.|SetCursorPos[0]", {Obj(edit), A::Int32(3)});
         m.Call(u"TVEGUIEdit.|SetSelStart[0]", {Obj(edit), A::Int32(2)});
         m.Call(u"TVEGUIEdit.|SetSelLength[0]", {Obj(edit), A::Int32(2)});
         TVEGUIEdit& e = *m.Host<TVEGUIEdit>(edit);
         const auto state = [&e] { return std::make_tuple(e.Text(), e.CursorPos, e.SelStart(), e.SelLength()); };
         const auto before = state();
         m.Call(u"TVEGUIEdit.CopyToClipboard[0]", {Obj(edit)});
         m.Call(u"TVEGUIEdit.PasteFromClipboard[0]", {Obj(edit)});
         // Copy and paste must leave text, cursor and selection as they were.
         EXPECT_EQ(state(), before);
         m.Call(u"TVEGUIEdit.|SetText[0]", {Obj(edit), A::Text(u"other")});
         EXPECT_EQ(m.Call(u"TVEGUIEdit.|GetText[0]", {Obj(edit)}).Text, u"other");
         // Setting new text puts the cursor back at 0 and empties the selection.
         EXPECT_EQ(e.CursorPos, 0);
         EXPECT_EQ(e.SelLength(), 0);
       }},
  };
  GuiImage image;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuiMachine m(image);
    c.run(m);
    // Every case must end with no recorded error; the last one is printed if one remains.
    EXPECT_TRUE(m.errors.empty()) << m.LastError();
  }
}

// A host-owned manager is handed to a machine; item refs taken inside the block are read after the
// machine is destroyed, to see what the run time freed and what the host kept.
TEST(ScriptApiGui, OwnershipFollowsTheParentAndTheRunTime) {
  GuiImage image;
  // The host lives outside the machine's block, so it outlives the run time.
  TVEGUIManager host;
  // The refs are declared out here so they can be read after m is gone; Get() gives null once an
  // item is freed.
  TVEGUIItemRef alone, child, detached;
  Clicks().clear();
  {
    GuiMachine m(image);
    // The host's manager gets a handle with the class GUIHostClassOf finds for it.
    const U32 root = m.rt.Data()->HandleOfHostObject(&host, &GUIHostClassOf(host));
    // The host's items reach scripts as their own class, under one handle.
    EXPECT_EQ(m.ClassOf(root), "TVEGUIManager");
    // a has no parent, so the run time owns it; c and d start as children of the host's root.
    const U32 a = m.Object(u"TVEGUIPanel.Create[0]", {Obj(0)});
    const U32 c = m.Object(u"TVEGUILabel.Create[0]", {Obj(root)});
    const U32 d = m.Object(u"TVEGUIPanel.Create[0]", {Obj(root)});
    EXPECT_EQ(m.Object(u"TVEGUIItem.|GetParent[0]", {Obj(c)}), root);
    alone = TVEGUIItemRef(m.Host(a));
    child = TVEGUIItemRef(m.Host(c));
    detached = TVEGUIItemRef(m.Host(d));
    // Taken out of the host's tree by the script: the run time's now.
    m.Call(u"TVEGUIItem.|SetParent[0]", {Obj(d), Obj(0)});
    // Items are freed through their owners, never by the script.
    m.Call(u"TExternalObject.Free[0]", {Obj(c)});
    // Freeing a parented item is refused with EInvalidPointer; clearing the errors keeps later
    // checks to their own messages.
    EXPECT_NE(m.LastError().find("EInvalidPointer"), std::string::npos) << m.LastError();
    m.errors.clear();
    // A child list assigned from its own subtree would free its source.
    m.Call(u"TVEGUIItems.Assign[0]",
           {Obj(m.Object(u"TVEGUIItem.|GetChildren[0]", {Obj(root)})), Obj(m.Object(u"TVEGUIItem.|GetChildren[0]", {Obj(c)}))});
    EXPECT_NE(m.LastError().find("subtree"), std::string::npos) << m.LastError();
    // Gives c, which stays with the host, a script handler; after the machine is destroyed it must
    // call nothing.
    VeskGuiEvents::SetItemEvent(m.Data(), c, "OnClick", ClickPointer(m));
    // The host's root stays where the host keeps it; a composite's parts stay in it.
    m.Call(u"TVEGUIItem.|SetParent[0]", {Obj(root), Obj(a)});
    EXPECT_NE(m.LastError().find("belongs to the host"), std::string::npos) << m.LastError();
    EXPECT_EQ(host.Parent(), nullptr);
    const U32 bar = m.Object(u"TVEGUIProgressBar.Create[0]", {Obj(root)});
    TVEGUIProgressBar& b = *m.Host<TVEGUIProgressBar>(bar);
    // The bar's first track is one of its built-in parts; its handle is made directly so the
    // script can try to move it.
    const U32 track = m.Data().HandleOfHostObject(b.Tracks().front(), &GUIHostClassOf(*b.Tracks().front()));
    m.Call(u"TVEGUIItem.|SetParent[0]", {Obj(track), Obj(root)});
    EXPECT_NE(m.LastError().find("part of its parent"), std::string::npos) << m.LastError();
    m.errors.clear();
    // One script child on top of the bar's parts, so the part count is the total less one; Clear
    // must remove only that child and leave the track parented to the bar.
    m.Object(u"TVEGUIPanel.Create[0]", {Obj(bar)});
    const int parts = b.Children().GetCount() - 1;
    m.Call(u"TVEGUIItems.Clear[0]", {Obj(m.Object(u"TVEGUIItem.|GetChildren[0]", {Obj(bar)}))});
    EXPECT_EQ(b.Children().GetCount(), parts);
    EXPECT_EQ(b.Tracks().front()->Parent(), &b);
    EXPECT_TRUE(m.errors.empty()) << m.LastError();
    // A script's row list takes rows for its owner item while that lives.
    const U32 owner = m.Object(u"TVEGUIPanel.Create[0]", {Obj(bar)});
    const U32 rows = m.Object(u"TVEGUIListBoxList.Create[0]", {Obj(owner)});
    m.Call(u"TVEGUIListBoxList.Add[0]", {Obj(rows), Obj(m.Object(u"TVEGUIListBoxRow.Create[0]", {Obj(0)}))});
    EXPECT_EQ(m.Call(u"TVEGUIListBoxList.|GetCount[0]", {Obj(rows)}).Int, 1);
    m.Call(u"TVEGUIItems.Clear[0]", {Obj(m.Object(u"TVEGUIItem.|GetChildren[0]", {Obj(bar)}))});
    EXPECT_EQ(m.Call(u"TVEGUIListBoxList.|GetCount[0]", {Obj(rows)}).Int, 0);  // the row went with its owner
    m.Call(u"TVEGUIListBoxList.Add[0]", {Obj(rows), Obj(m.Object(u"TVEGUIListBoxRow.Create[0]", {Obj(0)}))});
    // After its owner is freed, the list refuses new rows.
    EXPECT_NE(m.LastError().find("owner item was freed"), std::string::npos) << m.LastError();
    m.errors.clear();
  }
  // The run time freed what had no parent; the host's child stays, its
  // script event calls nothing now.
  EXPECT_EQ(alone.Get(), nullptr);
  EXPECT_EQ(detached.Get(), nullptr);
  ASSERT_NE(child.Get(), nullptr);
  EXPECT_EQ(child.Get()->Parent(), &host);
  TMouseEventData e;
  // Clicks was cleared before the block and nothing clicked since, so an empty list means the
  // stale handler was not called at all.
  child.Get()->Click(e);
  EXPECT_TRUE(Clicks().empty());
}

// A colour function passes to the face state it is set on: the script can no longer free it,
// setting it elsewhere makes a copy, and replacing it frees it.
TEST(ScriptApiGui, ColourFunctionsMoveToTheirOwner) {
  GuiImage image;
  GuiMachine m(image);
  const U32 panel = m.Object(u"TVEGUIPanel.Create[0]", {Obj(0)});
  // The normal state of the panel's face, reached through GetFace then GetNormal.
  const U32 state = m.Object(u"TVEGUIFace.|GetNormal[0]", {Obj(m.Object(u"TVEGUIPanel.|GetFace[0]", {Obj(panel)}))});
  TQelAddr red = m.Record(Vec4(1, 0, 0, 1));
  const U32 function = m.Object(u"TVEGUIStaticColorFunction.Create[1]", {A::Ref(&red)});
  EXPECT_EQ(m.ClassOf(function), "TVEGUIStaticColorFunction");
  m.Call(u"TVEGUIFaceState.|SetColor[0]", {Obj(state), Obj(function)});
  // The state owns it now, under the script's handle.
  EXPECT_EQ(m.Object(u"TVEGUIFaceState.|GetColor[0]", {Obj(state)}), function);
  m.Call(u"TExternalObject.Free[0]", {Obj(function)});
  // Now that the state owns it, Free is refused with EInvalidPointer.
  EXPECT_NE(m.LastError().find("EInvalidPointer"), std::string::npos) << m.LastError();
  m.errors.clear();
  // A function held elsewhere is copied: another state's stays its own.
  const U32 hover = m.Object(u"TVEGUIFace.|GetNormal[0]", {Obj(m.Object(u"TVEGUIPanel.|GetFace[0]",
                                                                       {Obj(m.Object(u"TVEGUIPanel.Create[0]", {Obj(0)}))}))});
  m.Call(u"TVEGUIFaceState.|SetColor[0]", {Obj(hover), Obj(function)});
  // Already owned by one state, the function is copied for the other, which gets a new handle.
  EXPECT_NE(m.Object(u"TVEGUIFaceState.|GetColor[0]", {Obj(hover)}), function);
  // Replaced, the state frees it: the handle goes stale.
  m.Call(u"TVEGUIFaceState.|SetColor[0]", {Obj(state), Obj(0)});
  TQelAddr p = m.Record(Vec3(0, 0, 0)), out = m.Record(TGLVectorf4{});
  m.Call(u"TVEGUIColorFunction.GetColor[0]", {Obj(function), A::Ref(&p), A::Ref(&out)});
  EXPECT_NE(m.LastError().find("EQelRunTimeError"), std::string::npos) << m.LastError();
  m.errors.clear();
  // A fade cannot become its own source.
  const U32 fade = m.Object(u"TVEGUIHorizontalColorFade.Create[1]", {Obj(0)});
  m.Call(u"TVEGUIColorModifier.|SetSource[0]", {Obj(fade), Obj(fade)});
  EXPECT_NE(m.LastError().find("own source"), std::string::npos) << m.LastError();
}
