/*
 * Calls script methods behind method pointers and binds a module's declarative method, class and
 * exception tables into a run's image. Binding checks that the image has the module, then adds
 * each row's native only where the image declares that key as an external. The macro at the end
 * compiles QelNativeBound once for each signature that the header declares extern.
 */
#include "Engine/scriptlib/QelLibFrame.h"

#include "Engine/qel/QelExecution.h"

namespace vesk {

void QelCallScriptMethod(TQelExecutionData& d, const TQelNativeMethodPointer& pointer,
                         std::vector<TQelCallArg> args) {
  // Same path as a function call; the result is dropped.
  QelCallScriptFunction(d, pointer, std::move(args));
}

TQelCallResult QelCallScriptFunction(TQelExecutionData& d, const TQelNativeMethodPointer& pointer,
                                     std::vector<TQelCallArg> args) {
  // The pointer's Data is a handle; a nil or stale one finds no record and leads to the throw
  // below.
  const auto* record =
      static_cast<const TQelNativeCallList::TRecord*>(d.Handles().TryGet(pointer.Data, hkNativeCallRecord));
  const TQelMetaEntry* meta = nullptr;
  TQelAddr instance = 0;
  if (!record || !d.NativeCalls().Find(record, meta, instance) || !meta)
    throw EQelNullReferenceError("Method pointer can not be nil");
  TQelExecutionContext* context = d.CurrentContext();
  // Falls back to the context the pointer was made in when no context is running.
  if (!context) context = record->Context;
  // Methods with Self get the bound instance as their first argument.
  if (meta->HasSelf) args.insert(args.begin(), TQelCallArg::Tagged(TQelCallArg::Object, instance));
  TQelCallResult result;
  context->Call(meta, args, result);
  return result;
}

void QelBindMethodTable(TQelRunAccess& access, const TQelModuleTable& table) {
  if (!access.HasUnit(table.Module)) return;
  // Every unit of a module runs the module's binder; the table is added once.
  if (!access.Image().FirstBinding(&table)) return;
  for (const TQelMethodRow& row : table.Methods) {
    // Only keys the image declares as externals get a routine.
    if (!access.HasNativeCall(row.Key, table.Module)) continue;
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

// The natives over host routines of the shared wire signatures, compiled once.
#define VX_QEL_MAKE_BOUND(R, ...)                                                    \
  template std::unique_ptr<TQelNativeRoutine> QelNativeBound<R __VA_OPT__(, ) __VA_ARGS__>( \
      TQelHostThunk<R __VA_OPT__(, ) __VA_ARGS__>, TQelHostRoutine);
// Explicit instantiations that match the extern declarations in the header.
VX_QEL_NATIVE_SIGNATURES(VX_QEL_MAKE_BOUND)
#undef VX_QEL_MAKE_BOUND

}  // namespace vesk
