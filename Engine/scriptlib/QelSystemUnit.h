#pragma once
// The core of module "System" (uQelSystemUnit): the root of host-backed
// classes TExternalObject, the class queries of TClass and TExternalClass,
// and the platform's persistent-object class TPersistent.
#include <cstdint>
#include <string>
#include <string_view>

#include "Engine/scriptlib/QelLibFrame.h"

namespace vesk {

namespace QelSystemClasses {
extern const TQelNativeClass Persistent;
// What a script holds for a host class (TExternalObject.ClassType).
extern const TQelNativeClass ClassReference;
}  // namespace QelSystemClasses

// The platform's persistent object: copies itself from another through the
// virtual Assign; the base copies nothing and says so.
class TPersistent : public TQelHostObject {
 public:
  TPersistent() { HostClass = &QelSystemClasses::Persistent; }
  virtual ~TPersistent() = default;
  // EConvertError naming both classes when neither side can copy.
  virtual void Assign(TPersistent* source);
  virtual std::u16string GetNamePath() const;

 protected:
  // Source's half of Assign: copies itself into dest, or raises.
  virtual void AssignTo(TPersistent* dest) const;
  [[noreturn]] void AssignError(const TPersistent* source) const;
};

template <>
struct TQelHostType<TQelHostObject> {
  static const TQelNativeClass& Class() { return QelHostClasses::Object; }
};
template <>
struct TQelHostType<TPersistent> {
  static const TQelNativeClass& Class() { return QelSystemClasses::Persistent; }
};

// The script's word for a host class, one per class and run time; nil for nil.
std::uint32_t QelHostClassHandle(TQelExecutionData& data, const TQelNativeClass* hostClass);
// The class behind such a word; nil for 0; EInvalidCast for another object.
const TQelNativeClass* QelHostClassOfHandle(TQelExecutionData& data, std::uint32_t handle);

namespace uQelSystemUnit {
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
void BindClasses(TQelRunAccess& access);
extern const TQelModuleTable Table;
}  // namespace uQelSystemUnit

}  // namespace vesk
