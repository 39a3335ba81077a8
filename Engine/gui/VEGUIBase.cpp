/*
 * Keeps a tree of GUI items, dispatches input to it and draws it. Each item lists its children in
 * a TVEGUIItems list and points to its parent, and a list holds exactly the items whose parent is
 * its owner. TVEGUIItemRef shares a token with its item that the item's destructor resets, so the
 * many handler calls that may free items are each followed by a check of a ref. A
 * TVEGUIEventHandler passes each event to its items' Do* methods, which find a target by capture,
 * focus or hit test and walk it up the tree, while TVEGUIManager adds one popup that closes on
 * outside clicks, Escape or focus leaving it. TVEGUIRenderer sets the projection and the
 * GUI-to-pixel scale that clipping reads, then renders the root, which recurses through visible
 * children in list order.
 */
#include "Engine/gui/VEGUIBase.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "Engine/engine/VEEngineData.h"
#include "Engine/renderer/VEGL.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/qel/QelExecution.h"
#include "Engine/component/VEComponent.h"
#include "Engine/sound/VESoundBase.h"

namespace vesk {

namespace {

// Live renderers and input adapters, so a freed item can be taken out of
// them. Rendering thread only, like everything of the GUI.
std::vector<TVEGUIRenderer*>& LiveRenderers() {
  static std::vector<TVEGUIRenderer*> list;
  return list;
}
std::vector<TVEGUIEventHandler*>& LiveEventHandlers() {
  static std::vector<TVEGUIEventHandler*> list;
  return list;
}

// Running total of list steps spent by TVEGUIItems::Detach: the backward search compares n-index
// entries and erase moves n-index-1, so detaching index 3 of 5 items adds 2*(5-3)-1 = 3; the last
// item costs 1. Relaxed order suffices for a counter that is only read.
std::atomic<std::uint64_t> detachSteps{0};

template <class T>
void EraseValue(std::vector<T*>& list, const void* value) {
  // Removes every occurrence, so a pointer added twice cannot be left behind.
  list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

// Calls a copy of the handler: the handler may free the item that holds it.
template <class Handler, class... Args>
void Raise(const Handler& handler, Args&&... args) {
  // An empty handler raises nothing.
  if (!handler) return;
  Handler call = handler;
  call(std::forward<Args>(args)...);
}

bool Alive(const TVEGUIItemRef& ref) { return ref.Get() != nullptr; }

std::int32_t ClampedSum(std::int32_t a, std::int32_t b) {
  // The sum is formed in 64 bits so it cannot overflow, then saturated: INT32_MAX + 1 gives
  // INT32_MAX.
  const std::int64_t s = std::int64_t(a) + b;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(s, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Viewport pixels per GUI unit while a renderer draws a GUI laid out at
// another size than the viewport (its Width/Height); 1 outside a renderer.
struct TGUIScale {
  // Set from viewport size / layout size, e.g. a layout of 800x450 drawn into 1600x900 gives X = Y
  // = 2.
  double X = 1, Y = 1;
};
TGUIScale& CurrentGUIScale() {
  // Process-wide; TVEGUIRenderer::Render sets it for one draw and restores the previous value
  // afterwards, so ClipRect outside a draw sees the scale of the enclosing one, or 1.
  static TGUIScale scale;
  return scale;
}

}  // namespace

std::int32_t VEGUIRound(double value) {
  // NaN gives 0; other values saturate at the int32 limits, so infinities give INT32_MIN or
  // INT32_MAX. Ties go to even: 2.5 gives 2 and 3.5 gives 4.
  if (std::isnan(value)) return 0;
  const double r = std::nearbyint(value);  // the default rounding mode: ties to even
  if (r <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (r >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

TVEGUIItemRef::TVEGUIItemRef(TVEGUIItem* item) : FItem(item) {
  // A null item leaves the ref without a token from the start.
  if (!item || item->FDestroying) return;  // a ref taken while it is freed is expired from the start
  // Made on the first ref: most items of a loaded GUI never get one.
  if (!item->FAlive) item->FAlive = std::make_shared<char>();
  FAlive = item->FAlive;
}

// --- TVEGUIItems -----------------------------------------------------------------------------

void TVEGUIItemPointers::insert(std::size_t index, TVEGUIItem* item) {
  if (FSize == FCapacity) {
    // Doubling past this point would overflow the 32-bit capacity, e.g. a full list of 4 grows to
    // 8.
    if (FCapacity > std::numeric_limits<std::uint32_t>::max() / 2) throw std::length_error("GUI child list too long");
    const std::uint32_t capacity = FCapacity * 2;
    // Uninitialised storage: only the first FSize slots are copied in and read; FInline is never
    // deleted since it is not heap storage.
    auto data = std::make_unique_for_overwrite<TVEGUIItem*[]>(capacity);
    std::copy(FData, FData + FSize, data.get());
    if (FData != FInline) delete[] FData;
    FData = data.release();
    FCapacity = capacity;
  }
  // Shifts [index, FSize) up one slot; inserting x at 1 into {a, b, c} gives {a, x, b, c}. index
  // may equal FSize to append.
  std::copy_backward(FData + index, FData + FSize, FData + FSize + 1);
  FData[index] = item;
  ++FSize;
}

void TVEGUIItemPointers::erase(std::size_t index) {
  // Moves the tail down over the slot; capacity never shrinks. index must be below FSize.
  std::copy(FData + index + 1, FData + FSize, FData + index);
  --FSize;
}

void TVEGUIItems::Detach(const TVEGUIItem* item) {
  // From the back: whoever frees many children (Clear, a popup menu's entry
  // list) frees the last one first, so this is constant there.
  if (const int index = IndexOf(item); index >= 0) {
    detachSteps.fetch_add(2 * (FItems.size() - static_cast<std::size_t>(index)) - 1, std::memory_order_relaxed);
    FItems.erase(static_cast<std::size_t>(index));
  }
}

std::uint64_t TVEGUIItems::DetachSteps() { return detachSteps.load(std::memory_order_relaxed); }

void TVEGUIItems::Add(TVEGUIItem* item) {
  // Null and already listed items are ignored, so no item appears twice.
  if (!item || IndexOf(item) >= 0) return;
  // SetParent detaches the item from its old parent and appends it here itself, so returning
  // avoids a second entry.
  if (item->Parent() != FOwner) {
    item->SetParent(FOwner);
    return;
  }
  FItems.push_back(item);
}

bool TVEGUIItems::Delete(int index) {
  if (index < 0 || index >= GetCount()) return false;
  TVEGUIItem* item = FItems[static_cast<std::size_t>(index)];
  FItems.erase(static_cast<std::size_t>(index));
  // FParent is cleared first so the destructor does not search this list again for an item already
  // erased.
  item->FParent = nullptr;
  delete item;
  return true;
}

void TVEGUIItems::Clear() {
  while (GetCount() > 0) Delete(GetCount() - 1);
}

int TVEGUIItems::IndexOf(const TVEGUIItem* item) const {
  // Searched from the back, -1 when absent; with duplicate names the name overload returns the
  // last match.
  for (int i = GetCount() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)] == item) return i;
  return -1;
}

int TVEGUIItems::IndexOf(std::string_view name) const {
  for (int i = GetCount() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)]->Name() == name) return i;
  return -1;
}

bool TVEGUIItems::Move(int oldIndex, int newIndex) {
  // Both indices are positions in the current list; newIndex is where the item ends up: Move(0, 2)
  // on {a, b, c} gives {b, c, a}.
  if (oldIndex < 0 || oldIndex >= GetCount() || newIndex < 0 || newIndex >= GetCount()) return false;
  TVEGUIItem* item = FItems[static_cast<std::size_t>(oldIndex)];
  FItems.erase(static_cast<std::size_t>(oldIndex));
  FItems.insert(static_cast<std::size_t>(newIndex), item);
  return true;
}

TVEGUIItem* TVEGUIItems::GetItemByIndex(int index) const {
  // Out-of-range indices give null instead of failing.
  return index >= 0 && index < GetCount() ? FItems[static_cast<std::size_t>(index)] : nullptr;
}

void TVEGUIItems::Assign(const TVEGUIItems& source, TVEGUIItem* owner) {
  if (&source == this) return;
  // Duplicates join their source's parent first: copy the list before it grows.
  const std::vector<TVEGUIItem*> items(source.FItems.begin(), source.FItems.end());
  // The own children are freed before the copies are made; the copies come out in the source's
  // order, appended last to owner.
  Clear();
  for (TVEGUIItem* item : items) item->Duplicate()->SetParent(owner);
}

// --- TVEGUIItem ------------------------------------------------------------------------------

const TVEGUIItemClass& TVEGUIItem::ClassInfo() {
  // Factory entry: ClassType().Create() in Duplicate builds an item of the same class through
  // this.
  static const TVEGUIItemClass info{"TVEGUIItem", "GUIItem", false,
                                    [] { return std::unique_ptr<TVEGUIItem>(new TVEGUIItem()); }};
  return info;
}

const TVEGUIItemHandlers& TVEGUIItem::Handlers() const {
  static const TVEGUIItemHandlers none;
  // Items without handlers share one static empty set, so callers never test for null.
  return FHandlers ? *FHandlers : none;
}

TVEGUIItem::TVEGUIItem(const TVEGUIItemClass& itemClass)
    : TabStop(itemClass.CanFocus), FChildren(this) {}

TVEGUIItem::~TVEGUIItem() {
  // A script still holding this item's handle gets an error, not freed memory.
  QelForgetHostObject(this);
  // Set before anything else: refs made by handlers during teardown are expired from their
  // construction on.
  FDestroying = true;
  // Resetting the shared token expires every ref taken earlier, which is what the Alive checks
  // elsewhere rely on.
  FAlive.reset();
  if (FParent) {
    FParent->FChildren.Detach(this);
    FParent = nullptr;
  }
  // Renderers and event handlers keep raw pointers, so they are cleared here rather than left
  // dangling.
  for (TVEGUIRenderer* r : LiveRenderers())
    if (static_cast<TVEGUIItem*>(r->GUIRoot) == this) r->GUIRoot = nullptr;
  for (TVEGUIEventHandler* h : LiveEventHandlers()) EraseValue(h->FItems, this);
  // Children go last: each Delete nulls the child's FParent, so they do not detach themselves from
  // this half-destroyed list.
  FChildren.Clear();
}

void TVEGUIItem::SetParent(TVEGUIItem* parent) {
  // Setting the same parent again is a no-op, so re-parenting to move an item to the end of its
  // list must go through null first.
  if (parent == FParent) return;
  if (parent == this) throw EVEGUIException("Control can not be the parent of itself");
  // Only an item with children can have a descendant: a new item (every one
  // a load makes) skips the walk up the tree.
  if (!FChildren.FItems.empty())
    for (const TVEGUIItem* p = parent; p; p = p->FParent)
      if (p == this) throw EVEGUIException("Control can not be the parent of itself");
  // After the cycle checks only; a throw leaves the item where it was.
  if (FParent) FParent->FChildren.Detach(this);
  FParent = parent;
  // A list holds exactly the items whose parent is its owner, so the item is
  // not in the new list yet: no search (it made loading large GUIs quadratic).
  if (!parent) return;
  // Appended last, so it draws on top of its siblings and is hit-tested first.
  parent->FChildren.FItems.push_back(this);
}

void TVEGUIItem::SetEnabled(bool value) {
  FEnabled = value;
  // Disabling or hiding takes focus, hover and capture from this item's subtree.
  if (!value) ReleaseInputState();
}

void TVEGUIItem::SetVisible(bool value) {
  FVisible = value;
  if (!value) ReleaseInputState();
}

// The subtree gives up the focus, the pointer and the capture, in that order.
void TVEGUIItem::ReleaseInputState() {
  // Handlers may free items on the way: each step looks again.
  const TVEGUIItemRef self(this);
  // Each getter searches only this subtree, so input held elsewhere in the tree is left alone.
  if (TVEGUIItem* f = GetFocusedCtrl()) f->SetFocused(false);
  if (!Alive(self)) return;
  if (TVEGUIItem* m = GetMouseCtrl()) m->SetMouseIn(false);
  if (!Alive(self)) return;
  if (TVEGUIItem* c = GetMouseFocus()) c->SetMouseFocus(false);
}

void TVEGUIItem::SetFocused(bool value) {
  if (value == FFocused) return;
  // Focus is single for the whole tree: the holder, searched from the root, loses it before this
  // item gains it.
  if (value) {
    const TVEGUIItemRef self(this);
    if (TVEGUIItem* f = GetRootItem()->GetFocusedCtrl()) f->SetFocused(false);
    if (!Alive(self)) return;
  }
  FFocused = value;
  if (value) {
    // The focus sound plays only on gaining focus.
    PlaySound(FocusSound);
    Raise(OnGetFocus(), this);
  } else {
    Raise(OnLostFocus(), this);
  }
}

void TVEGUIItem::SetMouseIn(bool value) {
  // Unchanged state raises no enter or leave event.
  if (value == FMouseIn) return;
  FMouseIn = value;
  if (value)
    MouseEnter();
  else
    MouseLeave();
}

void TVEGUIItem::SetSize(const TGLVectorf3& size) {
  const TGLVectorf3 old = FSize;
  // The new size is stored even when equal; only a change re-anchors the children against the old
  // and new size.
  FSize = size;
  if (Vec3Equal(old, size)) return;
  for (int i = 0; i < FChildren.GetCount(); ++i) FChildren.GetItemByIndex(i)->AnchorLayout(old, size);
}

void TVEGUIItem::PlaySound(TVESoundResource* sound) {
  // A dead sound resource or one without a URL scheme is silently skipped.
  if (!TVEComponentLibrary::IsAlive(sound) || sound->URL.Scheme.empty()) return;
  TVESoundContext& context = sound->Context();
  // BeginUpdate and EndUpdate stay paired even when creating or playing the emitter throws, which
  // is rethrown after.
  context.BeginUpdate();
  try {
    if (TVESoundEmitter* emitter = sound->NewSoundEmitter()) {
      // The emitter plays unpositioned and frees itself when done, so nothing here keeps it.
      emitter->Settings().SetUsePosition(false);
      emitter->SetAutoDestroy(true);
      emitter->Play();
    }
  } catch (...) {
    context.EndUpdate();
    throw;
  }
  context.EndUpdate();
}

void TVEGUIItem::MouseEnter() {
  PlaySound(MouseInSound);
  Raise(OnMouseEnter(), this);
}

void TVEGUIItem::MouseLeave() {
  PlaySound(MouseOutSound);
  Raise(OnMouseLeave(), this);
}

void TVEGUIItem::MouseMove(TMouseEventData& data) { Raise(OnMouseMove(), this, data); }
void TVEGUIItem::MouseDown(TMouseEventData& data) { Raise(OnMouseDown(), this, data); }
void TVEGUIItem::MouseUp(TMouseEventData& data) { Raise(OnMouseUp(), this, data); }
void TVEGUIItem::MouseWheel(TMouseEventData& data) { Raise(OnMouseWheel(), this, data); }
void TVEGUIItem::KeyDown(TKeyEventData& data) { Raise(OnKeyDown(), this, data); }
void TVEGUIItem::KeyUp(TKeyEventData& data) { Raise(OnKeyUp(), this, data); }

void TVEGUIItem::KeyPress(TKeyEventData& data) {
  PlaySound(KeyPressSound);
  Raise(OnKeyPress(), this, data);
}

void TVEGUIItem::Click(TMouseEventData&) {
  PlaySound(ClickSound);
  Raise(OnClick(), this);
}

void TVEGUIItem::RightClick(TMouseEventData&) { Raise(OnRightClick(), this); }

void TVEGUIItem::AnchorLayout(const TGLVectorf3& oldSize, const TGLVectorf3& newSize) {
  // Left and top anchors keep position and size as they are; a root item has no parent to follow.
  if (AnchorsDisabled || !FParent || FAnchors == (akLeft | akTop)) return;
  TGLVectorf3 pos = Position, size = FSize;
  // Per axis: the near anchor, the far anchor, the component.
  const struct {
    TVEAnchors nearSide, farSide;
    int axis;
  } axes[2] = {{akTop, akBottom, 1}, {akLeft, akRight, 0}};
  for (const auto& a : axes) {
    if (oldSize[a.axis] == newSize[a.axis]) continue;
    // Per axis: without the near anchor the item moves by the growth, or half of it when neither
    // side is anchored (staying centred); with both it stretches; near only leaves it. Parent
    // width 100 to 140 moves a right-anchored item by 40, an unanchored one by 20.
    float d = newSize[a.axis] - oldSize[a.axis];
    const bool nearSide = FAnchors & a.nearSide, farSide = FAnchors & a.farSide;
    if (!nearSide) {
      if (!farSide) d /= 2;
      pos[a.axis] += d;
    } else if (farSide) {
      size[a.axis] += d;
    }
  }
  // Only x and y change; z keeps its value, and SetSize passes the change on to this item's own
  // children.
  Position = {pos.x, pos.y, Position.z};
  SetSize(size);
}

void TVEGUIItem::CollectTabStops(std::vector<TVEGUIItem*>& list) {
  // Pre-order, parent before children; a disabled or hidden child hides its whole subtree from
  // Tab.
  if (CanFocus() && FEnabled && FVisible && TabStop) list.push_back(this);
  for (int i = 0; i < FChildren.GetCount(); ++i) {
    TVEGUIItem* child = FChildren.GetItemByIndex(i);
    if (child->FEnabled && child->FVisible) child->CollectTabStops(list);
  }
}

void TVEGUIItem::MoveFocus(bool forward) {
  TVEGUIItem* current = GetFocusedCtrl();
  if (!current) current = GetMouseCtrl();
  std::vector<TVEGUIItem*> stops;
  CollectTabStops(stops);
  TVEGUIItem* target = nullptr;
  if (!stops.empty()) {
    // Stable, so stops with equal TabIndex keep tree order.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const TVEGUIItem* a, const TVEGUIItem* b) { return a->TabIndex < b->TabIndex; });
    const int last = static_cast<int>(stops.size()) - 1;
    if (current) {
      const auto it = std::find(stops.begin(), stops.end(), current);
      // A current item that is no stop counts as index -1: forward goes to the first stop,
      // backward to the last.
      const int i = it == stops.end() ? -1 : static_cast<int>(it - stops.begin());
      // Wraps around: with 3 stops, forward from index 2 gives 0 and backward from 0 gives 2.
      if (forward)
        target = stops[i < 0 || i == last ? 0 : static_cast<std::size_t>(i + 1)];
      else
        target = stops[i > 0 ? static_cast<std::size_t>(i - 1) : static_cast<std::size_t>(last)];
    } else {
      target = forward ? stops.front() : stops.back();
    }
  }
  // Also covers no stops with nothing focused, both null.
  if (target == current) return;
  // Unfocusing current runs handlers that may free the target, so it is read back through the ref.
  const TVEGUIItemRef targetRef(target);
  if (current) current->SetFocused(false);
  if (TVEGUIItem* t = targetRef.Get()) t->SetFocused(true);
}

TGLVectorf3 TVEGUIItem::ClientToScreen(const TGLVectorf3& p) const {
  TGLVectorf3 r = p;
  // Adds this item's own Position and every ancestor's including the root's; ScreenToClient
  // subtracts the same chain.
  for (const TVEGUIItem* i = this; i; i = i->FParent) r = Vec3Add(r, i->Position);
  return r;
}

TGLVectorf3 TVEGUIItem::ScreenToClient(const TGLVectorf3& p) const {
  TGLVectorf3 r = p;
  for (const TVEGUIItem* i = this; i; i = i->FParent) r = Vec3Sub(r, i->Position);
  return r;
}

TVEGUIItem* TVEGUIItem::GetRootItem() {
  TVEGUIItem* i = this;
  while (i->FParent) i = i->FParent;
  return i;
}

TVEGUIItem* TVEGUIItem::GetFocusedCtrl() {
  // Descendants before the item itself, children in list order; an item counts only when itself
  // enabled and visible.
  for (TVEGUIItem* child : FChildren.FItems)
    if (TVEGUIItem* r = child->GetFocusedCtrl()) return r;
  return FFocused && FEnabled && FVisible ? this : nullptr;
}

TVEGUIItem* TVEGUIItem::GetMouseFocus() {
  // Self before children, so the outermost captured item in list order wins; GetMouseCtrl searches
  // the same way.
  if (FMouseFocus) return this;
  for (TVEGUIItem* child : FChildren.FItems)
    if (TVEGUIItem* r = child->GetMouseFocus()) return r;
  return nullptr;
}

TVEGUIItem* TVEGUIItem::GetMouseCtrl() {
  if (FMouseIn) return this;
  for (TVEGUIItem* child : FChildren.FItems)
    if (TVEGUIItem* r = child->GetMouseCtrl()) return r;
  return nullptr;
}

TVEGUIItem* TVEGUIItem::ControlBelowPos(const TGLVectorf3& pos) {
  // A disabled item, or a point outside it, excludes its whole subtree.
  if (!FEnabled || !PointInControl(pos)) return nullptr;
  // Last child first: Render draws children in list order, so the last one drawn is the topmost.
  for (int i = FChildren.GetCount() - 1; i >= 0; --i)
    if (TVEGUIItem* r = FChildren.GetItemByIndex(i)->ControlBelowPos(pos)) return r;
  return this;
}

TVEGUIItem* TVEGUIItem::FindItem(std::string_view name) {
  // Depth-first from the last child; FindControl below checks all direct children first and then
  // recurses in list order, so the two can return different items for a repeated name.
  if (FName == name) return this;
  for (int i = FChildren.GetCount() - 1; i >= 0; --i)
    if (TVEGUIItem* r = FChildren.GetItemByIndex(i)->FindItem(name)) return r;
  return nullptr;
}

TVEGUIItem* TVEGUIItem::FindControl(std::string_view name) {
  if (FName == name) return this;
  for (TVEGUIItem* child : FChildren.FItems)
    if (child->FName == name) return child;
  for (TVEGUIItem* child : FChildren.FItems)
    if (TVEGUIItem* r = child->FindControl(name)) return r;
  return nullptr;
}

bool TVEGUIItem::IsChildOf(const TVEGUIItem* base) const {
  for (const TVEGUIItem* p = FParent; p; p = p->FParent)
    if (p == base) return true;
  // Strict ancestry: an item is not a child of itself; a null base answers true for any item.
  return base == nullptr;
}

bool TVEGUIItem::PointInControl(const TGLVectorf3& pos) const {
  // Edges are inclusive on all three axes; hidden or mouse-transparent items are never hit.
  if (!FVisible || FMouseTransparent) return false;
  const TGLVectorf3 s = ClientToScreen({0, 0, 0});
  return s.x <= pos.x && pos.x <= s.x + FSize.x && s.y <= pos.y && pos.y <= s.y + FSize.y && s.z <= pos.z &&
         pos.z <= s.z + FSize.z;
}

TVEIntRect TVEGUIItem::BoundsRect() const {
  const TGLVectorf3 s = ClientToScreen({0, 0, 0});
  // The far edges are summed in double before rounding so float addition adds no error.
  return {VEGUIRound(s.x), VEGUIRound(s.y), VEGUIRound(double(s.x) + FSize.x), VEGUIRound(double(s.y) + FSize.y)};
}

void TVEGUIItem::Assign(const TVEGUIItem* source) {
  // Null throws and self-assignment is a no-op.
  if (!source) throw EVEGUIException("Incompatible class: nil");
  if (source == this) return;
  // Setters rather than fields, so hiding or disabling also releases input state as usual.
  SetName(source->FName);
  SetEnabled(source->FEnabled);
  SetVisible(source->FVisible);
  SetMouseTransparent(source->FMouseTransparent);
  Position = source->Position;
  SetSize(source->FSize);
  SetAnchors(source->FAnchors);
  AnchorsDisabled = source->AnchorsDisabled;
  ClipContent = source->ClipContent;
  ClickSound = source->ClickSound;
  FocusSound = source->FocusSound;
  MouseInSound = source->MouseInSound;
  MouseOutSound = source->MouseOutSound;
  KeyPressSound = source->KeyPressSound;
  // Joins the source's parent before the children are replaced.
  SetParent(source->FParent);
  FChildren.Assign(source->FChildren, this);
}

TVEGUIItem* TVEGUIItem::Duplicate() const {
  // Same class as this item, made by its class's factory.
  std::unique_ptr<TVEGUIItem> copy = ClassType().Create();
  try {
    copy->Assign(this);
  } catch (...) {
    // A copy that fails leaves any parent it joined before the unique_ptr frees it.
    copy->SetParent(nullptr);
    throw;
  }
  // Assign has placed the copy in this item's parent, whose list then owns it; with no parent the
  // caller owns it.
  return copy.release();
}

// --- drawing ---------------------------------------------------------------------------------

TVEIntRect TVEGUIItem::ClipRect(const TVERenderInfo& info) const {
  // Starts from the full viewport, then takes the nearest clipping ancestor's box, itself
  // intersected with its own ancestors', so nested clips narrow down.
  TVEIntRect r{0, 0, info.ViewPortX, info.ViewPortY};
  for (const TVEGUIItem* a = FParent; a; a = a->FParent)
    if (a->ClipContent) {
      r = a->ClipRect(info);
      break;
    }
  // The scissor box is in viewport pixels, the item in GUI units.
  const TGUIScale& k = CurrentGUIScale();
  const TGLVectorf3 s = ClientToScreen({0, 0, 0});
  // GUI units to pixels: at scale 2 an item at x 10, width 30 gives left 20 and right 80.
  const std::int32_t left = VEGUIRound(s.x * k.X), top = VEGUIRound(s.y * k.Y);
  const TVEIntRect mine{left, top, ClampedSum(left, VEGUIRound(FSize.x * k.X)),
                        ClampedSum(top, VEGUIRound(FSize.y * k.Y))};
  // The result may be empty, with Right not greater than Left.
  return {std::max(r.Left, mine.Left), std::max(r.Top, mine.Top), std::min(r.Right, mine.Right),
          std::min(r.Bottom, mine.Bottom)};
}

bool TVEGUIItem::ApplyClip(const TVERenderInfo& info) const {
  const TVEIntRect r = ClipRect(info);
  // Widths are taken in 64 bits so extreme edges cannot overflow; an empty box returns false and
  // the item is not drawn.
  if (r.Right - std::int64_t(r.Left) <= 0 || r.Bottom - std::int64_t(r.Top) <= 0) return false;
  // GL counts scissor rows from the bottom: top 10, bottom 50 in a 600 high viewport gives y 550
  // and height 40.
  gl::Scissor(r.Left, info.ViewPortY - r.Bottom, r.Right - r.Left, r.Bottom - r.Top);
  VERenderState().SetEnabled(GL_SCISSOR_TEST, true);
  return true;
}

void TVEGUIItem::Render(TVEPerfTimer* timer, TVERenderInfo* info, float alpha) {
  // The negated comparisons also skip NaN sizes.
  if (!FVisible || !(FSize.x > 0) || !(FSize.y > 0)) return;
  const bool clip = ClipContent && info;
  if (clip && !ApplyClip(*info)) return;
  const bool rotated = !Vec3Equal(Rotation, TGLVectorf3{});
  TGLVectorf3 c{};
  if (rotated) {
    // The centre is RotationCenter as a fraction of the size, in root coordinates; the rotations
    // are undone below in reverse order, so no matrix push is needed.
    c = ClientToScreen(Vec3Mul(RotationCenter, FSize));
    glTranslatef(c.x, c.y, c.z);
    glRotatef(Rotation.x, 1, 0, 0);
    glRotatef(Rotation.y, 0, 1, 0);
    glRotatef(Rotation.z, 0, 0, 1);
    glTranslatef(-c.x, -c.y, -c.z);
  }
  const float z = Position.z;
  if (z != 0) glTranslatef(0, 0, z);
  // Alpha multiplies down the tree: 0.5 here with a child's MasterAlpha 0.5 draws the child at
  // 0.25.
  const float a = alpha * MasterAlpha;
  RenderContent(timer, info, a);
  // Children draw in list order after the item's own content, so later ones cover earlier ones.
  for (int i = 0; i < FChildren.GetCount(); ++i) {
    TVEGUIItem* child = FChildren.GetItemByIndex(i);
    if (child->FVisible) child->Render(timer, info, a);
  }
  if (z != 0) glTranslatef(0, 0, -z);
  if (rotated) {
    glTranslatef(c.x, c.y, c.z);
    glRotatef(-Rotation.z, 0, 0, 1);
    glRotatef(-Rotation.y, 0, 1, 0);
    glRotatef(-Rotation.x, 1, 0, 0);
    glTranslatef(-c.x, -c.y, -c.z);
  }
  if (clip) {
    // Restores the nearest clipping ancestor's box for the remaining siblings, or turns scissoring
    // off when there is none or its box is empty.
    const TVEGUIItem* ancestor = FParent;
    while (ancestor && !ancestor->ClipContent) ancestor = ancestor->FParent;
    if (!ancestor || !ancestor->ApplyClip(*info)) VERenderState().SetEnabled(GL_SCISSOR_TEST, false);
  }
}

// --- input -----------------------------------------------------------------------------------

namespace {

// Calls op on target, then on its parents, while the event is not handled.
// A freed item ends the walk.
template <class Data, class Op>
void Bubble(TVEGUIItem* target, Data& data, Op op) {
  while (!data.Handled && target) {
    // Whether op freed the item is checked before its parent is read.
    const TVEGUIItemRef ref(target);
    op(target, data);
    target = ref.Get();
    if (!target) return;
    target = target->Parent();
  }
}

}  // namespace

// The item under the pointer becomes the mouse control.
void TVEGUIItem::MouseInUpdate(TVEGUIItem* hit) {
  TVEGUIItem* old = GetMouseCtrl();
  if (hit == old) return;
  // The old item's leave handlers may free the hit item, hence the ref.
  const TVEGUIItemRef hitRef(hit);
  if (old) old->SetMouseIn(false);
  if (TVEGUIItem* h = hitRef.Get()) h->SetMouseIn(true);
}

void TVEGUIItem::DoMouseMove(TMouseEventData& data) {
  // A captured item gets every move with no hit test and no hover change.
  TVEGUIItem* target = GetMouseFocus();
  if (!target) {
    const TVEGUIItemRef self(this);
    // Window coordinates become a point at z 0.
    const TVEGUIItemRef hit(ControlBelowPos({float(data.X), float(data.Y), 0}));
    MouseInUpdate(hit.Get());
    if (!Alive(self)) return;
    target = hit.Get();
  }
  Bubble(target, data, [](TVEGUIItem* t, TMouseEventData& d) { t->MouseMove(d); });
}

void TVEGUIItem::DoMouseDown(TMouseEventData& data) {
  const TVEGUIItemRef self(this);
  TVEGUIItem* capture = GetMouseFocus();
  TVEGUIItem* target = capture;
  if (!capture) {
    // Without capture the hit item becomes hovered, captured and focused, in that order; each step
    // reads it again since handlers may free it.
    const TVEGUIItemRef hit(ControlBelowPos({float(data.X), float(data.Y), 0}));
    if (hit.Get()) {
      hit.Get()->SetMouseIn(true);
      if (hit.Get()) hit.Get()->SetMouseFocus(true);
      if (!Alive(self)) return;
      if (TVEGUIItem* f = GetFocusedCtrl()) f->SetFocused(false);
      if (hit.Get()) hit.Get()->SetFocused(true);
      if (!Alive(self)) return;
    }
    // A press over nothing reaches no item.
    target = hit.Get();
  }
  Bubble(target, data, [](TVEGUIItem* t, TMouseEventData& d) { t->MouseDown(d); });
}

void TVEGUIItem::DoMouseUp(TMouseEventData& data) {
  const TVEGUIItemRef self(this);
  const TVEGUIItemRef target(GetMouseFocus());
  TVEGUIItem* first = target.Get();
  if (!first) {
    const TVEGUIItemRef hit(ControlBelowPos({float(data.X), float(data.Y), 0}));
    MouseInUpdate(hit.Get());
    if (!Alive(self)) return;
    first = hit.Get();
  }
  Bubble(first, data, [](TVEGUIItem* t, TMouseEventData& d) { t->MouseUp(d); });
  // Capture ends only once no button is held.
  if (!Alive(self) || data.Buttons != 0) return;
  TVEGUIItem* clicked = nullptr;
  const TVEGUIItemRef capture(GetMouseFocus());
  if (capture.Get()) capture.Get()->SetMouseFocus(false);
  const TVEGUIItemRef hit(ControlBelowPos({float(data.X), float(data.Y), 0}));
  // A click needs press and release on the same item: a release elsewhere moves hover instead.
  if (hit.Get() != capture.Get()) {
    if (capture.Get()) capture.Get()->SetMouseIn(false);
    if (hit.Get()) hit.Get()->SetMouseIn(true);
  } else {
    clicked = capture.Get();
  }
  if (!clicked) return;
  // Button 0 clicks and 1 right-clicks; other buttons give no click.
  if (data.Button == 0)
    clicked->Click(data);
  else if (data.Button == 1)
    clicked->RightClick(data);
}

void TVEGUIItem::DoMouseWheel(TMouseEventData& data) {
  const TVEGUIItemRef self(this);
  TVEGUIItem* old = GetMouseCtrl();
  // The wheel is hit-tested even while a button is captured, and moves hover to the item under the
  // pointer.
  const TVEGUIItemRef hit(ControlBelowPos({float(data.X), float(data.Y), 0}));
  TVEGUIItem* target = old;
  if (hit.Get() != old) {
    MouseInUpdate(hit.Get());
    if (!Alive(self)) return;
    target = hit.Get();
  }
  Bubble(target, data, [](TVEGUIItem* t, TMouseEventData& d) { t->MouseWheel(d); });
}

namespace {

// Key events go to the focused item and on through ancestors that are
// themselves flagged focused.
template <class Op>
void KeyWalk(TVEGUIItem* target, TKeyEventData& data, Op op) {
  while (!data.Handled && target) {
    const TVEGUIItemRef ref(target);
    // An op returning false stops the walk.
    if (!op(target, data)) return;
    target = ref.Get();
    if (!target) return;
    TVEGUIItem* parent = target->Parent();
    // Passes up only into ancestors that are focused themselves; the root's null parent ends the
    // loop.
    if (parent && !parent->Focused()) return;
    target = parent;
  }
}

}  // namespace

void TVEGUIItem::DoKeyDown(TKeyEventData& data) {
  KeyWalk(GetFocusedCtrl(), data, [](TVEGUIItem* t, TKeyEventData& d) {
    // Enter (key 13) first clicks the item with only Shift copied, Button 0, then still raises
    // KeyDown unless the click freed it.
    if (d.Key == 13) {
      TMouseEventData click{};
      click.Shift = d.Shift;
      const TVEGUIItemRef ref(t);
      t->Click(click);
      if (!ref.Get()) return false;
    }
    t->KeyDown(d);
    return true;
  });
}

void TVEGUIItem::DoKeyUp(TKeyEventData& data) {
  KeyWalk(GetFocusedCtrl(), data, [](TVEGUIItem* t, TKeyEventData& d) {
    t->KeyUp(d);
    return true;
  });
}

void TVEGUIItem::DoKeyPress(TKeyEventData& data) {
  KeyWalk(GetFocusedCtrl(), data, [](TVEGUIItem* t, TKeyEventData& d) {
    t->KeyPress(d);
    return true;
  });
}

// --- TVEGUIPopupControl ----------------------------------------------------------------------

const TVEGUIItemClass& TVEGUIPopupControl::ClassInfo() {
  static const TVEGUIItemClass info{"TVEGUIPopupControl", "GUIItem", false,
                                    [] { return std::unique_ptr<TVEGUIItem>(new TVEGUIPopupControl()); }};
  return info;
}

TVEGUIPopupControl::~TVEGUIPopupControl() {
  // Clears the manager's pointer so it never points at a freed popup.
  if (FManager && FManager->FPopupCtrl == this) FManager->FPopupCtrl = nullptr;
}

void TVEGUIPopupControl::GetContentExtent(TGLVectorf3& extent) const {
  // Only grows the values passed in, so the caller's start values are a lower bound: a child at
  // (10, 5) sized (40, 20) makes at least (50, 25).
  for (int i = 0; i < Children().GetCount(); ++i) {
    const TVEGUIItem* child = Children().GetItemByIndex(i);
    for (int axis = 0; axis < 3; ++axis)
      extent[axis] = std::max(extent[axis], child->Position[axis] + child->Size()[axis]);
  }
}

void TVEGUIPopupControl::Show() {
  const TVEGUIItemRef self(this);
  SetVisible(true);
  // Focus only if showing did not free the popup; Hide's SetVisible releases the popup's input
  // state.
  if (Alive(self)) SetFocused(true);
}

void TVEGUIPopupControl::Hide() { SetVisible(false); }

TGLVectorf3 TVEGUIPopupControl::GetPopupLocation(TVEGUIItem* sender, TVEPopupLocation horizontal,
                                                 TVEPopupLocation vertical) const {
  TGLVectorf3 e{};
  GetContentExtent(e);
  const TGLVectorf3 s = sender ? sender->Size() : TGLVectorf3{};
  // Sender width 100, popup width 40: plStartOuter gives -40, plMiddle 30, plStopInner 60,
  // plStopOuter 100.
  auto place = [](TVEPopupLocation l, float size, float extent) {
    switch (l) {
      case TVEPopupLocation::plStartOuter: return -extent;
      case TVEPopupLocation::plStartInner: return 0.0f;
      case TVEPopupLocation::plMiddle: return size / 2 - extent / 2;
      case TVEPopupLocation::plStopInner: return size - extent;
      case TVEPopupLocation::plStopOuter: return size;
    }
    return 0.0f;
  };
  const TGLVectorf3 p{place(horizontal, s.x, e.x), place(vertical, s.y, e.y), 0};
  // Without a sender the offsets are returned as they are.
  return sender ? sender->ClientToScreen(p) : p;
}

bool TVEGUIPopupControl::Popup(TVEGUIItem* sender, const TGLVectorf3& position) {
  if (!sender) return false;
  // Popups need a TVEGUIManager at the sender's root.
  auto* manager = dynamic_cast<TVEGUIManager*>(sender->GetRootItem());
  if (!manager) return false;
  TGLVectorf3 e{};
  GetContentExtent(e);
  // Content under one unit, or NaN, is refused.
  if (!(e.x >= 1) || !(e.y >= 1)) return false;
  float x = position.x, y = position.y;
  // Overflowing the right or bottom edge flips to the other side, clamped at 0: width 800, x 780,
  // extent 100 gives 680.
  if (position.x + e.x > manager->Size().x) x = std::max(0.0f, position.x - e.x);
  if (position.y + e.y > manager->Size().y) y = std::max(0.0f, position.y - e.y);
  SetSize(e);
  Position = {x, y, position.z};
  manager->SetPopupCtrl(this);
  return true;
}

bool TVEGUIPopupControl::Popup(TVEGUIItem* sender, TVEPopupLocation horizontal, TVEPopupLocation vertical) {
  return Popup(sender, GetPopupLocation(sender, horizontal, vertical));
}

// --- TVEGUIManager ---------------------------------------------------------------------------

const TVEGUIItemClass& TVEGUIManager::ClassInfo() {
  static const TVEGUIItemClass info{"TVEGUIManager", "GUIItem", false,
                                    [] { return std::unique_ptr<TVEGUIItem>(new TVEGUIManager()); }};
  return info;
}

TVEGUIManager::~TVEGUIManager() {
  if (FPopupCtrl) FPopupCtrl->FManager = nullptr;
  FPopupCtrl = nullptr;
}

void TVEGUIManager::SetPopupCtrl(TVEGUIPopupControl* popup) {
  if (popup == FPopupCtrl) return;
  const TVEGUIItemRef self(this), popupRef(popup);
  // The old popup is unlinked on both sides before any handler runs, and loses its lost-focus
  // handler.
  if (TVEGUIPopupControl* old = FPopupCtrl) {
    FPopupCtrl = nullptr;
    old->FManager = nullptr;
    old->SetOnLostFocus(nullptr);
    // Detaching first makes the reattach move it to the end of the manager's children, since
    // SetParent to the same parent does nothing.
    old->SetParent(nullptr);
    old->SetParent(this);
    old->Hide();
    if (!Alive(self)) return;
  }
  // Null only closes; a popup freed by the old one's handlers is not opened.
  if (!popup || !popupRef.Get()) return;
  FPopupCtrl = popup;
  popup->FManager = this;
  if (TVEGUIItem* f = GetFocusedCtrl()) f->SetFocused(false);
  if (!Alive(self) || !popupRef.Get()) return;
  // Last child again: drawn on top and hit-tested first.
  popup->SetParent(nullptr);
  popup->SetParent(this);
  popup->Show();
}

void TVEGUIManager::MoveFocus(bool forward) {
  // While a popup is open, Tab cycles only inside it.
  if (FPopupCtrl)
    FPopupCtrl->MoveFocus(forward);
  else
    TVEGUIItem::MoveFocus(forward);
}

void TVEGUIManager::DoMouseDown(TMouseEventData& data) {
  if (FPopupCtrl) {
    TVEGUIItem* hit = ControlBelowPos({float(data.X), float(data.Y), 0});
    // A press on another item outside the popup closes it first; a press on nothing leaves it
    // open.
    if (hit && hit != FPopupCtrl && !hit->IsChildOf(FPopupCtrl)) {
      const TVEGUIItemRef self(this);
      SetPopupCtrl(nullptr);
      if (!Alive(self)) return;
    }
  }
  TVEGUIItem::DoMouseDown(data);
}

template <class Op>
void TVEGUIManager::WithPopupFocusCheck(Op op) {
  const TVEGUIItemRef self(this);
  // Focus before the key is taken only when a popup is open.
  const TVEGUIItemRef before(FPopupCtrl ? GetFocusedCtrl() : nullptr);
  const bool open = FPopupCtrl != nullptr;
  op();
  if (!Alive(self) || !open || !FPopupCtrl) return;
  TVEGUIItem* after = GetFocusedCtrl();
  // Closes the popup when the key moved focus out of it, or left nothing focused.
  if (after != before.Get() && (!after || !after->IsChildOf(FPopupCtrl))) SetPopupCtrl(nullptr);
}

void TVEGUIManager::DoKeyDown(TKeyEventData& data) {
  // Escape (27) with a popup open closes it and consumes the key; Key and Char are cleared.
  if (data.Key == 27 && FPopupCtrl) {
    data.Handled = true;
    data.Key = 0;
    data.Char = 0;
    SetPopupCtrl(nullptr);
    return;
  }
  WithPopupFocusCheck([&] { TVEGUIItem::DoKeyDown(data); });
}

void TVEGUIManager::DoKeyUp(TKeyEventData& data) {
  WithPopupFocusCheck([&] { TVEGUIItem::DoKeyUp(data); });
}

void TVEGUIManager::DoKeyPress(TKeyEventData& data) {
  WithPopupFocusCheck([&] { TVEGUIItem::DoKeyPress(data); });
}

// --- TVEGUIEventHandler ----------------------------------------------------------------------

TVEGUIEventHandler::TVEGUIEventHandler() { LiveEventHandlers().push_back(this); }

// Registered from its constructor so item destructors can strip themselves from FItems.
TVEGUIEventHandler::~TVEGUIEventHandler() { EraseValue(LiveEventHandlers(), this); }

template <class Data>
void TVEGUIEventHandler::Forward(Data& data, void (TVEGUIItem::*op)(Data&)) {
  // Freed items leave the list at once; refs keep the walk off them.
  std::vector<TVEGUIItemRef> items;
  items.reserve(FItems.size());
  for (TVEGUIItem* item : FItems) items.emplace_back(item);
  for (const TVEGUIItemRef& ref : items) {
    TVEGUIItem* item = ref.Get();
    if (!item) continue;
    (item->*op)(data);
    // Items go in list order; the first one that handles the event ends it.
    if (data.Handled) return;
  }
}

void TVEGUIEventHandler::MouseDown(TMouseEventData& e) { Forward(e, &TVEGUIItem::DoMouseDown); }
void TVEGUIEventHandler::MouseUp(TMouseEventData& e) { Forward(e, &TVEGUIItem::DoMouseUp); }
void TVEGUIEventHandler::MouseMove(TMouseEventData& e) { Forward(e, &TVEGUIItem::DoMouseMove); }
void TVEGUIEventHandler::MouseWheel(TMouseEventData& e) { Forward(e, &TVEGUIItem::DoMouseWheel); }
void TVEGUIEventHandler::KeyDown(TKeyEventData& e) { Forward(e, &TVEGUIItem::DoKeyDown); }
void TVEGUIEventHandler::KeyPress(TKeyEventData& e) { Forward(e, &TVEGUIItem::DoKeyPress); }
void TVEGUIEventHandler::KeyUp(TKeyEventData& e) { Forward(e, &TVEGUIItem::DoKeyUp); }

void TVEGUIEventHandler::Add(TVEGUIItem* item) {
  // Null and duplicate items are ignored.
  if (item && IndexOf(item) < 0) FItems.push_back(item);
}

bool TVEGUIEventHandler::Delete(int index) {
  if (index < 0 || index >= GetCount()) return false;
  FItems.erase(FItems.begin() + index);
  return true;
}

int TVEGUIEventHandler::IndexOf(const TVEGUIItem* item) const {
  for (int i = GetCount() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)] == item) return i;
  return -1;
}

TVEGUIItem* TVEGUIEventHandler::GetItem(int index) const {
  return index >= 0 && index < GetCount() ? FItems[static_cast<std::size_t>(index)] : nullptr;
}

// --- TVEGUIRenderer --------------------------------------------------------------------------

TVEGUIRenderer::TVEGUIRenderer(TVEEngineData* engineData) : FEngineData(engineData) {
  // Registered so a freed root item clears GUIRoot.
  LiveRenderers().push_back(this);
  if (engineData) engineData->GUIRenderer().Add(this);
}

TVEGUIRenderer::~TVEGUIRenderer() {
  VEForgetHostObject(this);
  EraseValue(LiveRenderers(), this);
  // The engine data may already be freed, hence the liveness check.
  if (TVEComponentLibrary::IsAlive(FEngineData)) FEngineData->GUIRenderer().Remove(this);
}

bool TVEGUIRenderer::LayoutSize(std::int32_t viewportWidth, std::int32_t viewportHeight, std::int32_t& width,
                                std::int32_t& height) const {
  if (viewportWidth <= 0 || viewportHeight <= 0) return false;
  // Width 800, Height 0 on a 1920x1080 viewport gives height round(1080/1920*800) = 450.
  width = Width >= 1 ? Width : viewportWidth;
  if (Height >= 1)
    height = Height;
  else if (Width >= 1)
    height = VEGUIRound(double(viewportHeight) / double(viewportWidth) * width);
  else
    height = viewportHeight;
  return true;
}

void TVEGUIRenderer::Render(TVEPerfTimer* timer, TVERenderInfo* info) {
  if (!GUIRoot || !info) return;
  std::int32_t w = 0, h = 0;
  if (!LayoutSize(info->ViewPortX, info->ViewPortY, w, h)) return;
  TVERenderState& state = VERenderState();
  glBindTexture(GL_TEXTURE_2D, 0);
  state.UseProgram(0);
  // Resizing runs anchor layout and handlers that may free the root, whose destructor clears
  // GUIRoot.
  GUIRoot->SetSize({float(w), float(h), 0});
  if (!GUIRoot) return;
  state.SetMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  state.SetMatrixMode(GL_PROJECTION);
  // Both matrices are pushed here and popped at the end.
  glPushMatrix();
  if (Perspective) {
    info->BeginGUIPerspective(w, h);
  } else {
    info->BeginOrtho(0, w, 0, h, 1, -1);
    glLoadIdentity();
  }
  if (!Culling) state.SetEnabled(GL_CULL_FACE, false);
  // Without depth testing items cover each other in drawing order only.
  state.SetEnabled(GL_DEPTH_TEST, false);
  struct ScaleScope {
    TGUIScale saved = CurrentGUIScale();
    ~ScaleScope() { CurrentGUIScale() = saved; }
  } scope;
  if (w > 0 && h > 0) CurrentGUIScale() = {double(info->ViewPortX) / w, double(info->ViewPortY) / h};
  GUIRoot->Render(timer, info, 1.0f);
  state.SetEnabled(GL_DEPTH_TEST, true);
  if (!Culling) state.SetEnabled(GL_CULL_FACE, true);
  state.SetMatrixMode(GL_PROJECTION);
  glPopMatrix();
  state.SetMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// --- class registry --------------------------------------------------------------------------

namespace {
std::unique_ptr<TVEGUIObjectClassList>& ClassListInstance() {
  // Created on the first registration; Instance is null before it.
  static std::unique_ptr<TVEGUIObjectClassList> list;
  return list;
}
}  // namespace

TVEGUIObjectClassList* TVEGUIObjectClassList::Instance() { return ClassListInstance().get(); }

void TVEGUIObjectClassList::RegisterGUIItemClass(const TVEGUIItemClass& itemClass) {
  auto& list = ClassListInstance();
  if (!list) list = std::make_unique<TVEGUIObjectClassList>();
  list->Add(itemClass);
}

void TVEGUIObjectClassList::Add(const TVEGUIItemClass& itemClass) {
  // Braces, not make_unique: clang does not build an aggregate from parentheses yet.
  if (IndexOf(itemClass.Name) < 0)
    FCells.push_back(std::unique_ptr<TVEGUIItemClassCell>(new TVEGUIItemClassCell{&itemClass}));
}

int TVEGUIObjectClassList::IndexOf(std::string_view name) const {
  // Searched from the back, -1 when absent.
  for (int i = Count() - 1; i >= 0; --i)
    if (FCells[static_cast<std::size_t>(i)]->Class->Name == name) return i;
  return -1;
}

PVEGUIItemClass TVEGUIObjectClassList::GetItemByIndex(int index) const {
  return index >= 0 && index < Count() ? FCells[static_cast<std::size_t>(index)].get() : nullptr;
}

void RegisterGUIControlClasses();  // VEGUIControls.cpp
void RegisterGUIListControlClasses();  // VEGUIListControls.cpp

void RegisterGUIItemClasses() {
  // The base class first, then the control and list classes.
  TVEGUIObjectClassList::RegisterGUIItemClass(TVEGUIItem::ClassInfo());
  RegisterGUIControlClasses();
  RegisterGUIListControlClasses();
}

}  // namespace vesk
