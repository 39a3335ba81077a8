#pragma once
// The edit: a single-line text field drawn with a text output, with a cursor,
// keyboard and mouse selection, horizontal scrolling, a password mask, a hint
// shown while it is empty and unfocused, a blinking caret and a popup menu.
//
// Positions follow the text's own counting: CursorPos is the number of
// characters before the cursor, SelStart and ScrollIndex are 1-based. The
// text is UTF-16 and measured per character with the text output, so widths
// match what is drawn. Out-of-range positions are absorbed by the string
// operations; nothing reads outside the text.
#include <cstdint>
#include <string>

#include "Engine/font/VEFont.h"
#include "Engine/gui/VEGUIControls.h"

namespace vesk {

class TVEGUIEdit : public TVEGUIPanel {
 public:
  TVEGUIEdit();
  ~TVEGUIEdit() override;
  static const TVEGUIItemClass& ClassInfo();
  const TVEGUIItemClass& ClassType() const override { return ClassInfo(); }

  void SetFocused(bool value) override;
  void SetSize(const TGLVectorf3& size) override;
  void MouseMove(TMouseEventData& data) override;
  void MouseDown(TMouseEventData& data) override;
  void MouseUp(TMouseEventData& data) override;
  void KeyDown(TKeyEventData& data) override;
  void KeyPress(TKeyEventData& data) override;
  void RightClick(TMouseEventData& data) override;
  void RenderContent(TVEPerfTimer* timer, TVERenderInfo* info, float alpha) override;
  void LoadFromXML(TVEGUIReader& reader, const TVEXMLElement& element) override;
  void BindEventsFromXML(const TVEXMLElement& element, TQelRunTime* runTime, TQelAddr instance,
                         const TQelMetaEntry* classMeta) override;
  // Raises OnChanged.
  virtual void Changed();

  // Storing a text puts the cursor and the selection before it.
  const std::u16string& Text() const { return FText; }
  void SetText(std::u16string_view text);
  std::int32_t SelStart() const { return FSelStart; }
  std::int32_t SelLength() const { return FSelLength; }
  std::int32_t ScrollIndex() const { return FScrollIndex; }
  char16_t PasswordChar() const { return FPasswordChar; }
  void SetSelStart(std::int32_t value);
  void SetSelLength(std::int32_t value);
  void SetPasswordChar(char16_t value);
  // The first character, or none for the empty text.
  void SetPasswordChar(std::u16string_view value) { SetPasswordChar(value.empty() ? u'\0' : value.front()); }
  void SelectAll();
  // The clipboard is not connected: both do nothing.
  void CopyToClipboard() {}
  void PasteFromClipboard() {}

  TVETextOut& TextOut() { return FTextOut; }
  TVETextOut& HintTextOut() { return FHintTextOut; }
  TVEGUIPopupMenu* PopupMenu() const;
  void SetPopupMenu(TVEGUIPopupMenu* menu);
  // What the view update made of the text: what is drawn (spaces no-break
  // without a mask) and the client x of the caret and the selection quad.
  const std::u16string& VisibleText() const { return FVisible; }
  float CaretX() const { return FCaretX; }
  float SelectionStartX() const { return FSelStartX; }
  float SelectionEndX() const { return FSelEndX; }
  bool CaretVisible() const { return FCaretVisible; }

  TGLVectorf4 Color{}, Hover{}, Focus{}, Disabled{};
  TGLVectorf4 SelectionColor{};
  std::u16string HintText;
  TGLVectorf4 HintColor{};
  std::int32_t CursorPos = 0;
  bool ReadOnly = false;
  TVEPopupLocation PopupHorizont = TVEPopupLocation::plStartOuter;
  TVEPopupLocation PopupVertical = TVEPopupLocation::plStartOuter;
  TNotifyEvent OnChanged;

 private:
  std::u16string Displayed() const;
  float Width(const std::u16string& text, std::int32_t index, std::int32_t count);
  std::int32_t CharIndexAt(const std::u16string& displayed, float x);
  void UpdateCursor(const std::u16string& displayed);
  void UpdateView();
  void ResetCaret(double seconds = 0.5);
  void DeleteSelection();
  // One character left (-1) or right (1); with Shift the selection follows.
  void StepCursor(std::int32_t step, bool shift);
  void LocateMouse(const TMouseEventData& data);

  std::u16string FText;
  TVETextOut FTextOut;
  TVETextOut FHintTextOut;
  std::int32_t FSelStart = 0;
  std::int32_t FSelLength = 0;
  std::int32_t FScrollIndex = 0;
  char16_t FPasswordChar = 0;
  bool FCtrl = false;
  float FSelStartX = 0, FSelEndX = 0;
  std::u16string FVisible;
  float FCaretX = 0;
  bool FCaretVisible = false;
  double FBlink = 0;
  TVEGUIItemRef FPopupMenu;  // not owned; none once freed
  bool FDragging = false, FLocating = false;
  std::int32_t FMouseX = 0;
};

}  // namespace vesk
