#pragma once
// Objects that join the frame without being passes: they are called when the
// map renderer draws a frame and when the level advances its simulation.
#include <vector>

#include "Engine/foundation/util/VEHostObjects.h"

namespace vesk {

class TVEPerfTimer;
class TVERenderInfo;

class TVERenderEventHandler {
 public:
  virtual ~TVERenderEventHandler() { VEForgetHostObject(this); }  // scripts hold handlers
  virtual void Render(TVEPerfTimer* perfTimer, TVERenderInfo* renderInfo) {}
  virtual void Process() {}
  bool Enabled = true;
};

// Holds handlers it does not own, in call order.
class TVERenderEventHandlerLib {
 public:
  ~TVERenderEventHandlerLib() { VEForgetHostObject(this); }
  int Add(TVERenderEventHandler* item);
  void Delete(int index);
  void Remove(TVERenderEventHandler* item) { Delete(IndexOf(item)); }
  int IndexOf(const TVERenderEventHandler* item) const;
  void Clear() { FItems.clear(); }
  // Enabled handlers only; a disabled one keeps its place.
  void Render(TVEPerfTimer* perfTimer, TVERenderInfo* renderInfo);
  void Process();
  TVERenderEventHandler* Items(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }

 private:
  std::vector<TVERenderEventHandler*> FItems;
};

}  // namespace vesk
