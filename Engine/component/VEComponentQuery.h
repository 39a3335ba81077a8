#pragma once
// Queries over the registered component objects: by engine class, name,
// attached script class and caller tests, over the whole library or over
// the result of a previous query.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/component/VEComponent.h"
#include "Engine/foundation/util/VELists.h"

namespace vesk {

class TVEComponentFilter {
 public:
  virtual ~TVEComponentFilter() = default;
  virtual bool Test(TVEComponentObject& object) = 0;
};

// The object is of the class or derives from it (the test says which).
class TVEComponentFilterType : public TVEComponentFilter {
 public:
  using TIsA = std::function<bool(const TVEComponentObject&)>;
  explicit TVEComponentFilterType(TIsA isA) : FIsA(std::move(isA)) {}
  bool Test(TVEComponentObject& object) override { return FIsA && FIsA(object); }

 private:
  TIsA FIsA;
};

class TVEComponentFilterName : public TVEComponentFilter {
 public:
  explicit TVEComponentFilterName(std::string_view name);
  bool Test(TVEComponentObject& object) override;

 private:
  std::string FName;
  std::uint32_t FHash;
};

// The object holds a script component of the class, live or not.
class TVEComponentFilterComponent : public TVEComponentFilter {
 public:
  explicit TVEComponentFilterComponent(std::string_view scriptClass) : FScriptClass(scriptClass) {}
  bool Test(TVEComponentObject& object) override;

 private:
  std::string FScriptClass;
};

class TVEComponentFilterCallback : public TVEComponentFilter {
 public:
  using TEvent = std::function<bool(TVEComponentFilter& sender, TVEComponentObject& object)>;
  explicit TVEComponentFilterCallback(TEvent event) : FEvent(std::move(event)) {}
  bool Test(TVEComponentObject& object) override { return FEvent(*this, object); }

 private:
  TEvent FEvent;
};

// Passes when empty or when any filter passes.
class TVEComponentFilterCollection {
 public:
  void Add(std::unique_ptr<TVEComponentFilter> filter) { FItems.push_back(std::move(filter)); }
  bool Test(TVEComponentObject& object) const;
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }

 private:
  std::vector<std::unique_ptr<TVEComponentFilter>> FItems;
};

// Class, script component, name and callback filters; all must pass.
class TVEComponentQueryFilter {
 public:
  static constexpr std::int32_t kClass = 0, kComponent = 1, kName = 2, kCallback = 3;
  TVEComponentFilterCollection* Filter(std::int32_t index);
  bool Test(TVEComponentObject& object) const;

 private:
  std::array<TVEComponentFilterCollection, 4> FCollections;
};

class TVEComponentQueryResult {
 public:
  TVEComponentQueryResult() : FList(new TVELinkedListCache(100), true) {}
  void Add(TVEComponentObject* object) { FList.Add(object); }
  void Clear() { FList.Clear(); }
  std::int32_t Count() const { return FList.Count(); }
  // Nil outside 0..Count-1.
  TVEComponentObject* Items(std::int32_t index) { return static_cast<TVEComponentObject*>(FList.GetItemAt(index)); }
  TVELinkedList& List() { return FList; }

 private:
  TVELinkedList FList;
};

class TVEComponentQuery {
 public:
  TVEComponentQuery() = default;
  // Scripts may hold the query and its result.
  ~TVEComponentQuery();
  TVEComponentQuery(const TVEComponentQuery&) = delete;
  TVEComponentQuery& operator=(const TVEComponentQuery&) = delete;

  TVEComponentQuery& InternalFilterAddType(TVEComponentFilterType::TIsA isA);
  template <class T>
  TVEComponentQuery& FilterAddType() {
    return InternalFilterAddType([](const TVEComponentObject& o) { return dynamic_cast<const T*>(&o) != nullptr; });
  }
  TVEComponentQuery& InternalFilterAddComponent(std::string_view scriptClass);
  TVEComponentQuery& FilterAddName(std::string_view name);
  // Nothing for an unset event.
  TVEComponentQuery& FilterAddCallback(TVEComponentFilterCallback::TEvent event);

  // The previous query's result (run again first) or every registered
  // object, under the library's lock, filtered.
  TVEComponentQuery& Execute();
  // Empties the result; the filters stay.
  void Clear() { FResult.Clear(); }
  // The filters cannot be removed.
  void ClearFilter() {}

  TVEComponentQueryResult& Result() { return FResult; }
  bool InvertFilter = false;
  TVEComponentQuery* PreviousQuery() const { return FPrevious; }
  // Raises EVEException when the chain would lead back to this query.
  void SetPreviousQuery(TVEComponentQuery* query);

 private:
  void Take(TVEComponentObject& object);

  TVEComponentQueryResult FResult;
  TVEComponentQueryFilter FFilter;
  TVEComponentQuery* FPrevious = nullptr;
};

}  // namespace vesk
