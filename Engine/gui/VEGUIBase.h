#pragma once
// The GUI item model: a tree of items with position and size in GUI pixels
// (origin top left, y downward, a child relative to its parent), visibility,
// enabled state, keyboard focus, mouse state, anchors, tab order, master
// alpha, theme sounds and event handlers; the manager that is a GUI's root
// and holds its open popup; the input adapter that feeds engine input to
// items; and the render hook that draws a manager every frame.
//
// Ownership: a parent owns its children. An item without a parent belongs to
// whoever made it; an item's destructor detaches it from its parent and clears
// every non-owning link to it (the manager's popup, the lists of the input
// adapters, the renderers' roots), so nothing dangles. Everything runs on the
// thread that renders and delivers input.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/foundation/events/VEEventHandler.h"
#include "Engine/gui/VEGUIFace.h"
#include "Engine/view/VERenderEventHandler.h"
#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/foundation/util/VEXML.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVEEngineData;
class TVEGUIItem;
class TVEGUIManager;
class TVEPerfTimer;
class TVERenderInfo;
class TVESoundResource;
class TVEGUIReader;
class TQelMetaEntry;
class TQelRunTime;
using TQelAddr = std::uint32_t;  // a script address, as the script heap defines it
class TVEGUIThemes;
struct TVEURL;

using TVEGUIName = std::string;
using TNotifyEvent = std::function<void(TVEGUIItem* sender)>;
using TVEMouseEvent = std::function<void(TVEGUIItem* sender, TMouseEventData& data)>;
using TVEKeyEvent = std::function<void(TVEGUIItem* sender, TKeyEventData& data)>;

// A set of anchors in one byte.
using TVEAnchors = std::uint8_t;
inline constexpr TVEAnchors akLeft = 1, akTop = 2, akRight = 4, akBottom = 8;

struct TVEIntRect {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  friend bool operator==(const TVEIntRect&, const TVEIntRect&) = default;
};

// Nearest integer, ties to even; NaN gives 0 and values beyond the 32-bit
// range give its ends.
std::int32_t VEGUIRound(double value);

// A class of items as the registry and the XML reader know it.
struct TVEGUIItemClass {
  std::string Name;          // "TVEGUIPanel"
  std::string FriendlyName;  // "Panel"
  bool CanFocus = false;
  std::unique_ptr<TVEGUIItem> (*Create)() = nullptr;
};

// Stands for an item without keeping it alive: Get() is none once it is freed.
// Dispatch holds items this way, since a handler may free any of them.
class TVEGUIItemRef {
 public:
  TVEGUIItemRef() = default;
  explicit TVEGUIItemRef(TVEGUIItem* item);
  TVEGUIItem* Get() const { return FAlive.expired() ? nullptr : FItem; }

 private:
  TVEGUIItem* FItem = nullptr;
  std::weak_ptr<void> FAlive;
};

// The pointers of a child list: up to three inside the list, more on the
// heap. Most items have no children or a few, and a heap block per parent
// was an allocation and a free of its own when a GUI file loads and goes.
class TVEGUIItemPointers {
 public:
  static constexpr std::uint32_t kInline = 3;
  TVEGUIItemPointers() = default;
  ~TVEGUIItemPointers() {
    if (FData != FInline) delete[] FData;
  }
  // FData may point into the object itself.
  TVEGUIItemPointers(const TVEGUIItemPointers&) = delete;
  TVEGUIItemPointers& operator=(const TVEGUIItemPointers&) = delete;

  TVEGUIItem** begin() { return FData; }
  TVEGUIItem** end() { return FData + FSize; }
  TVEGUIItem* const* begin() const { return FData; }
  TVEGUIItem* const* end() const { return FData + FSize; }
  std::size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  TVEGUIItem* operator[](std::size_t index) const { return FData[index]; }
  void push_back(TVEGUIItem* item) { insert(FSize, item); }
  // index <= size().
  void insert(std::size_t index, TVEGUIItem* item);
  // index < size().
  void erase(std::size_t index);

