#pragma once
// Native units: the host's side of a script unit (its source text and the
// callbacks that bind native routines, host exception classes and host
// classes to an image), and the process-wide manager that runs the binding
// passes over all of them.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/qel/QelRunAccess.h"

namespace vesk {

class TQelManagedUnit : public TQelObject {
 public:
  static constexpr std::int32_t kDefaultOrder = std::numeric_limits<std::int32_t>::max();

  virtual std::int32_t PartCount() const = 0;
  virtual std::u16string GetModuleName(std::int32_t part) const = 0;
  virtual void SetModuleName(std::int32_t part, std::u16string name) = 0;
  virtual std::uint32_t GetNameHash(std::int32_t part) const = 0;
  // Days since 1899-12-30, as the compiler's unit cache stores them.
  virtual double GetSourceDate(std::int32_t part) const = 0;
  virtual bool CanCacheSource(std::int32_t part) const = 0;
  virtual void BindExceptions(std::int32_t part, TQelRunAccess& access) = 0;
  virtual void BindClasses(std::int32_t part, TQelRunAccess& access) = 0;
  virtual std::u16string GetUnitSource(std::int32_t part) const = 0;
  virtual void SpareOperation(std::int32_t part, void* argument) = 0;
  virtual void BindMethods(std::int32_t part, TQelRunAccess& access) = 0;

  void SetName(std::u16string name) { SetModuleName(0, std::move(name)); }

  std::int32_t OrderNumber = kDefaultOrder;
};

// A native unit of one part, driven by callbacks.
class TQelMethodUnit : public TQelManagedUnit {
 public:
  using TBinder = void (*)(TQelRunAccess& access);

  std::int32_t PartCount() const override { return 1; }
  std::u16string GetModuleName(std::int32_t) const override { return moduleName_; }
  void SetModuleName(std::int32_t part, std::u16string name) override;
  std::uint32_t GetNameHash(std::int32_t) const override { return nameHash_; }
  double GetSourceDate(std::int32_t) const override { return OnSourceDate ? OnSourceDate() : 0.0; }
  bool CanCacheSource(std::int32_t) const override { return OnCanCache ? OnCanCache() : true; }
  void BindExceptions(std::int32_t, TQelRunAccess& access) override;
  void BindClasses(std::int32_t, TQelRunAccess& access) override;
  // EQelNullReferenceError when the unit has no source callback.
  std::u16string GetUnitSource(std::int32_t) const override;
  void SpareOperation(std::int32_t, void* argument) override;
  void BindMethods(std::int32_t, TQelRunAccess& access) override;

  std::function<double()> OnSourceDate;
  std::function<bool()> OnCanCache;
  std::function<void(std::u16string& source)> OnSource;
  std::function<void(void* argument)> OnSpare;
  TBinder MethodBinder = nullptr;
  TBinder ExceptionRegistrar = nullptr;
  TBinder ClassRegistrar = nullptr;

 private:
  std::u16string moduleName_;
  std::uint32_t nameHash_ = 0;
};

// One method unit of a module, as its registration routine makes it.
struct TQelUnitSpec {
  std::u16string_view Module;
  std::int32_t Order = TQelManagedUnit::kDefaultOrder;
  std::u16string_view Source;  // constant data: the unit hands it out as it is
  TQelMethodUnit::TBinder Methods = nullptr;
  TQelMethodUnit::TBinder Exceptions = nullptr;
  TQelMethodUnit::TBinder Classes = nullptr;
};
// Creates the unit, stores its callbacks, name and order number and
// registers it with the unit manager.
void QelRegisterUnit(const TQelUnitSpec& spec);

class TQelUnitManager : public TQelObject {
 public:
  // EQelException when a manager exists already.
  TQelUnitManager();
  ~TQelUnitManager() override;

  // Created on first use.
  static TQelUnitManager& Instance();
  // Takes ownership; the same object again is ignored.
  static void RegisterUnit(TQelManagedUnit* unit);

  TQelManagedUnit* GetUnit(std::int32_t index) const;
  std::int32_t IndexOf(const TQelManagedUnit* unit) const;
  std::int32_t Count() const { return static_cast<std::int32_t>(units_.size()); }

  void BindAllMethods(TQelRunAccess& access);
  void BindAllExceptions(TQelRunAccess& access);
  void BindAllClasses(TQelRunAccess& access);
  // What assigning an image does: the methods once per image (the image's
  // MethodsBound flag), the exception and class passes for every run access.
  void BindAll(TQelRunAccess& access);

 private:
  void Add(TQelManagedUnit* unit);
  void Sort();

  std::vector<std::unique_ptr<TQelManagedUnit>> units_;
};

}  // namespace vesk
