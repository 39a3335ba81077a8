#include "Engine/script/VEComponent.h"

#include "Engine/script/ScriptEngine/QelExecution.h"

namespace vesk {

TVEComponentObject::TVEComponentObject(std::string_view name) {
  SetName(name);  // the base's, as construction is not finished
  TVEComponentLibrary::GetInstance().Register(this);
}

TVEComponentObject::~TVEComponentObject() {
  if (OnDestroy) OnDestroy(*this);
  TVEComponentLibrary::GetInstance().Unregister(this);
  // A script still holding the object gets a run-time error from now on.
  QelForgetHostObject(this);
}

void TVEComponentObject::SetName(std::string_view name) {
  FName = name;
  FNameHash = StringHash(name, false);
  if (FNameIndex) FNameIndex->Invalidate();
}

void TVEComponentNameIndex::Track(const TVEComponentObject& item, int position) const {
  item.FNameIndex = const_cast<TVEComponentNameIndex*>(this);
  FPositions.insert_or_assign(item.Name(), position);
}

void TVEComponentNameIndex::Appended(TVEComponentObject& item, int position) {
  std::lock_guard lock(FLock);
  // An invalid index files the entry when it is built again.
  if (FValid) Track(item, position);
}

void TVEComponentNameIndex::Invalidate() {
  std::lock_guard lock(FLock);
  FValid = false;
  FPositions.clear();
}

TVEComponentLibrary& TVEComponentLibrary::GetInstance() {
  // Never destroyed: objects freed during static destruction still unregister.
  static auto* library = new TVEComponentLibrary;
  return *library;
}

void TVEComponentLibrary::Register(TVEComponentObject* object) {
  std::lock_guard lock(FLock);
  FObjects.insert(object);
}

void TVEComponentLibrary::Unregister(TVEComponentObject* object) {
  std::lock_guard lock(FLock);
  FObjects.erase(object);
}

bool TVEComponentLibrary::Contains(const TVEComponentObject* object) const {
  std::lock_guard lock(FLock);
  return FObjects.count(object) != 0;
}

std::size_t TVEComponentLibrary::Count() const {
  std::lock_guard lock(FLock);
  return FObjects.size();
}

}  // namespace vesk