 private:
  TVEGUIItem** FData = FInline;
  std::uint32_t FSize = 0;
  std::uint32_t FCapacity = kInline;
  TVEGUIItem* FInline[kInline];
};

// A child list: ordered, no duplicates, owning.
class TVEGUIItems {
 public:
  explicit TVEGUIItems(TVEGUIItem* owner) : FOwner(owner) {}
  ~TVEGUIItems() {
    VEForgetHostObject(this);
    Clear();
  }
  TVEGUIItems(const TVEGUIItems&) = delete;
  TVEGUIItems& operator=(const TVEGUIItems&) = delete;

  // Makes the item a child of the list's owner (last), unless it is one.
  void Add(TVEGUIItem* item);
  // Detaches the item and frees it; false out of range.
  bool Delete(int index);
  // Deletes from the last index to the first.
  void Clear();
  // Both search from the last index to the first; -1 when absent.
  int IndexOf(const TVEGUIItem* item) const;
  int IndexOf(std::string_view name) const;
  bool Move(int oldIndex, int newIndex);
  int GetCount() const { return static_cast<int>(FItems.size()); }
  TVEGUIItem* Owner() const { return FOwner; }
  TVEGUIItem* GetItemByIndex(int index) const;
  TVEGUIItem* GetItemByName(std::string_view name) const { return GetItemByIndex(IndexOf(name)); }
  // Frees the items, then appends a duplicate of each source item, parented to owner.
  void Assign(const TVEGUIItems& source, TVEGUIItem* owner);
  // Entries looked at and moved to detach items, over every list; tests
  // compare it across sizes.
  static std::uint64_t DetachSteps();

 private:
  friend class TVEGUIItem;
  // Takes the item out of the list without freeing it.
  void Detach(const TVEGUIItem* item);
  TVEGUIItem* FOwner;
  TVEGUIItemPointers FItems;
};

// An item's event handlers, kept out of line (see TVEGUIItem::OnClick).
struct TVEGUIItemHandlers {
  TNotifyEvent OnMouseEnter, OnMouseLeave, OnGetFocus, OnLostFocus;
  TVEMouseEvent OnMouseMove, OnMouseDown, OnMouseUp, OnMouseWheel;
  TNotifyEvent OnClick, OnRightClick;
  TVEKeyEvent OnKeyDown, OnKeyUp, OnKeyPress;
};

class TVEGUIItem {
 public:
  TVEGUIItem() : TVEGUIItem(ClassInfo()) {}
  virtual ~TVEGUIItem();
  TVEGUIItem(const TVEGUIItem&) = delete;
  TVEGUIItem& operator=(const TVEGUIItem&) = delete;

  static const TVEGUIItemClass& ClassInfo();
  virtual const TVEGUIItemClass& ClassType() const { return ClassInfo(); }
  const std::string& FriendlyClassName() const { return ClassType().FriendlyName; }
  bool CanFocus() const { return ClassType().CanFocus; }

  // Raises "Control can not be the parent of itself" for the item itself and
  // for any of its descendants (a cycle would never end a walk up the tree).
  // Without a parent the item belongs to the caller again.
  virtual void SetParent(TVEGUIItem* parent);
  virtual void SetName(std::string_view name) { FName = name; }
  virtual void SetEnabled(bool value);
  virtual void SetVisible(bool value);
  virtual void SetFocused(bool value);
  virtual void SetMouseFocus(bool value) { FMouseFocus = value; }
  virtual void SetMouseIn(bool value);
  virtual void SetMouseTransparent(bool value) { FMouseTransparent = value; }
  virtual void SetSize(const TGLVectorf3& size);
  virtual void SetAnchors(TVEAnchors anchors) { FAnchors = anchors; }

