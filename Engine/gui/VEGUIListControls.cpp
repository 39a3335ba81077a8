/*
 * Implements three list controls: list box rows, the row list that holds a box's rows, and a stack
 * panel that sizes and places its children by entries. A row list owns its rows and gives each row
 * the list's parent. It reports each change through OnListChanged, and a list box answers that by
 * placing its rows and measuring its content. BeginUpdate/EndUpdate pairs hold those reports back
 * until the outermost EndUpdate. Rows are copies of templates, and loading counts the items these
 * copies would make before it makes any. The stack panel defers its layout the same way.
 */
#include "Engine/gui/VEGUIListControls.h"

#include <algorithm>
#include <string>

#include "Engine/gui/VEGUIEvents.h"
#include "Engine/gui/VEGUIXML.h"
#include "Engine/foundation/util/VEStrings.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

namespace {

// The factory stored in each class info below; it makes a default-constructed control of that
// class.
template <class T>
std::unique_ptr<TVEGUIItem> MakeListControl() {
  return std::make_unique<T>();
}

// The items a copy of item makes: its subtree, and the templates of list
// boxes in it, which every copy copies too.
std::int64_t CountItems(const TVEGUIItem* item) {
  // A template with one plain child and one list-box child, which in turn holds one childless
  // template row, gives 1 + 1 + (1 + 1) = 4.
  std::int64_t n = 1;
  for (int i = 0; i < item->Children().GetCount(); ++i) n += CountItems(item->Children().GetItemByIndex(i));
  if (const auto* box = dynamic_cast<const TVEGUIListBox*>(item))
    for (int i = 0; i < box->Templates().Count(); ++i) n += CountItems(box->Templates().Items(i));
  return n;
}

}  // namespace

// --- row ---------------------------------------------------------------------

const TVEGUIItemClass& TVEGUIListBoxRow::ClassInfo() {
  static const TVEGUIItemClass info{"TVEGUIListBoxRow", "ListBoxRow", false, MakeListControl<TVEGUIListBoxRow>};
  return info;
}

// The hook is cleared first, so a row being destroyed no longer reports size changes to its list.
// A row still in a list then takes itself out, so the list keeps no pointer to a freed row.
TVEGUIListBoxRow::~TVEGUIListBoxRow() {
  OnSizeChanged = nullptr;
  if (FList) FList->Forget(this);
}

void TVEGUIListBoxRow::SetSize(const TGLVectorf3& size) {
  // An unchanged size returns before the hook. Placing rows, which resets each row's size to
  // itself when the height stays, therefore triggers no further change report.
  if (Vec3Equal(size, Size())) return;
  TVEGUIPanel::SetSize(size);
  if (auto hook = OnSizeChanged) hook();
}

// A row reports its click to its list itself: a handler per row would cost
// every row an allocation, and one bound later would lose the selection.
void TVEGUIListBoxRow::Click(TMouseEventData& data) {
  if (!FList) {
    TVEGUIPanel::Click(data);
    return;
  }
  // The reference notices when the select handler frees this row. OnClick is only called while the
  // row still exists.
  const TVEGUIItemRef self(this);
  PlaySound(ClickSound);
  TVEGUIListBoxList* list = FList;
  // The selection is set before OnSelect runs, so the handler reads the new index.
  list->SelectionIndex = list->IndexOf(this);
  if (auto hook = list->OnSelect) hook();
  if (self.Get())
    if (auto handler = OnClick()) handler(this);
}

// --- row list ----------------------------------------------------------------

TVEGUIListBoxList::~TVEGUIListBoxList() {
  // Both hooks are cleared before the rows go, so each Delete below calls back into no owner.
  VEForgetHostObject(this);
  OnListChanged = nullptr;
  OnSelect = nullptr;
  while (!FRows.empty()) Delete(Count() - 1);
}

void TVEGUIListBoxList::Changed() {
  // Changes made during an update are not queued. The final EndUpdate reports one change for all
  // of them.
  if (FUpdateCount != 0) return;
  if (auto hook = OnListChanged) hook();
}

void TVEGUIListBoxList::EndUpdate() {
  // Surplus EndUpdate calls clamp the count back to zero and still report a change.
  if (--FUpdateCount > 0) return;
  FUpdateCount = 0;
  Changed();
}

