/*
 * Shared GUI test helpers: a focusable item class, a maker for named, placed and sized children,
 * and a hook that writes every event of an item to a string log.
 */
#pragma once
// Items and helpers shared by the GUI tests.
#include <string>
#include <vector>

#include "Engine/gui/VEGUIBase.h"

namespace vesk::test {

// An item that takes part in tab order.
class TFocusItem : public TVEGUIItem {
 public:
  // The class record is built once, on the first call, and is shared by ClassInfo and ClassType.
  // Its factory makes a new TFocusItem.
  static const TVEGUIItemClass& ClassInfo() {
    static const TVEGUIItemClass info{"TFocusItem", "FocusItem", true,
                                      [] { return std::unique_ptr<TVEGUIItem>(new TFocusItem()); }};
    return info;
  }
  TFocusItem() : TVEGUIItem(ClassInfo()) {}
  const TVEGUIItemClass& ClassType() const override { return ClassInfo(); }
};

template <class T = TVEGUIItem>
T* Child(TVEGUIItem* parent, const std::string& name, TGLVectorf3 pos = {}, TGLVectorf3 size = {}) {
  // The item is created under the parent through NewGUIItem, then given its name, position and
  // size in that order.
  T* item = NewGUIItem<T>(parent);
  item->SetName(name);
  item->Position = pos;
  item->SetSize(size);
  return item;
}

// Writes "<name> <event>" for every handler of the item.
inline void LogEvents(TVEGUIItem* item, std::vector<std::string>& log) {
  // The name is copied once here, so log lines keep the name the item had when it was hooked. The
  // log is captured by reference, so it must outlive the item's handlers.
  const std::string n = item->Name();
  auto note = [&log, n](const char* what) { return [&log, n, what](TVEGUIItem*) { log.push_back(n + " " + what); }; };
  auto mouse = [&log, n](const char* what) {
    return [&log, n, what](TVEGUIItem*, TMouseEventData&) { log.push_back(n + " " + what); };
  };
  auto key = [&log, n](const char* what) {
    // Key lines also carry the key code as a number, as in "F keydown 13".
    return [&log, n, what](TVEGUIItem*, TKeyEventData& d) { log.push_back(n + " " + what + " " + std::to_string(d.Key)); };
  };
  item->SetOnMouseEnter(note("enter"));
  item->SetOnMouseLeave(note("leave"));
  item->SetOnGetFocus(note("focus"));
  item->SetOnLostFocus(note("unfocus"));
  item->SetOnClick(note("click"));
  item->SetOnRightClick(note("rightclick"));
  item->SetOnMouseMove(mouse("move"));
  item->SetOnMouseDown(mouse("down"));
  item->SetOnMouseUp(mouse("up"));
  item->SetOnMouseWheel(mouse("wheel"));
  item->SetOnKeyDown(key("keydown"));
  item->SetOnKeyUp(key("keyup"));
  item->SetOnKeyPress(key("keypress"));
}

}  // namespace vesk::test