  // Raisers: sound first where the item has one, then the handler.
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual void MouseMove(TMouseEventData& data);
  virtual void MouseDown(TMouseEventData& data);
  virtual void MouseUp(TMouseEventData& data);
  virtual void MouseWheel(TMouseEventData& data);
  virtual void KeyDown(TKeyEventData& data);
  virtual void KeyUp(TKeyEventData& data);
  virtual void KeyPress(TKeyEventData& data);
  virtual void Click(TMouseEventData& data);
  virtual void RightClick(TMouseEventData& data);
  virtual void RenderContent(TVEPerfTimer* timer, TVERenderInfo* info, float alpha) {}
  virtual void AnchorLayout(const TGLVectorf3& oldParentSize, const TGLVectorf3& newParentSize);
  virtual void MoveFocus(bool forward);
  virtual TVEIntRect BoundsRect() const;
  virtual bool PointInControl(const TGLVectorf3& pos) const;
  virtual void Render(TVEPerfTimer* timer, TVERenderInfo* info, float alpha);
  // Input entry points of a root item; Handled stops propagation.
  virtual void DoMouseMove(TMouseEventData& data);
  virtual void DoMouseDown(TMouseEventData& data);
  virtual void DoMouseUp(TMouseEventData& data);
  virtual void DoMouseWheel(TMouseEventData& data);
  virtual void DoKeyDown(TKeyEventData& data);
  virtual void DoKeyUp(TKeyEventData& data);
  virtual void DoKeyPress(TKeyEventData& data);
  // None raises "Incompatible class: nil".
  virtual void Assign(const TVEGUIItem* source);
  // A new item of the same class assigned from this one; it is a child of
  // this item's parent (or, without a parent, the caller's).
  TVEGUIItem* Duplicate() const;

  // GUI XML. A class reader calls its base class's reader first; so does a writer.
  virtual void LoadFromXML(TVEGUIReader& reader, const TVEXMLElement& element);
  virtual void SaveToXML(TVEXMLElement element) const;
  // Children a composite control makes itself: not written, not copied by
  // Assign (the control rebuilds them).
  virtual bool IsInternalChild(const TVEGUIItem*) const { return false; }

  // Binds the names of the events text to methods of the script object
  // instance, children first; a name no method matches leaves its handler.
  virtual void BindEvents(TQelRunTime* runTime, TQelAddr instance);
  virtual void BindEventsFromXML(const TVEXMLElement& element, TQelRunTime* runTime, TQelAddr instance,
                                 const TQelMetaEntry* classMeta);
  // Reads a GUI file into item; false when the file cannot be opened. Links
  // resolve only inside the file's folder (or the engine's read-only schemes).
  static bool LoadFromURL(const TVEURL& url, TVEGUIItem* item, TVEGUIThemes& themes, TVEEngineData* engineData);

  TGLVectorf3 ClientToScreen(const TGLVectorf3& p) const;
  TGLVectorf3 ScreenToClient(const TGLVectorf3& p) const;
  TVEGUIItem* GetRootItem();
  TVEGUIItem* GetFocusedCtrl();
  TVEGUIItem* GetMouseFocus();
  TVEGUIItem* GetMouseCtrl();
  TVEGUIItem* ControlBelowPos(const TGLVectorf3& pos);
  TVEGUIItem* FindItem(std::string_view name);
  TVEGUIItem* FindControl(std::string_view name);
  bool IsChildOf(const TVEGUIItem* base) const;
  void FocusNextTabStop() { MoveFocus(true); }
  void FocusPreviousTabStop() { MoveFocus(false); }
  // The clip of this item in viewport pixels, inside its nearest clipping
  // ancestor's; a renderer's GUI laid out at another size is scaled to the viewport.
  TVEIntRect ClipRect(const TVERenderInfo& info) const;

  bool Visible() const { return FVisible; }
  bool Enabled() const { return FEnabled; }
  bool MouseTransparent() const { return FMouseTransparent; }
  bool Focused() const { return FFocused; }
  bool MouseIn() const { return FMouseIn; }
  bool MouseFocus() const { return FMouseFocus; }
  TVEGUIItem* Parent() const { return FParent; }
  TVEGUIItems& Children() { return FChildren; }
  const TVEGUIItems& Children() const { return FChildren; }
  const TVEGUIName& Name() const { return FName; }
  const TGLVectorf3& Size() const { return FSize; }
  TVEAnchors Anchors() const { return FAnchors; }

