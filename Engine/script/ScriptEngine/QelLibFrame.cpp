/*
 * Binds a script module's declarative tables into a run image and registers the module's method
 * units with the unit manager. Method rows become routines once per image, and only for keys the
 * image declares external. Class rows are bound only when the image holds the module, while
 * exception rows are registered regardless.
 */
#include "Engine/script/ScriptEngine/QelLibFrame.h"

namespace vesk {

void QelBindMethodTable(TQelRunAccess& access, const TQelModuleTable& table) {
  if (!access.HasUnit(table.Module)) return;
  // Every unit of a module runs the module's binder; the table is added once.
  if (!access.Image().FirstBinding(&table)) return;
  for (const TQelMethodRow& row : table.Methods) {
    // Only keys the image declares as externals get a routine.
    if (!access.HasNativeCall(row.Key, table.Module)) continue;
    // The image stores the freshly made routine, and the key's method slot points at it.
    access.SetMethod(row.Key, table.Module, access.Image().AddRoutine(row.Make()));
  }
}

void QelBindClassTable(TQelRunAccess& access, const TQelModuleTable& table) {
  if (!access.HasUnit(table.Module)) return;
  for (const TQelClassRow& row : table.Classes) access.RegisterClass(row.HostClass, row.ScriptClass, table.Module);
}

void QelBindExceptionTable(TQelRunAccess& access, const TQelModuleTable& table) {
  for (const TQelClassRow& row : table.Exceptions)
    access.RegisterException(row.HostClass, row.ScriptClass, table.Module);
}

void QelRegisterUnit(const TQelUnitSpec& spec) {
  auto* u = new TQelMethodUnit;
  const std::u16string_view source = spec.Source;
  // The lambda captures only a view, so spec.Source must outlive the unit.
  u->OnSource = [source](std::u16string& s) { s = source; };
  u->MethodBinder = spec.Methods;
  u->ExceptionRegistrar = spec.Exceptions;
  u->ClassRegistrar = spec.Classes;
  u->SetName(std::u16string(spec.Module));
  u->OrderNumber = spec.Order;
  TQelUnitManager::RegisterUnit(u);
}

}  // namespace vesk
