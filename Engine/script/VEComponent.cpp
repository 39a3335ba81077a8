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