void TVEGUIListBoxList::Forget(const TVEGUIListBoxRow* row) {
  // Rows mostly go from the end (Clear, Delete of the last one).
  for (int i = Count() - 1; i >= 0; --i)
    if (FRows[std::size_t(i)] == row) {
      FRows.erase(FRows.begin() + i);
      return;
    }
}

void TVEGUIListBoxList::Add(TVEGUIListBoxRow* row) {
  // A row already in this list is ignored, and a row in another list is moved, so each row is in
  // at most one list.
  if (!row || row->FList == this) return;
  if (row->FList) row->FList->Forget(row);
  FRows.push_back(row);
  row->FList = this;
  // A new row stays hidden until placing finds it inside the box.
  row->SetVisible(false);
  row->SetParent(FParent);
  Changed();
  // From here on, every resize of the row is reported as a change of the whole list.
  row->OnSizeChanged = [this] { Changed(); };
}

void TVEGUIListBoxList::Delete(int index) {
  // An out-of-range index gives no row, and the call does nothing.
  TVEGUIListBoxRow* row = Items(index);
  if (!row) return;
  FRows.erase(FRows.begin() + index);
  // FList is cleared before delete, so the row's destructor does not search this list for itself
  // again.
  row->FList = nullptr;
  row->SetParent(nullptr);
  delete row;
  Changed();
}

void TVEGUIListBoxList::Clear() {
  // Deleting from the end keeps each erase cheap. The update brackets turn the many deletions into
  // one report.
  BeginUpdate();
  while (!FRows.empty()) Delete(Count() - 1);
  EndUpdate();
}

void TVEGUIListBoxList::Exchange(int a, int b) {
  for (int i : {a, b})
    if (i < 0 || i >= Count()) throw EVEGUIException("List index out of bounds (" + std::to_string(i) + ")");
  std::swap(FRows[std::size_t(a)], FRows[std::size_t(b)]);
  Changed();
}

TVEGUIListBoxRow* TVEGUIListBoxList::Items(int index) const {
  return index >= 0 && index < Count() ? FRows[std::size_t(index)] : nullptr;
}

int TVEGUIListBoxList::IndexOf(const TVEGUIListBoxRow* row) const {
  // Returns -1 for a row that is not in this list.
  for (int i = Count() - 1; i >= 0; --i)
    if (FRows[std::size_t(i)] == row) return i;
  return -1;
}

// --- list box ----------------------------------------------------------------

const TVEGUIItemClass& TVEGUIListBox::ClassInfo() {
  static const TVEGUIItemClass info{"TVEGUIListBox", "ListBox", false, MakeListControl<TVEGUIListBox>};
  return info;
}

// The template list has no parent, so template rows are never children of the box, and its change
// reports reach no hook.
TVEGUIListBox::TVEGUIListBox() : TVEGUIPanel(ClassInfo()), FItems(this), FTemplates(nullptr) {
  FItems.OnListChanged = [this] {
    // A row resized while the rows are placed is measured once placing
    // ends, instead of placing everything again from inside the loop.
    if (FPlacing)
      FRowResized = true;
    else
      UpdateContent();
  };
  FItems.OnSelect = [this] {
    if (auto handler = OnSelectionChanged) handler(this);
  };
  ClipContent = true;
}

TVEGUIListBox::~TVEGUIListBox() {
  // The item hooks are cleared before the rows are deleted. Deleting them therefore neither places
  // rows nor calls a selection handler on a box being destroyed.
  FTemplates.Clear();
  FItems.OnListChanged = nullptr;
  FItems.OnSelect = nullptr;
  FItems.Clear();
}

bool TVEGUIListBox::IsInternalChild(const TVEGUIItem* item) const {
  const auto* row = dynamic_cast<const TVEGUIListBoxRow*>(item);
  // Only rows of this box's own row list count; a row attached as a child some other way is an
  // ordinary child.
  return row && row->FList == &FItems;
}

TVEGUIListBoxRow* TVEGUIListBox::AddItem(int templateIndex) {
  // An index with no template gives no row.
  const TVEGUIListBoxRow* from = FTemplates.Items(templateIndex);
  if (!from) return nullptr;
  auto row = std::make_unique<TVEGUIListBoxRow>();
  // The row is filled before it is added, so the list's single change report already sees the
  // row's final size.
  row->Assign(from);
  row->TemplateIndex = templateIndex;
  // The row list owns the row from here on and frees it in Delete.
  TVEGUIListBoxRow* added = row.release();
  FItems.Add(added);
  return added;
}

