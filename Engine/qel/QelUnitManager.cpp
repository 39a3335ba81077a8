/*
 * Keeps one process-wide unit manager and runs the binding passes of its registered native units
 * against a run access. QelRegisterUnit builds a one-part method unit from a spec and hands it to
 * RegisterUnit, which creates the manager on first use and keeps the units sorted by order number.
 * BindAll binds the methods once per image under the image's bind lock, then rebuilds the
 * exception class library and after it the class library. The class pass copies the exception
 * classes in first, so it must run after the exception pass.
 */
#include "Engine/qel/QelUnitManager.h"

#include <algorithm>
#include <mutex>

#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {
// Registration runs during start-up; the lock only keeps module initialisers
// on other threads from racing the first creation.
std::recursive_mutex gInstanceLock;
// The manager in use, whether the host constructed it or Instance did; gOwned holds only the one
// that Instance creates.
TQelUnitManager* gInstance = nullptr;
std::unique_ptr<TQelUnitManager> gOwned;
}  // namespace

void TQelMethodUnit::SetModuleName(std::int32_t, std::u16string name) {
  // The hash is taken before the name is moved into the member, since the moved-from string would
  // hash differently.
  nameHash_ = MakeNameHash(name);
  moduleName_ = std::move(name);
}

void TQelMethodUnit::BindExceptions(std::int32_t, TQelRunAccess& access) {
  if (ExceptionRegistrar) ExceptionRegistrar(access);
}

void TQelMethodUnit::BindClasses(std::int32_t, TQelRunAccess& access) {
  if (ClassRegistrar) ClassRegistrar(access);
}

void TQelMethodUnit::BindMethods(std::int32_t, TQelRunAccess& access) {
  if (MethodBinder) MethodBinder(access);
}

std::u16string TQelMethodUnit::GetUnitSource(std::int32_t) const {
  if (!OnSource) throw EQelNullReferenceError("No source assigned to unit " + EncodeUTF8(moduleName_));
  std::u16string source;
  OnSource(source);
  return source;
}

void TQelMethodUnit::SpareOperation(std::int32_t, void* argument) {
  if (OnSpare) OnSpare(argument);
}

void QelRegisterUnit(const TQelUnitSpec& spec) {
  auto* u = new TQelMethodUnit;
  const std::u16string_view source = spec.Source;
  // The lambda copies the view, not the text, so the spec's source must outlive the unit.
  u->OnSource = [source](std::u16string& s) { s = source; };
  u->MethodBinder = spec.Methods;
  u->ExceptionRegistrar = spec.Exceptions;
  u->ClassRegistrar = spec.Classes;
  // SetName goes through SetModuleName with part 0, so the name hash is set along with the name.
  u->SetName(std::u16string(spec.Module));
  u->OrderNumber = spec.Order;
  TQelUnitManager::RegisterUnit(u);
}

TQelUnitManager::TQelUnitManager() {
  std::lock_guard lock(gInstanceLock);
  // A second construction throws, which keeps the manager single; Instance constructs only when
  // none is registered.
  if (gInstance) throw EQelException("You can not create several instances of the unit manager");
  gInstance = this;
}

TQelUnitManager::~TQelUnitManager() {
  std::lock_guard lock(gInstanceLock);
  // Only the registered instance clears the pointer, so destroying a rejected or stale object
  // leaves the live one in place.
  if (gInstance == this) gInstance = nullptr;
}

TQelUnitManager& TQelUnitManager::Instance() {
  std::lock_guard lock(gInstanceLock);
  // The constructor stores the new object in gInstance, so the reference returned below is the
  // owned manager.
  if (!gInstance) gOwned = std::make_unique<TQelUnitManager>();
  return *gInstance;
}

void TQelUnitManager::RegisterUnit(TQelManagedUnit* unit) {
  if (unit) Instance().Add(unit);
}

void TQelUnitManager::Add(TQelManagedUnit* unit) {
  // A pointer already held is ignored, so the vector never owns one unit twice.
  if (IndexOf(unit) >= 0) return;
  units_.emplace_back(unit);
  // Re-sorted on every add so GetUnit indices follow order numbers: orders 5, default and 2 give
  // 2, 5, default, because kDefaultOrder is the largest int.
  Sort();
}

void TQelUnitManager::Sort() {
  // Stable, so units of equal number keep their registration order.
  std::stable_sort(units_.begin(), units_.end(),
                   [](const auto& a, const auto& b) { return a->OrderNumber < b->OrderNumber; });
}

TQelManagedUnit* TQelUnitManager::GetUnit(std::int32_t index) const {
  // A negative or too large index gives nullptr rather than throwing.
  return index >= 0 && index < Count() ? units_[static_cast<std::size_t>(index)].get() : nullptr;
}

std::int32_t TQelUnitManager::IndexOf(const TQelManagedUnit* unit) const {
  for (std::size_t i = 0; i < units_.size(); ++i)
    if (units_[i].get() == unit) return static_cast<std::int32_t>(i);
  return -1;
}

void TQelUnitManager::BindAllMethods(TQelRunAccess& access) {
  for (const auto& u : units_)
    for (std::int32_t p = 0; p < u->PartCount(); ++p) u->BindMethods(p, access);
}

void TQelUnitManager::BindAllExceptions(TQelRunAccess& access) {
  // The exception library starts empty on every pass, so the registrars run again for each run
  // access.
  access.ExceptionClassLib().Clear();
  Sort();
  for (const auto& u : units_)
    for (std::int32_t p = 0; p < u->PartCount(); ++p) u->BindExceptions(p, access);
  access.ExceptionClassLib().Sort();
}

void TQelUnitManager::BindAllClasses(TQelRunAccess& access) {
  // The exception classes stay in the class library: the check of native
  // object parameters looks them up there.
  TQelRegisteredClassLib& classes = access.ClassLib();
  // The class library is cleared and then seeded with every registered exception class pair before
  // the units add their own classes.
  classes.Clear();
  const TQelRegisteredClassLib& exceptions = access.ExceptionClassLib();
  for (std::int32_t i = 0; i < exceptions.Count(); ++i)
    classes.Register(exceptions.GetItem(i)->HostClass, exceptions.GetItem(i)->ScriptClass);
  Sort();
  for (const auto& u : units_)
    for (std::int32_t p = 0; p < u->PartCount(); ++p) u->BindClasses(p, access);
  classes.Sort();
}

void TQelUnitManager::BindAll(TQelRunAccess& access) {
  {
    // Run times on other threads may be given the same image at once.
    std::lock_guard<std::mutex> l(access.Image().BindLock());
    // The flag is read and set under the same lock, so only one thread binds the methods of an
    // image.
    if (!access.Image().MethodsBound) {
      BindAllMethods(access);
      access.Image().MethodsBound = true;
    }
  }
  // This order is required: BindAllClasses copies the exception library that this pass fills.
  BindAllExceptions(access);
  BindAllClasses(access);
}

}  // namespace vesk
