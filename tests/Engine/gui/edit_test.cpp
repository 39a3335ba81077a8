// The edit, with Liberation Mono measured by the text output (one advance
// of 10 pixels per character): key sequences, the mouse, and what it draws
// on a 64 x 64 target, with a timer of the test's own for the caret.
#include <gtest/gtest.h>

#include <limits>

#include <memory>
#include <string>
#include <vector>

#include "Engine/engine/VEEngineData.h"
#include "Engine/font/VEFont.h"
#include "Engine/gui/VEGUIEdit.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/foundation/util/VETimers.h"
#include "VEGLTestFixture.h"
#include "gui_test_items.h"

using namespace vesk;

namespace {

// The timer counts nothing on its own: Tick and Counter do nothing and ToMicroseconds returns its
// input, so frame times come only from the steps the test passes to Update.
class TEditStepTimer : public TVEPerfTimer {
 public:
  void Tick() override {}
  std::int64_t Counter() const override { return 0; }
  std::int64_t ToMicroseconds(std::int64_t count) const override { return count; }
  // Four equal steps fill the smoothing history, so DeltaTime is the step.
  void Steady(double seconds) {
    for (int i = 0; i < 4; ++i) Update(seconds);
  }
};

// Side in pixels of the square render target. SetUp also uses it for the viewport, and MakeEdit
// uses it for the manager's size, so hit tests, drawing and pixel reads all share one coordinate
// space.
constexpr int kTarget = 64;

class GUIEdit : public test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    FTarget.reset();
    // The fixture's target is replaced with one of kTarget pixels, which is the image that
    // ReadPixel and At read back.
    FTarget = std::make_unique<test::TGLTestTarget>(kTarget);
    engine = std::make_unique<TVEEngineData>(nullptr, true);
    engine->RenderInfo().ViewPortX = kTarget;
    engine->RenderInfo().ViewPortY = kTarget;
    // The font context is created before LoadFromNode and hung on the engine's font collection,
    // which loads its fonts through that pointer.
    fonts.CreateContext();
    engine->Font().Context = &fonts;
    pugi::xml_document doc;
    // The document has a single font entry named mono. GetItemByName finds it by that name, and
    // the assertions stop SetUp if loading fails.
    ASSERT_TRUE(doc.load_string("<Fonts><Font Name='mono' Font='Liberation Mono' Size='12'/></Fonts>"));
    engine->Font().LoadFromNode(doc.child("Fonts"));
    mono = engine->Font().GetItemByName("mono");
    ASSERT_NE(mono, nullptr);
  }
  void TearDown() override {
    // The engine's font collection points at the fixture's fonts member. So the fonts are cleared
    // and that link is cut before the engine is destroyed.
    if (engine) {
      engine->Font().Clear();
      engine->Font().Context = nullptr;
    }
    engine.reset();
    GLTest::TearDown();
  }
  // An edit of the given width and 30 high at the manager's origin, text left-aligned.
  TVEGUIEdit* MakeEdit(TVEGUIManager& manager, float width) {
    // The manager is the size of the target, so an edit at its origin starts at pixel (0, 0).
    manager.SetSize({kTarget, kTarget, 0});
    auto* edit = test::Child<TVEGUIEdit>(&manager, "edit", {0, 0, 0}, {width, 30, 0});
    edit->TextOut().Font = mono;
    edit->TextOut().Align = TVETextAlign::Left;
    edit->HintTextOut().Font = mono;
    edit->HintTextOut().Align = TVETextAlign::Left;
    return edit;
  }
  void Frame(TVEGUIManager& manager, TVEPerfTimer& timer) {
    // A fresh renderer is rooted at the manager each frame. Clearing to transparent black means
    // Count, which needs alpha above 0, sees only what was drawn.
    TVEGUIRenderer renderer(engine.get());
    renderer.GUIRoot = &manager;
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderer.Render(&timer, &engine->RenderInfo());
    // glFinish lets the following pixel reads see the finished frame.
    glFinish();
  }
  // GL rows count from the bottom, while the test counts from the top. For example, At(0, 0) reads
  // row 63.
  test::TRGBA At(int x, int y) const { return ReadPixel(x, kTarget - 1 - y); }
  // Pixels of the rectangle whose colour is close to want.
  int Count(int x0, int y0, int x1, int y1, test::TRGBA want) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const test::TRGBA p = At(x, y);
        bool near = true;
        // A pixel matches when each of R, G and B lies within 39 of want and its alpha is above
        // zero. For example, (230, 20, 10, 255) counts as red.
        for (int i = 0; i < 3; ++i) near = near && std::abs(int(p[i]) - int(want[i])) < 40;
        n += near && p[3] > 0;
      }
    return n;
  }

  // One context for the three: making one costs more than the cases.
  void KeySequences();
  void Mouse();
  void Drawing();

  // Declared before engine, so it is destroyed after it. It must outlive mono and every edit font
  // that points into it.
  TVEFontContext fonts;
  std::unique_ptr<TVEEngineData> engine;
  TVEFont* mono = nullptr;
};

