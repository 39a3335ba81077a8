#pragma once
// The basic controls: the panel (an item with a face), the label (a panel
// with a text), the button (a focusable label that can open a popup menu),
// the progress bar (a panel with track panels) and the popup menu.
//
// Composite controls keep their internal panels as children and in their own
// fields; Assign copies only the source's ordinary children and rebuilds the
// internal ones, so none exists twice and none is freed twice.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/font/VEFont.h"
#include "Engine/gui/VEGUIBase.h"
#include "Engine/gui/VEGUIFace.h"
#include "Engine/foundation/util/VELiveness.h"

namespace vesk {

class TVEGUIPopupMenu;

class TVEGUIPanel : public TVEGUIItem {
 public:
  TVEGUIPanel() : TVEGUIPanel(ClassInfo()) {}
  static const TVEGUIItemClass& ClassInfo();
  const TVEGUIItemClass& ClassType() const override { return ClassInfo(); }

  void RenderContent(TVEPerfTimer* timer, TVERenderInfo* info, float alpha) override;
  void LoadFromXML(TVEGUIReader& reader, const TVEXMLElement& element) override;
  void SaveToXML(TVEXMLElement element) const override;
  // The item's Assign, then the face.
  void Assign(const TVEGUIItem* source) override;

  TVEGUIFace& Face() { return FFace; }
  const TVEGUIFace& Face() const { return FFace; }
  TVEIntRect GetContentRect() const { return BoundsRect(); }
  // Insets top, right, bottom, left.
  TVEIntRect GetInsetRect(const TGLVectorf4& insets) const;

 protected:
  explicit TVEGUIPanel(const TVEGUIItemClass& itemClass) : TVEGUIItem(itemClass) {}
 private:
  TVEGUIFace FFace;
};

class TVEGUILabel : public TVEGUIPanel {
 public:
  TVEGUILabel() : TVEGUILabel(ClassInfo()) {}
  static const TVEGUIItemClass& ClassInfo();
  const TVEGUIItemClass& ClassType() const override { return ClassInfo(); }

  void RenderContent(TVEPerfTimer* timer, TVERenderInfo* info, float alpha) override;
  void LoadFromXML(TVEGUIReader& reader, const TVEXMLElement& element) override;
  void SaveToXML(TVEXMLElement element) const override;
  void Assign(const TVEGUIItem* source) override;
  // The colour the text is drawn in now.
  const TGLVectorf4& TextColor() const;

  // Made on first use (a draw, a TextOut element, a script's handle): most
  // labels keep the default one.
  TVETextOut& TextOut();
  bool WordWrap = true;
  TGLVectorf4 Color{1, 1, 1, 1}, Hover{1, 1, 1, 1}, Focus{1, 1, 1, 1}, Disabled{1, 1, 1, 1};
  TGLVectorf4 TextBorder{};  // top, right, bottom, left
  std::string Text;

 protected:
  explicit TVEGUILabel(const TVEGUIItemClass& itemClass);
  // The label's own keys; hands back the PopupMenu element found in the same
  // pass over the children (a button reads it).
  TVEXMLElement ReadLabelKeys(TVEGUIReader& reader, const TVEXMLElement& element);

 private:
  std::unique_ptr<TVETextOut> FTextOut;  // none while it would be the default
};

class TVEGUIButton : public TVEGUILabel {
 public:
  TVEGUIButton() : TVEGUILabel(ClassInfo()) {}
  ~TVEGUIButton() override;
  static const TVEGUIItemClass& ClassInfo();
  const TVEGUIItemClass& ClassType() const override { return ClassInfo(); }

  void Click(TMouseEventData& data) override;
  void LoadFromXML(TVEGUIReader& reader, const TVEXMLElement& element) override;

  TVEGUIPopupMenu* PopupMenu() const;
  void SetPopupMenu(TVEGUIPopupMenu* menu);
  TVEPopupLocation PopupHorizont = TVEPopupLocation::plStartOuter;
  TVEPopupLocation PopupVertical = TVEPopupLocation::plStartOuter;

