/*
 * Checks font-style parsing, the font library's lookup, creation and XML loading, and text output
 * drawn through an OpenGL test fixture into square offscreen targets. Each drawing test reads the
 * pixels back and checks where ink, underline and strike-out bars, and shadow or border effects
 * land. FontTest opens a font context after the GL fixture is set up and closes it before the
 * fixture is torn down, and every TVEFontLib in a test is built on that context. ReadTarget, InkOf
 * and SolidRows turn the framebuffer's bottom-first rows into top-down screen rows. The drawing
 * tests compare those rows with font metrics such as Ascender, UnderlineOffset and
 * DecorationThickness.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "Engine/font/VEFont.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderInfo.h"
#include "VEGLTestFixture.h"

namespace vesk::test {
namespace {

// Words are split on commas, trimmed and matched regardless of case. An unknown word such as
// "sparkly" is ignored, and empty text or empty items give no style.
TEST(FontStyle, WordsInAnyCase) {
  const struct {
    const char* Text;
    std::uint8_t Style;
  } cases[] = {
      {" bold , ITALIC,sparkly", fsBold | fsItalic},
      {"Underline,StrikeOut", fsUnderline | fsStrikeOut},
      {"", 0},
      {",,", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FontStyleFromText(c.Text), c.Style) << c.Text;
}

class FontTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    // The font context depends on the GL fixture, so it is opened after the fixture is set up and
    // closed in TearDown before the fixture goes down.
    FFonts.CreateContext();
  }
  void TearDown() override {
    FFonts.CloseContext();
    GLTest::TearDown();
  }
  // Every library in these tests is constructed with this context's address.
  TVEFontContext FFonts;
};

TEST_F(FontTest, LibraryFindsAndMakesFonts) {
  TVEFontLib lib(&FFonts);
  // A lookup by name alone creates the font on first use with size 10. Later lookups by name, or
  // by name with size 10, return the same object.
  TVEFont* arial = lib.FontByName("Arial");
  ASSERT_TRUE(arial->Created());
  EXPECT_NE(arial->FaceFile(), "");
  EXPECT_EQ(arial->Size, 10);
  EXPECT_EQ(lib.FontByName("Arial"), arial);
  EXPECT_EQ(lib.FontByName("Arial", 10), arial);
  // A different size or style makes a new entry, so the library ends up holding Arial 10, Arial 14
  // and Arial 14 bold.
  TVEFont* big = lib.FontByName("Arial", 14);
  EXPECT_NE(big, arial);
  EXPECT_NE(lib.FontByName("Arial", 14, fsBold), big);
  EXPECT_EQ(lib.Count(), 3);
  // The default font is arial, the first font made.
  EXPECT_EQ(lib.DefaultFont(), arial);

  // With two fonts renamed "ui", IndexOf is expected to report 1. The upper-case lookup finds
  // neither font, so names are compared case-sensitively.
  arial->Name = "ui";
  big->Name = "ui";
  EXPECT_EQ(lib.IndexOf("ui"), 1);
  EXPECT_EQ(lib.GetItemByName("UI"), nullptr);
  // An index past the three entries is refused and nothing is removed.
  EXPECT_FALSE(lib.Delete(7));

  // A font given by URL is read into memory; a URL that cannot be opened gives no face.
  const std::filesystem::path copy = std::filesystem::temp_directory_path() / "vesk_font_copy.ttf";
  // The system Arial's face file is copied to a temporary path so that a file URL can point at it.
  std::filesystem::copy_file(arial->FaceFile(), copy, std::filesystem::copy_options::overwrite_existing);
  TVEFont* byUrl = lib.FontByName(TVEURLHelper::ToString(TVEURLHelper::FromPath(copy)));
  EXPECT_TRUE(byUrl->IsUrl);
  EXPECT_TRUE(byUrl->Created());
  // A font loaded from a URL is created but reports no face file path.
  EXPECT_EQ(byUrl->FaceFile(), "");
  std::filesystem::remove(copy);
  // The copy was just removed and an "x" is appended, so the URL cannot be opened; the font is
  // listed but not created.
  TVEFont* missing = lib.FontByName(TVEURLHelper::ToString(TVEURLHelper::FromPath(copy)) + "x");
  EXPECT_FALSE(missing->Created());
  TVETextOut out;
  out.Font = missing;
  // An uncreated font measures as width 0, and drawing with it must raise no GL error.
  EXPECT_EQ(out.TextWidth("abc"), 0);
  out.Draw("abc");  // nothing to draw, no fault
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(FontTest, TextOutputFromXML) {
  TVEFontLib lib(&FFonts);
  pugi::xml_document doc;
  // Only two of the three elements become fonts: the one without a Name is dropped.
  ASSERT_TRUE(doc.load_string(
      "<Fonts><Font Name='body' Font='Arial' Size='12' Style='bold, Italic'/><Font Size='3'/>"
      "<Font Name='small' Size='8' Antialiasing='false'/></Fonts>"));
  lib.LoadFromNode(doc.child("Fonts"));
  ASSERT_EQ(lib.Count(), 2);
  EXPECT_EQ(lib.GetItemByIndex(0)->Style, fsBold | fsItalic);
  EXPECT_FALSE(lib.GetItemByName("small")->Antialiasing);
  // An element with no Font attribute still gets the face name Arial.
  EXPECT_EQ(lib.GetItemByName("small")->FontName, "Arial");

  // Align and Vertical are trimmed and matched regardless of case. Unknown words such as "Centre",
  // or "middle" for Vertical, leave the defaults Left and Top. A font name not in the library
  // falls back to the name passed as LoadFromNode's third argument.
  const struct {
    const char* Xml;
    const char* Font;
    TVETextAlign Align;
    TVETextVAlign VAlign;
  } cases[] = {
      {"<T Font='small' Align=' center ' Vertical='BOTTOM'/>", "small", TVETextAlign::Center, TVETextVAlign::Bottom},
      {"<T Align='Centre' Vertical='middle'/>", "body", TVETextAlign::Left, TVETextVAlign::Top},
      {"<T Font='none' Align='BLOCK'/>", "body", TVETextAlign::Block, TVETextVAlign::Top},
      {"<T Align='Right' Vertical='Center'><Color x='1' y='0.5' z='0' w='1'/></T>", "body", TVETextAlign::Right,
       TVETextVAlign::Center},
  };
  for (const auto& c : cases) {
    pugi::xml_document t;
    ASSERT_TRUE(t.load_string(c.Xml));
    TVETextOut out;
    out.LoadFromNode(t.first_child(), lib, "body");
    EXPECT_EQ(out.Font, lib.GetItemByName(c.Font)) << c.Xml;
    EXPECT_EQ(out.Align, c.Align) << c.Xml;
    EXPECT_EQ(out.VAlign, c.VAlign) << c.Xml;
  }
  // The fourth case is loaded again so that its Color child can be checked; the child's x, y, z
  // and w become the colour's components.
  pugi::xml_document t;
  ASSERT_TRUE(t.load_string(cases[3].Xml));
  TVETextOut out;
  out.LoadFromNode(t.first_child(), lib, "body");
  EXPECT_FLOAT_EQ(out.Color.y, 0.5f);
}

// GUI coordinates over a square target, nothing that could hide the glyphs.
void SetUpTextDrawing(TVERenderInfo& info, int size) {
  // This sets one unit per pixel of the square target. The tests place text by its top-left corner
  // and measure in rows counted from the top.
  info.BeginOrtho(0, size, 0, size, 1, -1);
  VERenderState().SetEnabled(GL_DEPTH_TEST, false);
  VERenderState().SetEnabled(GL_CULL_FACE, false);
}

// The target's RGBA pixels, bottom row first.
std::vector<std::uint8_t> ReadTarget(const TGLTestTarget& target) {
  const int n = target.Size();
  // Four bytes per pixel, so a 64 target takes 16384 bytes.
  std::vector<std::uint8_t> pixels(std::size_t(n * n * 4));
  // The target's framebuffer is bound here and left bound afterwards.
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, target.Framebuffer());
  glReadPixels(0, 0, n, n, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

// Ink bounds in screen terms (origin top left) of the target's pixels.
struct TInk {
  // The start values (1 << 20 = 1048576) lie past any pixel, so the first inked pixel sets all
  // four bounds. Right stays -1 when nothing is inked, and that is what Empty tests.
  int Left = 1 << 20, Top = 1 << 20, Right = -1, Bottom = -1;
  bool Empty() const { return Right < 0; }
};
TInk InkOf(const TGLTestTarget& target) {
  TInk ink;
  const int n = target.Size();
  const std::vector<std::uint8_t> pixels = ReadTarget(target);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (pixels[std::size_t((y * n + x) * 4)] > 64) {
        // This flips the bottom-first row index: on a 64 target, buffer row 0 is screen row 63.
        const int sy = n - 1 - y;
        ink.Left = std::min(ink.Left, x);
        ink.Right = std::max(ink.Right, x);
        ink.Top = std::min(ink.Top, sy);
        ink.Bottom = std::max(ink.Bottom, sy);
      }
  return ink;
}

// Screen rows (origin top left) inked from the ink's left edge to its right.
std::vector<int> SolidRows(const TGLTestTarget& target, const TInk& ink) {
  const int n = target.Size();
  const std::vector<std::uint8_t> pixels = ReadTarget(target);
  std::vector<int> rows;
  for (int sy = ink.Top; sy <= ink.Bottom; ++sy) {
    const int y = n - 1 - sy;
    bool solid = true;
    // A row counts only if every pixel from Left to Right is inked, and the scan of a row stops at
    // its first gap.
    for (int x = ink.Left; x <= ink.Right && solid; ++x) solid = pixels[std::size_t((y * n + x) * 4)] > 64;
    if (solid) rows.push_back(sy);
  }
  return rows;
}

TEST_F(FontTest, UnderlineAndStrikeOutDrawSolidBars) {
  constexpr int kTarget = 64;
  TGLTestTarget target(kTarget);
  TVERenderInfo info;
  SetUpTextDrawing(info, kTarget);
  TVEFontLib lib(&FFonts);
  struct Case {
    const char* name;
    std::uint8_t style;
    int where;  // 0 no solid row, 1 below the baseline, -1 above it
  };
  const Case cases[] = {{"plain", 0, 0}, {"underline", fsUnderline, 1}, {"strike-out", fsStrikeOut, -1}};
  for (const Case& c : cases) {
    TVETextOut out;
    out.Font = lib.FontByName("Arial", 16, c.style);
    ASSERT_NE(out.Font, nullptr);
    out.Color = {1, 1, 1, 1};
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    out.BeginBlock({4, 4, kTarget, kTarget});
    out.Draw("ll");  // two upright strokes: no row of plain ink spans both
    out.EndBlock();
    const TInk ink = InkOf(target);
    ASSERT_FALSE(ink.Empty()) << c.name;
    const std::vector<int> rows = SolidRows(target, ink);
    // The baseline lies Ascender below the block's top at y 4. For example, an ascender of 14.5
    // puts it at 18.5, which int() turns into row 18.
    const float baseline = 4 + out.Font->Ascender();
    if (c.where == 0) {
      EXPECT_TRUE(rows.empty()) << c.name;
      continue;
    }
    ASSERT_FALSE(rows.empty()) << c.name;
    for (int row : rows) {
      if (c.where > 0) {
        // Every solid row of an underline must be at or below the baseline row.
        EXPECT_GE(row, int(baseline)) << c.name;
      }
      if (c.where < 0) {
        // A strike-out's solid rows must sit at least two rows above the baseline row.
        EXPECT_LT(row, int(baseline) - 1) << c.name;
        EXPECT_GT(row, ink.Top) << c.name;  // through the strokes, not on top of them
      }
    }
  }
}

// "o" and "!" leave the bar's rows of their images empty: a bar that took the
// last glyph's image would be missing there.
TEST_F(FontTest, BarsAreSolidWhateverTheLastGlyph) {
  // The target is 200 pixels square, but only the view set below is drawn into.
  TGLTestTarget target(200);
  // A 200x60 view on the target's top rows.
  VERenderState().SetViewport(0, 140, 200, 60);
  TVERenderInfo info;
  // The projection matches the 200x60 view at one unit per pixel.
  info.BeginOrtho(0, 200, 0, 60, 1, -1);
  VERenderState().SetEnabled(GL_DEPTH_TEST, false);
  VERenderState().SetEnabled(GL_CULL_FACE, false);
  TVEFontLib lib(&FFonts);
  struct Case {
    const char* text;
    std::uint8_t style;
    bool block;
  };
  const Case cases[] = {{"Hello", fsUnderline, false}, {"Hi!", fsUnderline, false}, {"Hello", fsStrikeOut, false},
                        {"Hi!", fsStrikeOut, false},   {"Hello", fsUnderline, true}, {"Hi!", fsStrikeOut, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.style == fsUnderline ? " underline" : " strike-out") +
                 (c.block ? " in a block" : ""));
    TVETextOut out;
    out.Font = lib.FontByName("Arial", 24, c.style);
    ASSERT_TRUE(out.Font->Created());
    out.Color = {1, 1, 1, 1};
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Both paths are exercised: a block and a direct Draw at a point. Each starts 10 units in from
    // the top-left corner.
    if (c.block) {
      out.BeginBlock({10, 10, 200, 60});
      out.Draw(c.text);
      out.EndBlock();
    } else {
      out.Draw(c.text, {10, 10, 0});
    }
    const TInk ink = InkOf(target);
    ASSERT_FALSE(ink.Empty());
    // The view covers GL rows 140 to 199, which are screen rows 0 to 59, so all ink must lie above
    // row 60.
    EXPECT_LT(ink.Bottom, 60);
    const std::vector<int> rows = SolidRows(target, ink);
    const float offset = c.style == fsUnderline ? out.Font->UnderlineOffset() : out.Font->StrikeOutOffset();
    // The bar's expected centre is the top offset 10, plus Ascender, plus the style's offset. A
    // positive offset therefore moves the bar below the baseline.
    const float centre = 10 + out.Font->Ascender() + offset;
    const float thickness = out.Font->DecorationThickness();
    EXPECT_FALSE(rows.empty());
    // At most thickness + 1 rows may be solid, which allows one extra row for a bar that straddles
    // pixel boundaries.
    EXPECT_LE(float(rows.size()), thickness + 1);
    // Each solid row's centre (row + 0.5) must lie within half the thickness plus one pixel of the
    // expected centre. For example, a centre of 30.2 with thickness 2 accepts rows 28 to 31.
    for (int row : rows) EXPECT_LE(std::abs(float(row) + 0.5f - centre), thickness / 2 + 1) << "row " << row;
  }
}

// Colours set by text output pass through the cache, so the next colour set
// through it is not skipped as already current.
TEST_F(FontTest, TextLeavesTheCachedColourTrue) {
  TVERenderInfo info;
  SetUpTextDrawing(info, kSize);
  TVEFontLib lib(&FFonts);
  TVERenderState& rs = VERenderState();
  for (const bool block : {true, false})
    for (const bool shadow : {false, true}) {
      SCOPED_TRACE(std::string(block ? "block" : "direct") + (shadow ? " with a shadow" : ""));
      TVEFont* font = lib.CreateFont("Arial", 8);
      if (shadow) font->AddShadowEffect(0, 1, 1, TGLVectorf4{0, 0, 1, 1});
      TVETextOut out;
      out.Font = font;
      out.Color = {1, 0, 0, 1};
      // White is set through the cache before drawing. If text output changed GL's colour without
      // the cache knowing, the identical set after drawing would be skipped as already current.
      rs.SetColor4f(1, 1, 1, 1);
      if (block) {
        out.BeginBlock({0, 0, kSize, kSize});
        out.Draw("Hi");
        out.EndBlock();
      } else {
        out.Draw("Hi", {0, 0, 0});
      }
      rs.SetColor4f(1, 1, 1, 1);
      // GL's current colour must read back as white after that second set.
      EXPECT_EQ(GetFloat4(GL_CURRENT_COLOR), (std::array<GLfloat, 4>{1, 1, 1, 1}));
      // An untextured quad over the whole target takes the current colour.
      glDisable(GL_TEXTURE_2D);
      glBegin(GL_QUADS);
      glVertex2f(0, 0);
      glVertex2f(kSize, 0);
      glVertex2f(kSize, kSize);
      glVertex2f(0, kSize);
      glEnd();
      glEnable(GL_TEXTURE_2D);
      // The centre pixel must be fully white. Red text or a blue shadow colour here would mean the
      // quad took a colour the cache did not know about.
      EXPECT_EQ(ReadPixel(kSize / 2, kSize / 2), (TRGBA{255, 255, 255, 255}));
    }
}

TEST_F(FontTest, DrawnTextStaysInsideItsMeasuredBlock) {
  constexpr int kTarget = 64;
  TGLTestTarget target(kTarget);
  TVERenderInfo info;
  SetUpTextDrawing(info, kTarget);
  TVEFontLib lib(&FFonts);
  TVETextOut out;
  out.Font = lib.FontByName("Arial", 12);
  out.Color = {1, 1, 1, 1};
  // The text is measured before any block is open, for comparison with what the open block later
  // reports.
  const float width = out.TextWidth("Hig");
  const float height = out.TextHeight("Hig");
  ASSERT_GT(width, 10);
  ASSERT_LT(width, kTarget);
  // With no text and no open block, the width is 0.
  EXPECT_EQ(out.TextWidth(), 0);  // no block open

  auto draw = [&](TVETextAlign align) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    out.Align = align;
    out.BeginBlock({0, 0, kTarget, kTarget});
    out.Draw("Hig");
    // Inside a block, the argument-free forms report the block's text and must match the earlier
    // measurement.
    EXPECT_FLOAT_EQ(out.TextWidth(), width);
    EXPECT_FLOAT_EQ(out.TextHeight(), height);
    out.EndBlock();
    return InkOf(target);
  };
  const TInk left = draw(TVETextAlign::Left);
  ASSERT_FALSE(left.Empty());
  EXPECT_GE(left.Left, 0);
  // Ink may reach the column ceil(width), the pixel that the fractional width ends in.
  EXPECT_LE(left.Right, int(std::ceil(width)));
  EXPECT_GE(left.Top, 0);
  EXPECT_LE(left.Bottom, int(std::ceil(height)));
  const TInk centred = draw(TVETextAlign::Center);
  // Centring shifts the ink by half the spare width. With a width of 20 on a 64 target, that is 22
  // pixels, give or take one.
  EXPECT_NEAR(centred.Left - left.Left, (kTarget - width) / 2, 1.0);
  EXPECT_EQ(centred.Top, left.Top);
  const TInk right = draw(TVETextAlign::Right);
  // Right alignment shifts the ink by the whole spare width, which is 44 in the same example.
  EXPECT_NEAR(right.Left - left.Left, kTarget - width, 1.0);
  // Blending must be off again once the block has ended.
  EXPECT_FALSE(GetBoolean(GL_BLEND));  // state put back

  // Hidden output draws nothing and opens no block.
  out.Visible = false;
  glClear(GL_COLOR_BUFFER_BIT);
  out.BeginBlock({0, 0, kTarget, kTarget});
  // BlockOpen stays false while Visible is false, and the following Draw must leave the target
  // black.
  EXPECT_FALSE(out.BlockOpen());
  out.Draw("Hig");
  EXPECT_TRUE(InkOf(target).Empty());
  out.Visible = true;

  // Wrapping: three words into a block narrower than two of them.
  const float word = out.TextWidth("abc");
  // A width of one word plus 1 holds a single "abc" per line but not two with the space between
  // them. The three words therefore wrap onto three lines.
  EXPECT_FLOAT_EQ(out.TextHeight("abc abc abc", word + 1), 3 * out.TextHeight("abc"));
  // A newline forces a second line even with no width limit.
  EXPECT_FLOAT_EQ(out.TextHeight("abc\nabc"), 2 * out.TextHeight("abc"));
}

// Text in two clusters, "H" and "o", crisp (no antialiasing) so that every
// effect pixel can be predicted from the ink around it.
TEST_F(FontTest, EffectsDrawUnderTheCharactersTheyApplyTo) {
  constexpr int kTarget = 64;
  TGLTestTarget target(kTarget);
  TVERenderInfo info;
  SetUpTextDrawing(info, kTarget);
  TVEFontLib lib(&FFonts);
  const TGLVectorf3 red{1, 0, 0}, blue{0, 0, 1};
  // Each pixel is classed as black background, white ink, pure red, pure blue, or anything else.
  enum TPixel { kBlack, kInk, kRed, kBlue, kOther };
  struct TExpected {
    bool Border;  // else a shadow moved by (2, 2)
    TPixel Color;
    bool OnH, OnO;
  };
  struct Case {
    const char* Name;
    std::function<void(TVEFont&)> Setup;
    std::vector<TExpected> Drawn;  // in drawing order
  };
  // Each case sets up effects on a fresh crisp font. Where two effects cover the same pixel, the
  // later entry in Drawn gives the expected colour.
  const Case cases[] = {
      {"shadow", [&](TVEFont& f) { f.AddShadowEffect(0, 2, 2, red); }, {{false, kRed, true, true}}},
      {"border", [&](TVEFont& f) { f.AddBorderEffect(1, 1, TGLVectorf4{0, 0, 1, 1}); }, {{true, kBlue, true, true}}},
      {"excluded o",
       [&](TVEFont& f) {
         f.AddShadowEffect(0, 2, 2, red);
         // With false, the listed "o" is excluded from the shadow; with true, as in the next case,
         // only the listed characters get the effect.
         EXPECT_TRUE(f.AddEffectUsageChars("o", false));
       },
       {{false, kRed, true, false}}},
      {"only H included",
       [&](TVEFont& f) {
         f.AddBorderEffect(1, 1, blue);
         EXPECT_TRUE(f.AddEffectUsageRange(U'H', U'H', true));
       },
       {{true, kBlue, true, false}}},
      {"rule on the first of two effects",
       [&](TVEFont& f) {
         f.AddBorderEffect(1, 1, blue);
         f.AddShadowEffect(0, 2, 2, red);
         // The third argument picks the effect by index, so only the border at index 0 skips "H"
         // and the shadow still covers both clusters.
         EXPECT_TRUE(f.AddEffectUsageChars("H", false, 0));
       },
       {{true, kBlue, false, true}, {false, kRed, true, true}}},
      {"rules deleted",
       [&](TVEFont& f) {
         f.AddShadowEffect(0, 2, 2, red);
         f.AddEffectUsageChars("o", false);
         EXPECT_TRUE(f.DeleteEffectUsages());
       },
       {{false, kRed, true, true}}},
      {"last deleted",
       [&](TVEFont& f) {
         f.AddBorderEffect(1, 1, blue);
         f.AddShadowEffect(0, 2, 2, red);
         // Removing the last effect drops the shadow and keeps the border.
         EXPECT_TRUE(f.DeleteLastEffect());
       },
       {{true, kBlue, true, true}}},
      {"first deleted",
       [&](TVEFont& f) {
         f.AddBorderEffect(1, 1, blue);
         f.AddShadowEffect(0, 2, 2, red);
         EXPECT_TRUE(f.DeleteEffect(0));
         // After index 0 is deleted only one effect remains, so index 1 and a usage rule on index
         // 3 are refused.
         EXPECT_FALSE(f.DeleteEffect(1));
         EXPECT_FALSE(f.AddEffectUsageChars("H", false, 3));
       },
       {{false, kRed, true, true}}},
      {"all deleted",
       [&](TVEFont& f) {
         f.AddBorderEffect(1, 1, blue);
         f.AddShadowEffect(0, 2, 2, red);
         EXPECT_TRUE(f.DeleteAllEffects());
         // With no effects left, DeleteLastEffect fails, and only black and ink may appear.
         EXPECT_FALSE(f.DeleteLastEffect());
       },
       {}},
  };
  for (const Case& c : cases) {
    TVEFont* font = lib.CreateFont("Arial", 16);
    // Antialiasing is turned off before CreateFont is called, so the glyphs are made crisp.
    font->Antialiasing = false;
    ASSERT_TRUE(font->CreateFont()) << c.Name;
    c.Setup(*font);
    TVETextOut out;
    out.Font = font;
    out.Color = {1, 1, 1, 1};
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    out.BeginBlock({8, 4, kTarget, kTarget});
    out.Draw("H   o");
    out.EndBlock();
    // Inked pixels left of this column belong to "H" and the rest to "o".
    const int split = 8 + int(out.TextWidth("H  "));  // inside the blank gap

    const int n = kTarget;
    const std::vector<std::uint8_t> pixels = ReadTarget(target);
    auto pixel = [&](int x, int sy) {
      // This converts a screen row back to the buffer's bottom-first row.
      const std::uint8_t* p = &pixels[std::size_t(((n - 1 - sy) * n + x) * 4)];
      // The gap between the thresholds 50 and 200 puts blended edge pixels into kOther, which
      // every case then counts as a mismatch.
      const auto hi = [](std::uint8_t v) { return v > 200; };
      const auto lo = [](std::uint8_t v) { return v < 50; };
      if (lo(p[0]) && lo(p[1]) && lo(p[2])) return kBlack;
      if (hi(p[0]) && hi(p[1]) && hi(p[2])) return kInk;
      if (hi(p[0]) && lo(p[1]) && lo(p[2])) return kRed;
      if (lo(p[0]) && lo(p[1]) && hi(p[2])) return kBlue;
      return kOther;
    };
    // An inked pixel counts for an effect only if it lies on the target and on a character the
    // effect applies to.
    auto inkFor = [&](const TExpected& e, int x, int sy) {
      const bool on = x >= 0 && sy >= 0 && x < n && sy < n && pixel(x, sy) == kInk;
      return on && (x < split ? e.OnH : e.OnO);
    };
    int mismatches = 0, effectPixels = 0;
    for (int sy = 0; sy < n; ++sy)
      for (int x = 0; x < n; ++x) {
        const TPixel seen = pixel(x, sy);
        TPixel want = kBlack;
        if (seen == kInk) {
          want = kInk;
        } else {
          // A border covers a pixel when ink lies in the 3x3 around it. A shadow covers a pixel
          // when ink lies 2 left and 2 up from it. Ink itself always wins.
          for (const TExpected& e : c.Drawn) {
            bool covers = false;
            if (e.Border) {
              for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) covers = covers || inkFor(e, x + dx, sy + dy);
            } else {
              covers = inkFor(e, x - 2, sy - 2);
            }
            if (covers) want = e.Color;
          }
        }
        if (want != kBlack && want != kInk) ++effectPixels;
        // Only the first three mismatches are reported in detail; the full count is checked
        // afterwards.
        if (seen != want && ++mismatches <= 3)
          ADD_FAILURE() << c.Name << ": pixel (" << x << ", " << sy << ") is " << seen << ", expected " << want;
      }
    EXPECT_EQ(mismatches, 0) << c.Name;
    // A case with effects must show at least one effect pixel, and a case without effects must
    // show none.
    EXPECT_EQ(effectPixels > 0, !c.Drawn.empty()) << c.Name;
  }

  // A blurred shadow: shades of red, none farther than the blur from the moved ink.
  TVEFont* soft = lib.CreateFont("Arial", 16);
  soft->Antialiasing = false;
  ASSERT_TRUE(soft->CreateFont());
  // The first argument of 1 makes this shadow blurred, unlike the sharp shadows above.
  soft->AddShadowEffect(1, 2, 2, red);
  TVETextOut out;
  out.Font = soft;
  out.Color = {1, 1, 1, 1};
  glClear(GL_COLOR_BUFFER_BIT);
  out.Draw("H", {8, 4, 0});
  const std::vector<std::uint8_t> pixels = ReadTarget(target);
  const auto at = [&](int x, int sy) { return &pixels[std::size_t(((kTarget - 1 - sy) * kTarget + x) * 4)]; };
  const auto ink = [&](int x, int sy) {
    // Green above 200 marks the white ink, because the red shadow has no green.
    return x >= 0 && sy >= 0 && x < kTarget && sy < kTarget && at(x, sy)[1] > 200;
  };
  int partial = 0, stray = 0;
  for (int sy = 0; sy < kTarget; ++sy)
    for (int x = 0; x < kTarget; ++x) {
      const std::uint8_t* p = at(x, sy);
      // Ink pixels and pixels with no red at all are skipped.
      if (ink(x, sy) || p[0] == 0) continue;
      EXPECT_LT(p[1], 50);
      EXPECT_LT(p[2], 50);
      // Red between 30 and 220 counts as a partial shade, and the blur must produce at least one.
      if (p[0] > 30 && p[0] < 220) ++partial;
      bool near = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) near = near || ink(x - 2 + dx, sy - 2 + dy);
      if (!near) ++stray;
    }
  EXPECT_GT(partial, 0);
  EXPECT_EQ(stray, 0);
}

}  // namespace
}  // namespace vesk::test