// Each call sends a fresh event record and copies its Handled back only when the caller asks for
// it.
void KeyDown(TVEGUIEdit& edit, std::uint16_t key, TVEShiftState shift, bool* handled = nullptr) {
  TKeyEventData d{};
  d.Key = key;
  d.Shift = shift;
  edit.KeyDown(d);
  if (handled) *handled = d.Handled;
}

void Type(TVEGUIEdit& edit, std::u16string_view text) {
  for (char16_t c : text) {
    // Each typed character gets a plain key down before its press. The last case shows that a
    // press arriving straight after Ctrl+A is ignored, while the same letter typed this way is
    // inserted.
    KeyDown(edit, 0, 0);
    TKeyEventData d{};
    d.Char = c;
    edit.KeyPress(d);
  }
}

void GUIEdit::KeySequences() {
  TVETextOut measure;
  measure.Font = mono;
  // These two assertions pin the metrics the case widths and scroll numbers are written for:
  // letters advance 10 pixels and combining marks advance 0.
  ASSERT_EQ(measure.TextWidth("x"), 10.0f) << "the advance the cases count in";
  ASSERT_EQ(measure.TextWidth("\u0301"), 0.0f) << "a combining mark";
  // Ten combining marks take no width unmasked, but behind a mask each one is drawn as a 10 pixel
  // asterisk, 100 pixels in all.
  const std::u16string marks(10, u'\u0301');
  // kType goes through Type, kPress sends one KeyPress with no key down before it, kKey sends one
  // KeyDown, and kSetText stores text directly.
  enum Op { kType, kPress, kKey, kSetText };
  struct Step {
    Op op;
    std::u16string text;  // typed or stored
    std::uint16_t key;
    TVEShiftState shift;
    std::u16string want;
    // These fields hold the state expected after the step. In the tables a cursor key leaves
    // SelStart one above the cursor (End on abc gives cursor 3 and SelStart 4), while SetText
    // leaves both at 0.
    int cursor, selStart, selLength, scroll;
    // Handled is only compared for kKey steps. Ctrl+X, and Home with shift state 2, are expected
    // to come back unhandled and move nothing.
    bool handled = true;
  };
  constexpr std::uint16_t Back = 8, End = 35, Home = 36, Left = 37, Right = 39, Del = 46;
  // These are the shift-state bits the cases use with the S and C keys: Shift+End and Shift+Home
  // extend a selection, and Ctrl+A selects all three letters.
  constexpr TVEShiftState S = 1, C = 4;
  struct Case {
    const char* name;
    float width;
    char16_t mask;
    bool readOnly;
    std::vector<Step> steps;
    // This is how many times OnChanged fires over the whole case. In the Backspace case it counts
    // 3: Backspace at 0, the deletion of b, and the deletion of the selected a.
    int changes;
  } cases[] = {
      {"typing, Home and Shift+End select both, a letter replaces them", 200, 0, false,
       {{kType, u"ab", 0, 0, u"ab", 2, 0, 0, 1},
        {kKey, u"", Home, 0, u"ab", 0, 1, 0, 1},
        {kKey, u"", End, S, u"ab", 2, 1, 2, 1},
        {kType, u"c", 0, 0, u"c", 1, 1, 0, 1}},
       3},
      {"Shift+Home from the end, then Shift+Right", 200, 0, false,
       {{kSetText, u"abc", 0, 0, u"abc", 0, 0, 0, 1},
        {kKey, u"", End, 0, u"abc", 3, 4, 0, 1},
        {kKey, u"", Home, S, u"abc", 0, 1, 3, 1},
        {kKey, u"", Right, S, u"abc", 1, 2, 2, 1},
        {kKey, u"", Left, S, u"abc", 0, 1, 3, 1},
        {kKey, u"", Left, 0, u"abc", 0, 0, 0, 1}},
       0},
      // Combining marks take no room in the font; the asterisks do.
      {"a password scrolls by the width of its mask", 40, u'*', false,
       {{kSetText, marks, 0, 0,
         marks, 0, 0, 0, 1},
        {kKey, u"", End, 0, marks, 10, 11, 0, 7},
        {kKey, u"", Home, 0, marks, 0, 1, 0, 1}},
       0},
      {"the same letters unmasked never scroll", 40, 0, false,
       {{kSetText, marks, 0, 0,
         marks, 0, 0, 0, 1},
        {kKey, u"", End, 0, marks, 10, 11, 0, 1}},
       0},
      {"letters scroll by their own width", 40, 0, false,
       {{kSetText, u"abcdefghij", 0, 0, u"abcdefghij", 0, 0, 0, 1},
        {kKey, u"", End, 0, u"abcdefghij", 10, 11, 0, 7},
        {kKey, u"", Left, 0, u"abcdefghij", 9, 9, 0, 7},
        {kKey, u"", Home, 0, u"abcdefghij", 0, 1, 0, 1}},
       0},
      {"Backspace at 0 changes no text but tells of a change", 200, 0, false,
       {{kSetText, u"ab", 0, 0, u"ab", 0, 0, 0, 1},
        {kKey, u"", Back, 0, u"ab", 0, 1, 0, 1},
        {kKey, u"", End, 0, u"ab", 2, 3, 0, 1},
        {kKey, u"", Back, 0, u"a", 1, 2, 0, 1},
        {kKey, u"", Home, S, u"a", 0, 1, 1, 1},
        {kKey, u"", Back, 0, u"", 0, 1, 0, 1}},
       3},
      {"Delete at the end changes nothing, inside it takes the next letter", 200, 0, false,
       {{kSetText, u"ab", 0, 0, u"ab", 0, 0, 0, 1},
        {kKey, u"", End, 0, u"ab", 2, 3, 0, 1},
        {kKey, u"", Del, 0, u"ab", 2, 3, 0, 1},
        {kKey, u"", Home, 0, u"ab", 0, 1, 0, 1},
        {kKey, u"", Del, 0, u"b", 0, 1, 0, 1},
        {kKey, u"", End, S, u"b", 1, 1, 1, 1},
        {kKey, u"", Del, 0, u"", 0, 1, 0, 1}},
       3},
      {"read-only refuses edits but moves the cursor", 200, 0, true,
       {{kSetText, u"abc", 0, 0, u"abc", 0, 0, 0, 1},
        {kKey, u"", End, 0, u"abc", 3, 4, 0, 1},
        {kKey, u"", Back, 0, u"abc", 3, 4, 0, 1},
        {kKey, u"", Home, 0, u"abc", 0, 1, 0, 1},
        {kKey, u"", Del, 0, u"abc", 0, 1, 0, 1},
        {kType, u"x", 0, 0, u"abc", 0, 1, 0, 1},
        {kKey, u"", Right, 0, u"abc", 1, 1, 0, 1},
        {kKey, u"", 'V', C, u"abc", 1, 1, 0, 1}},
       0},
      {"Ctrl+V pastes nothing, Ctrl+A selects all, Ctrl+C copies nothing", 200, 0, false,
       {{kSetText, u"abc", 0, 0, u"abc", 0, 0, 0, 1},
        {kKey, u"", 'V', C, u"abc", 0, 0, 0, 1},
        {kKey, u"", 'A', C, u"abc", 3, 1, 3, 1},
        {kKey, u"", 'C', C, u"abc", 3, 1, 3, 1},
        {kKey, u"", 'X', C, u"abc", 3, 1, 3, 1, false},
        {kKey, u"", Home, 2, u"abc", 3, 1, 3, 1, false}},
       0},
      {"control characters change nothing, nor does a key press after Ctrl", 200, 0, false,
       {{kType, u"\t\r\x1f", 0, 0, u"", 0, 0, 0, 1},
        {kKey, u"", 'A', C, u"", 0, 1, 0, 1},
        {kPress, u"a", 0, 0, u"", 0, 1, 0, 1},
        {kType, u"a", 0, 0, u"a", 1, 1, 0, 1}},
       1},
  };
  // Each case gets its own manager and edit, so neither state nor change counts carry over between
  // cases.
  for (const Case& c : cases) {
    TVEGUIManager manager;
    TVEGUIEdit* edit = MakeEdit(manager, c.width);
    // A mask of 0 leaves the text drawn as it stands.
    edit->SetPasswordChar(c.mask);
    edit->ReadOnly = c.readOnly;
    int changes = 0;
    // The handler checks that the edit names itself as sender, then counts the call for the case's
    // changes total.
    edit->OnChanged = [&](TVEGUIItem* sender) {
      EXPECT_EQ(sender, edit);
      ++changes;
    };
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      bool handled = true;
      if (s.op == kType) {
        Type(*edit, s.text);
      } else if (s.op == kPress) {
        TKeyEventData d{};
        d.Char = s.text[0];
        edit->KeyPress(d);
      } else if (s.op == kSetText) {
        edit->SetText(s.text);
      } else {
        KeyDown(*edit, s.key, s.shift, &handled);
      }
      // Failure messages name the case and the step index, because one loop runs every table.
      const std::string at = std::string(c.name) + ", step " + std::to_string(i);
      EXPECT_TRUE(edit->Text() == s.want) << at;
      EXPECT_EQ(edit->CursorPos, s.cursor) << at;
      EXPECT_EQ(edit->SelStart(), s.selStart) << at;
      EXPECT_EQ(edit->SelLength(), s.selLength) << at;
      EXPECT_EQ(edit->ScrollIndex(), s.scroll) << at;
      if (s.op == kKey) {
        EXPECT_EQ(handled, s.handled) << at;
      }
    }
    EXPECT_EQ(changes, c.changes) << c.name;
    // The masked case ends with Home at scroll 0, so all ten marks show as ten asterisks.
    if (c.mask) {
      EXPECT_TRUE(edit->VisibleText() == u"**********") << "the mask is drawn, back at the start";
    }
  }
}