  TGLVectorf3 Position{};
  float MasterAlpha = 1.0f;
  bool TabStop;
  std::int32_t TabIndex = 0;
  // Not owned; a sound freed by its library is treated as none.
  TVESoundResource* ClickSound = nullptr;
  TVESoundResource* FocusSound = nullptr;
  TVESoundResource* MouseInSound = nullptr;
  TVESoundResource* MouseOutSound = nullptr;
  TVESoundResource* KeyPressSound = nullptr;

  // Event handlers. Most items never get one, so they live in a block made
  // when the first is set; a handler never set reads as an empty one.
  const TNotifyEvent& OnMouseEnter() const { return Handlers().OnMouseEnter; }
  const TNotifyEvent& OnMouseLeave() const { return Handlers().OnMouseLeave; }
  const TNotifyEvent& OnGetFocus() const { return Handlers().OnGetFocus; }
  const TNotifyEvent& OnLostFocus() const { return Handlers().OnLostFocus; }
  const TVEMouseEvent& OnMouseMove() const { return Handlers().OnMouseMove; }
  const TVEMouseEvent& OnMouseDown() const { return Handlers().OnMouseDown; }
  const TVEMouseEvent& OnMouseUp() const { return Handlers().OnMouseUp; }
  const TVEMouseEvent& OnMouseWheel() const { return Handlers().OnMouseWheel; }
  const TNotifyEvent& OnClick() const { return Handlers().OnClick; }
  const TNotifyEvent& OnRightClick() const { return Handlers().OnRightClick; }
  const TVEKeyEvent& OnKeyDown() const { return Handlers().OnKeyDown; }
  const TVEKeyEvent& OnKeyUp() const { return Handlers().OnKeyUp; }
  const TVEKeyEvent& OnKeyPress() const { return Handlers().OnKeyPress; }
  void SetOnMouseEnter(TNotifyEvent h) { SetHandler(&TVEGUIItemHandlers::OnMouseEnter, std::move(h)); }
  void SetOnMouseLeave(TNotifyEvent h) { SetHandler(&TVEGUIItemHandlers::OnMouseLeave, std::move(h)); }
  void SetOnGetFocus(TNotifyEvent h) { SetHandler(&TVEGUIItemHandlers::OnGetFocus, std::move(h)); }
  void SetOnLostFocus(TNotifyEvent h) { SetHandler(&TVEGUIItemHandlers::OnLostFocus, std::move(h)); }
  void SetOnMouseMove(TVEMouseEvent h) { SetHandler(&TVEGUIItemHandlers::OnMouseMove, std::move(h)); }
  void SetOnMouseDown(TVEMouseEvent h) { SetHandler(&TVEGUIItemHandlers::OnMouseDown, std::move(h)); }
  void SetOnMouseUp(TVEMouseEvent h) { SetHandler(&TVEGUIItemHandlers::OnMouseUp, std::move(h)); }
  void SetOnMouseWheel(TVEMouseEvent h) { SetHandler(&TVEGUIItemHandlers::OnMouseWheel, std::move(h)); }
  void SetOnClick(TNotifyEvent h) { SetHandler(&TVEGUIItemHandlers::OnClick, std::move(h)); }
  void SetOnRightClick(TNotifyEvent h) { SetHandler(&TVEGUIItemHandlers::OnRightClick, std::move(h)); }
  void SetOnKeyDown(TVEKeyEvent h) { SetHandler(&TVEGUIItemHandlers::OnKeyDown, std::move(h)); }
  void SetOnKeyUp(TVEKeyEvent h) { SetHandler(&TVEGUIItemHandlers::OnKeyUp, std::move(h)); }
  void SetOnKeyPress(TVEKeyEvent h) { SetHandler(&TVEGUIItemHandlers::OnKeyPress, std::move(h)); }
  bool ClipContent = false;
  bool AnchorsDisabled = false;
  std::string EventsText;  // the events element, kept for later binding
  TGLVectorf3 Rotation{};
  TGLVectorf3 RotationCenter{0.5f, 0.5f, 0.5f};

