#pragma once
// The engine binding modules: registered after the script library modules,
// once per process, in the order of their source modules.
#include <cstdint>
#include <span>
#include <string_view>

namespace vesk {

struct TVeskApiUnit {
  std::u16string_view Module;
  std::int32_t Order;
  std::int32_t Text;  // which of the module's interface texts the unit hands out
};
// The units VeskRegisterScriptApi registers, in registration order.
std::span<const TVeskApiUnit> VeskScriptApiUnits();

void VeskRegisterScriptApi();

class TQelRunAccess;
// Registers the module's units of VeskScriptApiUnits(), each handing out
// source, with the module's method binder and class registrar.
void VeskRegisterModuleUnits(std::u16string_view module, std::u16string_view source,
                             void (*bindMethods)(TQelRunAccess&), void (*bindClasses)(TQelRunAccess&));
// The same for modules with several texts: each unit hands out the text its
// table row numbers.
void VeskRegisterModuleUnits(std::u16string_view module, std::u16string_view (*textOf)(int text),
                             void (*bindMethods)(TQelRunAccess&), void (*bindClasses)(TQelRunAccess&));

}  // namespace vesk
