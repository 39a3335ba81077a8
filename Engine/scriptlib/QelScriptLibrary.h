#pragma once
// Start-up of the script library: registers the method units of every
// library module with the unit manager, in the order of their registering
// source modules, the threading and fiber units at their places. Engine
// binding modules register after it.
#include <cstdint>
#include <span>
#include <string_view>

namespace vesk {

// Once per process; later calls do nothing.
void QelRegisterScriptLibrary();

// The units QelRegisterScriptLibrary registers, in registration order.
struct TQelLibraryUnit {
  std::u16string_view Module;
  std::int32_t Order;
};
std::span<const TQelLibraryUnit> QelScriptLibraryUnits();

}  // namespace vesk
