#pragma once
// The layout containers: the list box, which stacks rows made from template
// rows, scrolls them by an offset, hides those outside its view and reports
// a row click as a selection; and the stack panel, which sizes and places
// its children along one axis from per-child entries.
//
// A list box's rows are its children and are also held, in order, by its
// Items list, which frees them; a row freed on its own leaves the list.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Engine/gui/VEGUIControls.h"

namespace vesk {

class TVEGUIListBoxList;

class TVEGUIListBoxRow : public TVEGUIPanel {
 public:
  TVEGUIListBoxRow() : TVEGUIPanel(ClassInfo()) {}
  ~TVEGUIListBoxRow() override;
  static const TVEGUIItemClass& ClassInfo();
  const TVEGUIItemClass& ClassType() const override { return ClassInfo(); }

  // Tells OnSizeChanged when the size really changes.
  void SetSize(const TGLVectorf3& size) override;
  // In a list: the sound, the list's selection, then OnClick.
  void Click(TMouseEventData& data) override;

  std::function<void()> OnSizeChanged;
  // The template the row was made from by AddItem; -1 for any other row.
  std::int32_t TemplateIndex = -1;

 private:
  friend class TVEGUIListBoxList;
  friend class TVEGUIListBox;
  TVEGUIListBoxList* FList = nullptr;
};

class TVEGUIListBoxList {
 public:
  // Rows are parented to parent (none for a list of templates).
  explicit TVEGUIListBoxList(TVEGUIItem* parent) : FParent(parent) {}
  // Frees every row, without notifying.
  ~TVEGUIListBoxList();
  TVEGUIListBoxList(const TVEGUIListBoxList&) = delete;
  TVEGUIListBoxList& operator=(const TVEGUIListBoxList&) = delete;

  // Takes the row: hidden, parented, wired to the list's notifications.
  void Add(TVEGUIListBoxRow* row);
  // Detaches and frees the row; nothing out of range.
  void Delete(int index);
  void Clear();
  // Raises EVEGUIException for an index out of range.
  void Exchange(int a, int b);
  void BeginUpdate() { ++FUpdateCount; }
  // Notifies when the count is back at 0.
  void EndUpdate();
  bool Updating() const { return FUpdateCount > 0; }
  TVEGUIListBoxRow* Items(int index) const;
  int Count() const { return static_cast<int>(FRows.size()); }
  int IndexOf(const TVEGUIListBoxRow* row) const;
  TVEGUIItem* Parent() const { return FParent; }
  std::int32_t SelectionIndex = -1;

  std::function<void()> OnListChanged;
  std::function<void()> OnSelect;

 private:
  friend class TVEGUIListBoxRow;
  void Changed();
  void Forget(const TVEGUIListBoxRow* row);

  TVEGUIItem* FParent;
  std::vector<TVEGUIListBoxRow*> FRows;
  std::int32_t FUpdateCount = 0;
};

class TVEGUIListBox : public TVEGUIPanel {
 public:
  // Rows a document may make: templates times rows, counted in items.
  static constexpr std::int64_t kMaxLoadedItems = 1 << 20;

  TVEGUIListBox();
  ~TVEGUIListBox() override;
  static const TVEGUIItemClass& ClassInfo();
  const TVEGUIItemClass& ClassType() const override { return ClassInfo(); }

  void SetSize(const TGLVectorf3& size) override;
  void MouseWheel(TMouseEventData& data) override;
  void Render(TVEPerfTimer* timer, TVERenderInfo* info, float alpha) override;
  void LoadFromXML(TVEGUIReader& reader, const TVEXMLElement& element) override;
  void BindEventsFromXML(const TVEXMLElement& element, TQelRunTime* runTime, TQelAddr instance,
                         const TQelMetaEntry* classMeta) override;
  // Copies the ordinary children and the templates, then makes each row of
  // the source once again (from its template where it has one).
  void Assign(const TVEGUIItem* source) override;
  bool IsInternalChild(const TVEGUIItem* item) const override;

