#pragma once
// Binding GUI events to script methods: a handler made from a script method
// holds the run time's method-pointer record and enters the script with the
// item's handle (one per item and run time) as Sender. Data handlers pass the
// input record by reference in the machine's packed layout and copy it back,
// so a script that sets Handled stops the bubbling; the script's record type
// must be a plain record of the packed size.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Engine/gui/VEGUIBase.h"
#include "Engine/qel/QelMethodPointer.h"

namespace vesk {

class TQelRunTime;
struct TQelNativeClass;

// The host class under which GUI items reach scripts.
const TQelNativeClass& GUIItemHostClass();
// Host classes of the item classes, derived as the items are.
namespace GUIHostClasses {
extern const TQelNativeClass PopupControl, Manager, Panel, Label, Button, ProgressBar, Edit, PopupMenu, ListBoxRow,
    ListBox, StackPanel;
}
// The host class of an item's own class (the nearest one above a class of
// the host's own), so a handle made for any item presents it as what it is.
const TQelNativeClass& GUIHostClassOf(const TVEGUIItem& item);

enum class TVEGUIEventKind : std::uint8_t { Notify, Data };

// The record of a script method on instance named class + "." + name in the
// class's unit or a parent class's, with the kind's parameters (a data
// handler's record a plain record of recordSize bytes); none when no method
// matches.
const TQelNativeCallRecord* BindEventHandler(TQelRunTime* runTime, TVEGUIEventKind kind, std::string_view methodName,
                                             TQelAddr instance, const TQelMetaEntry* classMeta,
                                             std::size_t recordSize = 0);

// The callable a bound event holds; target<>() of the item's handler gives
// the record (and with it the method and instance pair) back.
struct TVEGUIScriptHandler {
  TQelRunTime* RunTime;
  const TQelNativeCallRecord* Record;
  void operator()(TVEGUIItem* sender) const;
  void operator()(TVEGUIItem* sender, TMouseEventData& data) const;
  void operator()(TVEGUIItem* sender, TKeyEventData& data) const;
};

// Runs a script method record on data's machine with the item (its handle)
// as Sender and, for data handlers, the input record packed by reference and
// copied back. A fault of the call itself (a record type of another size)
// raises; script errors are reported by the run loop.
void GUIInvokeScript(TQelExecutionData& data, const TQelNativeCallRecord& record, TVEGUIItem* sender);
void GUIInvokeScript(TQelExecutionData& data, const TQelNativeCallRecord& record, TVEGUIItem* sender,
                     TMouseEventData& e);
void GUIInvokeScript(TQelExecutionData& data, const TQelNativeCallRecord& record, TVEGUIItem* sender,
                     TKeyEventData& e);

// Packed layouts the machine passes by reference.
inline constexpr std::size_t kPackedMouseSize = 17;
inline constexpr std::size_t kPackedKeySize = 7;
void PackMouse(const TMouseEventData& data, std::uint8_t* out);
void UnpackMouse(const std::uint8_t* in, TMouseEventData& data);
void PackKey(const TKeyEventData& data, std::uint8_t* out);
void UnpackKey(const std::uint8_t* in, TKeyEventData& data);

}  // namespace vesk
