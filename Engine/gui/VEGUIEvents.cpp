/*
 * Binds GUI item events to script methods and runs them on the script machine. BindEventHandler
 * walks a script class and its parents for a method with the event kind's parameters and turns it
 * into a method-pointer record. BindEventsFromXML reads each On... attribute and stores a
 * TVEGUIScriptHandler in the matching slot; popup menus bind their entries' clicks instead. When
 * fired, a handler runs through Guarded, which sends EQelException to the run time's OnError, and
 * then GUIInvokeScript. Data events pack the mouse or key record into a script heap cell passed by
 * reference, then unpack it so the script's changes, such as Handled, reach the caller.
 */
#include "Engine/gui/VEGUIEvents.h"

#include <cstring>
#include <sstream>
#include <type_traits>
#include <vector>

#include "Engine/gui/VEGUIControls.h"
#include "Engine/gui/VEGUIEdit.h"
#include "Engine/gui/VEGUIListControls.h"
#include "Engine/qel/QelClassRegistry.h"
#include "Engine/qel/QelRunTime.h"

namespace vesk {

namespace {

// Writes v's raw bytes at p with no alignment and advances p, so consecutive Puts lay fields back
// to back with no padding.
template <class T>
void Put(std::uint8_t*& p, T v) {
  std::memcpy(p, &v, sizeof v);
  p += sizeof v;
}
template <class T>
void Get(const std::uint8_t*& p, T& v) {
  // Reads exactly as Put writes, so a Get sequence must list the fields in the same order as the
  // matching Put sequence.
  std::memcpy(&v, p, sizeof v);
  p += sizeof v;
}

// Gives 0 when the sender or the machine is missing; otherwise the machine's handle for the item,
// typed by its most derived host class.
std::uint32_t SenderHandle(TQelExecutionData* data, TVEGUIItem* sender) {
  if (!sender || !data) return 0;
  return data->HandleOfHostObject(sender, &GUIHostClassOf(*sender));
}

// A fault of the call itself (not of the script, which the run loop reports)
// goes to the run time's error event too, and ends only this handler.
template <class Call>
void Guarded(TQelRunTime* runTime, Call call) {
  // Only EQelException is caught; any other exception leaves the handler. The report is skipped
  // when OnError is empty.
  try {
    call();
  } catch (const EQelException& e) {
    if (auto report = runTime->OnError) report(*runTime, "EQelException", e.what(), u"", -1);
  }
}

// The record type a data handler's method takes last, when it is a plain
// record (no managed fields) of the packed size; none otherwise.
const TQelMetaEntry* PackedRecordType(const TQelMetaEntry& method, const TQelPE& image, std::size_t size) {
  // A method with no parameters has no record to take.
  if (method.ParamTypes.empty()) return nullptr;
  // The last parameter's index, e.g. 2 for the three-parameter data signature.
  const TQelMetaEntry* type = QelRecordTypeOf(image, method, static_cast<std::int32_t>(method.ParamTypes.size()) - 1);
  // The size must match exactly; e.g. a 16-byte record for a mouse handler (17 bytes packed) is
  // refused.
  if (!type || type->Size() != static_cast<std::int32_t>(size)) return nullptr;
  // A type whose TypeList is non-empty counts as having managed fields and is refused.
  return type->TypeList && type->TypeList->Count() > 0 ? nullptr : type;
}

// Allocates an N-byte heap cell, packs data into it, runs the script with the cell as the
// by-reference record, then unpacks the cell back into data.
template <std::size_t N, class Data>
void CallWithRecord(TQelExecutionData& machine, const TQelNativeCallRecord* record, TVEGUIItem* sender, Data& data,
                    void (*pack)(const Data&, std::uint8_t*), void (*unpack)(const std::uint8_t*, Data&)) {
  // The machine copies the script type's size from the packed bytes: the
  // two must agree, whoever made the handler.
  if (!record->Meta || !record->Context || !PackedRecordType(*record->Meta, record->Context->Data().PE(), N))
    throw EQelCallParameterError("Parameter not compatible to script method parameter");
  TQelScriptHeap& heap = machine.Heap();
  const TQelAddr cell = heap.Alloc(N);
  std::uint8_t* bytes = static_cast<std::uint8_t*>(heap.Ptr(cell, N));
  pack(data, bytes);
  // If the call throws, the cell is freed before rethrowing so a failing script does not leak
  // heap.
  try {
    QelInvokeFromNative(*record, SenderHandle(&machine, sender), cell, {});
  } catch (...) {
    heap.Free(cell);
    throw;
  }
  // The copy back happens only after a normal return, so on a failure data keeps its values from
  // before the call.
  unpack(static_cast<const std::uint8_t*>(heap.Ptr(cell, N)), data);
  heap.Free(cell);
}

}  // namespace

const TQelNativeClass& GUIItemHostClass() {
  // The root host class; its parent is null.
  static const TQelNativeClass cls{"TVEGUIItem", nullptr};
  return cls;
}

namespace GUIHostClasses {
// Each host class names its parent, mirroring the item class hierarchy (Button under Label under
// Panel).
const TQelNativeClass PopupControl{"TVEGUIPopupControl", &GUIItemHostClass()};
const TQelNativeClass Manager{"TVEGUIManager", &GUIItemHostClass()};
const TQelNativeClass Panel{"TVEGUIPanel", &GUIItemHostClass()};
const TQelNativeClass Label{"TVEGUILabel", &Panel};
const TQelNativeClass Button{"TVEGUIButton", &Label};
const TQelNativeClass ProgressBar{"TVEGUIProgressBar", &Panel};
const TQelNativeClass Edit{"TVEGUIEdit", &Panel};
const TQelNativeClass PopupMenu{"TVEGUIPopupMenu", &PopupControl};
const TQelNativeClass ListBoxRow{"TVEGUIListBoxRow", &Panel};
const TQelNativeClass ListBox{"TVEGUIListBox", &Panel};
const TQelNativeClass StackPanel{"TVEGUIStackPanel", &GUIItemHostClass()};
}  // namespace GUIHostClasses

const TQelNativeClass& GUIHostClassOf(const TVEGUIItem& item) {
  namespace C = GUIHostClasses;
  // Derived classes before their bases.
  if (dynamic_cast<const TVEGUIPanel*>(&item)) {
    // Button is tested before Label because a button is also a label; the reverse order would
    // present every button as a Label.
    if (dynamic_cast<const TVEGUIButton*>(&item)) return C::Button;
    if (dynamic_cast<const TVEGUILabel*>(&item)) return C::Label;
    if (dynamic_cast<const TVEGUIProgressBar*>(&item)) return C::ProgressBar;
    if (dynamic_cast<const TVEGUIEdit*>(&item)) return C::Edit;
    if (dynamic_cast<const TVEGUIListBoxRow*>(&item)) return C::ListBoxRow;
    if (dynamic_cast<const TVEGUIListBox*>(&item)) return C::ListBox;
    return C::Panel;
  }
  // PopupMenu precedes PopupControl for the same reason.
  if (dynamic_cast<const TVEGUIPopupMenu*>(&item)) return C::PopupMenu;
  if (dynamic_cast<const TVEGUIPopupControl*>(&item)) return C::PopupControl;
  if (dynamic_cast<const TVEGUIManager*>(&item)) return C::Manager;
  if (dynamic_cast<const TVEGUIStackPanel*>(&item)) return C::StackPanel;
  // Items matching none of the tested classes reach scripts as the root class.
  return GUIItemHostClass();
}

// Layout: X, Y, Buttons, Button, Shift, WheelDelta, then one byte for Handled; the bytes written
// must total kPackedMouseSize (17), the cell size CallWithRecord allocates.
void PackMouse(const TMouseEventData& d, std::uint8_t* p) {
  Put(p, d.X);
  Put(p, d.Y);
  Put(p, d.Buttons);
  Put(p, d.Button);
  Put(p, d.Shift);
  Put(p, d.WheelDelta);
  Put(p, std::uint8_t(d.Handled ? 1 : 0));
}

// Any non-zero Handled byte reads back as true.
void UnpackMouse(const std::uint8_t* p, TMouseEventData& d) {
  Get(p, d.X);
  Get(p, d.Y);
  Get(p, d.Buttons);
  Get(p, d.Button);
  Get(p, d.Shift);
  Get(p, d.WheelDelta);
  std::uint8_t handled = 0;
  Get(p, handled);
  d.Handled = handled != 0;
}

// Layout: Key, Char, Shift, then one Handled byte, totalling kPackedKeySize (7).
void PackKey(const TKeyEventData& d, std::uint8_t* p) {
  Put(p, d.Key);
  Put(p, d.Char);
  Put(p, d.Shift);
  Put(p, std::uint8_t(d.Handled ? 1 : 0));
}

void UnpackKey(const std::uint8_t* p, TKeyEventData& d) {
  Get(p, d.Key);
  Get(p, d.Char);
  Get(p, d.Shift);
  std::uint8_t handled = 0;
  Get(p, handled);
  d.Handled = handled != 0;
}

void GUIInvokeScript(TQelExecutionData& data, const TQelNativeCallRecord& record, TVEGUIItem* sender) {
  // Notify events pass 0 in place of a record cell.
  QelInvokeFromNative(record, SenderHandle(&data, sender), 0, {});
}
void GUIInvokeScript(TQelExecutionData& data, const TQelNativeCallRecord& record, TVEGUIItem* sender,
                     TMouseEventData& e) {
  CallWithRecord<kPackedMouseSize>(data, &record, sender, e, PackMouse, UnpackMouse);
}
void GUIInvokeScript(TQelExecutionData& data, const TQelNativeCallRecord& record, TVEGUIItem* sender,
                     TKeyEventData& e) {
  CallWithRecord<kPackedKeySize>(data, &record, sender, e, PackKey, UnpackKey);
}

void TVEGUIScriptHandler::operator()(TVEGUIItem* sender) const {
  // RunTime, its Data() and Record are dereferenced without checks, so a handler must be built
  // from a non-null run time and record.
  Guarded(RunTime, [&] { GUIInvokeScript(*RunTime->Data(), *Record, sender); });
}

void TVEGUIScriptHandler::operator()(TVEGUIItem* sender, TMouseEventData& data) const {
  Guarded(RunTime, [&] { GUIInvokeScript(*RunTime->Data(), *Record, sender, data); });
}

void TVEGUIScriptHandler::operator()(TVEGUIItem* sender, TKeyEventData& data) const {
  Guarded(RunTime, [&] { GUIInvokeScript(*RunTime->Data(), *Record, sender, data); });
}

const TQelNativeCallRecord* BindEventHandler(TQelRunTime* runTime, TVEGUIEventKind kind, std::string_view methodName,
                                             TQelAddr instance, const TQelMetaEntry* classMeta,
                                             std::size_t recordSize) {
  // An empty name, a missing run time or missing run access binds nothing.
  if (methodName.empty() || !runTime || !runTime->GetRunAccess()) return nullptr;
  TQelRunAccess& access = *runTime->GetRunAccess();
  // Notify handlers take two object parameters in; data handlers add a record passed in and out.
  static constexpr TQelParamMode notifyModes[] = {TQelParamMode::pmIn, TQelParamMode::pmIn};
  static constexpr std::uint8_t notifyTypes[] = {qvObject, qvObject};
  static constexpr TQelParamMode dataModes[] = {TQelParamMode::pmIn, TQelParamMode::pmIn, TQelParamMode::pmInOut};
  static constexpr std::uint8_t dataTypes[] = {qvObject, qvObject, qvRecord};
  const bool notify = kind == TVEGUIEventKind::Notify;
  // Each char becomes one UTF-16 unit by plain widening.
  const std::u16string method(methodName.begin(), methodName.end());
  // Parent chains come from the image; a bound keeps a cyclic one finite.
  int steps = 1024;
  // The first class that has the method wins, so a derived class's method shadows its parent's;
  // the walk stops after 1024 classes.
  for (const TQelMetaEntry* c = classMeta; c && steps-- > 0; c = access.GetParentClass(c)) {
    const std::u16string name(TQelRunAccess::ExtractMethodName(c->Name()));
    TQelMetaEntry* found =
        notify ? access.FindMethod(name + u"." + method, c->UnitName(), notifyModes, notifyTypes)
               : access.FindMethod(name + u"." + method, c->UnitName(), dataModes, dataTypes);
    // A data method whose record is not a plain record of recordSize is treated as not found, and
    // the search goes on to the parent.
    if (found && !notify && !PackedRecordType(*found, runTime->Data()->PE(), recordSize)) found = nullptr;
    // The returned record pairs the found method with this instance.
    if (found) return runTime->GetMethodPointer(found, instance);
  }
  return nullptr;
}

// --- item slots ----------------------------------------------------------------

void TVEGUIItem::BindEvents(TQelRunTime* runTime, TQelAddr instance) {
  // Children bind first, even when this item has no events text of its own.
  for (int i = 0; i < FChildren.GetCount(); ++i)
    if (TVEGUIItem* child = FChildren.GetItemByIndex(i)) child->BindEvents(runTime, instance);
  if (EventsText.empty() || !runTime || !runTime->Data()) return;
  const TQelMetaEntry* classMeta = runTime->Data()->Classes().GetInstanceMeta(instance);
  if (!classMeta) return;
  pugi::xml_document doc;
  // Unparsable text or a document without a root element binds nothing and raises nothing.
  if (!doc.load_string(EventsText.c_str()) || !doc.document_element()) return;
  BindEventsFromXML(doc.document_element(), runTime, instance, classMeta);
}

void TVEGUIItem::BindEventsFromXML(const TVEXMLElement& element, TQelRunTime* runTime, TQelAddr instance,
                                   const TQelMetaEntry* classMeta) {
  auto bind = [&]<class Handler>(const char* attribute, TVEGUIEventKind kind, Handler TVEGUIItemHandlers::*slot) {
    // The record size follows from the slot's handler type: 17 for mouse handlers, 7 for key
    // handlers, 0 for notify ones.
    const std::size_t size = std::is_invocable_v<Handler, TVEGUIItem*, TMouseEventData&> ? kPackedMouseSize
                             : std::is_invocable_v<Handler, TVEGUIItem*, TKeyEventData&> ? kPackedKeySize
                                                                                          : 0;
    const TQelNativeCallRecord* record =
        BindEventHandler(runTime, kind, XMLAttrText(element, attribute), instance, classMeta, size);
    // A slot is set only when a method is found; an existing handler is otherwise left in place.
    if (record) SetHandler(slot, Handler(TVEGUIScriptHandler{runTime, record}));
  };
  bind("OnClick", TVEGUIEventKind::Notify, &TVEGUIItemHandlers::OnClick);
  bind("OnRightClick", TVEGUIEventKind::Notify, &TVEGUIItemHandlers::OnRightClick);
  bind("OnMouseEnter", TVEGUIEventKind::Notify, &TVEGUIItemHandlers::OnMouseEnter);
  bind("OnMouseLeave", TVEGUIEventKind::Notify, &TVEGUIItemHandlers::OnMouseLeave);
  bind("OnGetFocus", TVEGUIEventKind::Notify, &TVEGUIItemHandlers::OnGetFocus);
  bind("OnLostFocus", TVEGUIEventKind::Notify, &TVEGUIItemHandlers::OnLostFocus);
  bind("OnMouseMove", TVEGUIEventKind::Data, &TVEGUIItemHandlers::OnMouseMove);
  bind("OnMouseDown", TVEGUIEventKind::Data, &TVEGUIItemHandlers::OnMouseDown);
  bind("OnMouseUp", TVEGUIEventKind::Data, &TVEGUIItemHandlers::OnMouseUp);
  bind("OnMouseWheel", TVEGUIEventKind::Data, &TVEGUIItemHandlers::OnMouseWheel);
  bind("OnKeyDown", TVEGUIEventKind::Data, &TVEGUIItemHandlers::OnKeyDown);
  bind("OnKeyUp", TVEGUIEventKind::Data, &TVEGUIItemHandlers::OnKeyUp);
  bind("OnKeyPress", TVEGUIEventKind::Data, &TVEGUIItemHandlers::OnKeyPress);
}

// The menu binds its entries' clicks instead of its own events text.
void TVEGUIPopupMenu::BindEvents(TQelRunTime* runTime, TQelAddr instance) {
  // Unlike items, the menu's own EventsText and children are not bound here.
  if (!runTime || !runTime->Data()) return;
  const TQelMetaEntry* classMeta = runTime->Data()->Classes().GetInstanceMeta(instance);
  if (!classMeta) return;
  BindEntries(FMenu, runTime, instance, classMeta);
}

void TVEGUIPopupMenu::BindEntries(TVEGUIPopupMenuItemList& list, TQelRunTime* runTime, TQelAddr instance,
                                  const TQelMetaEntry* classMeta) {
  for (int i = 0; i < list.Count(); ++i) {
    TVEGUIPopupMenuItem* entry = list.Items(i);
    // Entries without a button or a click name are skipped, but their submenus are still visited.
    if (entry->Button() && !entry->OnClickName.empty())
      if (const TQelNativeCallRecord* record =
              BindEventHandler(runTime, TVEGUIEventKind::Notify, entry->OnClickName, instance, classMeta))
        entry->OnClick = [runTime, record](TVEGUIPopupMenuItem* e) {
          TVEGUIScriptHandler{runTime, record}(e->Button());
        };
    BindEntries(entry->Children(), runTime, instance, classMeta);
  }
}

}  // namespace vesk
