/*
 * Implements a single-line text edit that keeps its text in UTF-16 and measures it with the
 * panel's font. Selection start and scroll index are 1-based character indexes, while CursorPos
 * counts the characters before the caret, from 0 to the length. Key and mouse handlers change the
 * cursor and selection and then call UpdateView, which works out the scroll index, the selection's
 * pixel edges, the visible text and the caret's x. RenderContent draws from those values and
 * advances the caret blink. Each handler holds a TVEGUIItemRef to itself and checks it after any
 * call that can run a handler, because that handler may free the edit.
 */
#include "Engine/gui/VEGUIEdit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Engine/engine/VEEngineData.h"
#include "Engine/gui/VEGUIEvents.h"
#include "Engine/gui/VEGUIXML.h"
#include "Engine/renderer/VEGL.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/foundation/util/VEStrings.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

namespace {

// Compared against data.Key in KeyDown; Ctrl letters are matched as the upper-case characters 'A',
// 'C' and 'V'.
constexpr std::uint16_t kBackspace = 8, kEnd = 35, kHome = 36, kLeft = 37, kRight = 39, kDelete = 46, kApps = 93;
// Bits of data.Shift: KeyDown tests kShift and kCtrl for exact equality, while MouseDown tests the
// double-click bit with a mask.
constexpr TVEShiftState kShift = 1, kCtrl = 4, kDoubleClick = 0x40;

std::int32_t Length(const std::u16string& s) { return static_cast<std::int32_t>(s.size()); }

// A script may write any cursor and selection numbers: sums are taken wide
// and held to the int range.
std::int32_t Sat(std::int64_t v) {
  // Example: INT32_MAX plus 1 computed in 64 bits comes back as INT32_MAX instead of wrapping to a
  // negative number.
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// lo, then hi wins, so an empty range gives hi.
std::int32_t EnsureRange(std::int32_t v, std::int32_t lo, std::int32_t hi) {
  // Example: EnsureRange(5, 3, 1) first leaves 5, which is not below 3, and then lowers it to 1.
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}

// count characters from the 1-based index; what lies outside the text is left out.
std::u16string Copy(const std::u16string& s, std::int32_t index, std::int32_t count) {
  // Raising the index keeps count unchanged, so Copy(s, -1, 2) returns the same two characters as
  // Copy(s, 1, 2); substr clips any count that runs past the end.
  if (index < 1) index = 1;
  if (count <= 0 || index > Length(s)) return {};
  return s.substr(std::size_t(index - 1), std::size_t(count));
}

// Deleting at 0 or past the end does nothing.
void Delete(std::u16string& s, std::int32_t index, std::int32_t count) {
  if (index < 1 || index > Length(s) || count <= 0) return;
  // The count is cut to what remains, so deleting 10 characters at index 3 of "abcd" leaves "ab".
  s.erase(std::size_t(index - 1), std::size_t(std::min(count, Length(s) - index + 1)));
}

// Before the start inserts at the start, past the end appends.
void Insert(std::u16string& s, char16_t c, std::int32_t index) {
  s.insert(std::size_t(std::clamp(index, 1, Length(s) + 1) - 1), 1, c);
}

// Factory stored in the class info, so a document's Edit element can create this control.
std::unique_ptr<TVEGUIItem> MakeEdit() { return std::make_unique<TVEGUIEdit>(); }

}  // namespace

const TVEGUIItemClass& TVEGUIEdit::ClassInfo() {
  static const TVEGUIItemClass info{"TVEGUIEdit", "Edit", true, MakeEdit};
  return info;
}

TVEGUIEdit::TVEGUIEdit() : TVEGUIPanel(ClassInfo()) {
  // The main text and the hint are both centred both ways until a TextOut or TextOut.Hint element
  // overrides them.
  for (TVETextOut* t : {&FTextOut, &FHintTextOut}) {
    t->Align = TVETextAlign::Center;
    t->VAlign = TVETextVAlign::Center;
  }
}

TVEGUIEdit::~TVEGUIEdit() = default;

TVEGUIPopupMenu* TVEGUIEdit::PopupMenu() const { return static_cast<TVEGUIPopupMenu*>(FPopupMenu.Get()); }

void TVEGUIEdit::SetPopupMenu(TVEGUIPopupMenu* menu) { FPopupMenu = TVEGUIItemRef(menu); }

void TVEGUIEdit::Changed() {
  // Calls a copy of the handler, so the callable stays alive even if the handler reassigns
  // OnChanged while it runs.
  if (auto handler = OnChanged) handler(this);
}

void TVEGUIEdit::SetText(std::u16string_view text) {
  // Does not raise OnChanged: only typing and deleting through the keyboard notify.
  FText = text;
  FSelStart = 0;
  FSelLength = 0;
  CursorPos = 0;
  UpdateView();
}

void TVEGUIEdit::SetSelStart(std::int32_t value) {
  // Stored without any range check; UpdateView reads the value as it is.
  if (value == FSelStart) return;
  FSelStart = value;
  UpdateView();
}

void TVEGUIEdit::SetSelLength(std::int32_t value) {
  if (value == FSelLength) return;
  FSelLength = value;
  UpdateView();
}

void TVEGUIEdit::SetPasswordChar(char16_t value) {
  if (value == FPasswordChar) return;
  FPasswordChar = value;
  UpdateView();
}

void TVEGUIEdit::SelectAll() {
  // Example: for "abc", characters 1 to 3 are selected and the caret sits after the third
  // character.
  FSelStart = 1;
  FSelLength = Length(FText);
  CursorPos = Length(FText);
  UpdateView();
}

void TVEGUIEdit::SetFocused(bool value) {
  TVEGUIPanel::SetFocused(value);
  // Gaining focus shows the caret at once and restarts its blink countdown.
  if (value) ResetCaret();
}

void TVEGUIEdit::SetSize(const TGLVectorf3& size) {
  TVEGUIPanel::SetSize(size);
  // The scroll position depends on the width, so it is recomputed.
  UpdateView();
}

std::u16string TVEGUIEdit::Displayed() const {
  // One mask character per UTF-16 unit, so a surrogate pair shows as two.
  return FPasswordChar ? std::u16string(FText.size(), FPasswordChar) : FText;
}

float TVEGUIEdit::Width(const std::u16string& text, std::int32_t index, std::int32_t count) {
  const std::u16string part = Copy(text, index, count);
  // Pixel width of a 1-based slice; an empty slice gives 0 without asking the font.
  return part.empty() ? 0.0f : FTextOut.TextWidth(EncodeUTF8(part));
}

// Maps a client x to a caret position: count becomes the first n whose visible prefix is at least
// x wide. Example: with FScrollIndex 1, 10 px characters and x 25, the prefixes are 10 and 20,
// then 30 stops the loop at count 3, and the result 1 - 2 + 3 = 2 puts the caret after two
// characters.
std::int32_t TVEGUIEdit::CharIndexAt(const std::u16string& displayed, float x) {
  const std::u16string rest = Copy(displayed, FScrollIndex, Length(displayed));
  if (rest.empty()) return 0;
  std::int32_t count;
  if (x < Width(rest, 1, 1)) {
    count = 0;
  } else if (Width(rest, 1, Length(rest)) < x) {
    count = Length(rest) + 1;
  } else {
    count = 1;
    while (count < Length(rest) && Width(rest, 1, count) < x) ++count;
  }
  // Left of the end of the first visible character: the place before it.
  return FScrollIndex - 2 + count;
}

void TVEGUIEdit::UpdateCursor(const std::u16string& displayed) {
  const std::int32_t length = Length(displayed);
  // Set only while a mouse press or drag is being placed, so key and script updates keep their own
  // cursor and selection.
  if (FLocating) {
    const std::int32_t a = CharIndexAt(displayed, float(FMouseX));
    CursorPos = a;
    // Dragging keeps the selection's far end fixed. Example: with the selection at 3 and length 2,
    // and the mouse at a = 0, the start becomes 1 and the length 2 + 3 - 1 = 4, so characters 1 to
    // 4 are selected.
    if (FDragging) {
      const std::int64_t s = FSelStart;
      if (a < s - 1) {
        FSelStart = EnsureRange(a + 1, 1, length);
        FSelLength = EnsureRange(Sat(std::int64_t(FSelLength) + s - FSelStart), 0, length - FSelStart + 1);
      } else if (a > s - 1) {
        // Dragging right of the anchor: with s 3 and a 5 the length becomes 3, which selects
        // characters 3 to 5.
        FSelLength = EnsureRange(Sat(a - s + 1), 0, Sat(length - s + 1));
      }
    } else {
      // A plain click collapses the selection to the place right after the new caret.
      FSelStart = EnsureRange(a + 1, 1, length);
      FSelLength = 0;
    }
    FSelLength = std::min(length, FSelLength);
  }
  // Usable width is the edit's width less a fixed margin.
  const float room = Size().x - 6;
  // A script may write any cursor: widths past either end are the same.
  const std::int32_t cursor = std::clamp(CursorPos, 0, length + 1);
  if (room >= Width(displayed, 1, length)) {
    FScrollIndex = 1;
  } else {
    // Scrolling back so the first visible character is never past the caret.
    if (FScrollIndex >= cursor) FScrollIndex = cursor - 1;
    if (FScrollIndex <= 0) FScrollIndex = 1;
    // Scrolls forward while the characters from FScrollIndex up to the caret still fill the room.
    // Example: with 10 px characters, room 44, cursor 8 and scroll 1, the widths are 70, 60, 50
    // and then 40, so scrolling stops at 4.
    while (FScrollIndex + 1 < length - 1 && Width(displayed, FScrollIndex, cursor - FScrollIndex) >= room)
      ++FScrollIndex;
  }
  if (FScrollIndex < 1) FScrollIndex = 1;
}

void TVEGUIEdit::UpdateView() {
  const std::u16string displayed = Displayed();
  UpdateCursor(displayed);
  // The pixel edges are recomputed only for a non-empty selection; RenderContent also draws the
  // selection only in that case.
  if (FSelLength > 0) {
    // Zero when the selection begins at or before the first visible character.
    FSelStartX = FScrollIndex < FSelStart ? Width(displayed, FScrollIndex, FSelStart - FScrollIndex) : 0;
    // Capped at the edit's width so the highlight does not run past the right edge.
    FSelEndX = std::min(FSelStartX + Width(displayed, FSelStart, FSelLength), Size().x);
  }
  FVisible = Copy(displayed, FScrollIndex, Length(displayed));
  // Width of the characters from the scroll index through the caret. Example: with scroll 1 and
  // cursor 2, this is the width of two characters. A caret at the start is drawn 1 px in.
  FCaretX = CursorPos < 1 ? 1 : Width(displayed, FScrollIndex, CursorPos - FScrollIndex + 1);
  // A blank at the end would otherwise take no room in the text output.
  if (!FPasswordChar) std::replace(FVisible.begin(), FVisible.end(), u' ', u'\u00a0');
}

void TVEGUIEdit::ResetCaret(double seconds) {
  // RenderContent counts FBlink down and toggles visibility when it reaches zero.
  FCaretVisible = true;
  FBlink = seconds;
}

void TVEGUIEdit::DeleteSelection() {
  // Leaves the caret where the selection began. It neither redraws nor notifies; the callers do
  // both.
  Delete(FText, FSelStart, FSelLength);
  CursorPos = Sat(std::int64_t(FSelStart) - 1);
  FSelLength = 0;
}

void TVEGUIEdit::StepCursor(std::int32_t step, bool shift) {
  const std::int32_t length = Length(FText);
  if (!shift) {
    // Without Shift the caret moves one place, held between 0 and the length, and the selection is
    // emptied.
    CursorPos = step < 0 ? Sat(std::max<std::int64_t>(0, std::int64_t(CursorPos) - 1))
                         : Sat(std::min<std::int64_t>(length, std::int64_t(CursorPos) + 1));
    FSelStart = CursorPos;
    FSelLength = 0;
  } else {
    // With no selection, the anchor is placed at the character right after the caret.
    if (FSelLength < 1) {
      FSelLength = 0;
      FSelStart = Sat(std::int64_t(CursorPos) + 1);
    }
    CursorPos = Sat(std::int64_t(CursorPos) + step);
    // Moving away from the selection's fixed end grows it, towards it shrinks it.
    if (CursorPos < 0) {
      CursorPos = 0;
    } else if (CursorPos > length) {
      CursorPos = length;
    } else if (step < 0) {
      // Example: with the caret at 3 and no selection, Shift+Left sets the anchor to 4 and the
      // caret to 2. Since 2 < 4 the selection grows to start 3 and length 1. A following
      // Shift+Right finds 3 < 4, so it shrinks back to start 4 and length 0.
      const bool grow = CursorPos < FSelStart;
      FSelStart = Sat(std::int64_t(FSelStart) - grow);
      FSelLength = Sat(std::int64_t(FSelLength) + (grow ? 1 : -1));
    } else {
      const bool shrink = CursorPos < std::int64_t(FSelStart) + FSelLength;
      FSelStart = Sat(std::int64_t(FSelStart) + shrink);
      FSelLength = Sat(std::int64_t(FSelLength) + (shrink ? -1 : 1));
    }
  }
  UpdateView();
}

void TVEGUIEdit::KeyDown(TKeyEventData& data) {
  const TVEGUIItemRef self(this);
  // The base handler runs first and may fire script events that free the edit, so the ref is
  // checked before any field is touched.
  TVEGUIPanel::KeyDown(data);
  if (!self.Get()) return;
  const std::int32_t length = Length(FText);
  // Only plain keys or keys with Shift alone reach the editing cases; any other modifier mix falls
  // through to the Ctrl branch or is ignored.
  if (data.Shift == 0 || data.Shift == kShift) {
    const bool shift = data.Shift == kShift;
    switch (data.Key) {
      case kBackspace:
        data.Handled = true;
        if (!ReadOnly) {
          if (FSelLength < 1) {
            // The character before the caret sits at 1-based index CursorPos. At position 0 the
            // delete does nothing, and the caret's fall to -1 is undone just below.
            Delete(FText, CursorPos, 1);
            --CursorPos;
          } else {
            DeleteSelection();
          }
          CursorPos = std::max(0, CursorPos);
          FSelStart = CursorPos + 1;
          FSelLength = 0;
          Changed();
          // OnChanged may have freed the edit.
          if (!self.Get()) return;
          UpdateView();
        }
        ResetCaret(0.53);
        break;
      case kEnd:
        data.Handled = true;
        if (!shift) {
          CursorPos = length;
          // Shift+End replaces any existing selection with the span from the caret to the end.
          // Example: with length 5 and caret 2, characters 3 to 5 are selected and the caret ends
          // at 5.
          FSelStart = length + 1;
          FSelLength = 0;
        } else {
          FSelStart = CursorPos + 1;
          FSelLength = length - CursorPos;
          CursorPos = length;
        }
        UpdateView();
        break;
      case kHome:
        data.Handled = true;
        // Shift+Home selects characters 1 through CursorPos, replacing any earlier selection.
        if (shift) FSelLength = CursorPos;
        else FSelLength = 0;
        CursorPos = 0;
        FSelStart = 1;
        UpdateView();
        break;
      case kLeft:
      case kRight:
        data.Handled = true;
        StepCursor(data.Key == kLeft ? -1 : 1, shift);
        break;
      case kDelete:
        data.Handled = true;
        if (!ReadOnly) {
          if (FSelLength < 1)
            Delete(FText, CursorPos + 1, 1);
          else
            DeleteSelection();
          Changed();
          if (!self.Get()) return;
          UpdateView();
        }
        ResetCaret();
        break;
      case kApps:
        if (TVEGUIPopupMenu* menu = PopupMenu(); !data.Handled && menu)
          if (menu->Popup(this, PopupHorizont, PopupVertical)) data.Handled = true;
        break;
      default:
        break;
    }
  } else if (data.Shift == kCtrl) {
    switch (data.Key) {
      case 'A':
        data.Handled = true;
        SelectAll();
        break;
      case 'C':
        data.Handled = true;
        CopyToClipboard();
        break;
      case 'V':
        data.Handled = true;
        // Marked handled even when read-only, so the key goes no further.
        if (!ReadOnly) PasteFromClipboard();
        break;
      default:
        break;
    }
  }
  // A paste, a copy or the base handler may have freed the edit.
  if (!self.Get()) return;
  // Remembered so that KeyPress ignores the character that arrives with a Ctrl combination.
  FCtrl = data.Shift == kCtrl;
}

void TVEGUIEdit::KeyPress(TKeyEventData& data) {
  const TVEGUIItemRef self(this);
  TVEGUIPanel::KeyPress(data);
  // Control characters, Ctrl combinations and read-only edits insert nothing.
  if (!self.Get() || data.Char < 32 || FCtrl || ReadOnly) return;
  // Typed text replaces the selection first, leaving the caret where the selection began.
  if (FSelLength > 0) DeleteSelection();
  if (CursorPos < Length(FText))
    Insert(FText, data.Char, CursorPos + 1);
  else
    FText.push_back(data.Char);
  ++CursorPos;
  ResetCaret();
  Changed();
  // The view is recomputed only if OnChanged left the edit alive.
  if (self.Get()) UpdateView();
}

void TVEGUIEdit::LocateMouse(const TMouseEventData& data) {
  // Stored as a rounded client x, which CharIndexAt compares against text widths.
  FMouseX = VEGUIRound(ScreenToClient({float(data.X), float(data.Y), 0}).x);
}

void TVEGUIEdit::MouseDown(TMouseEventData& data) {
  const TVEGUIItemRef self(this);
  TVEGUIPanel::MouseDown(data);
  if (!self.Get()) return;
  if (data.Button == 0) {
    // Only the left button places the caret.
    FLocating = true;
    LocateMouse(data);
  }
  if (Focused()) {
    if ((data.Shift & kDoubleClick) && data.Button == 0) {
      // A double click selects everything; clearing FLocating stops UpdateView from moving the
      // caret back to the mouse.
      FLocating = false;
      SelectAll();
    }
    ResetCaret();
    UpdateView();
    // The first click on an unfocused edit only focuses it; the caret follows the mouse from the
    // next press on.
    if (data.Button == 0) FDragging = true;
  } else {
    SetFocused(true);
  }
  // Reset on every path, so later key and script updates do not place the caret from a stale mouse
  // x.
  FLocating = false;
}

void TVEGUIEdit::MouseMove(TMouseEventData& data) {
  const TVEGUIItemRef self(this);
  TVEGUIPanel::MouseMove(data);
  // Only an active left-button drag extends the selection.
  if (!self.Get() || !FDragging) return;
  FLocating = true;
  LocateMouse(data);
  ResetCaret();
  UpdateView();
  FLocating = false;
}

void TVEGUIEdit::MouseUp(TMouseEventData& data) {
  const TVEGUIItemRef self(this);
  TVEGUIPanel::MouseUp(data);
  // Only releasing the left button ends a drag.
  if (self.Get() && data.Button == 0) FDragging = false;
}

void TVEGUIEdit::RightClick(TMouseEventData& data) {
  const TVEGUIItemRef self(this);
  TVEGUIPanel::RightClick(data);
  if (!self.Get()) return;
  if (TVEGUIPopupMenu* menu = PopupMenu())
    if (menu->Popup(this, TGLVectorf3{float(data.X), float(data.Y), 0})) data.Handled = true;
}

void TVEGUIEdit::RenderContent(TVEPerfTimer* timer, TVERenderInfo* info, float alpha) {
  TVEGUIPanel::RenderContent(timer, info, alpha);
  // The state colour, faded by the caller's alpha.
  TGLVectorf4 color = GUIStateColor(*this, Color, Hover, Focus, Disabled);
  color.w *= alpha;
  FTextOut.Color = color;
  const TVEIntRect r = GetContentRect();
  const TVETextRect block{float(r.Left), float(r.Top), float(r.Right), float(r.Bottom)};
  TVERenderState& rs = VERenderState();
  if (!FVisible.empty()) {
    rs.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    rs.SetEnabled(GL_BLEND, true);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (FSelLength > 0) {
      // Highlight from FSelStartX to FSelEndX over the full height, turned from client into screen
      // coordinates.
      const TGLVectorf3 a = ClientToScreen({FSelStartX, 0, 0}), b = ClientToScreen({FSelEndX, Size().y, 0});
      rs.SetColor4fv(SelectionColor);
      glBegin(GL_QUADS);
      glVertex2f(a.x, a.y);
      glVertex2f(a.x, b.y);
      glVertex2f(b.x, b.y);
      glVertex2f(b.x, a.y);
      glEnd();
    }
    // The text is cut at the edit's edges, inside any clipping ancestor;
    // that ancestor's clip (or none) is back afterwards.
    if (info) {
      const TVEIntRect c = ClipRect(*info);
      // GL counts scissor rows from the bottom, so the bottom edge is taken from ViewPortY.
      // Negative sizes are held at 0.
      gl::Scissor(c.Left, info->ViewPortY - c.Bottom, std::max(0, c.Right - c.Left), std::max(0, c.Bottom - c.Top));
      rs.SetEnabled(GL_SCISSOR_TEST, true);
    }
    FTextOut.BeginBlock(block, false);
    FTextOut.Draw(EncodeUTF8(FVisible));
    FTextOut.EndBlock();
    if (info) {
      const TVEGUIItem* clip = Parent();
      while (clip && !clip->ClipContent) clip = clip->Parent();
      if (clip) {
        const TVEIntRect c = clip->ClipRect(*info);
        gl::Scissor(c.Left, info->ViewPortY - c.Bottom, std::max(0, c.Right - c.Left), std::max(0, c.Bottom - c.Top));
      } else {
        rs.SetEnabled(GL_SCISSOR_TEST, false);
      }
    }
    rs.SetEnabled(GL_BLEND, false);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // The hint shows only while the edit is empty and unfocused.
  if (!Focused() && FText.empty() && !HintText.empty()) {
    TGLVectorf4 hint = HintColor;
    hint.w *= alpha;
    FHintTextOut.Color = hint;
    rs.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    rs.SetEnabled(GL_BLEND, true);
    FHintTextOut.BeginBlock(block, false);
    FHintTextOut.Draw(EncodeUTF8(HintText));
    FHintTextOut.EndBlock();
    rs.SetEnabled(GL_BLEND, false);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  if (Focused() && FCaretVisible) {
    // The caret's height comes from a sample of glyph heights, and the caret is centred vertically
    // in the content rect.
    const std::int32_t h = std::int32_t(FTextOut.TextHeight("aA"));
    const std::int32_t top = r.Top + (r.Bottom - r.Top) / 2 - h / 2;
    const float x = float(r.Left) + FCaretX;
    glBindTexture(GL_TEXTURE_2D, 0);
    rs.SetColor4fv(FTextOut.Color);
    glBegin(GL_LINES);
    glVertex2f(x, float(top));
    // Twice h / 2, so an odd height loses one pixel and the caret stays centred.
    glVertex2f(x, float(top + 2 * (h / 2)));
    glEnd();
  }
  if (timer) {
    // The blink advances only on frames rendered with a timer, toggling every half second.
    FBlink -= timer->DeltaTime();
    if (FBlink <= 0) {
      FCaretVisible = !FCaretVisible;
      FBlink = 0.5;
    }
  }
}

void TVEGUIEdit::LoadFromXML(TVEGUIReader& reader, const TVEXMLElement& element) {
  TVEGUIPanel::LoadFromXML(reader, element);
  const TVEGUITheme* theme = reader.Themes.GetCurrent();
  if (reader.EngineData) {
    // Text outputs need the engine's font, so they are read only when engine data is present.
    if (const TVEXMLElement t = element.child("TextOut")) FTextOut.LoadFromNode(t, reader.EngineData->Font(), theme->FontName);
    if (const TVEXMLElement t = element.child("TextOut.Hint"))
      FHintTextOut.LoadFromNode(t, reader.EngineData->Font(), theme->FontName);
  }
  // Without the element the text stays as it is.
  if (const TVEXMLElement t = element.child("Text")) {
    const std::string mask = XMLAttrText(t, "PasswordChar");
    // The mask is set before the text, so SetText measures the masked text.
    if (!mask.empty()) SetPasswordChar(DecodeUTF8(mask));
    SetText(DecodeUTF8(t.text().get()));
  }
  HintText = DecodeUTF8(XMLChildText(element, "Text.Hint"));
  GUIReadTextColors(reader, element.child("TextColor"), Color, Hover, Focus, Disabled);
  const TVEXMLElement colors = element.child("TextColor");
  const TVEXMLElement hint = colors.child("Hint");
  // Without Hint or Selection the colour is fully transparent, and blending makes that part
  // invisible.
  HintColor = hint ? GUIReadVec4(hint) : TGLVectorf4{0, 0, 0, 0};
  const TVEXMLElement selection = element.child("Selection");
  SelectionColor = selection ? GUIReadVec4(selection) : TGLVectorf4{0, 0, 0, 0};
  // An absent PopupMenu child leaves the menu and its locations unchanged.
  GUIReadPopupMenu(GUIChild(element, "PopupMenu"), *this, FPopupMenu, PopupHorizont, PopupVertical);
}

void TVEGUIEdit::BindEventsFromXML(const TVEXMLElement& element, TQelRunTime* runTime, TQelAddr instance,
                                   const TQelMetaEntry* classMeta) {
  TVEGUIPanel::BindEventsFromXML(element, runTime, instance, classMeta);
  // The base binds its own events first. OnChanged is replaced only when its named handler binds,
  // so a failed binding leaves the earlier handler in place.
  if (const TQelNativeCallRecord* record =
          BindEventHandler(runTime, TVEGUIEventKind::Notify, XMLAttrText(element, "OnChanged"), instance, classMeta))
    OnChanged = TVEGUIScriptHandler{runTime, record};
}

}  // namespace vesk
