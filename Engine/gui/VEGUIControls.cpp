/*
 * Implements the basic GUI controls: a panel that draws its face, a label that adds state-coloured
 * text, a button that can open a popup menu, a progress bar built from template-copied track
 * panels, and a popup menu that turns a tree of entries into stacked buttons. Each control loads
 * from and saves to XML, and copies another of its kind through Assign. The composite controls own
 * child items they make themselves. Their Assign first removes those children, copies the base
 * item, and then uses DropInternalCopies to delete the copies of the source's own internal
 * children before building their children again.
 */
#include "Engine/gui/VEGUIControls.h"

#include <algorithm>
#include <cmath>

#include "Engine/engine/VEEngineData.h"
#include "Engine/gui/VEGUIEdit.h"
#include "Engine/gui/VEGUIXML.h"
#include "Engine/renderer/VEGL.h"
#include "Engine/renderer/VEOpenGL.h"

namespace vesk {

namespace {

// Factory stored in each class-info record; it makes a default-constructed item of type T.
template <class T>
std::unique_ptr<TVEGUIItem> Make() {
  return std::make_unique<T>();
}

// Trims whitespace, lowercases, then matches one of five names by position; for example "
// StopInner " becomes "stopinner", index 3, cast to a location. Empty or unmatched text gives def.
// The cast needs the enumeration to list these values in the same order from zero.
TVEPopupLocation LocationFromText(std::string text, TVEPopupLocation def) {
  const auto b = text.find_first_not_of(" \t\r\n");
  const auto e = text.find_last_not_of(" \t\r\n");
  // All-whitespace text leaves b at npos and becomes empty; otherwise e - b + 1 keeps both end
  // characters.
  text = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
  // Converting to unsigned char keeps tolower defined for bytes above 127.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  static const char* const names[] = {"startouter", "startinner", "middle", "stopinner", "stopouter"};
  for (int i = 0; i < 5; ++i)
    if (text == names[i]) return static_cast<TVEPopupLocation>(i);
  return def;
}

}  // namespace

// Walks the source's and the copy's children side by side, last to first, so deleting index i
// never shifts an index still to be visited. A copy is deleted when judge calls its source child
// internal; any other child is searched recursively. If the two lists differ in length they cannot
// be paired, and that level is left alone.
void DropInternalCopies(TVEGUIItem* copy, const TVEGUIItem* source, const TVEGUIItem* judge) {
  const TVEGUIItems& from = source->Children();
  TVEGUIItems& to = copy->Children();
  if (from.GetCount() != to.GetCount()) return;
  for (int i = from.GetCount() - 1; i >= 0; --i) {
    if (judge->IsInternalChild(from.GetItemByIndex(i)))
      to.Delete(i);
    else
      DropInternalCopies(to.GetItemByIndex(i), from.GetItemByIndex(i), judge);
  }
}

// Hover wins only when the mouse is in, the face's hover state is enabled and the item is enabled;
// it then yields focus if focused, else hover. For example, a disabled item under the mouse still
// gets disabled.
const TGLVectorf4& GUIStateColor(const TVEGUIPanel& item, const TGLVectorf4& normal, const TGLVectorf4& hover,
                                 const TGLVectorf4& focus, const TGLVectorf4& disabled) {
  if (item.MouseIn() && item.Face().State(TVEGUIFaceStateKind::Hover).Enabled && item.Enabled())
    return item.Focused() ? focus : hover;
  if (!item.Enabled()) return disabled;
  if (!item.Focused()) return normal;
  return focus;
}

// The current theme's font colours are the defaults, so the theme must exist. Then each Normal,
// Hover, Focus or Disabled child of textColor overrides only its own colour; found[i] lines up
// with targets[i] through kStates' order.
void GUIReadTextColors(const TVEGUIReader& reader, const TVEXMLElement& textColor, TGLVectorf4& normal,
                       TGLVectorf4& hover, TGLVectorf4& focus, TGLVectorf4& disabled) {
  const TVEGUITheme* theme = reader.Themes.GetCurrent();
  normal = theme->FontNormalColor;
  hover = theme->FontHoverColor;
  focus = theme->FontFocusColor;
  disabled = theme->FontDisabledColor;
  if (const TVEXMLElement c = textColor; !GUIIsNone(c)) {
    static constexpr TGUIKeys kStates{{"Normal", "Hover", "Focus", "Disabled"}};
    const auto found = GUIFirstChildren(c, kStates);
    TGLVectorf4* const targets[] = {&normal, &hover, &focus, &disabled};
    for (std::size_t i = 0; i < found.size(); ++i)
      if (!GUIIsNone(found[i])) *targets[i] = GUIReadVec4(found[i]);
  }
}

// The menu is found by the element's text, searched from the root item. If no control has that
// name, or it is not a popup menu, menu keeps its old value. A missing or unknown location falls
// back to start-inner horizontally and stop-outer vertically.
void GUIReadPopupMenu(const TVEXMLElement& p, TVEGUIItem& item, TVEGUIItemRef& menu, TVEPopupLocation& horizontal,
                      TVEPopupLocation& vertical) {
  if (GUIIsNone(p)) return;
  // Looked up while reading: a menu further down the document is not there yet.
  if (auto* found = dynamic_cast<TVEGUIPopupMenu*>(item.GetRootItem()->FindControl(p.text().get())))
    menu = TVEGUIItemRef(found);
  horizontal = LocationFromText(XMLAttrText(p, "Horizontal"), TVEPopupLocation::plStartInner);
  vertical = LocationFromText(XMLAttrText(p, "Vertical"), TVEPopupLocation::plStopOuter);
}

// --- panel -------------------------------------------------------------------

const TVEGUIItemClass& TVEGUIPanel::ClassInfo() {
  static const TVEGUIItemClass info{"TVEGUIPanel", "Panel", false, Make<TVEGUIPanel>};
  return info;
}

// Draws the face from the client origin in screen space over the item's full size, with the
// current enabled, focus and mouse state.
void TVEGUIPanel::RenderContent(TVEPerfTimer*, TVERenderInfo* info, float alpha) {
  const TGLVectorf3 s = ClientToScreen({0, 0, 0});
  FFace.Render(info, {s.x, s.y}, Size(), alpha, Enabled(), Focused(), MouseIn(), false);
}

void TVEGUIPanel::LoadFromXML(TVEGUIReader& reader, const TVEXMLElement& element) {
  TVEGUIItem::LoadFromXML(reader, element);
}

void TVEGUIPanel::SaveToXML(TVEXMLElement element) const { TVEGUIItem::SaveToXML(element); }

void TVEGUIPanel::Assign(const TVEGUIItem* source) {
  TVEGUIItem::Assign(source);
  // The face is copied only from another panel, and never from itself.
  if (const auto* panel = dynamic_cast<const TVEGUIPanel*>(source); panel && panel != this) FFace.Assign(panel->FFace);
}

// Insets are read as w left, x top, y right, z bottom. Example: origin (10,20), size (100,30),
// insets x=2 y=4 z=6 w=8 give left 18, top 22, right 106, bottom 44. Sums are taken in double
// before rounding.
TVEIntRect TVEGUIPanel::GetInsetRect(const TGLVectorf4& insets) const {
  const TGLVectorf3 s = ClientToScreen({0, 0, 0});
  return {VEGUIRound(double(s.x) + insets.w), VEGUIRound(double(s.y) + insets.x),
          VEGUIRound(double(s.x) + Size().x - insets.y), VEGUIRound(double(s.y) + Size().y - insets.z)};
}

// --- label -------------------------------------------------------------------

const TVEGUIItemClass& TVEGUILabel::ClassInfo() {
  static const TVEGUIItemClass info{"TVEGUILabel", "Label", false, Make<TVEGUILabel>};
  return info;
}

namespace {
// Makes a text output centred both ways; the caller owns it.
TVETextOut* NewLabelTextOut() {
  auto* out = new TVETextOut();
  out->Align = TVETextAlign::Center;
  out->VAlign = TVETextVAlign::Center;
  return out;
}

// What a label's text output is until it is made; never freed, only read.
const TVETextOut& DefaultLabelTextOut() {
  // Created on first use and kept for the program's life; Assign copies from it to reset a label's
  // own output.
  static const TVETextOut* const out = NewLabelTextOut();
  return *out;
}
}  // namespace

TVEGUILabel::TVEGUILabel(const TVEGUIItemClass& itemClass) : TVEGUIPanel(itemClass) {}

TVETextOut& TVEGUILabel::TextOut() {
  // Made on first use. Labels whose text is never drawn, loaded or assigned never get one.
  if (!FTextOut) FTextOut.reset(NewLabelTextOut());
  return *FTextOut;
}

const TGLVectorf4& TVEGUILabel::TextColor() const { return GUIStateColor(*this, Color, Hover, Focus, Disabled); }

// Draws the panel face, then the text, with blending on only for the text. Empty text returns
// before TextOut() is touched, so no output object is created.
void TVEGUILabel::RenderContent(TVEPerfTimer* timer, TVERenderInfo* info, float alpha) {
  TVEGUIPanel::RenderContent(timer, info, alpha);
  if (Text.empty()) return;
  // A copy, so alpha fades the drawn text without changing the stored state colour.
  TGLVectorf4 color = TextColor();
  color.w *= alpha;
  TVETextOut& out = TextOut();
  out.Color = color;
  TVERenderState& rs = VERenderState();
  rs.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  rs.SetEnabled(GL_BLEND, true);
  const TVEIntRect r = GetInsetRect(TextBorder);
  out.BeginBlock({float(r.Left), float(r.Top), float(r.Right), float(r.Bottom)}, WordWrap);
  out.Draw(Text);
  out.EndBlock();
  glBindTexture(GL_TEXTURE_2D, 0);
  rs.SetEnabled(GL_BLEND, false);
}

void TVEGUILabel::LoadFromXML(TVEGUIReader& reader, const TVEXMLElement& element) {
  TVEGUIPanel::LoadFromXML(reader, element);
  ReadLabelKeys(reader, element);
}

// Bindings are positional, so their order must match what ItemChildren yields. The PopupMenu
// element is returned rather than read, because only a button uses it.
TVEXMLElement TVEGUILabel::ReadLabelKeys(TVEGUIReader& reader, const TVEXMLElement& element) {
  // From the item's pass over the children (the first of a name counts, as
  // a look-up would find it): labels and buttons are most of a GUI file.
  [[maybe_unused]] const auto [anchors, sounds, position, size, events, children, textOut, text, textColor, textBorder,
                               popupMenu] = reader.ItemChildren(element);
  const TVEGUITheme* theme = reader.Themes.GetCurrent();
  if (const TVEXMLElement t = textOut; !GUIIsNone(t)) {
    // The text output is configured only when engine data supplies a font; WordWrap is read
    // whenever a TextOut element exists, defaulting to true.
    if (reader.EngineData) TextOut().LoadFromNode(t, reader.EngineData->Font(), theme->FontName);
    WordWrap = GUIAttrBool(t, "WordWrap", true);
  }
  // A missing Text element clears any earlier text, so a reload never keeps stale text.
  Text = GUIIsNone(text) ? "" : text.text().get();
  GUIReadTextColors(reader, textColor, Color, Hover, Focus, Disabled);
  if (const TVEXMLElement b = textBorder; !GUIIsNone(b)) TextBorder = GUIReadVec4(b);
  return popupMenu;
}

void TVEGUILabel::SaveToXML(TVEXMLElement element) const {
  TVEGUIPanel::SaveToXML(element);
  element.append_child("TextOut");
  // Text is written as element text, the form ReadLabelKeys reads back.
  element.append_child("Text").text().set(Text.c_str());
}

void TVEGUILabel::Assign(const TVEGUIItem* source) {
  TVEGUIPanel::Assign(source);
  const auto* label = dynamic_cast<const TVEGUILabel*>(source);
  if (!label || label == this) return;
  // A text output this label has made stays its own (a script may hold it).
  if (label->FTextOut || FTextOut) TextOut().Assign(label->FTextOut ? *label->FTextOut : DefaultLabelTextOut());
  Text = label->Text;
  Color = label->Color;
  Hover = label->Hover;
  Focus = label->Focus;
  Disabled = label->Disabled;
  TextBorder = label->TextBorder;
  WordWrap = label->WordWrap;
}

// --- button ------------------------------------------------------------------

const TVEGUIItemClass& TVEGUIButton::ClassInfo() {
  static const TVEGUIItemClass info{"TVEGUIButton", "Button", true, Make<TVEGUIButton>};
  return info;
}

TVEGUIButton::~TVEGUIButton() = default;

// FPopupMenu is set only from popup-menu pointers here and in GUIReadPopupMenu, which the
// static_cast depends on.
TVEGUIPopupMenu* TVEGUIButton::PopupMenu() const { return static_cast<TVEGUIPopupMenu*>(FPopupMenu.Get()); }

void TVEGUIButton::SetPopupMenu(TVEGUIPopupMenu* menu) { FPopupMenu = TVEGUIItemRef(menu); }

void TVEGUIButton::Click(TMouseEventData& data) {
  // A menu that pops up consumes the click, and the label's own click handling is skipped. With no
  // menu, or when Popup returns false, the click proceeds normally.
  if (TVEGUIPopupMenu* menu = PopupMenu(); menu && menu->Popup(this, PopupHorizont, PopupVertical)) return;
  TVEGUILabel::Click(data);
}

void TVEGUIButton::LoadFromXML(TVEGUIReader& reader, const TVEXMLElement& element) {
  // Skips the label's LoadFromXML and calls ReadLabelKeys directly, so the label keys are read
  // once and the PopupMenu element it returns can be used here.
  TVEGUIPanel::LoadFromXML(reader, element);
  GUIReadPopupMenu(ReadLabelKeys(reader, element), *this, FPopupMenu, PopupHorizont, PopupVertical);
}

// --- progress bar ------------------------------------------------------------

const TVEGUIItemClass& TVEGUIProgressBar::ClassInfo() {
  static const TVEGUIItemClass info{"TVEGUIProgressBar", "ProgressBar", false, Make<TVEGUIProgressBar>};
  return info;
}

// The template must exist before CreateTracks, which copies it into each track.
TVEGUIProgressBar::TVEGUIProgressBar() : TVEGUIPanel(ClassInfo()), FTemplate(std::make_unique<TVEGUIPanel>()) {
  CreateTracks();
}

TVEGUIProgressBar::~TVEGUIProgressBar() { FreeTracks(); }

// Tracks are made by the bar itself, so copies of them are dropped during Assign.
bool TVEGUIProgressBar::IsInternalChild(const TVEGUIItem* item) const {
  return std::find(FTracks.begin(), FTracks.end(), item) != FTracks.end();
}

// Otherwise linear; for example min 0, max 100, progress 25 gives 0.25.
float TVEGUIProgressBar::PercentDone() const {
  // An empty range is complete once the progress reaches it, never a division by zero.
  if (FMax == FMin) return FProgress >= FMax ? 1.0f : 0.0f;
  return (FProgress - FMin) / (FMax - FMin);
}

// Raising the minimum drags max and progress up with it; for example min 0, max 100, progress 20,
// then min 50 gives progress 50. Lowering it moves nothing else.
void TVEGUIProgressBar::SetMinPosition(float x) {
  if (x == FMin) return;
  if (x > FMax) FMax = x;
  if (x > FProgress) FProgress = x;
  FMin = x;
  Layout();
}

// Lowering the maximum drags min and progress down to it; raising it moves nothing else.
void TVEGUIProgressBar::SetMaxPosition(float x) {
  if (x == FMax) return;
  if (FMin > x) FMin = x;
  if (x < FProgress) FProgress = x;
  FMax = x;
  Layout();
}

void TVEGUIProgressBar::SetProgress(float x) {
  // The upper bound max(FMin, FMax) keeps std::clamp's low bound at or below its high bound. For
  // example, with range 0..100, 150 becomes 100, and if progress is already 100 nothing happens.
  const float v = std::clamp(x, FMin, std::max(FMin, FMax));
  if (x == FProgress || v == FProgress) return;
  FProgress = v;
  Layout();
}

void TVEGUIProgressBar::SetTrackDist(float x) {
  // The negated test also rejects NaN and negatives. The tracks are rebuilt because their spacing
  // changed.
  if (!(x >= 0) || x == FTrackDist) return;
  FTrackDist = x;
  CreateTracks();
}

void TVEGUIProgressBar::SetNumItems(std::int32_t n) {
  // Capped first, so an oversized count becomes kMaxTracks; zero or negative counts are ignored.
  n = std::min(n, kMaxTracks);
  if (n <= 0 || n == FNumItems) return;
  FNumItems = n;
  CreateTracks();
}

void TVEGUIProgressBar::SetBorder(const TGLVectorf4& b) {
  if (b.x == FBorder.x && b.y == FBorder.y && b.z == FBorder.z && b.w == FBorder.w) return;
  FBorder = b;
  Layout();
}

void TVEGUIProgressBar::SetSize(const TGLVectorf3& size) {
  // The base size is set before Layout, which reads Size().
  if (size.x == Size().x && size.y == Size().y && size.z == Size().z) return;
  TVEGUIPanel::SetSize(size);
  Layout();
}

// FTracks is emptied before any track is detached or deleted, so code that runs during SetParent
// sees no stale tracks.
void TVEGUIProgressBar::FreeTracks() {
  std::vector<TVEGUIPanel*> tracks;
  tracks.swap(FTracks);
  for (TVEGUIPanel* t : tracks) {
    t->SetParent(nullptr);
    delete t;
  }
}

// Each track is a copy of the template parented to the bar. The bar owns them through raw pointers
// in FTracks, which are deleted in FreeTracks.
void TVEGUIProgressBar::CreateTracks() {
  FreeTracks();
  for (std::int32_t i = 0; i < FNumItems; ++i) {
    auto track = std::make_unique<TVEGUIPanel>();
    track->Assign(FTemplate.get());
    track->SetParent(this);
    FTracks.push_back(track.release());
  }
  Layout();
}

// Border is read as w left, x top, y right, z bottom. One track grows with progress: inner width
// 100 at 50% gives width 50. Several tracks share the inner width equally, and progress does not
// size them. For example, width 110, left and right borders 5, 4 tracks, distance 2 give
// (110-10-6)/4 = 23.5 each, at x 5, 30.5, 56 and 81.5.
void TVEGUIProgressBar::Layout() {
  if (FTracks.empty()) return;
  const TGLVectorf4& b = FBorder;
  const TGLVectorf3 s = Size();
  if (FTracks.size() == 1) {
    FTracks[0]->SetSize({PercentDone() * (s.x - b.w - b.y), s.y - b.x - b.z, 0});
    FTracks[0]->Position = {b.w, b.x, 0};
  } else {
    const float n = float(FTracks.size());
    FTemplate->SetSize({(s.x - b.w - b.y - (n - 1) * FTrackDist) / n, s.y - b.x - b.z, 0});
    // Read back from the template so every track gets the size the template accepted.
    const TGLVectorf3 t = FTemplate->Size();
    for (std::size_t i = 0; i < FTracks.size(); ++i) {
      FTracks[i]->SetSize(t);
      FTracks[i]->Position = {b.w + float(i) * (FTrackDist + t.x), b.x, 0};
    }
  }
  RefreshProgressBar();
}

void TVEGUIProgressBar::RefreshProgressBar() {
  // Only a single track mirrors the template's normal-state look. A template without a colour
  // leaves the track with none.
  if (FTracks.size() != 1) return;
  const TVEGUIFaceState& from = FTemplate->Face().Normal();
  TVEGUIFaceState& to = FTracks[0]->Face().Normal();
  to.SetColor(from.Color() ? from.Color()->Duplicate() : nullptr);
  to.Material = from.Material;
  to.TexCoords().Assign(from.TexCoords());
}

void TVEGUIProgressBar::Assign(const TVEGUIItem* source) {
  // Own tracks are freed first, and copies of the source's tracks are dropped after the base copy,
  // before CreateTracks builds fresh ones from the copied template.
  if (source == this) return;
  FreeTracks();
  TVEGUIPanel::Assign(source);
  DropInternalCopies(this, source, source);
  if (const auto* bar = dynamic_cast<const TVEGUIProgressBar*>(source)) {
    FTemplate->Assign(bar->FTemplate.get());
    FNumItems = bar->FNumItems;
    FMin = bar->FMin;
    FMax = bar->FMax;
    FProgress = bar->FProgress;
  }
  CreateTracks();
}

void TVEGUIProgressBar::LoadFromXML(TVEGUIReader& reader, const TVEXMLElement& element) {
  TVEGUIPanel::LoadFromXML(reader, element);
  // Without a Progress element, count, range and progress keep their current values. Tracks is
  // clamped to 1..kMaxTracks.
  if (const TVEXMLElement p = element.child("Progress")) {
    FNumItems = std::clamp(GUIAttrInt(p, "Tracks", 1), 1, kMaxTracks);
    FMin = GUIAttrFloat(p, "Min", 0);
    FMax = GUIAttrFloat(p, "Max", 100);
    FProgress = GUIAttrFloat(p, "Progress", 0);
  }
  if (const TVEXMLElement t = element.child("Template.Track")) reader.LoadItem(t, FTemplate.get());
  if (const TVEXMLElement b = element.child("Border")) {
    FBorder = GUIReadVec4(b);
    FTrackDist = std::max(0.0f, GUIAttrFloat(b, "Distance", 0));
  }
  CreateTracks();
}

void TVEGUIProgressBar::SaveToXML(TVEXMLElement element) const {
  TVEGUIPanel::SaveToXML(element);
  // Always written, so a bar at the written defaults does not read back at 30.
  TVEXMLElement p = element.append_child("Progress");
  if (FNumItems != 1) XMLSetAttr(p, "Tracks", TVEConverter::IntToText(FNumItems));
  if (FMin != 0) XMLSetAttr(p, "Min", TVEConverter::FloatToText(FMin, 8));
  if (FMax != 100) XMLSetAttr(p, "Max", TVEConverter::FloatToText(FMax, 8));
  if (FProgress != 0) XMLSetAttr(p, "Progress", TVEConverter::FloatToText(FProgress, 8));
  FTemplate->SaveToXML(element.append_child("Template.Track"));
  TVEXMLElement b = element.append_child("Border");
  GUIWriteVec4(FBorder, b);
  if (FTrackDist != 0) XMLSetAttr(b, "Distance", TVEConverter::FloatToText(FTrackDist, 8));
}

// --- popup menu entries ------------------------------------------------------

TVEGUIPopupMenuItemList::~TVEGUIPopupMenuItemList() {
  // The liveness mark ends first, so a DoClick still running sees this list as gone. The change
  // hook is cleared before entries are freed.
  FLiveness.End();
  VEForgetHostObject(this);
  OnListChanged = nullptr;
  FreeItems();
}

void TVEGUIPopupMenuItemList::FreeItems() {
  // Each entry leaves FItems before its destructor runs, last entry first.
  while (!FItems.empty()) {
    const std::unique_ptr<TVEGUIPopupMenuItem> last = std::move(FItems.back());
    FItems.pop_back();
  }
}

// Adding reports no change; the menu's loaders add with the hook off and call Rebuild once.
TVEGUIPopupMenuItem* TVEGUIPopupMenuItemList::Add(std::string_view text) {
  auto item = std::make_unique<TVEGUIPopupMenuItem>(this);
  item->FText = text;
  FItems.push_back(std::move(item));
  return FItems.back().get();
}

bool TVEGUIPopupMenuItemList::Delete(int index) {
  // Out-of-range indexes return false and change nothing.
  if (index < 0 || index >= Count()) return false;
  FItems.erase(FItems.begin() + index);
  Changed();
  return true;
}

void TVEGUIPopupMenuItemList::Clear() {
  FreeItems();
  Changed();
}

TVEGUIPopupMenuItem* TVEGUIPopupMenuItemList::Items(int index) const {
  return index >= 0 && index < Count() ? FItems[index].get() : nullptr;
}

TVEGUIPopupMenuItem::TVEGUIPopupMenuItem(TVEGUIPopupMenuItemList* owner) : FOwner(owner) {
  // Changes and clicks in a sub-list reach the list that holds this entry.
  FChildren.OnListChanged = [this] {
    if (FOwner) FOwner->Changed();
  };
  FChildren.OnItemClicked = [this] {
    if (FOwner) if (auto hook = FOwner->OnItemClicked) hook();
  };
}

TVEGUIPopupMenuItem::~TVEGUIPopupMenuItem() {
  VEForgetHostObject(this);
  FChildren.OnListChanged = nullptr;
  delete FButton.Get();
}

// Text, check and visibility notify the owning list only on a real change; in a menu that means a
// rebuild.
void TVEGUIPopupMenuItem::SetText(std::string_view text) {
  if (text == FText) return;
  FText = text;
  if (FOwner) FOwner->Changed();
}

void TVEGUIPopupMenuItem::SetChecked(bool value) {
  if (value == FChecked) return;
  FChecked = value;
  if (FOwner) FOwner->Changed();
}

void TVEGUIPopupMenuItem::SetVisible(bool value) {
  if (value == FVisible) return;
  FVisible = value;
  if (FOwner) FOwner->Changed();
}

// Enabling updates the existing button directly and does not notify the list, so no rebuild
// follows.
void TVEGUIPopupMenuItem::SetEnabled(bool value) {
  FEnabled = value;
  if (TVEGUIButton* b = Button()) b->SetEnabled(value);
}

void TVEGUIPopupMenuItem::DoClick() {
  // The handler may free this entry, its list or the whole menu.
  TVEGUIPopupMenuItemList* owner = FOwner;
  // The owner pointer and its liveness watch are taken before the handler runs, so the owner's
  // hook runs only while the list is still alive. Both callbacks are copied to locals first.
  const TVELiveness::TWatch ownerAlive = owner ? owner->FLiveness.Watch() : TVELiveness::TWatch();
  if (auto handler = OnClick) handler(this);
  if (ownerAlive.Alive())
    if (auto hook = owner->OnItemClicked) hook();
}

// --- popup menu --------------------------------------------------------------

const TVEGUIItemClass& TVEGUIPopupMenu::ClassInfo() {
  static const TVEGUIItemClass info{"TVEGUIPopupMenu", "PopupMenu", true, Make<TVEGUIPopupMenu>};
  return info;
}

TVEGUIPopupMenu::TVEGUIPopupMenu()
    : TVEGUIPopupControl(ClassInfo()), FItemTemplate(std::make_unique<TVEGUIButton>()) {
  // Any entry change rebuilds the buttons. A click on any entry, nested ones included, closes the
  // menu if the manager shows it as its popup.
  FMenu.OnListChanged = [this] { Rebuild(); };
  FMenu.OnItemClicked = [this] {
    if (auto* manager = dynamic_cast<TVEGUIManager*>(GetRootItem()); manager && manager->PopupCtrl() == this)
      manager->SetPopupCtrl(nullptr);
  };
  FBackground = NewGUIItem<TVEGUIPanel>(this);
  // Anchored on all sides so it follows the menu's size.
  FBackground->SetAnchors(akLeft | akTop | akRight | akBottom);
}

TVEGUIPopupMenu::~TVEGUIPopupMenu() {
  // Hooks are cleared before Clear, so teardown neither rebuilds nor touches the manager.
  FMenu.OnListChanged = nullptr;
  FMenu.OnItemClicked = nullptr;
  FMenu.Clear();
}

// Depth first, collecting the buttons of nested entries too.
void TVEGUIPopupMenu::CollectButtons(const TVEGUIPopupMenuItemList& list, std::vector<const TVEGUIItem*>& out) const {
  for (int i = 0; i < list.Count(); ++i) {
    TVEGUIPopupMenuItem* entry = list.Items(i);
    if (TVEGUIButton* b = entry->Button()) out.push_back(b);
    CollectButtons(entry->Children(), out);
  }
}

bool TVEGUIPopupMenu::IsInternalChild(const TVEGUIItem* item) const {
  if (item == FBackground) return true;
  std::vector<const TVEGUIItem*> buttons;
  CollectButtons(FMenu, buttons);
  return std::find(buttons.begin(), buttons.end(), item) != buttons.end();
}

// Detaches and deletes every entry's button, nested ones too, and clears the entry's link to it.
void TVEGUIPopupMenu::RemoveButtons(TVEGUIPopupMenuItemList& list) {
  for (int i = list.Count() - 1; i >= 0; --i) {
    TVEGUIPopupMenuItem* entry = list.Items(i);
    if (TVEGUIButton* b = entry->Button()) {
      b->SetParent(nullptr);
      delete b;
      entry->FButton = TVEGUIItemRef();
    }
    RemoveButtons(entry->Children());
  }
}

// Buttons go into the deepest last-child item under the menu. The menu is first set to the
// template width. The starting width then adds the frame: template 100 with a container of 90
// gives 2*100-90 = 110. Text entries can widen it to their rounded text width, with two spaces and
// the left and right text borders. A "-" entry is always a disabled separator.
void TVEGUIPopupMenu::Rebuild() {
  RemoveButtons(FMenu);
  TVEGUIItem* container = this;
  while (container->Children().GetCount() > 0)
    container = container->Children().GetItemByIndex(container->Children().GetCount() - 1);
  SetSize({FItemTemplate->Size().x, Size().y, Size().z});
  float y = 0;
  float width = 2 * FItemTemplate->Size().x - container->Size().x;
  for (int i = 0; i < FMenu.Count(); ++i) {
    TVEGUIPopupMenuItem* entry = FMenu.Items(i);
    if (!entry->Visible()) continue;
    auto button = std::make_unique<TVEGUIButton>();
    button->Assign(FItemTemplate.get());
    button->Text = entry->Text();
    // The large base keeps menu buttons after other tab stops, in entry order.
    button->TabIndex = 100000 + i;
    button->Position = {0, y, 0};
    if (entry->Text() != "-") {
      if (button->TextOut().Font) {
        const TGLVectorf4& tb = button->TextBorder;
        width = float(VEGUIRound(std::max<double>(width, button->TextOut().TextWidth(entry->Text() + "  ") + tb.w + tb.y)));
      }
      button->SetEnabled(entry->Enabled());
    } else {
      if (FSeparator) {
        button->Assign(FSeparator.get());
        button->Position = {0, y, 0};
        button->TabStop = false;
      }
      button->SetEnabled(false);
    }
    y += button->Size().y;
    TVEGUIButton* b = button.release();
    b->SetParent(container);
    b->SetVisible(true);
    b->SetAnchors(akLeft | akTop | akRight);
    // Full container width, anchored left, top and right, so buttons follow later width changes.
    b->SetSize({container->Size().x, b->Size().y, b->Size().z});
    b->SetOnClick([entry](TVEGUIItem*) { entry->DoClick(); });
    entry->FButton = TVEGUIItemRef(b);
  }
  SetSize({width, container->Size().y, container->Size().z});
}

// Only grows extent: at least the template width, plus the box of each visible entry's button.
void TVEGUIPopupMenu::GetContentExtent(TGLVectorf3& extent) const {
  extent.x = std::max(FItemTemplate->Size().x, extent.x);
  for (int i = 0; i < FMenu.Count(); ++i) {
    const TVEGUIPopupMenuItem* entry = FMenu.Items(i);
    const TVEGUIButton* b = entry->Button();
    if (!entry->Visible() || !b) continue;
    extent.x = std::max(extent.x, b->Position.x + b->Size().x);
    extent.y = std::max(extent.y, b->Position.y + b->Size().y);
    extent.z = std::max(extent.z, b->Position.z + b->Size().z);
  }
}

void TVEGUIPopupMenu::Show() {
  TVEGUIPopupControl::Show();
  // Focus moves from the menu to the first enabled, non-separator entry that has a button; if
  // there is none, nothing is focused.
  SetFocused(false);
  for (int i = 0; i < FMenu.Count(); ++i) {
    TVEGUIPopupMenuItem* entry = FMenu.Items(i);
    if (entry->Enabled() && entry->Button() && entry->Text() != "-") {
      entry->Button()->SetFocused(true);
      return;
    }
  }
}

// Fields are set directly, so no change notifications fire while copying. Clicks carry over by
// name.
void TVEGUIPopupMenu::CopyEntries(const TVEGUIPopupMenuItemList& from, TVEGUIPopupMenuItemList& to) {
  for (int i = 0; i < from.Count(); ++i) {
    const TVEGUIPopupMenuItem* src = from.Items(i);
    TVEGUIPopupMenuItem* e = to.Add(src->Text());
    e->FEnabled = src->FEnabled;
    e->FChecked = src->FChecked;
    e->FVisible = src->FVisible;
    e->OnClickName = src->OnClickName;
    e->Tag = src->Tag;
    CopyEntries(src->FChildren, e->FChildren);
  }
}

void TVEGUIPopupMenu::Assign(const TVEGUIItem* source) {
  if (source == this) return;
  // The buttons and background are taken out of the child list before the base copy. If that copy
  // throws, the background is re-attached and the error rethrown.
  RemoveButtons(FMenu);
  std::unique_ptr<TVEGUIPanel> background(FBackground);
  FBackground->SetParent(nullptr);
  FBackground = nullptr;
  try {
    TVEGUIPopupControl::Assign(source);
    DropInternalCopies(this, source, source);
  } catch (...) {
    FBackground = background.release();
    FBackground->SetParent(this);
    throw;
  }
  const auto* menu = dynamic_cast<const TVEGUIPopupMenu*>(source);
  if (menu) {
    // The background takes the source background's settings, minus copies of the menu's internal
    // items inside it.
    background->Assign(menu->FBackground);
    DropInternalCopies(background.get(), menu->FBackground, menu);
  }
  FBackground = background.release();
  FBackground->SetParent(this);
  // Back at the source's place: the last child chain decides where entries go.
  if (menu) Children().Move(Children().GetCount() - 1, menu->Children().IndexOf(menu->FBackground));
  if (menu) {
    FItemTemplate->Assign(menu->FItemTemplate.get());
    if (menu->FSeparator) {
      if (!FSeparator) FSeparator = std::make_unique<TVEGUIButton>();
      FSeparator->Assign(menu->FSeparator.get());
    } else {
      FSeparator.reset();
    }
    // The hook is suspended while entries are replaced, so the single Rebuild below builds all the
    // buttons.
    auto hook = std::move(FMenu.OnListChanged);
    FMenu.OnListChanged = nullptr;
    FMenu.Clear();
    CopyEntries(menu->FMenu, FMenu);
    FMenu.OnListChanged = std::move(hook);
  }
  Rebuild();
}

void TVEGUIPopupMenu::LoadFromXML(TVEGUIReader& reader, const TVEXMLElement& element) {
  TVEGUIPopupControl::LoadFromXML(reader, element);
  if (const TVEXMLElement t = element.child("Template.Item")) reader.LoadItem(t, FItemTemplate.get());
  // A separator element replaces any earlier separator template with a newly loaded one.
  if (const TVEXMLElement t = element.child("Template.Item.Separator")) {
    FSeparator = std::make_unique<TVEGUIButton>();
    reader.LoadItem(t, FSeparator.get());
  }
  if (const TVEXMLElement b = element.child("Background")) reader.LoadItem(b, FBackground);
  // Entries are appended to the existing list, with the hook off; only top-level Item elements are
  // read.
  if (const TVEXMLElement entries = element.child("Entries")) {
    auto hook = std::move(FMenu.OnListChanged);
    FMenu.OnListChanged = nullptr;
    for (TVEXMLElement e = entries.child("Item"); e; e = e.next_sibling("Item")) {
      TVEGUIPopupMenuItem* entry = FMenu.Add(XMLAttrText(e, "Value"));
      entry->FEnabled = GUIAttrBool(e, "Enabled", true);
      entry->FChecked = GUIAttrBool(e, "Checked", false);
      entry->FVisible = GUIAttrBool(e, "Visible", true);
      entry->OnClickName = XMLAttrText(e, "OnClick");
    }
    FMenu.OnListChanged = std::move(hook);
  }
  // The background gets the menu's loaded size before the one Rebuild.
  FBackground->SetSize(Size());
  Rebuild();
}

// Registered after the item, in this order.
void RegisterGUIControlClasses() {
  for (const TVEGUIItemClass* c : {&TVEGUIPanel::ClassInfo(), &TVEGUILabel::ClassInfo(), &TVEGUIButton::ClassInfo(),
                                   &TVEGUIProgressBar::ClassInfo(), &TVEGUIEdit::ClassInfo(),
                                   &TVEGUIPopupMenu::ClassInfo()})
    TVEGUIObjectClassList::RegisterGUIItemClass(*c);
}

}  // namespace vesk