// A script may write any cursor and selection numbers: the view, the cursor
// keys and deleting the selection stay inside the text.
TEST(GUIEditBounds, CursorAndSelectionFarOutsideTheText) {
  // The values sit at and beside the int32 limits, where adding to or subtracting from a position
  // would overflow.
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min(), kMax = std::numeric_limits<std::int32_t>::max();
  for (const std::int32_t v : {kMin, kMin + 1, -1, kMax - 1, kMax}) {
    SCOPED_TRACE(v);
    TVEGUIEdit edit;  // no room at all: the view scrolls to the cursor
    edit.SetText(u"abcdef");
    edit.CursorPos = v;
    edit.SetSelStart(v);
    edit.SetSelLength(v);
    // Left, right, delete, backspace, home, end; with and without Shift; then a typed key.
    for (const TVEShiftState shift : {TVEShiftState(1), TVEShiftState(0)})
      for (const std::uint16_t key : {37, 39, 46, 8, 36, 35}) {
        // The key codes are Left, Right, Delete, Backspace, Home and End, as named in the case
        // table. Each is sent first with Shift and then without it.
        TKeyEventData data{};
        data.Key = key;
        data.Shift = shift;
        edit.KeyDown(data);
        // Keys may delete text but must never add to it.
        EXPECT_LE(edit.Text().size(), 6u);
        // VisibleText must be a substring of Text, so the view's start and length stay inside the
        // six letters.
        EXPECT_NE(edit.Text().find(edit.VisibleText()), std::u16string::npos);
      }
    TKeyEventData typed{};
    typed.Char = u'x';
    edit.KeyPress(typed);
    // After all the clamping, the typed letter still lands in the text.
    EXPECT_NE(edit.Text().find(u'x'), std::u16string::npos);
  }
}

