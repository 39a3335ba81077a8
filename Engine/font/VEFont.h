#pragma once
// Engine fonts and text output. Faces come from FreeType: by family name
// through fontconfig ("Arial" resolves to a metric-compatible face), from a
// font file, or from an engine URL read into memory. Glyphs are rasterised
// once per font into small alpha textures and drawn as textured quads in the
// current modelview, in GUI coordinates (origin top left, y downwards).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/shading/VETextureData.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/foundation/util/VEVectors.h"
#include "Engine/foundation/util/VEXML.h"
#include "Engine/foundation/util/VEHostObjects.h"

namespace vesk {

class TVEFont;

class EVEFontException : public EVEException {
 public:
  using EVEException::EVEException;
};

// Owns the text library (FreeType); the render context makes one.
class TVEFontContext {
 public:
  TVEFontContext() = default;
  ~TVEFontContext() {
    VEForgetHostObject(this);
    CloseContext();
  }
  TVEFontContext(const TVEFontContext&) = delete;
  TVEFontContext& operator=(const TVEFontContext&) = delete;

  // Closes an open context first; raises EVEFontException "Could not create text suite".
  void CreateContext();
  void ActivateContext() {}
  // Frees every font's face and glyph textures first (the GL context must
  // still be current), then the library.
  void CloseContext();
  std::uint32_t ContextId() const { return FLibrary ? 1u : 0u; }
  void* Library() const { return FLibrary; }

 private:
  friend class TVEFont;
  void* FLibrary = nullptr;  // FT_Library
  void* FConfig = nullptr;   // FcConfig: our own, so that it is released with the context
  std::vector<TVEFont*> FFonts;  // fonts with a face of this library
};

enum TVEFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
// Comma-separated words, trimmed, any case; unknown words are ignored.
std::uint8_t FontStyleFromText(std::string_view text);

struct TVEGlyph {
  float Advance = 0;
  std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;  // bitmap placement from the pen on the baseline
  std::vector<std::uint8_t> Alpha;
  std::unique_ptr<TVETextureData> Texture;  // made on first draw
  // Coverage of the glyph's effects, keyed by the effect's serial; made on first draw.
  std::map<std::uint32_t, std::unique_ptr<TVEGlyph>> EffectImages;
};

enum class TVEFontEffectKind : std::uint8_t { Border, Shadow };

// Effects are drawn under the text, in the order they were added.
struct TVEFontEffect {
  struct TUsage {
    char32_t First = 0, Last = 0;
    bool Include = true;
  };
  TVEFontEffectKind Kind = TVEFontEffectKind::Border;
  // Border: the glyph dilated by Width pixels, its coverage scaled by Strength.
  float Width = 0, Strength = 1;
  // Shadow: the glyph box-blurred by Blur pixels, moved by (X, Y), y downwards.
  float Blur = 0;
  std::int32_t X = 0, Y = 0;
  TGLVectorf4 Color{0, 0, 0, 1};
  std::vector<TUsage> Usages;
  std::uint32_t Serial = 0;
  // The last rule naming c decides; a character no rule names has the
  // effect unless some rule includes characters.
  bool AppliesTo(char32_t c) const;
};

class TVEFont {
 public:
  explicit TVEFont(TVEFontContext* context = nullptr) : FContext(context) {}
  ~TVEFont();
  TVEFont(const TVEFont&) = delete;
  TVEFont& operator=(const TVEFont&) = delete;

  // False (no face) when the name resolves to nothing or the file cannot be read.
  bool CreateFont();
  void FreeFont();
  void Bind() {}
  void Unbind() {}
  bool Created() const { return FFace != nullptr; }
  std::uint32_t FontId() const { return FFace ? 1u : 0u; }
  // The file the face was opened from (empty for a face read from memory).
  const std::string& FaceFile() const { return FFaceFile; }

  // Line metrics in pixels.
  float Ascender() const { return FAscender; }
  float LineHeight() const { return FLineHeight; }
  // Underline and strike-out lines: offsets from the baseline in pixels
  // (positive downwards) and their thickness.
  float UnderlineOffset() const { return FUnderlineOffset; }
  float StrikeOutOffset() const { return FStrikeOutOffset; }
  float DecorationThickness() const { return FDecorationThickness; }
  // The glyph of a code point, rasterised on first use; null without a face.
  TVEGlyph* Glyph(char32_t c);
  float Kerning(char32_t left, char32_t right);

  // Effect index -1 is the most recently added effect. Calls naming no
  // effect return false and change nothing.
  void AddBorderEffect(float width, float strength, const TGLVectorf3& color);
  void AddBorderEffect(float width, float strength, const TGLVectorf4& color);
  void AddShadowEffect(float blur, std::int32_t x, std::int32_t y, const TGLVectorf3& color);
  void AddShadowEffect(float blur, std::int32_t x, std::int32_t y, const TGLVectorf4& color);
  bool AddEffectUsageRange(char32_t first, char32_t last, bool include, int effectIndex = -1);
  // UTF-8 characters.
  bool AddEffectUsageChars(std::string_view characters, bool include, int effectIndex = -1);
  bool DeleteEffectUsages(int effectIndex = -1);
  // -2 deletes all, -1 the last, otherwise the index.
  bool DeleteEffect(int index);
  bool DeleteLastEffect() { return DeleteEffect(-1); }
  bool DeleteAllEffects() { return DeleteEffect(-2); }
  const std::vector<TVEFontEffect>& Effects() const { return FEffects; }
  // The coverage of an effect for a glyph of this font, made on first use.
  TVEGlyph* EffectImage(TVEGlyph& glyph, const TVEFontEffect& effect);

