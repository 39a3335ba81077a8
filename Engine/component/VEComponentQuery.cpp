/*
 * Runs component queries: filters sorted into four collections are tested against component
 * objects, and the objects taken go into a result list. A collection passes if any of its filters
 * matches, and an empty one passes everything; an object must pass all four collections. A query
 * without a predecessor scans the component library under its lock. A chained query first runs its
 * previous query and filters that result instead. InvertFilter flips which objects are taken.
 */
#include "Engine/component/VEComponentQuery.h"

#include <algorithm>
#include <utility>

#include "Engine/qel/QelExecution.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

TVEComponentQuery::~TVEComponentQuery() {
  QelForgetHostObject(&FResult);
  QelForgetHostObject(this);
}

// The hash is computed once; Test rejects by hash before comparing the exact name.
TVEComponentFilterName::TVEComponentFilterName(std::string_view name) : FName(name), FHash(StringHash(name, false)) {}

bool TVEComponentFilterName::Test(TVEComponentObject& object) {
  return object.NameHash() == FHash && object.Name() == FName;
}

bool TVEComponentFilterComponent::Test(TVEComponentObject& object) {
  // Through a const object: no list is made for objects without one.
  const TVEScriptComponentList* components = std::as_const(object).Components();
  // An object without a component list never matches.
  return components && components->IndexOf(FScriptClass) >= 0;
}

bool TVEComponentFilterCollection::Test(TVEComponentObject& object) const {
  // An empty collection matches everything, so unused slots do not narrow the query.
  return FItems.empty() ||
         std::any_of(FItems.begin(), FItems.end(), [&](const auto& filter) { return filter->Test(object); });
}

TVEComponentFilterCollection* TVEComponentQueryFilter::Filter(std::int32_t index) {
  return index < 0 || index > 3 ? nullptr : &FCollections[static_cast<std::size_t>(index)];
}

bool TVEComponentQueryFilter::Test(TVEComponentObject& object) const {
  return std::all_of(FCollections.begin(), FCollections.end(), [&](const auto& c) { return c.Test(object); });
}

TVEComponentQuery& TVEComponentQuery::InternalFilterAddType(TVEComponentFilterType::TIsA isA) {
  FFilter.Filter(TVEComponentQueryFilter::kClass)->Add(std::make_unique<TVEComponentFilterType>(std::move(isA)));
  return *this;
}

TVEComponentQuery& TVEComponentQuery::InternalFilterAddComponent(std::string_view scriptClass) {
  FFilter.Filter(TVEComponentQueryFilter::kComponent)->Add(std::make_unique<TVEComponentFilterComponent>(scriptClass));
  return *this;
}

TVEComponentQuery& TVEComponentQuery::FilterAddName(std::string_view name) {
  FFilter.Filter(TVEComponentQueryFilter::kName)->Add(std::make_unique<TVEComponentFilterName>(name));
  return *this;
}

TVEComponentQuery& TVEComponentQuery::FilterAddCallback(TVEComponentFilterCallback::TEvent event) {
  // An empty callback is not added.
  if (event)
    FFilter.Filter(TVEComponentQueryFilter::kCallback)->Add(std::make_unique<TVEComponentFilterCallback>(std::move(event)));
  return *this;
}

void TVEComponentQuery::SetPreviousQuery(TVEComponentQuery* query) {
  // Execute runs the chain from its start: a loop would never end.
  for (const TVEComponentQuery* q = query; q; q = q->FPrevious)
    if (q == this) throw EVEException("A query cannot follow itself in its chain of previous queries");
  // A null query is accepted and makes Execute scan the library.
  FPrevious = query;
}

void TVEComponentQuery::Take(TVEComponentObject& object) {
  // Example: with InvertFilter false an object that passes is taken; with it true, only one that
  // fails is taken.
  if (FFilter.Test(object) != InvertFilter) FResult.Add(&object);
}

TVEComponentQuery& TVEComponentQuery::Execute() {
  // The result is rebuilt on every run.
  FResult.Clear();
  if (FPrevious) {
    // The previous query's result is recomputed before it is read.
    FPrevious->Execute();
    for (TVELinkedListNode* n = FPrevious->FResult.List().Head(); n; n = n->Next)
      Take(*static_cast<TVEComponentObject*>(n->Data));
  } else {
    // The whole scan runs inside LockedCall; the lambda ignores its void* argument, passed as
    // nullptr.
    TVEComponentLibrary::GetInstance().LockedCall(
        [this](void*, TVELinkedList& list) {
          for (TVELinkedListNode* n = list.Head(); n; n = n->Next) Take(*static_cast<TVEComponentObject*>(n->Data));
        },
        nullptr);
  }
  return *this;
}

}  // namespace vesk