 protected:
  // Derived classes pass their own class, whose CanFocus gives TabStop.
  explicit TVEGUIItem(const TVEGUIItemClass& itemClass);
  // Plays a sound once, without position, on an emitter that frees itself.
  static void PlaySound(TVESoundResource* sound);

 private:
  friend class TVEGUIItems;
  friend class TVEGUIItemRef;
  bool ApplyClip(const TVERenderInfo& info) const;
  void ReleaseInputState();
  void CollectTabStops(std::vector<TVEGUIItem*>& list);
  void MouseInUpdate(TVEGUIItem* hit);
  const TVEGUIItemHandlers& Handlers() const;
  // Clearing a handler of an item without handlers makes no block.
  template <class Handler>
  void SetHandler(Handler TVEGUIItemHandlers::*slot, Handler handler) {
    if (!FHandlers) {
      if (!handler) return;
      FHandlers = std::make_unique<TVEGUIItemHandlers>();
    }
    (*FHandlers).*slot = std::move(handler);
  }

  std::unique_ptr<TVEGUIItemHandlers> FHandlers;  // none until a handler is set
  std::shared_ptr<char> FAlive;  // the liveness token refs watch; made by the first ref
  bool FDestroying = false;
  bool FVisible = true;
  bool FEnabled = true;
  bool FMouseTransparent = false;
  TGLVectorf3 FSize{};
  bool FFocused = false;
  bool FMouseIn = false;
  bool FMouseFocus = false;
  TVEGUIItem* FParent = nullptr;
  TVEGUIItems FChildren;
  TVEGUIName FName;
  TVEAnchors FAnchors = akLeft | akTop;
};

// Creates an item of class T as the last child of parent (which owns it).
template <class T>
T* NewGUIItem(TVEGUIItem* parent) {
  auto* item = new T();
  if (parent) item->SetParent(parent);
  return item;
}

enum class TVEPopupLocation : std::uint8_t { plStartOuter, plStartInner, plMiddle, plStopInner, plStopOuter };

// An item that opens on top of a GUI, at a position computed from a sender.
class TVEGUIPopupControl : public TVEGUIItem {
 public:
  TVEGUIPopupControl() : TVEGUIItem(ClassInfo()) {}
  ~TVEGUIPopupControl() override;
  static const TVEGUIItemClass& ClassInfo();
  const TVEGUIItemClass& ClassType() const override { return ClassInfo(); }

  // Grows extent to hold every child.
  virtual void GetContentExtent(TGLVectorf3& extent) const;
  virtual void Show();
  virtual void Hide();
  // False when the sender's root is not a manager or the content is smaller
  // than a pixel; shifted left or up when it would leave the manager.
  virtual bool Popup(TVEGUIItem* sender, const TGLVectorf3& position);
  bool Popup(TVEGUIItem* sender, TVEPopupLocation horizontal, TVEPopupLocation vertical);
  TGLVectorf3 GetPopupLocation(TVEGUIItem* sender, TVEPopupLocation horizontal, TVEPopupLocation vertical) const;

 protected:
  explicit TVEGUIPopupControl(const TVEGUIItemClass& itemClass) : TVEGUIItem(itemClass) {}

 private:
  friend class TVEGUIManager;
  TVEGUIManager* FManager = nullptr;  // the manager that holds it open
};

// The root of a GUI: holds at most one open popup.
class TVEGUIManager : public TVEGUIItem {
 public:
  TVEGUIManager() : TVEGUIItem(ClassInfo()) {}
  ~TVEGUIManager() override;
  static const TVEGUIItemClass& ClassInfo();
  const TVEGUIItemClass& ClassType() const override { return ClassInfo(); }

  TVEGUIPopupControl* PopupCtrl() const { return FPopupCtrl; }
  void SetPopupCtrl(TVEGUIPopupControl* popup);

