#pragma once
// "Vesk.System.Types" (veskScriptApiTypes): the engine's basic types for
// scripts. 25 method units (orders 0 to 24) share one method and class table,
// bound once per image.
#include <cstdint>
#include <string>
#include <string_view>

#include "Engine/scriptlib/QelLibFrame.h"
#include "Engine/bindings/VeskApiFrame.h"

namespace vesk {

class TVELinkedList;
class TVEPerfTimer;

// The XML text coders the module binds as XML.Encode and its siblings.
namespace VeskXMLText {
// & < > " ' as the five named entities.
std::u16string Encode(std::u16string_view text);
// The five named entities and numeric references; with trim, blanks at both
// ends go. An unknown or malformed entity stays as written.
void Decode(std::u16string& text, bool trim);
// Every character above 127 as a decimal reference (a surrogate pair as one).
std::u16string EntityEncode(std::u16string_view text);
// Decimal and hexadecimal references and the five named entities.
std::u16string EntityDecode(std::u16string_view text);
}  // namespace VeskXMLText

// Host classes of the module that host code hands to scripts itself.
namespace VeskApiClasses {
extern const TQelNativeClass PerfTimer;
extern const TQelNativeClass AttributeList;
extern const TQelNativeClass Frustum;
extern const TQelNativeClass LinkedList;
// The navigation classes and the debug draw manager (VeskScriptApiTypes2.cpp).
extern const TQelNativeClass NavMeshCell, NavMeshWaypoint, NavMesh, NavMeshDebugInfo, NavMeshLine2D, NavMeshHeap,
    NavMeshPath, NavMeshNode, NavMeshPathFinder, NavMeshAgent, DebugDrawManager;
// The component families (VeskScriptApiTypes3.cpp).
extern const TQelNativeClass Property, ComponentPrefab, ComponentPrefabList, ComponentPrefabObject,
    ComponentPrefabObjectList, ComponentPrefabObjectLib, ScriptComponent, ScriptComponentList, ComponentLibrary,
    ComponentQueryResult, ComponentQuery, Resource;
}
template <>
struct TQelHostType<TVEPerfTimer> {
  static const TQelNativeClass& Class() { return VeskApiClasses::PerfTimer; }
};
template <>
struct TQelHostType<TVELinkedList> {
  static const TQelNativeClass& Class() { return VeskApiClasses::LinkedList; }
};

// Event reads and writes of the module (the script's method pointers).
namespace VeskApiEvents {
// TVETimer.OnTimer: calls the script's method with the timer as Sender.
TQelNativeMethodPointer GetOnTimer(TQelExecutionData& d, std::uint32_t self);
void SetOnTimer(TQelExecutionData& d, std::uint32_t self, TQelNativeMethodPointer pointer);
// TVELinkedList.Enumerate and EnumerateReverse: the script's
// callback(List, Data, var Continue) until it clears Continue; the count.
std::int32_t EnumerateList(TQelExecutionData& d, std::uint32_t self, TQelNativeMethodPointer callback, bool reverse);
// TVECubicSpline.OnChanged: calls the script's method with the spline as Sender.
TQelNativeMethodPointer GetOnChanged(TQelExecutionData& d, std::uint32_t self);
void SetOnChanged(TQelExecutionData& d, std::uint32_t self, TQelNativeMethodPointer pointer);
// The seven events of TVENotifyEventHandler (Member: &TVENotifyEventHandler::OnKeyDown...):
// call the script's method with the handler as Sender and the event's values.
template <auto Member>
TQelNativeMethodPointer GetHandlerEvent(TQelExecutionData& d, std::uint32_t self);
template <auto Member>
void SetHandlerEvent(TQelExecutionData& d, std::uint32_t self, TQelNativeMethodPointer pointer);
}  // namespace VeskApiEvents

namespace veskScriptApiTypes {
inline constexpr std::u16string_view kModule = u"Vesk.System.Types";
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
std::u16string_view GetScriptSource2();
std::u16string_view GetScriptSource3();
void BindMethods(TQelRunAccess& access);
void BindClasses(TQelRunAccess& access);
// The module's rows: Table holds the classes and the families up to the name
// hash; the navigation classes and the debug draw manager have a table of
// their own. The binder binds each once per image.
extern const TQelModuleTable Table;
extern const TQelModuleTable NavigationTable;
// Typed properties, component objects, the component library, queries and
// resources (VeskScriptApiTypes3.cpp).
extern const TQelModuleTable ComponentTable;
}  // namespace veskScriptApiTypes

}  // namespace vesk