  std::string Name;
  std::uint8_t Style = 0;
  std::string FontName = "Arial";
  bool Antialiasing = true;
  std::int32_t Size = 10;
  bool IsFileName = false;
  bool IsUrl = false;

 private:
  TVEFontContext* FContext;
  void* FFace = nullptr;  // FT_Face
  std::string FFaceFile;
  std::string FMemory;    // font file bytes when opened from a URL
  float FAscender = 0, FLineHeight = 0;
  float FUnderlineOffset = 0, FStrikeOutOffset = 0, FDecorationThickness = 1;
  std::map<char32_t, std::unique_ptr<TVEGlyph>> FGlyphs;
  std::vector<TVEFontEffect> FEffects;
  std::uint32_t FNextEffectSerial = 1;
  TVEFontEffect* EffectAt(int index);
  void AddEffect(TVEFontEffect effect);
};

class TVERenderContext;

class TVEFontLib {
 public:
  explicit TVEFontLib(TVEFontContext* context) : Context(context) {}
  ~TVEFontLib() { VEForgetHostObject(this); }  // scripts hold an engine data's libraries
  TVEFontLib(const TVEFontLib&) = delete;
  TVEFontLib& operator=(const TVEFontLib&) = delete;
  void Activate() {
    if (Context) Context->ActivateContext();
  }
  void Add(std::unique_ptr<TVEFont> font);
  bool Delete(int index);
  void Clear();
  int IndexOf(std::string_view name) const;
  TVEFont* GetItemByName(std::string_view name) const { return GetItemByIndex(IndexOf(name)); }
  TVEFont* GetItemByIndex(int index) const;
  TVEFont* DefaultFont() const { return GetItemByIndex(0); }
  int Count() const { return static_cast<int>(FFonts.size()); }
  TVEFont* CreateFont(std::string_view fontName, std::int32_t size, std::uint8_t style = 0);
  TVEFont* FontByName(std::string_view fontName);
  TVEFont* FontByName(std::string_view fontName, std::int32_t size);
  TVEFont* FontByName(std::string_view fontName, std::int32_t size, std::uint8_t style);
  void LoadFromNode(const TVEXMLElement& element);

  TVEFontContext* Context;

 private:
  std::vector<std::unique_ptr<TVEFont>> FFonts;
};

enum class TVETextAlign : std::uint8_t { Left = 0, Center = 1, Right = 2, Block = 3 };
enum class TVETextVAlign : std::uint8_t { Top = 0, Center = 1, Bottom = 2 };

struct TVETextRect {
  float Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TVETextOut {
 public:
  TVETextOut() = default;
  TVETextOut(const TVETextOut&) = default;
  TVETextOut& operator=(const TVETextOut&) = default;
  // Scripts reach a control's text output; its handle goes with it.
  ~TVETextOut() { VEForgetHostObject(this); }
  void Assign(const TVETextOut& source);
  void BeginBlock(const TVETextRect& rect, bool wordWrap = true);
  void EndBlock();
  void Draw(std::string_view text);
  void Draw(std::string_view text, const TGLVectorf3& position);
  float TextWidth(std::string_view text);
  float TextHeight(std::string_view text);
  // Of the text output so far in the open block; 0 without one.
  float TextWidth() const;
  float TextHeight() const;
  float TextHeight(std::string_view text, float width);
  float TextWidth(std::string_view text, float height);
  TGLVectorf2 TextDimension(std::string_view text) { return {TextWidth(text), TextHeight(text)}; }
  TGLVectorf2 TextDimension() const { return {TextWidth(), TextHeight()}; }
  void LoadFromNode(const TVEXMLElement& element, TVEFontLib& fontLib, std::string_view defaultFontName);
  void SaveToNode(TVEXMLElement&) const {}
  bool BlockOpen() const { return FBlockOpen; }

  TVEFont* Font = nullptr;
  TVETextAlign Align = TVETextAlign::Left;
  TVETextVAlign VAlign = TVETextVAlign::Top;
  TGLVectorf4 Color{0, 0, 0, 1};
  bool Visible = true;

 private:
  struct TLine {
    std::u32string Text;
    float Width = 0;
    bool EndsParagraph = true;
  };
  std::vector<TLine> Layout(const std::u32string& text, float wrapWidth);
  float LineWidth(const std::u32string& line);
  void Render(const std::u32string& text, const TVETextRect* block, bool wrap);

  bool FBlockOpen = false;
  bool FBlockWrap = true;
  TVETextRect FBlock;
  std::u32string FBlockText;
};

}  // namespace vesk
