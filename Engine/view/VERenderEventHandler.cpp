/*
 * Keeps an ordered list of handlers it does not own and forwards Render and Process to each one
 * that is non-null and enabled; lookups and deletion by index ignore out-of-range indices.
 */
#include "Engine/view/VERenderEventHandler.h"

#include <algorithm>

namespace vesk {

int TVERenderEventHandlerLib::Add(TVERenderEventHandler* item) {
  FItems.push_back(item);
  // Duplicates are allowed, so this is the new entry's position, while IndexOf and Remove find the
  // first copy.
  return Count() - 1;
}

void TVERenderEventHandlerLib::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  FItems.erase(FItems.begin() + index);
}

int TVERenderEventHandlerLib::IndexOf(const TVERenderEventHandler* item) const {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TVERenderEventHandlerLib::Render(TVEPerfTimer* perfTimer, TVERenderInfo* renderInfo) {
  for (TVERenderEventHandler* h : FItems)
    if (h && h->Enabled) h->Render(perfTimer, renderInfo);
}

void TVERenderEventHandlerLib::Process() {
  for (TVERenderEventHandler* h : FItems)
    if (h && h->Enabled) h->Process();
}

TVERenderEventHandler* TVERenderEventHandlerLib::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return FItems[static_cast<std::size_t>(index)];
}

}  // namespace vesk
