// Drawing through the renderer hook on the headless context: tiny scenes,
// pixels read back. GUI pixel (x, y) counts from the top left.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/engine/VEEngineData.h"
#include "Engine/font/VEFont.h"
#include "Engine/gui/VEGUIBase.h"
#include "Engine/gui/VEGUIControls.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderInfo.h"
#include "VEGLTestFixture.h"
#include "gui_test_items.h"

using namespace vesk;

namespace {

// Draws its face over its whole area.
class TFaceItem : public TVEGUIItem {
 public:
  // The face is drawn at the screen position of the item's client origin and over the item's full
  // size, with the item's current state flags.
  void RenderContent(TVEPerfTimer*, TVERenderInfo* info, float alpha) override {
    const TGLVectorf3 s = ClientToScreen({0, 0, 0});
    Face.Render(info, {s.x, s.y}, Size(), alpha, Enabled(), Focused(), MouseIn(), false);
  }
  TVEGUIFace Face;
};

// The normal state gets the given colour function, or opaque white when none is given.
TFaceItem* FaceChild(TVEGUIItem* parent, TGLVectorf3 pos, TGLVectorf3 size,
                     std::unique_ptr<TVEGUIColorFunction> color = nullptr) {
  auto* item = test::Child<TFaceItem>(parent, "face", pos, size);
  item->Face.Normal().SetColor(color ? std::move(color)
                                     : std::make_unique<TVEGUIStaticColorFunction>(TGLVectorf4{1, 1, 1, 1}));
  return item;
}

// A face with corners of radius 1 (2 for the corner pixel) and a red-to-blue gradient.
void RoundGradient(TVEGUIFace& face) {
  face.SetRenderer(std::make_unique<TVEGUIRenderRoundRectangle>(2));
  face.Normal().SetColor(
      std::make_unique<TVEGUIVerticalGradientColor>(TGLVectorf4{1, 0, 0, 1}, TGLVectorf4{0, 0, 1, 1}));
}

class GUIDrawing : public test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    // The engine data is created after GLTest::SetUp has made the context.
    engine = std::make_unique<TVEEngineData>(nullptr, true);
    Info().ViewPortX = kSize;
    Info().ViewPortY = kSize;
  }
  void TearDown() override {
    // The fonts are cleared and the engine's font list is unhooked from the font context before
    // that context is freed. The engine is reset before the font context.
    if (fonts) {
      engine->Font().Clear();
      engine->Font().Context = nullptr;
    }
    engine.reset();
    fonts.reset();
    GLTest::TearDown();
  }
  TVERenderInfo& Info() { return engine->RenderInfo(); }
  // Liberation Mono at size 10 from the engine's font library: every
  // character one advance wide.
  TVEFont* Mono() {
    // A font context is made and attached to the engine before the font node is loaded.
    // GetItemByName gives null if the font could not be loaded, which the callers assert against.
    fonts = std::make_unique<TVEFontContext>();
    fonts->CreateContext();
    engine->Font().Context = fonts.get();
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string("<Fonts><Font Name='mono' Font='Liberation Mono' Size='10'/></Fonts>"));
    engine->Font().LoadFromNode(doc.child("Fonts"));
    return engine->Font().GetItemByName("mono");
  }
  void Frame() {
    // Clearing to transparent black makes "none" read as {0, 0, 0, 0}. glFinish waits for the
    // frame so the pixels can be read back.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    engine->GUIRenderer().Render(&engine->PerfTimer(), &Info());
    glFinish();
  }
  // GL rows count from the bottom, so GUI row y is read from row kSize - 1 - y.
  test::TRGBA At(int x, int y) const { return ReadPixel(x, kSize - 1 - y); }

  std::unique_ptr<TVEFontContext> fonts;
  std::unique_ptr<TVEEngineData> engine;
};

struct TPixel {
  int x, y;
  test::TRGBA want;
};