void TVEGUIListBox::UpdateContent() {
  // The content is measured as the rows are placed: placing sizes them to
  // the box but keeps their heights, so only an offset reset because the
  // content fits moves them again. The result is that of measuring first.
  const TGLVectorf2 before = FScrollOffset;
  PlaceRowsHeld(FScrollOffset);
  FContentHeight = FPlacedHeight;
  FContentWidth = FPlacedWidth;
  // Content 80 high in a box 100 high resets y from, say, -30 to 0, so the rows are placed a
  // second time at offset 0.
  if (FContentWidth <= Size().x) FScrollOffset.x = 0;
  if (FContentHeight <= Size().y) FScrollOffset.y = 0;
  if (before.x != FScrollOffset.x || before.y != FScrollOffset.y) PlaceRowsHeld(FScrollOffset);
}

bool TVEGUIListBox::PlaceRowsHeld(const TGLVectorf2& offset) {
  // A call made while placing is already under way only places the rows and returns false. The
  // outermost call clears FRowResized first and reports at the end whether a row resized in
  // between.
  const bool outer = !FPlacing;
  if (outer) FRowResized = false;
  FPlacing = true;
  const float x = FHorizontalScroll ? offset.x : 0;
  float y = offset.y;
  const TGLVectorf3 size = Size();
  FPlacedWidth = 0;
  FPlacedHeight = 0;
  for (int i = 0; i < FItems.Count(); ++i) {
    TVEGUIListBoxRow* row = FItems.Items(i);
    row->Position = {x, y, 0};
    // Without horizontal scrolling, each row is stretched to the box's width and keeps its height.
    // A height changed by this sizing sets FRowResized through the hook.
    if (!FHorizontalScroll) row->SetSize({size.x, row->Size().y, row->Size().z});
    const TGLVectorf3& s = row->Size();
    FPlacedWidth = std::max(FPlacedWidth, s.x);
    FPlacedHeight += s.y;
    // A row counts as visible when any part of it touches the box, edges included: a row 20 high
    // at y = -20 is still shown.
    const bool visible = x + s.x >= 0 && x <= size.x && y + s.y >= 0 && y <= size.y;
    if (visible != row->Visible()) row->SetVisible(visible);
    y += s.y;
  }
  if (!outer) return false;
  FPlacing = false;
  return FRowResized;
}

void TVEGUIListBox::PlaceRows(const TGLVectorf2& offset) {
  // A row that resized during placing leaves the measured content stale, so the content is
  // measured again in full.
  if (PlaceRowsHeld(offset)) UpdateContent();
}

void TVEGUIListBox::SetScrollOffset(TGLVectorf2 p) {
  // Content 300 high in a box 100 high allows y from -200 to 0. When the content fits, Size minus
  // content is positive, and the min with 0 gives 0.
  p.x = std::min(std::max(p.x, Size().x - FContentWidth), 0.0f);
  p.y = std::min(std::max(p.y, Size().y - FContentHeight), 0.0f);
  FScrollOffset = p;
  PlaceRows(p);
}

void TVEGUIListBox::Scroll(float dx, float dy) {
  TGLVectorf2 base = FScrollOffset;
  // With smooth scrolling the delta goes into the velocity, not the offset. An axis moved now
  // restarts from zero velocity, while the other axis keeps its velocity.
  if (FSmoothScroll) base = {dx == 0 ? FScrollVelocity.x : 0, dy == 0 ? FScrollVelocity.y : 0};
  // An axis whose content fits inside the box is never moved.
  if (FContentHeight > Size().y && dy != 0) base.y += dy;
  if (FContentWidth > Size().x && dx != 0) base.x += dx;
  if (FSmoothScroll)
    FScrollVelocity = base;
  else
    SetScrollOffset(base);
}

void TVEGUIListBox::MouseWheel(TMouseEventData& data) {
  const TVEGUIItemRef self(this);
  TVEGUIPanel::MouseWheel(data);
  // The panel's wheel handling may free the box, and then nothing after it runs. A box whose
  // content fits ignores the wheel.
  if (!self.Get() || !(FContentHeight > Size().y)) return;
  // Ten pixels a notch, whatever ScrollDelta says.
  float d = 10.0f * float((data.WheelDelta > 0) - (data.WheelDelta < 0));
  // Under smooth scrolling the 100 becomes a velocity, which Render turns into offset over the
  // following frames.
  if (FSmoothScroll) d *= 10;
  Scroll(0, d);
}