  void MoveFocus(bool forward) override;
  void DoMouseDown(TMouseEventData& data) override;
  void DoKeyDown(TKeyEventData& data) override;
  void DoKeyUp(TKeyEventData& data) override;
  void DoKeyPress(TKeyEventData& data) override;

 private:
  friend class TVEGUIPopupControl;
  // Runs the item behaviour and closes the popup when the focus left it.
  template <class Op>
  void WithPopupFocusCheck(Op op);
  TVEGUIPopupControl* FPopupCtrl = nullptr;
};

// An engine input handler that forwards input to a list of items (not owned)
// in list order, stopping after the item that set Handled.
class TVEGUIEventHandler : public TVEEventHandler {
 public:
  TVEGUIEventHandler();
  ~TVEGUIEventHandler() override;

  void MouseDown(TMouseEventData& e) override;
  void MouseUp(TMouseEventData& e) override;
  void MouseMove(TMouseEventData& e) override;
  void MouseWheel(TMouseEventData& e) override;
  void KeyDown(TKeyEventData& e) override;
  void KeyPress(TKeyEventData& e) override;
  void KeyUp(TKeyEventData& e) override;

  void Add(TVEGUIItem* item);
  bool Delete(int index);
  int IndexOf(const TVEGUIItem* item) const;
  void Clear() { FItems.clear(); }
  TVEGUIItem* GetItem(int index) const;
  int GetCount() const { return static_cast<int>(FItems.size()); }

 private:
  friend class TVEGUIItem;
  template <class Data>
  void Forward(Data& data, void (TVEGUIItem::*op)(Data&));
  std::vector<TVEGUIItem*> FItems;
};

// Draws its manager every frame, in screen space over the scene.
class TVEGUIRenderer : public TVERenderEventHandler {
 public:
  // With an engine data it joins that engine data's GUIRenderer() library
  // and leaves it again when freed.
  explicit TVEGUIRenderer(TVEEngineData* engineData = nullptr);
  ~TVEGUIRenderer() override;
  TVEGUIRenderer(const TVEGUIRenderer&) = delete;
  TVEGUIRenderer& operator=(const TVEGUIRenderer&) = delete;

  void Render(TVEPerfTimer* timer, TVERenderInfo* info) override;
  // The size the GUI is laid out at on a viewport; false for an empty viewport.
  bool LayoutSize(std::int32_t viewportWidth, std::int32_t viewportHeight, std::int32_t& width,
                  std::int32_t& height) const;

  TVEGUIManager* GUIRoot = nullptr;  // not owned; cleared when it is freed
  std::int32_t Width = 0;             // below 1: from the viewport
  std::int32_t Height = 0;            // below 1: from the viewport (its aspect when Width is set)
  bool Perspective = false;
  bool Culling = true;

 private:
  TVEEngineData* FEngineData;
};

// The process-wide registry of item classes, in registration order.
struct TVEGUIItemClassCell {
  const TVEGUIItemClass* Class;
};
using PVEGUIItemClass = TVEGUIItemClassCell*;

class TVEGUIObjectClassList {
 public:
  // None before the first registration.
  static TVEGUIObjectClassList* Instance();
  static void RegisterGUIItemClass(const TVEGUIItemClass& itemClass);
  // Appends unless a class of that name is registered.
  void Add(const TVEGUIItemClass& itemClass);
  // From the last entry to the first; exact, case-sensitive; -1 when absent.
  int IndexOf(std::string_view name) const;
  PVEGUIItemClass GetItemByIndex(int index) const;
  PVEGUIItemClass GetItemByName(std::string_view name) const { return GetItemByIndex(IndexOf(name)); }
  int Count() const { return static_cast<int>(FCells.size()); }
  void Clear() { FCells.clear(); }

 private:
  std::vector<std::unique_ptr<TVEGUIItemClassCell>> FCells;
};

// Registers the item classes of this library (start-up, once per process;
// later calls change nothing). The manager and the popup control stay
// unregistered, so documents cannot create them.
void RegisterGUIItemClasses();

}  // namespace vesk