// Each scene is built in a new manager and renderer, drawn once, and checked to within 3 per
// channel. After each frame the scissor test must be off and both matrix stacks must be back to
// depth 1.
TEST_F(GUIDrawing, Scenes) {
  const test::TRGBA white{255, 255, 255, 255}, none{0, 0, 0, 0};
  auto material = std::make_unique<TVEMaterial>();
  material->FaceProperties->Color = {0, 1, 0, 1};
  auto freed = std::make_unique<TVEMaterial>();
  struct Case {
    const char* name;
    std::function<void(TVEGUIManager&, TVEGUIRenderer&)> build;
    std::vector<TPixel> pixels;
  } cases[] = {
      {"vertical gradient",
       [](TVEGUIManager& m, TVEGUIRenderer&) {
         FaceChild(&m, {0, 0, 0}, {16, 16, 0},
                   std::make_unique<TVEGUIVerticalGradientColor>(TGLVectorf4{1, 0, 0, 1}, TGLVectorf4{0, 0, 1, 1}));
       },
       {{8, 0, {247, 0, 8, 255}}, {8, 15, {8, 0, 247, 255}}, {3, 8, {120, 0, 135, 255}}}},
      {"a child clipped to its parent",
       [](TVEGUIManager& m, TVEGUIRenderer&) {
         TVEGUIItem* clip = test::Child(&m, "clip", {4, 4, 0}, {8, 8, 0});
         clip->ClipContent = true;
         FaceChild(clip, {-4, -4, 0}, {16, 16, 0});
       },
       {{2, 2, none}, {4, 4, white}, {6, 6, white}, {11, 11, white}, {12, 12, none}, {13, 6, none}}},
      {"a clip in a GUI laid out at half the viewport's size",
       [](TVEGUIManager& m, TVEGUIRenderer& r) {
         // The GUI is laid out at 8 by 8, so each GUI unit covers two pixels. The clip at (2, 2)
         // with size 4 therefore covers pixels 4 to 11.
         r.Width = 8;
         r.Height = 8;
         TVEGUIItem* clip = test::Child(&m, "clip", {2, 2, 0}, {4, 4, 0});
         clip->ClipContent = true;
         FaceChild(clip, {-2, -2, 0}, {8, 8, 0});
       },
       {{3, 3, none}, {4, 4, white}, {11, 11, white}, {12, 12, none}, {13, 6, none}, {6, 13, none}}},
      {"a rotated item clipped to its unrotated rectangle",
       [](TVEGUIManager& m, TVEGUIRenderer&) {
         TFaceItem* item = FaceChild(&m, {4, 4, 0}, {8, 8, 0});
         // Clipping uses the item's unrotated rectangle, 4 to 11, so the corner of the rotated
         // square at (8, 3) is cut off.
         item->Rotation = {0, 0, 45};
         item->ClipContent = true;
       },
       {{8, 3, none}, {8, 8, white}, {4, 4, none}}},
      {"the same without clipping",
       [](TVEGUIManager& m, TVEGUIRenderer&) {
         TFaceItem* item = FaceChild(&m, {4, 4, 0}, {8, 8, 0});
         item->Rotation = {0, 0, 45};
       },
       {{8, 3, white}, {8, 8, white}, {4, 4, none}}},
      {"master alpha multiplies down the tree",
       [](TVEGUIManager& m, TVEGUIRenderer&) {
         TVEGUIItem* parent = test::Child(&m, "parent", {0, 0, 0}, {16, 16, 0});
         parent->MasterAlpha = 0.5f;
         // The alpha is 0.5 * 0.5 = 0.25, which reads back as 64.
         FaceChild(parent, {0, 0, 0}, {16, 16, 0})->MasterAlpha = 0.5f;
       },
       {{8, 8, {255, 255, 255, 64}}}},
      {"the material's colour",
       [&](TVEGUIManager& m, TVEGUIRenderer&) {
         auto* item = test::Child<TFaceItem>(&m, "face", {0, 0, 0}, {8, 16, 0});
         item->Face.Normal().Material = material.get();
       },
       {{4, 4, {0, 255, 0, 255}}, {12, 4, none}}},
      {"a freed material draws nothing",
       [&](TVEGUIManager& m, TVEGUIRenderer&) {
         auto* item = test::Child<TFaceItem>(&m, "face", {0, 0, 0}, {16, 16, 0});
         item->Face.Normal().Material = freed.get();
         // The material is freed after the face takes it, so the face must notice this and draw
         // nothing.
         freed.reset();
       },
       {{4, 4, none}}},
      {"screen-space perspective",
       [](TVEGUIManager& m, TVEGUIRenderer& r) {
         r.Perspective = true;
         FaceChild(&m, {4, 0, 0}, {12, 16, 0});
       },
       {{8, 8, white}, {2, 8, none}}},
      {"a label with empty text draws only its face",
       [](TVEGUIManager& m, TVEGUIRenderer&) {
         auto* label = test::Child<TVEGUILabel>(&m, "l", {0, 0, 0}, {16, 16, 0});
         label->Face().Normal().SetColor(std::make_unique<TVEGUIStaticColorFunction>(TGLVectorf4{1, 0, 0, 1}));
       },
       {{8, 8, {255, 0, 0, 255}}, {0, 0, {255, 0, 0, 255}}}},
      {"a panel assigned from a rounded gradient template",
       [](TVEGUIManager& m, TVEGUIRenderer&) {
         auto* tmpl = test::Child<TVEGUIPanel>(&m, "t", {0, 0, 0}, {8, 16, 0});
         RoundGradient(tmpl->Face());
         auto* copy = test::Child<TVEGUIPanel>(&m, "c");
         // Assign copies the rounded renderer and the gradient, so both halves show the same
         // colours. Each half's corner pixels stay empty.
         copy->Assign(tmpl);
         copy->Position = {8, 0, 0};
       },
       {{4, 8, {120, 0, 135, 255}}, {12, 8, {120, 0, 135, 255}}, {0, 0, {0, 0, 0, 0}}, {8, 0, {0, 0, 0, 0}},
        {7, 15, {0, 0, 0, 0}}, {15, 15, {0, 0, 0, 0}}, {4, 0, {247, 0, 8, 255}}, {12, 0, {247, 0, 8, 255}}}},
      {"three tracks of a bar drawn from the template",
       [](TVEGUIManager& m, TVEGUIRenderer&) {
         auto* bar = test::Child<TVEGUIProgressBar>(&m, "bar", {0, 0, 0}, {16, 16, 0});
         RoundGradient(bar->TrackTemplate().Face());
         bar->SetTrackDist(2);
         // The tracks are (16 - 2*2)/3 = 4 wide, at 0, 6 and 12. Pixels 5 and 11 fall in the gaps,
         // and (6, 0) is a rounded corner of the middle track.
         bar->SetNumItems(3);
       },
       {{2, 8, {120, 0, 135, 255}}, {8, 8, {120, 0, 135, 255}}, {14, 8, {120, 0, 135, 255}}, {5, 8, {0, 0, 0, 0}},
        {11, 8, {0, 0, 0, 0}}, {6, 0, {0, 0, 0, 0}}, {8, 0, {247, 0, 8, 255}}}},
      {"an empty range at its end draws a full track",
       [](TVEGUIManager& m, TVEGUIRenderer&) {
         auto* bar = test::Child<TVEGUIProgressBar>(&m, "bar", {0, 0, 0}, {16, 16, 0});
         bar->TrackTemplate().Face().Normal().SetColor(
             std::make_unique<TVEGUIStaticColorFunction>(TGLVectorf4{1, 1, 1, 1}));
         bar->SetMaxPosition(50);
         bar->SetMinPosition(50);
       },
       {{1, 8, {255, 255, 255, 255}}, {14, 8, {255, 255, 255, 255}}}},
      {"invisible and empty items draw nothing",
       [](TVEGUIManager& m, TVEGUIRenderer&) {
         FaceChild(&m, {0, 0, 0}, {16, 16, 0})->SetVisible(false);
         // The hidden item and the zero-width item both draw nothing.
         FaceChild(&m, {0, 0, 0}, {0, 16, 0});
       },
       {{8, 8, none}}},
  };
  for (Case& c : cases) {
    TVEGUIManager manager;
    TVEGUIRenderer renderer(engine.get());
    renderer.GUIRoot = &manager;
    c.build(manager, renderer);
    Frame();
    for (const TPixel& p : c.pixels) {
      const test::TRGBA got = At(p.x, p.y);
      for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], p.want[i], 3) << c.name << " at " << p.x << "," << p.y << " channel " << i;
    }
    EXPECT_FALSE(test::GetBoolean(GL_SCISSOR_TEST)) << c.name;
    EXPECT_EQ(test::GetInteger(GL_MODELVIEW_STACK_DEPTH), 1) << c.name;
    EXPECT_EQ(test::GetInteger(GL_PROJECTION_STACK_DEPTH), 1) << c.name;
  }
  // A renderer joins the engine's GUI renderer list when it is made and leaves it when it is
  // freed.
  EXPECT_EQ(engine->GUIRenderer().Count(), 0) << "each renderer left the library when freed";
}