void TVEGUIListBox::Render(TVEPerfTimer* timer, TVERenderInfo* info, float alpha) {
  if (FSmoothScroll && timer && (FScrollVelocity.x != 0 || FScrollVelocity.y != 0)) {
    const float dt = float(timer->DeltaTime());
    SetScrollOffset({FScrollOffset.x + FScrollVelocity.x * dt, FScrollOffset.y + FScrollVelocity.y * dt});
    for (float* v : {&FScrollVelocity.x, &FScrollVelocity.y}) {
      // Each frame the velocity loses dt times itself, and it stops at zero once it would change
      // sign or falls below 0.02. With dt 0.016, a velocity of 100 becomes 98.4.
      const float next = *v - dt * *v;
      *v = (next > 0) != (*v > 0) || std::abs(next) < 0.02f ? 0 : next;
    }
  }
  TVEGUIPanel::Render(timer, info, alpha);
}

void TVEGUIListBox::SetSize(const TGLVectorf3& size) {
  TVEGUIPanel::SetSize(size);
  bool reset = false;
  // A box grown large enough to fit its content drops the offset and velocity on that axis. Rows
  // are placed again only when something was reset.
  if (FContentWidth <= size.x) {
    FScrollOffset.x = FScrollVelocity.x = 0;
    reset = true;
  }
  if (FContentHeight <= size.y) {
    FScrollOffset.y = FScrollVelocity.y = 0;
    reset = true;
  }
  if (reset) PlaceRows(FScrollOffset);
}

void TVEGUIListBox::SetHorizontalScroll(bool value) {
  if (value == FHorizontalScroll) return;
  FHorizontalScroll = value;
  // Turning horizontal scrolling off places the rows again to stretch them to the box's width.
  // Turning it on moves nothing until the next placing.
  if (!value) PlaceRows(FScrollOffset);
}

void TVEGUIListBox::Assign(const TVEGUIItem* source) {
  if (source == this) return;
  // BeginUpdate before Clear folds the deleted and copied rows into one report at the end. The
  // catch ends the update too, so a throwing copy does not leave the list held.
  FItems.BeginUpdate();
  FItems.Clear();
  try {
    TVEGUIPanel::Assign(source);
    DropInternalCopies(this, source, source);
    if (const auto* box = dynamic_cast<const TVEGUIListBox*>(source)) {
      ScrollDelta = box->ScrollDelta;
      FHorizontalScroll = box->FHorizontalScroll;
      FTemplates.Clear();
      for (int i = 0; i < box->FTemplates.Count(); ++i) {
        auto copy = std::make_unique<TVEGUIListBoxRow>();
        copy->Assign(box->FTemplates.Items(i));
        FTemplates.Add(copy.release());
      }
      for (int i = 0; i < box->FItems.Count(); ++i) {
        const TVEGUIListBoxRow* row = box->FItems.Items(i);
        // A row made from a template is remade from this box's copy of that template. A row with
        // no template index, or one out of range here, is copied as it is.
        if (row->TemplateIndex >= 0 && AddItem(row->TemplateIndex)) continue;
        auto copy = std::make_unique<TVEGUIListBoxRow>();
        copy->Assign(row);
        FItems.Add(copy.release());
      }
    }
  } catch (...) {
    FItems.EndUpdate();
    throw;
  }
  FItems.EndUpdate();
}