 private:
  TVEGUIItemRef FPopupMenu;  // not owned; none once freed
};

class TVEGUIProgressBar : public TVEGUIPanel {
 public:
  // A document cannot ask for millions of track panels.
  static constexpr std::int32_t kMaxTracks = 1024;

  TVEGUIProgressBar();
  ~TVEGUIProgressBar() override;
  static const TVEGUIItemClass& ClassInfo();
  const TVEGUIItemClass& ClassType() const override { return ClassInfo(); }

  void SetSize(const TGLVectorf3& size) override;
  void LoadFromXML(TVEGUIReader& reader, const TVEXMLElement& element) override;
  void SaveToXML(TVEXMLElement element) const override;
  void Assign(const TVEGUIItem* source) override;

  void RefreshProgressBar();
  // A fraction; with an empty range 1 at or past the maximum, else 0.
  float PercentDone() const;
  TVEGUIPanel& TrackTemplate() { return *FTemplate; }
  const std::vector<TVEGUIPanel*>& Tracks() const { return FTracks; }

  float MinPosition() const { return FMin; }
  float MaxPosition() const { return FMax; }
  float Progress() const { return FProgress; }
  float TrackDist() const { return FTrackDist; }
  std::int32_t NumItems() const { return FNumItems; }
  const TGLVectorf4& Border() const { return FBorder; }
  void SetMinPosition(float x);
  void SetMaxPosition(float x);
  void SetProgress(float x);
  void SetTrackDist(float x);
  // Above kMaxTracks: kMaxTracks.
  void SetNumItems(std::int32_t n);
  void SetBorder(const TGLVectorf4& b);
  bool IsInternalChild(const TVEGUIItem* item) const override;

 private:
  void CreateTracks();
  void FreeTracks();
  void Layout();

  std::unique_ptr<TVEGUIPanel> FTemplate;
  std::vector<TVEGUIPanel*> FTracks;
  std::int32_t FNumItems = 1;
  TGLVectorf4 FBorder{};
  float FTrackDist = 0, FMin = 0, FMax = 100, FProgress = 30;
};

class TVEGUIPopupMenuItem;

class TVEGUIPopupMenuItemList {
 public:
  TVEGUIPopupMenuItemList() = default;
  ~TVEGUIPopupMenuItemList();
  TVEGUIPopupMenuItemList(const TVEGUIPopupMenuItemList&) = delete;
  TVEGUIPopupMenuItemList& operator=(const TVEGUIPopupMenuItemList&) = delete;

  // Appends an entry wired to this list; no change notification.
  TVEGUIPopupMenuItem* Add(std::string_view text);
  bool Delete(int index);
  void Clear();
  TVEGUIPopupMenuItem* Items(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }

  std::function<void()> OnListChanged;
  std::function<void()> OnItemClicked;

 private:
  friend class TVEGUIPopupMenuItem;
  void Changed() const {
    if (auto hook = OnListChanged) hook();
  }
  // Last first: the entries' buttons were added to their parent in entry
  // order, and each leaves that list from its back in constant time.
  void FreeItems();
  std::vector<std::unique_ptr<TVEGUIPopupMenuItem>> FItems;
  // An entry's handler may free the menu.
  TVELiveness FLiveness;
};

class TVEGUIPopupMenuItem {
 public:
  explicit TVEGUIPopupMenuItem(TVEGUIPopupMenuItemList* owner = nullptr);
  // Frees the entry's button.
  ~TVEGUIPopupMenuItem();
  TVEGUIPopupMenuItem(const TVEGUIPopupMenuItem&) = delete;
  TVEGUIPopupMenuItem& operator=(const TVEGUIPopupMenuItem&) = delete;