// The popup menu is as wide as its widest entry text (two spaces added) plus
// the template's side insets, measured with the template's font.
TEST_F(GUIDrawing, PopupMenuWidthFromText) {
  TVEFont* mono = Mono();
  ASSERT_NE(mono, nullptr);
  TVEGUIPopupMenu menu;
  menu.ItemTemplate().TextOut().Font = mono;
  menu.ItemTemplate().TextBorder = {0, 2, 0, 3};
  menu.ItemTemplate().SetSize({20, 10, 0});
  menu.Menu().Add("Open");
  menu.Menu().Add("Quit!");
  menu.Menu().Add("-");
  menu.Rebuild();
  const float advance = menu.ItemTemplate().TextOut().TextWidth("x");
  ASSERT_GT(advance, 0);
  // "Quit!" plus two spaces is seven advances. Its text is wider than "Open" and "-", and the
  // insets 2 and 3 add 5 to the menu width.
  EXPECT_EQ(menu.ItemTemplate().TextOut().TextWidth("Quit!  "), 7 * advance) << "one advance per character";
  EXPECT_EQ(menu.Size().x, 7 * advance + 5);
  EXPECT_EQ(menu.Menu().Items(1)->Button()->Size().x, menu.Background().Size().x) << "entries span the container";
  // Renaming the entry rebuilds the menu. "Open" plus two spaces, six advances, becomes the widest
  // text.
  menu.Menu().Items(1)->SetText("Q");
  EXPECT_EQ(menu.Size().x, 6 * advance + 5) << "now Open is the widest";
}