  // A row made from template t; none (and nothing added) without one.
  TVEGUIListBoxRow* AddItem(int templateIndex);
  void ScrollVertical(float delta) { Scroll(0, delta); }
  void ScrollHorizontal(float delta) { Scroll(delta, 0); }
  void Scroll(float dx, float dy);
  void BeginUpdate() { FItems.BeginUpdate(); }
  void EndUpdate() { FItems.EndUpdate(); }
  // Offsets are 0 or negative, kept within the content.
  void SetScrollOffset(TGLVectorf2 offset);

  std::int32_t SelectionIndex() const { return FItems.SelectionIndex; }
  float ContentWidth() const { return FContentWidth; }
  float ContentHeight() const { return FContentHeight; }
  TVEGUIListBoxList& Templates() { return FTemplates; }
  const TVEGUIListBoxList& Templates() const { return FTemplates; }
  TVEGUIListBoxList& Items() { return FItems; }
  const TGLVectorf2& ScrollOffset() const { return FScrollOffset; }
  bool HorizontalScroll() const { return FHorizontalScroll; }
  void SetHorizontalScroll(bool value);
  // No setter: smooth scrolling stays off in this system.
  bool SmoothScroll() const { return FSmoothScroll; }

  float ScrollDelta = 10;
  TNotifyEvent OnSelectionChanged;

 private:
  void UpdateContent();
  // Places the rows with the list's notifications held; true when a row's
  // size changed on the way (the content is then measured again).
  bool PlaceRowsHeld(const TGLVectorf2& offset);
  void PlaceRows(const TGLVectorf2& offset);

  float FContentHeight = 0, FContentWidth = 0;
  TVEGUIListBoxList FItems;
  TVEGUIListBoxList FTemplates;
  TGLVectorf2 FScrollOffset{};
  bool FHorizontalScroll = false;
  bool FSmoothScroll = false;
  TGLVectorf2 FScrollVelocity{};
  bool FPlacing = false;
  bool FRowResized = false;
  float FPlacedWidth = 0, FPlacedHeight = 0;  // the rows as the last placing left them
};

struct TVEGUIStackValue {
  float Value = 0;
  bool IsPercent = false;  // a fraction of the panel: 0.5 is half
};

struct TVEGUIStackEntry {
  bool SavedAnchorsDisabled = false;  // the child's flag while the panel resizes
  TVEGUIStackValue Size{50, false};
  TVEGUIStackValue Min{0, false};
  TVEGUIStackValue Max{1, true};
  float Left = 0, Top = 0, Right = 0, Bottom = 0;  // border
};

enum class TVEGUIStackAlignment : std::uint8_t { Vertical, Horizontal };

class TVEGUIStackPanel : public TVEGUIItem {
 public:
  TVEGUIStackPanel() : TVEGUIItem(ClassInfo()) {}
  ~TVEGUIStackPanel() override;
  static const TVEGUIItemClass& ClassInfo();
  const TVEGUIItemClass& ClassType() const override { return ClassInfo(); }

  // Lays the children out by their entries, not by their anchors.
  void SetSize(const TGLVectorf3& size) override;
  void LoadFromXML(TVEGUIReader& reader, const TVEXMLElement& element) override;
  // The item's Assign, then the alignment and a copy of each entry.
  void Assign(const TVEGUIItem* source) override;

  // Takes the entry; the children are laid out unless updating.
  void AddEntry(std::unique_ptr<TVEGUIStackEntry> entry);
  void DeleteEntry(int index);
  void ClearEntries();
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  TVEGUIStackEntry* GetItem(int index) const;
  int EntryCount() const { return static_cast<int>(FEntries.size()); }
  // Entry i sizes and places child i.
  void LayoutEntries();

  TVEGUIStackAlignment Alignment = TVEGUIStackAlignment::Vertical;

 private:
  std::vector<std::unique_ptr<TVEGUIStackEntry>> FEntries;
  std::int32_t FUpdateCount = 0;
};

// "Vertical" or "Horizontal", without regard to case or surrounding blanks;
// anything else is Vertical.
TVEGUIStackAlignment GUIStackAlignmentFromText(std::string_view text);

// The list box row, list box and stack panel classes, in that order.
void RegisterGUIListControlClasses();

}  // namespace vesk