void TVEGUIListBox::LoadFromXML(TVEGUIReader& reader, const TVEXMLElement& element) {
  TVEGUIPanel::LoadFromXML(reader, element);
  ScrollDelta = GUIAttrFloat(element, "ScrollDelta", 10);
  FItems.BeginUpdate();
  try {
    // Templates are appended, so their indices follow any templates the box already has.
    for (TVEXMLElement t = element.child("Template.Item"); t; t = t.next_sibling("Template.Item")) {
      auto row = std::make_unique<TVEGUIListBoxRow>();
      reader.LoadItem(t, row.get());
      FTemplates.Add(row.release());
    }
    if (const TVEXMLElement items = element.child("Items")) {
      // A large template times many rows would multiply a small document:
      // counted before any row is made.
      std::vector<std::int64_t> sizes;
      // Each template is counted once, not once per row that uses it.
      for (int i = 0; i < FTemplates.Count(); ++i) sizes.push_back(CountItems(FTemplates.Items(i)));
      std::vector<int> rows;
      std::int64_t made = 0;
      for (TVEXMLElement e = items.child("Item"); e; e = e.next_sibling("Item")) {
        const int t = GUIAttrInt(e, "TemplateIndex", 0);
        // An item naming no existing template is skipped.
        if (t < 0 || t >= FTemplates.Count()) continue;
        made += sizes[std::size_t(t)];
        // The limit counts items, not rows: with a four-item template, loading stops once four
        // times the row count passes kMaxLoadedItems.
        if (made > kMaxLoadedItems) throw EVEGUIException("GUI list box has too many rows");
        rows.push_back(t);
      }
      // Rows are made only after the whole list has passed the count, so a rejected document adds
      // none.
      for (int t : rows) AddItem(t);
    }
  } catch (...) {
    FItems.EndUpdate();
    throw;
  }
  FItems.EndUpdate();
}

void TVEGUIListBox::BindEventsFromXML(const TVEXMLElement& element, TQelRunTime* runTime, TQelAddr instance,
                                      const TQelMetaEntry* classMeta) {
  TVEGUIPanel::BindEventsFromXML(element, runTime, instance, classMeta);
  // Only a record that was found replaces the handler; otherwise OnSelectionChanged keeps its
  // previous value.
  if (const TQelNativeCallRecord* record = BindEventHandler(
          runTime, TVEGUIEventKind::Notify, XMLAttrText(element, "OnSelectionChanged"), instance, classMeta))
    OnSelectionChanged = TVEGUIScriptHandler{runTime, record};
}

// --- stack panel -------------------------------------------------------------

const TVEGUIItemClass& TVEGUIStackPanel::ClassInfo() {
  static const TVEGUIItemClass info{"TVEGUIStackPanel", "StackPanel", false, MakeListControl<TVEGUIStackPanel>};
  return info;
}

TVEGUIStackPanel::~TVEGUIStackPanel() {
  ++FUpdateCount;
  FEntries.clear();
}

TVEGUIStackAlignment GUIStackAlignmentFromText(std::string_view text) {
  // Case and surrounding spaces are ignored; any text other than horizontal gives Vertical.
  std::string t = Trimmed(text);
  for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
  return t == "horizontal" ? TVEGUIStackAlignment::Horizontal : TVEGUIStackAlignment::Vertical;
}

void TVEGUIStackPanel::AddEntry(std::unique_ptr<TVEGUIStackEntry> entry) {
  if (!entry) return;
  FEntries.push_back(std::move(entry));
  // Each change lays the children out at once unless an update is held.
  if (FUpdateCount == 0) LayoutEntries();
}

void TVEGUIStackPanel::DeleteEntry(int index) {
  if (index < 0 || index >= EntryCount()) return;
  FEntries.erase(FEntries.begin() + index);
  if (FUpdateCount == 0) LayoutEntries();
}

void TVEGUIStackPanel::ClearEntries() {
  FEntries.clear();
  if (FUpdateCount == 0) LayoutEntries();
}

void TVEGUIStackPanel::EndUpdate() {
  if (--FUpdateCount > 0) return;
  FUpdateCount = 0;
  LayoutEntries();
}

TVEGUIStackEntry* TVEGUIStackPanel::GetItem(int index) const {
  return index >= 0 && index < EntryCount() ? FEntries[std::size_t(index)].get() : nullptr;
}