// A label's text in pixels: ink only where its alignment puts the one
// character, in the colour the label's state chooses, blended by coverage.
TEST_F(GUIDrawing, LabelText) {
  // The label's colour for its state lights one channel: red from Color when enabled, or green
  // from Disabled. Left alignment allows ink only in columns 0 to advance - 1, and right alignment
  // only in columns 16 - advance to 15.
  TVEFont* mono = Mono();
  ASSERT_NE(mono, nullptr);
  struct Case {
    const char* name;
    TVETextAlign align;
    bool enabled;
    int channel;  // the one lit channel
    int firstColumn, lastColumn;  // where ink may be; -1: from the advance
  };
  const Case cases[] = {
      {"left, enabled: Color", TVETextAlign::Left, true, 0, 0, -1},
      {"right, enabled: Color", TVETextAlign::Right, true, 0, -1, 15},
      {"left, disabled: Disabled", TVETextAlign::Left, false, 1, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVEGUIManager manager;
    TVEGUIRenderer renderer(engine.get());
    renderer.GUIRoot = &manager;
    auto* label = test::Child<TVEGUILabel>(&manager, "l", {0, 0, 0}, {16, 16, 0});
    label->TextOut().Font = mono;
    label->TextOut().Align = c.align;
    label->Text = "M";
    label->Color = {1, 0, 0, 1};
    label->Disabled = {0, 1, 0, 1};
    label->SetEnabled(c.enabled);
    // The advance is rounded up so that partly covered edge columns still fall inside the allowed
    // range.
    const int advance = static_cast<int>(std::ceil(label->TextOut().TextWidth("M")));
    ASSERT_GT(advance, 2);
    ASSERT_LT(advance, 12) << "room for the ink to show its side";
    const int first = c.firstColumn >= 0 ? c.firstColumn : 16 - advance;
    const int last = c.lastColumn >= 0 ? c.lastColumn : advance - 1;
    Frame();
    int solid = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const test::TRGBA p = At(x, y);
        for (int i = 0; i < 3; ++i) {
          if (i != c.channel) {
            // The unlit channels must stay near 0, so the text is drawn in the single state
            // colour.
            EXPECT_LE(p[i], 3) << x << "," << y << " channel " << i;
          }
        }
        if (p[c.channel] <= 3) continue;
        EXPECT_TRUE(x >= first && x <= last) << "ink at " << x << "," << y;
        if (p[c.channel] >= 200) ++solid;
      }
    EXPECT_GE(solid, 12) << "the two stems of the M, nearly fully covered";
    // Blending must be switched off again after the text is drawn.
    EXPECT_FALSE(test::GetBoolean(GL_BLEND));
  }
}