  const std::string& Text() const { return FText; }
  void SetText(std::string_view text);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  bool Checked() const { return FChecked; }
  void SetChecked(bool value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  TVEGUIPopupMenuItemList& Children() { return FChildren; }
  TVEGUIButton* Button() const { return static_cast<TVEGUIButton*>(FButton.Get()); }
  // Raises OnClick with the entry as sender, then tells the list (which closes the menu).
  void DoClick();

  std::string OnClickName;
  std::function<void(TVEGUIPopupMenuItem* sender)> OnClick;
  std::int32_t Tag = 0;

 private:
  friend class TVEGUIPopupMenu;
  friend class TVEGUIPopupMenuItemList;
  TVEGUIPopupMenuItemList* FOwner;
  std::string FText;
  bool FEnabled = true, FChecked = false, FVisible = true;
  TVEGUIPopupMenuItemList FChildren;
  TVEGUIItemRef FButton;
};

class TVEGUIPopupMenu : public TVEGUIPopupControl {
 public:
  TVEGUIPopupMenu();
  ~TVEGUIPopupMenu() override;
  static const TVEGUIItemClass& ClassInfo();
  const TVEGUIItemClass& ClassType() const override { return ClassInfo(); }

  void LoadFromXML(TVEGUIReader& reader, const TVEXMLElement& element) override;
  void Assign(const TVEGUIItem* source) override;
  void GetContentExtent(TGLVectorf3& extent) const override;
  void Show() override;
  bool IsInternalChild(const TVEGUIItem* item) const override;
  // Binds the entries' OnClick names (the button is the script's Sender);
  // the menu's own events text is not bound.
  void BindEvents(TQelRunTime* runTime, TQelAddr instance) override;
  void Rebuild();

  TVEGUIButton& ItemTemplate() { return *FItemTemplate; }
  // The item template until a separate one is read.
  TVEGUIButton& DisabledItemTemplate() { return FSeparator ? *FSeparator : *FItemTemplate; }
  TVEGUIPanel& Background() { return *FBackground; }
  TVEGUIPopupMenuItemList& Menu() { return FMenu; }

 private:
  void BindEntries(TVEGUIPopupMenuItemList& list, TQelRunTime* runTime, TQelAddr instance,
                   const TQelMetaEntry* classMeta);
  void RemoveButtons(TVEGUIPopupMenuItemList& list);
  void CollectButtons(const TVEGUIPopupMenuItemList& list, std::vector<const TVEGUIItem*>& out) const;
  void CopyEntries(const TVEGUIPopupMenuItemList& from, TVEGUIPopupMenuItemList& to);

  TVEGUIPopupMenuItemList FMenu;
  std::unique_ptr<TVEGUIButton> FItemTemplate;
  std::unique_ptr<TVEGUIButton> FSeparator;
  TVEGUIPanel* FBackground;
};

// The panel, label, button, progress bar, edit and popup menu classes, in
// that order (RegisterGUIItemClasses calls it after registering the item).
void RegisterGUIControlClasses();

// Helpers the text controls share.
// The label's rule: hover (focus when focused) where the face has a hover
// state, else disabled, normal or focus.
const TGLVectorf4& GUIStateColor(const TVEGUIPanel& item, const TGLVectorf4& normal, const TGLVectorf4& hover,
                                 const TGLVectorf4& focus, const TGLVectorf4& disabled);
// The theme's font colours, then the children Normal, Hover, Focus, Disabled
// of a TextColor element (none keeps the theme's).
void GUIReadTextColors(const TVEGUIReader& reader, const TVEXMLElement& textColor, TGLVectorf4& normal,
                       TGLVectorf4& hover, TGLVectorf4& focus, TGLVectorf4& disabled);
// A PopupMenu element (none reads nothing): a menu found by name on the
// item's root (none leaves menu unchanged) and the two locations.
void GUIReadPopupMenu(const TVEXMLElement& popupMenu, TVEGUIItem& item, TVEGUIItemRef& menu, TVEPopupLocation& horizontal,
                      TVEPopupLocation& vertical);
// After the item Assign copied every child of source: frees the copies of
// the children that judge makes itself, at any depth.
void DropInternalCopies(TVEGUIItem* copy, const TVEGUIItem* source, const TVEGUIItem* judge);

}  // namespace vesk