TEST(GUIEditMenu, ContextKeyAndRightClickPopTheMenu) {
  TVEGUIManager manager;
  manager.SetSize({kTarget, kTarget, 0});
  auto* edit = test::Child<TVEGUIEdit>(&manager, "edit", {0, 0, 0}, {40, 30, 0});
  bool handled = false;
  // Without a popup menu, the key is left unhandled.
  KeyDown(*edit, 93, 0, &handled);
  EXPECT_FALSE(handled) << "no menu";
  // The menu is hidden until popped. It gets a template size and one entry, and Rebuild runs after
  // the entries are set.
  auto* menu = NewGUIItem<TVEGUIPopupMenu>(&manager);
  menu->SetVisible(false);
  menu->ItemTemplate().SetSize({20, 10, 0});
  menu->Menu().Add("Cut");
  menu->Rebuild();
  edit->SetPopupMenu(menu);
  // With these locations, the key pops the menu at the edit's bottom edge: y 0 plus height 30
  // gives 30.
  edit->PopupHorizont = TVEPopupLocation::plStartInner;
  edit->PopupVertical = TVEPopupLocation::plStopOuter;
  KeyDown(*edit, 93, 0, &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(manager.PopupCtrl(), menu);
  EXPECT_EQ(menu->Position.y, 30.0f) << "below the edit";
  // Clearing the popup means the right click must set it again for the next check to mean
  // anything.
  manager.SetPopupCtrl(nullptr);
  TMouseEventData click{};
  click.X = 7;
  click.Y = 9;
  click.Button = 1;
  // The right click places the menu at the click point (7, 9) rather than at the location
  // settings.
  edit->RightClick(click);
  EXPECT_TRUE(click.Handled);
  EXPECT_EQ(manager.PopupCtrl(), menu);
  EXPECT_EQ(menu->Position.x, 7.0f);
  EXPECT_EQ(menu->Position.y, 9.0f);
}

// Presses and releases the left button at (x, 15) through the manager.
void Press(TVEGUIManager& manager, int x, TVEShiftState shift = 0) {
  TMouseEventData d{};
  d.X = x;
  d.Y = 15;
  d.Buttons = 1;
  d.Shift = shift;
  manager.DoMouseDown(d);
  // The release copies the press but clears Buttons, and clears Handled so the manager does not
  // treat it as already handled.
  TMouseEventData up = d;
  up.Buttons = 0;
  up.Handled = false;
  manager.DoMouseUp(up);
}

// With abc in a 60 wide edit, the letters cover x 0 to 30. So x 15 falls in b, x 5 falls in a, and
// x 50 falls past the end.
void GUIEdit::Mouse() {
  struct Case {
    int x;
    int cursor;
    std::u16string typed;
  } cases[] = {
      {15, 1, u"axbc"},  // inside the second letter: after the first
      {5, -1, u"xabc"},  // left of the end of the first letter: one before it
      {50, 3, u"abcx"},  // past the text: the end
  };
  for (const Case& c : cases) {
    TVEGUIManager manager;
    TVEGUIEdit* edit = MakeEdit(manager, 60);
    edit->SetText(u"abc");
    Press(manager, c.x);
    // The press through the manager gives the edit focus, so the following Type reaches it.
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(edit->CursorPos, c.cursor) << c.x;
    EXPECT_EQ(edit->SelLength(), 0) << c.x;
    Type(*edit, u"x");
    EXPECT_TRUE(edit->Text() == c.typed) << c.x;
  }
  TVEGUIManager manager;
  TVEGUIEdit* edit = MakeEdit(manager, 60);
  edit->SetText(u"abcd");
  // The drag holds the button down at x 5 and moves to x 25, and the edit answers with SelStart 1,
  // SelLength 2 and cursor 2.
  TMouseEventData d{};
  d.X = 5;
  d.Y = 15;
  d.Buttons = 1;
  manager.DoMouseDown(d);
  // Handled is cleared before each reuse of the record, since the previous call may have set it.
  d.Handled = false;
  d.X = 25;
  manager.DoMouseMove(d);
  EXPECT_EQ(edit->SelStart(), 1);
  EXPECT_EQ(edit->SelLength(), 2) << "a drag from before the first letter into the third selects two";
  EXPECT_EQ(edit->CursorPos, 2);
  d.Handled = false;
  d.Buttons = 0;
  manager.DoMouseUp(d);
  d.Handled = false;
  d.X = 45;
  manager.DoMouseMove(d);
  EXPECT_EQ(edit->SelLength(), 2) << "released: moving selects nothing more";
  // The edit treats shift state 0x40 on a press as a double click: all four letters are selected,
  // with SelStart 1, SelLength 4 and cursor 4.
  Press(manager, 15, 0x40);
  EXPECT_EQ(edit->SelStart(), 1);
  EXPECT_EQ(edit->SelLength(), 4) << "a double click selects all";
  EXPECT_EQ(edit->CursorPos, 4);
}

void GUIEdit::Drawing() {
  const test::TRGBA red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
  TEditStepTimer timer;
  timer.MaxDelta = 0;
  // After this, every Frame advances the caret clock by 0.25 s.
  timer.Steady(0.25);
  TVEGUIManager manager;
  TVEGUIEdit* edit = MakeEdit(manager, 60);
  // Text and caret are green, the hint is red and the selection is blue, so Count can measure each
  // part on its own.
  edit->Color = {0, 1, 0, 1};
  edit->Focus = {0, 1, 0, 1};
  edit->HintColor = {1, 0, 0, 1};
  edit->SelectionColor = {0, 0, 1, 1};
  edit->HintText = u"hint";

  Frame(manager, timer);
  // With no text and no focus, only the red hint is drawn.
  EXPECT_GT(Count(0, 0, 60, 30, red), 10) << "an empty unfocused edit shows its hint";
  EXPECT_EQ(Count(0, 0, 60, 30, green), 0) << "no caret";

  // Focus hides the hint and brings up the caret at x 1, before any text.
  edit->SetFocused(true);
  Frame(manager, timer);
  EXPECT_EQ(Count(0, 0, 60, 30, red), 0) << "focused: no hint";
  // The caret's line runs along x 1, the edge between the first two columns.
  EXPECT_GT(Count(0, 0, 2, 30, green), 8) << "the caret, about a line high";
  EXPECT_LT(Count(0, 0, 2, 30, green), 30) << "not the whole height";
  EXPECT_EQ(Count(2, 0, 60, 30, green), 0) << "one pixel wide";

  // The caret was reset by the focus (0.5 s); frames of 0.25 s flip it every second frame.
  std::vector<bool> shown;
  // Each sample reads the frame already drawn before drawing the next one, so the first sample is
  // the frame drawn after focusing.
  for (int i = 0; i < 4; ++i) {
    shown.push_back(Count(0, 0, 2, 30, green) > 0);
    Frame(manager, timer);
  }
  EXPECT_EQ(shown, (std::vector<bool>{true, true, false, false}));

  // Three selected letters with focus taken away give a selection and no caret. The selection ends
  // at 3 times 10, which is 30 pixels.
  edit->SetText(u"abc");
  edit->SelectAll();
  edit->SetFocused(false);
  Frame(manager, timer);
  EXPECT_EQ(edit->SelectionEndX(), 30.0f);
  // Points at y 1 and y 28 lie near the top and bottom of the 30 pixel high edit.
  EXPECT_EQ(At(15, 1), blue) << "the selection quad spans the edit's height";
  EXPECT_EQ(At(29, 28), blue);
  EXPECT_EQ(Count(31, 0, 60, 30, blue), 0) << "and ends with the text";
  EXPECT_GT(Count(0, 0, 30, 30, green), 10) << "the text is drawn over it";
  // Nothing blue or green may appear below the edit's 30 pixel height.
  EXPECT_EQ(Count(0, 30, 64, 64, blue) + Count(0, 30, 64, 64, green), 0);
  // Rendering leaves scissoring off, and the fixture's GL state cache still agrees with GL.
  EXPECT_FALSE(test::GetBoolean(GL_SCISSOR_TEST));
  EXPECT_TRUE(test::StateCacheMismatches().empty());
}

TEST_F(GUIEdit, KeysMouseAndDrawing) {
  {
    SCOPED_TRACE("keys");
    KeySequences();
  }
  {
    SCOPED_TRACE("mouse");
    Mouse();
  }
  {
    SCOPED_TRACE("drawing");
    Drawing();
  }
}

}  // namespace