TEST_F(GUIDrawing, RendererFrameRules) {
  TVEGUIManager manager;
  FaceChild(&manager, {0, 0, 0}, {16, 16, 0});
  auto renderer = std::make_unique<TVEGUIRenderer>(engine.get());
  renderer->GUIRoot = &manager;
  ASSERT_EQ(engine->GUIRenderer().Count(), 1);

  // After the GUI the depth test is on, whatever it was before.
  VERenderState().SetEnabled(GL_DEPTH_TEST, false);
  Frame();
  // The renderer turns the depth test on after the GUI, even though it was off before the frame.
  EXPECT_TRUE(test::GetBoolean(GL_DEPTH_TEST));
  EXPECT_EQ(At(8, 8)[0], 255);

  // Width 800 and no height on 1600 x 900: laid out at 800 x 450.
  renderer->Width = 800;
  Info().ViewPortX = 1600;
  Info().ViewPortY = 900;
  Frame();
  // When only Width is set, the height follows the viewport's aspect: 1600 x 900 scaled to width
  // 800 gives height 450.
  EXPECT_TRUE(Vec3Equal(manager.Size(), TGLVectorf3{800, 450, 0}));

  // A zero-sized viewport draws nothing and raises nothing.
  for (const auto& [w, h] : {std::pair{0, 900}, std::pair{1600, 0}, std::pair{-5, -5}}) {
    Info().ViewPortX = w;
    Info().ViewPortY = h;
    EXPECT_NO_THROW(Frame());
    // With a zero or negative viewport, nothing is drawn and the layout size is left at 800 x 450.
    EXPECT_EQ(At(8, 8)[0], 0) << w << "x" << h;
    EXPECT_TRUE(Vec3Equal(manager.Size(), TGLVectorf3{800, 450, 0}));
  }
  std::int32_t lw = 0, lh = 0;
  // LayoutSize returns false for a zero viewport width.
  EXPECT_FALSE(renderer->LayoutSize(0, 900, lw, lh));
  renderer->Width = 0;
  renderer->Height = 300;
  // With Width 0 and Height 300, the width comes from the viewport and is not scaled to match the
  // height.
  ASSERT_TRUE(renderer->LayoutSize(1600, 900, lw, lh));
  EXPECT_EQ(lw, 1600);
  EXPECT_EQ(lh, 300);

  renderer.reset();
  EXPECT_EQ(engine->GUIRenderer().Count(), 0);
}

}  // namespace