void TVEGUIStackPanel::LayoutEntries() {
  // With no entries, the children keep their places and sizes.
  if (FEntries.empty()) return;
  const bool vertical = Alignment == TVEGUIStackAlignment::Vertical;
  const TGLVectorf3 size = Size();
  const float total = vertical ? size.y : size.x;
  // A percent value is a fraction of the panel's extent along the stack: 0.5 of a 400-high
  // vertical panel is 200.
  auto value = [total](const TVEGUIStackValue& v) { return v.IsPercent ? v.Value * total : v.Value; };
  float pos = 0;
  // Children and entries are paired by index; surplus children or entries are left alone.
  const int n = std::min(EntryCount(), Children().GetCount());
  for (int i = 0; i < n; ++i) {
    const TVEGUIStackEntry& e = *FEntries[std::size_t(i)];
    TVEGUIItem* child = Children().GetItemByIndex(i);
    // Size is clamped to Min, then Max, and Max wins if the two cross. Size 50, Min 0 and Max 100%
    // of 400 gives 50.
    const float extent = std::min(std::max(value(e.Size), value(e.Min)), value(e.Max));
    if (vertical) {
      // Borders shrink the child within its slot but never below zero, and they do not shrink the
      // slot: the next entry starts at pos + extent.
      child->SetSize({size.x, std::max(0.0f, extent - e.Top - e.Bottom), size.z});
      child->Position.y = pos + e.Top;
    } else {
      child->SetSize({std::max(0.0f, extent - e.Left - e.Right), size.y, size.z});
      child->Position.x = pos + e.Left;
    }
    pos += extent;
  }
}

void TVEGUIStackPanel::SetSize(const TGLVectorf3& size) {
  if (Vec3Equal(size, Size())) return;
  // The entries place the children; their anchors sit this resize out.
  const int n = std::min(EntryCount(), Children().GetCount());
  for (int i = 0; i < n; ++i) {
    TVEGUIItem* child = Children().GetItemByIndex(i);
    // Each entry saves its child's own flag, so the loop below restores exactly what was there.
    FEntries[std::size_t(i)]->SavedAnchorsDisabled = child->AnchorsDisabled;
    child->AnchorsDisabled = true;
  }
  // The item's SetSize runs while the anchors are off, and the entries' layout below then places
  // the children.
  TVEGUIItem::SetSize(size);
  for (int i = 0; i < n; ++i)
    if (TVEGUIItem* child = Children().GetItemByIndex(i)) child->AnchorsDisabled = FEntries[std::size_t(i)]->SavedAnchorsDisabled;
  if (FUpdateCount == 0) LayoutEntries();
}

void TVEGUIStackPanel::Assign(const TVEGUIItem* source) {
  if (source == this) return;
  // The held update defers layout to the one EndUpdate, which also runs when copying throws.
  BeginUpdate();
  try {
    TVEGUIItem::Assign(source);
    if (const auto* stack = dynamic_cast<const TVEGUIStackPanel*>(source)) {
      Alignment = stack->Alignment;
      FEntries.clear();
      // Entries are copied by value, so the two panels share none.
      for (const auto& e : stack->FEntries) FEntries.push_back(std::make_unique<TVEGUIStackEntry>(*e));
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TVEGUIStackPanel::LoadFromXML(TVEGUIReader& reader, const TVEXMLElement& element) {
  BeginUpdate();
  try {
    TVEGUIItem::LoadFromXML(reader, element);
    Alignment = GUIStackAlignmentFromText(XMLAttrText(element, "Alignment"));
    if (const TVEXMLElement panels = element.child("panels"))
      for (TVEXMLElement p = panels.child("panel"); p; p = p.next_sibling("panel")) {
        auto entry = std::make_unique<TVEGUIStackEntry>();
        auto read = [&p](const char* name, TVEGUIStackValue& v, float value, bool percent) {
          const TVEXMLElement e = p.child(name);
          v = {GUIAttrFloat(e, "Value", value), GUIAttrBool(e, "IsPercent", percent)};
        };
        // Defaults: size 50 pixels, min 0 pixels, and max 1 as a percent, that is the panel's
        // whole extent.
        read("size", entry->Size, 50, false);
        read("min", entry->Min, 0, false);
        read("max", entry->Max, 1, true);
        const TVEXMLElement b = p.child("border");
        entry->Left = GUIAttrFloat(b, "Left", 0);
        entry->Top = GUIAttrFloat(b, "Top", 0);
        entry->Right = GUIAttrFloat(b, "Right", 0);
        entry->Bottom = GUIAttrFloat(b, "Bottom", 0);
        // AddEntry lays nothing out here, since the update is held; EndUpdate lays out once after
        // every entry is read.
        AddEntry(std::move(entry));
      }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// After the basic controls, in this order.
void RegisterGUIListControlClasses() {
  for (const TVEGUIItemClass* c :
       {&TVEGUIListBoxRow::ClassInfo(), &TVEGUIListBox::ClassInfo(), &TVEGUIStackPanel::ClassInfo()})
    TVEGUIObjectClassList::RegisterGUIItemClass(*c);
}

}  // namespace vesk
