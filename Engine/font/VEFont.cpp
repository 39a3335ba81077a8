/*
 * Opens fonts with FreeType, rasterises and caches their glyphs and effect images, and draws UTF-8
 * text as textured GL quads. A TVEFontContext holds the FreeType library, the fontconfig
 * configuration and the list of fonts whose face is open, so CreateContext must run before any
 * TVEFont::CreateFont can succeed. A TVEFont finds its face through fontconfig, a file path or a
 * stream read into memory, and caches glyph coverage per code point and border or shadow images
 * per effect serial. TVEFontLib owns the fonts and finds or creates them by name. TVETextOut
 * decodes text, splits and wraps it into lines, then draws effects, glyphs and underline or
 * strike-out bars, either at once or gathered between BeginBlock and EndBlock.
 */
#include "Engine/font/VEFont.h"

#include <epoxy/gl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/renderer/VEGL.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/media/VEResourceFile.h"
#include "Engine/shading/VETextureData.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEHostObjects.h"

namespace vesk {

namespace {

// ASCII-only lowercasing, byte by byte; the unsigned char cast keeps tolower defined for bytes
// above 127.
std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Strips leading and trailing whitespace; an all-blank string gives an empty result.
std::string TrimText(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

// UTF-8 to code points; a malformed byte stands for itself.
std::u32string Decode(std::string_view s) {
  // Example: "é" as C3 A9 gives a one-byte tail, cp = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  std::u32string r;
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    char32_t cp = c;
    // A lead byte sets how many continuation bytes follow (1 to 3) and keeps its payload bits; a
    // stray continuation or unknown lead gets n = 99, which fails the check below.
    if (c >= 0x80) {
      if ((c >> 5) == 6) n = 1, cp = c & 0x1F;
      else if ((c >> 4) == 14) n = 2, cp = c & 0x0F;
      else if ((c >> 3) == 30) n = 3, cp = c & 0x07;
      else n = 99;
    }
    // The whole sequence must fit before the end of the input; a sequence cut short at the end
    // falls back to its first byte.
    bool ok = n == 0 || (n < 4 && i + n < s.size());
    for (std::size_t k = 1; ok && k <= n; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      // Every continuation byte must have the 10xxxxxx form, or the sequence is dropped.
      ok = (cc >> 6) == 2;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Only the lead byte is emitted and decoding resumes at the next byte, so a bad byte never
    // swallows the valid text after it.
    if (!ok) {
      r.push_back(c);
      ++i;
      continue;
    }
    r.push_back(cp);
    i += n + 1;
  }
  return r;
}

// A text-library fault: logged, and the caller skips its draw.
void LogTextError(const char* what, int code) {
  char buf[160];
  // Only the low 16 bits of the code are printed, as four hex digits.
  std::snprintf(buf, sizeof buf, "Text library error: %s (0x%04X)", what, unsigned(code) & 0xFFFFu);
  VEEventLog().Error("TVETextOut", buf);
}

// Asks fontconfig for the best match to a family name with weight and slant taken from the style
// bits; returns the matched file path, or empty when nothing matches. index receives the face's
// index within the file and falls back to 0.
std::string ResolveFamily(FcConfig* config, const std::string& family, std::uint8_t style, int& index) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
  if (!pattern) return {};
  FcPatternAddInteger(pattern, FC_WEIGHT, (style & fsBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, (style & fsItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Config and default substitutions must run before FcFontMatch, or the pattern lacks the
  // defaults the match compares against.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  std::string file;
  if (match) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
      file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return file;
}

}  // namespace

// Parses a comma-separated list such as "Bold, italic" into fsBold | fsItalic, ignoring case,
// blanks and unknown words.
std::uint8_t FontStyleFromText(std::string_view text) {
  std::uint8_t style = 0;
  std::size_t start = 0;
  // The <= lets the last piece after the final comma be read; empty text or a trailing comma just
  // yields an empty word, which sets nothing.
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string word = Lower(TrimText(text.substr(start, end - start)));
    if (word == "bold") style |= fsBold;
    else if (word == "italic") style |= fsItalic;
    else if (word == "underline") style |= fsUnderline;
    else if (word == "strikeout") style |= fsStrikeOut;
    start = end + 1;
  }
  return style;
}

// --- context --------------------------------------------------------------------

void TVEFontContext::CreateContext() {
  CloseContext();
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) throw EVEFontException("Could not create text suite");
  FLibrary = library;
  FConfig = FcInitLoadConfigAndFonts();
}

void TVEFontContext::CloseContext() {
  while (!FFonts.empty()) FFonts.back()->FreeFont();
  // Fonts are freed before the library, because their faces belong to it.
  if (!FLibrary) return;
  FT_Done_FreeType(static_cast<FT_Library>(FLibrary));
  FLibrary = nullptr;
  if (FConfig) FcConfigDestroy(static_cast<FcConfig*>(FConfig));
  FConfig = nullptr;
}

// --- font -----------------------------------------------------------------------

TVEFont::~TVEFont() {
  VEForgetHostObject(this);
  FreeFont();
}

// Releases the face and every cache; the context list is touched only when a face was open, since
// CreateFont adds a font only after success.
void TVEFont::FreeFont() {
  FGlyphs.clear();
  if (FFace) {
    FT_Done_Face(static_cast<FT_Face>(FFace));
    std::erase(FContext->FFonts, this);
  }
  FFace = nullptr;
  FFaceFile.clear();
  // The memory buffer is cleared after FT_Done_Face: a memory face reads from FMemory for as long
  // as it is open.
  FMemory.clear();
}

bool TVEFont::CreateFont() {
  // FreeFont drops the cached glyph textures, and any program is unbound first.
  VERenderState().UseProgram(0);
  // Recreating resets glyphs, face and file, so changes to name, size, style or antialiasing take
  // effect here.
  FreeFont();
  // Without a context or an initialised library the font stays closed and false is returned.
  if (!FContext || !FContext->Library()) return false;
  FT_Library library = static_cast<FT_Library>(FContext->Library());
  FT_Face face = nullptr;
  FT_Error error = 0;
  if (IsUrl) {
    // Read into memory and opened from there: no temporary file.
    std::unique_ptr<TStream> stream = TVEFileManager::OpenRead(TVEURLHelper::Parse(FontName));
    if (!stream) return false;
    // FMemory must outlive the face, since FreeType reads the font from this buffer rather than
    // copying it.
    FMemory = ReadWholeStream(*stream, std::size_t(64) << 20);
    error = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(FMemory.data()),
                               FT_Long(FMemory.size()), 0, &face);
  } else {
    int index = 0;
    // A plain name goes through fontconfig with the Style bits; IsFileName uses FontName as the
    // path with face index 0.
    FFaceFile = IsFileName ? FontName : ResolveFamily(static_cast<FcConfig*>(FContext->FConfig), FontName, Style, index);
    if (FFaceFile.empty()) return false;
    error = FT_New_Face(library, FFaceFile.c_str(), index, &face);
  }
  if (error != 0 || !face) {
    LogTextError(("cannot open font " + FontName).c_str(), error);
    FMemory.clear();
    FFaceFile.clear();
    return false;
  }
  // Size in points at 96 dpi, as the desktop lays out text.
  error = FT_Set_Char_Size(face, 0, FT_F26Dot6(std::max(Size, 1)) * 64, 96, 96);
  if (error != 0) {
    FT_Done_Face(face);
    LogTextError("cannot size font", error);
    return false;
  }
  FFace = face;
  FContext->FFonts.push_back(this);
  // FreeType size metrics are 26.6 fixed point, hence the division by 64.
  FAscender = float(face->size->metrics.ascender) / 64.0f;
  FLineHeight = float(face->size->metrics.height) / 64.0f;
  // The face's own decoration metrics where it has them (font units scaled to
  // pixels); bitmap faces get lines placed from the ascender.
  const FT_Fixed scale = face->size->metrics.y_scale;
  const auto pixels = [scale](FT_Short units) { return float(FT_MulFix(units, scale)) / 64.0f; };
  FDecorationThickness = std::max(1.0f, std::round(pixels(face->underline_thickness)));
  // FreeType gives the underline position negative below the baseline with y up; negating it turns
  // it into a downward offset for the y-down drawing.
  FUnderlineOffset = face->underline_position != 0 ? -pixels(face->underline_position) : FAscender * 0.15f;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // The OS/2 strike-out position is above the baseline, so it becomes a negative (upward) offset;
  // without the table a third of the ascender is used.
  FStrikeOutOffset = os2 && os2->yStrikeoutPosition > 0 ? -pixels(os2->yStrikeoutPosition) : -FAscender * 0.3f;
  return true;
}

// Returns the cached glyph for a code point, rendering it on first use; null when no face is open
// or rendering fails. Failures are not cached, so each later lookup retries and logs again.
TVEGlyph* TVEFont::Glyph(char32_t c) {
  if (!FFace) return nullptr;
  auto it = FGlyphs.find(c);
  if (it != FGlyphs.end()) return it->second.get();
  FT_Face face = static_cast<FT_Face>(FFace);
  // Monochrome rendering gives a one-bit bitmap, expanded to 0 or 255 below so both modes end as
  // 8-bit coverage.
  const FT_Int32 flags = FT_LOAD_RENDER | (Antialiasing ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
  const FT_Error error = FT_Load_Char(face, FT_ULong(c), flags);
  if (error != 0) {
    LogTextError("cannot render glyph", error);
    return nullptr;
  }
  auto g = std::make_unique<TVEGlyph>();
  const FT_GlyphSlot slot = face->glyph;
  g->Advance = float(slot->advance.x) / 64.0f;
  g->Left = slot->bitmap_left;
  g->Top = slot->bitmap_top;
  g->Width = std::int32_t(slot->bitmap.width);
  g->Height = std::int32_t(slot->bitmap.rows);
  g->Alpha.resize(std::size_t(g->Width) * std::size_t(g->Height));
  for (std::int32_t y = 0; y < g->Height; ++y) {
    // Rows advance by pitch, not width, since FreeType pads bitmap rows.
    const unsigned char* row = slot->bitmap.buffer + std::ptrdiff_t(y) * slot->bitmap.pitch;
    for (std::int32_t x = 0; x < g->Width; ++x) {
      // Mono rows hold eight pixels per byte, most significant bit first; pixel 10 is bit 5 of
      // byte 1.
      std::uint8_t a = slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                           ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0)
                           : row[x];
      g->Alpha[std::size_t(y) * std::size_t(g->Width) + std::size_t(x)] = a;
    }
  }
  TVEGlyph* p = g.get();
  FGlyphs.emplace(c, std::move(g));
  return p;
}

// Horizontal kerning in pixels between two code points; 0 without a face or kerning table.
float TVEFont::Kerning(char32_t left, char32_t right) {
  FT_Face face = static_cast<FT_Face>(FFace);
  if (!face || !FT_HAS_KERNING(face)) return 0;
  FT_Vector k{};
  FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right), FT_KERNING_DEFAULT, &k);
  return float(k.x) / 64.0f;
}

// --- effects --------------------------------------------------------------------

namespace {

// Effect images grow with their radius squared; wider borders or blurs are cut to this.
constexpr int kMaxEffectRadius = 16;

// A border is the glyph's coverage dilated by a disc; a shadow is the
// coverage box-blurred and moved. Both are padded so nothing is clipped.
std::unique_ptr<TVEGlyph> MakeEffectImage(const TVEGlyph& g, const TVEFontEffect& e) {
  // Width and blur are clamped to 0..16, and the image grows by pad on every side; a width of 2.3
  // gives pad 3 and an image 6 pixels wider and taller.
  const bool border = e.Kind == TVEFontEffectKind::Border;
  const float radius = std::clamp(border ? e.Width : e.Blur, 0.0f, float(kMaxEffectRadius));
  const int pad = int(std::ceil(radius));
  auto image = std::make_unique<TVEGlyph>();
  image->Width = g.Width + 2 * pad;
  image->Height = g.Height + 2 * pad;
  // A shadow's X moves it right and its Y moves it down, since Top is subtracted from the baseline
  // when drawn; a border stays centred.
  image->Left = g.Left - pad + (border ? 0 : e.X);
  image->Top = g.Top + pad - (border ? 0 : e.Y);
  const int w = image->Width, h = image->Height;
  const auto at = [w](int x, int y) { return std::size_t(y) * std::size_t(w) + std::size_t(x); };
  std::vector<float> cover(std::size_t(w) * std::size_t(h), 0.0f);
  for (int y = 0; y < g.Height; ++y)
    for (int x = 0; x < g.Width; ++x)
      cover[at(x + pad, y + pad)] = float(g.Alpha[std::size_t(y) * std::size_t(g.Width) + std::size_t(x)]);
  std::vector<float> out(cover.size(), 0.0f);
  if (border) {
    // Half a pixel of slack so that a width of 1 reaches the diagonal neighbours.
    const float reach = (radius + 0.5f) * (radius + 0.5f);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float m = 0;
        for (int dy = -pad; dy <= pad; ++dy) {
          const int sy = y + dy;
          if (sy < 0 || sy >= h) continue;
          for (int dx = -pad; dx <= pad; ++dx) {
            const int sx = x + dx;
            if (sx < 0 || sx >= w || float(dx * dx + dy * dy) > reach) continue;
            m = std::max(m, cover[at(sx, sy)]);
          }
        }
        // Strength scales the dilated coverage; values above 1 saturate at 255 after rounding, and
        // negative ones give an empty border.
        out[at(x, y)] = m * std::max(e.Strength, 0.0f);
      }
  } else {
    // Separable box blur: rows into out, columns back into cover.
    const float n = float(2 * pad + 1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float sum = 0;
        for (int d = std::max(0, x - pad); d <= std::min(w - 1, x + pad); ++d) sum += cover[at(d, y)];
        out[at(x, y)] = sum / n;
      }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float sum = 0;
        for (int d = std::max(0, y - pad); d <= std::min(h - 1, y + pad); ++d) sum += out[at(x, d)];
        cover[at(x, y)] = sum / n;
      }
    // After the column pass the result sits in cover, so the swap leaves it in out for the
    // conversion below.
    out.swap(cover);
  }
  image->Alpha.resize(out.size());
  for (std::size_t i = 0; i < out.size(); ++i)
    image->Alpha[i] = std::uint8_t(std::clamp(std::lround(out[i]), 0L, 255L));
  return image;
}

}  // namespace

// Without any include range a glyph is in by default and exclusions cut it out; with one, only
// included ranges apply. The last matching range wins, so {0-9 include, 5 exclude} takes '3' but
// not '5'.
bool TVEFontEffect::AppliesTo(char32_t c) const {
  bool applies = std::none_of(Usages.begin(), Usages.end(), [](const TUsage& u) { return u.Include; });
  for (const TUsage& u : Usages)
    if (c >= u.First && c <= u.Last) applies = u.Include;
  return applies;
}

void TVEFont::AddEffect(TVEFontEffect effect) {
  // Serials only grow, so a cached effect image can never be matched to a newer effect that reuses
  // a deleted one's slot.
  effect.Serial = FNextEffectSerial++;
  FEffects.push_back(std::move(effect));
}

void TVEFont::AddBorderEffect(float width, float strength, const TGLVectorf3& color) {
  // An RGB colour is taken as fully opaque.
  AddBorderEffect(width, strength, TGLVectorf4{color.x, color.y, color.z, 1});
}

void TVEFont::AddBorderEffect(float width, float strength, const TGLVectorf4& color) {
  TVEFontEffect e;
  e.Kind = TVEFontEffectKind::Border;
  e.Width = width;
  e.Strength = strength;
  e.Color = color;
  AddEffect(std::move(e));
}

void TVEFont::AddShadowEffect(float blur, std::int32_t x, std::int32_t y, const TGLVectorf3& color) {
  AddShadowEffect(blur, x, y, TGLVectorf4{color.x, color.y, color.z, 1});
}

void TVEFont::AddShadowEffect(float blur, std::int32_t x, std::int32_t y, const TGLVectorf4& color) {
  TVEFontEffect e;
  e.Kind = TVEFontEffectKind::Shadow;
  e.Blur = blur;
  e.X = x;
  e.Y = y;
  e.Color = color;
  AddEffect(std::move(e));
}

// Index -1 means the most recently added effect; anything else out of range gives null.
TVEFontEffect* TVEFont::EffectAt(int index) {
  if (index == -1) return FEffects.empty() ? nullptr : &FEffects.back();
  return index >= 0 && std::size_t(index) < FEffects.size() ? &FEffects[std::size_t(index)] : nullptr;
}

bool TVEFont::AddEffectUsageRange(char32_t first, char32_t last, bool include, int effectIndex) {
  TVEFontEffect* e = EffectAt(effectIndex);
  if (!e) return false;
  // Reversed bounds are swapped, so 'z'..'a' covers the same as 'a'..'z'.
  if (first > last) std::swap(first, last);
  e->Usages.push_back({first, last, include});
  return true;
}

bool TVEFont::AddEffectUsageChars(std::string_view characters, bool include, int effectIndex) {
  TVEFontEffect* e = EffectAt(effectIndex);
  if (!e) return false;
  // Each decoded code point becomes a one-character range.
  for (char32_t c : Decode(characters)) e->Usages.push_back({c, c, include});
  return true;
}

bool TVEFont::DeleteEffectUsages(int effectIndex) {
  TVEFontEffect* e = EffectAt(effectIndex);
  if (!e) return false;
  e->Usages.clear();
  return true;
}

bool TVEFont::DeleteEffect(int index) {
  // Index -2 removes every effect and all cached effect images.
  if (index == -2) {
    FEffects.clear();
    for (auto& [c, g] : FGlyphs) g->EffectImages.clear();
    return true;
  }
  TVEFontEffect* e = EffectAt(index);
  if (!e) return false;
  // Cached images keyed by this effect's serial are dropped from every glyph before the effect
  // goes away.
  for (auto& [c, g] : FGlyphs) g->EffectImages.erase(e->Serial);
  FEffects.erase(FEffects.begin() + (e - FEffects.data()));
  return true;
}

TVEGlyph* TVEFont::EffectImage(TVEGlyph& glyph, const TVEFontEffect& effect) {
  // The map entry is created empty on first access and filled lazily, so each glyph and effect
  // pair is built once until deleted.
  std::unique_ptr<TVEGlyph>& image = glyph.EffectImages[effect.Serial];
  if (!image) image = MakeEffectImage(glyph, effect);
  return image.get();
}

// --- library --------------------------------------------------------------------

void TVEFontLib::Add(std::unique_ptr<TVEFont> font) {
  // Null fonts are ignored.
  if (font) FFonts.push_back(std::move(font));
}

bool TVEFontLib::Delete(int index) {
  if (index < 0 || index >= Count()) return false;
  FFonts.erase(FFonts.begin() + index);
  return true;
}

void TVEFontLib::Clear() {
  while (Count() > 0) Delete(Count() - 1);
}

int TVEFontLib::IndexOf(std::string_view name) const {
  // Searches backwards, so the latest font with a given Name wins.
  for (int i = Count() - 1; i >= 0; --i)
    if (FFonts[std::size_t(i)]->Name == name) return i;
  return -1;
}

TVEFont* TVEFontLib::GetItemByIndex(int index) const {
  return index >= 0 && index < Count() ? FFonts[std::size_t(index)].get() : nullptr;
}

TVEFont* TVEFontLib::CreateFont(std::string_view fontName, std::int32_t size, std::uint8_t style) {
  // The font is kept in the library whatever CreateFont returns, so a failed open still yields a
  // pointer to a closed font.
  auto font = std::make_unique<TVEFont>(Context);
  font->FontName = std::string(fontName);
  font->Size = size;
  font->Style = style;
  // Any name containing "://" is read as a URL through the file manager.
  font->IsUrl = fontName.find("://") != std::string_view::npos;
  TVEFont* p = font.get();
  FFonts.push_back(std::move(font));
  p->CreateFont();
  return p;
}

// The lookups match on FontName; a miss creates a new font, size 10 here.
TVEFont* TVEFontLib::FontByName(std::string_view fontName) {
  for (auto& f : FFonts)
    if (f->FontName == fontName) return f.get();
  return CreateFont(fontName, 10);
}

TVEFont* TVEFontLib::FontByName(std::string_view fontName, std::int32_t size) {
  for (auto& f : FFonts)
    if (f->FontName == fontName && f->Size == size) return f.get();
  return CreateFont(fontName, size);
}

TVEFont* TVEFontLib::FontByName(std::string_view fontName, std::int32_t size, std::uint8_t style) {
  for (auto& f : FFonts)
    if (f->FontName == fontName && f->Size == size && f->Style == style) return f.get();
  return CreateFont(fontName, size, style);
}

void TVEFontLib::LoadFromNode(const TVEXMLElement& element) {
  for (TVEXMLElement child = element.first_child(); child; child = child.next_sibling()) {
    // Entries that are not elements or lack a Name attribute are skipped.
    if (child.type() != pugi::node_element || !child.attribute("Name")) continue;
    auto font = std::make_unique<TVEFont>(Context);
    font->Name = XMLAttrText(child, "Name");
    font->FontName = XMLAttrText(child, "Font", "Arial");
    font->Size = std::int32_t(XMLAttrInt(child, "Size", 10));
    font->Antialiasing = XMLAttrBool(child, "Antialiasing", true);
    font->IsFileName = XMLAttrBool(child, "IsFileName", false);
    font->Style = FontStyleFromText(XMLAttrText(child, "Style"));
    font->CreateFont();
    FFonts.push_back(std::move(font));
  }
}

// --- text output ----------------------------------------------------------------

namespace {

// A coverage image as a textured quad, placed from the pen on the baseline.
void DrawGlyphImage(TVEGlyph& g, float penX, float baseline) {
  // Empty glyphs such as spaces draw nothing and get no texture.
  if (g.Width <= 0 || g.Height <= 0) return;
  // The texture is made on first draw and kept on the glyph; Render has set unpack alignment to 1
  // by then, since coverage rows are Width bytes with no padding.
  if (!g.Texture) {
    g.Texture = std::make_unique<TVETextureData>();
    g.Texture->NoMipMap = true;
    g.Texture->NPOTSilenced = true;
    g.Texture->CreateTexture(g.Width, g.Height, ContentFormatFromName("Alpha", 4), g.Alpha.data());
    // Nearest filtering keeps the coverage sharp, since glyphs are placed on whole pixels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  g.Texture->Bind(GL_TEXTURE_2D);
  // Top is the distance from the baseline up to the first row, so y grows down from the baseline's
  // top row.
  const float x0 = penX + float(g.Left), y0 = baseline - float(g.Top);
  const float x1 = x0 + float(g.Width), y1 = y0 + float(g.Height);
  // Counter-clockwise on screen in the y-down projection text is drawn in,
  // like the GUI's faces: front-facing, so face culling keeps it.
  glBegin(GL_QUADS);
  // Texture row 0 is the first coverage row, drawn at the top edge y0.
  glTexCoord2f(0, 0);
  glVertex2f(x0, y0);
  glTexCoord2f(0, 1);
  glVertex2f(x0, y1);
  glTexCoord2f(1, 1);
  glVertex2f(x1, y1);
  glTexCoord2f(1, 0);
  glVertex2f(x1, y0);
  glEnd();
}

}  // namespace

// Copies the style and font only; block state and gathered text stay as they are.
void TVETextOut::Assign(const TVETextOut& s) {
  Font = s.Font;
  Align = s.Align;
  VAlign = s.VAlign;
  Color = s.Color;
  Visible = s.Visible;
}

// Sum of advances and kerning pairs; characters with no glyph add kerning but no advance.
float TVETextOut::LineWidth(const std::u32string& line) {
  float w = 0;
  char32_t previous = 0;
  for (char32_t c : line) {
    if (previous) w += Font->Kerning(previous, c);
    if (TVEGlyph* g = Font->Glyph(c)) w += g->Advance;
    previous = c;
  }
  return w;
}

// Splits at '\n' (dropping a trailing '\r') and wraps each paragraph when wrapWidth is positive.
// Empty text gives one empty line, and a trailing newline adds an empty line.
std::vector<TVETextOut::TLine> TVETextOut::Layout(const std::u32string& text, float wrapWidth) {
  std::vector<TLine> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(U'\n', start);
    std::u32string paragraph = text.substr(start, end == std::u32string::npos ? std::u32string::npos : end - start);
    if (!paragraph.empty() && paragraph.back() == U'\r') paragraph.pop_back();
    // Greedy wrap at blanks; a word wider than the block stays on its own line.
    while (wrapWidth > 0 && LineWidth(paragraph) > wrapWidth) {
      std::size_t cut = std::u32string::npos;
      // Keeps the last blank whose prefix still fits; with "aa bb cc" where only "aa bb" fits, the
      // cut falls at index 5.
      for (std::size_t i = paragraph.find(U' '); i != std::u32string::npos; i = paragraph.find(U' ', i + 1)) {
        if (LineWidth(paragraph.substr(0, i)) > wrapWidth) break;
        cut = i;
      }
      // No fitting blank, or only a leading one: the cut moves to the first blank after the first
      // character, leaving that long word alone on its line.
      if (cut == std::u32string::npos || cut == 0) {
        cut = paragraph.find(U' ', 1);
        if (cut == std::u32string::npos) break;
      }
      // Wrapped lines are marked as not ending a paragraph, which decides justification in Render.
      TLine line{paragraph.substr(0, cut), 0, false};
      line.Width = LineWidth(line.Text);
      lines.push_back(std::move(line));
      std::size_t next = cut;
      while (next < paragraph.size() && paragraph[next] == U' ') ++next;
      paragraph.erase(0, next);
    }
    TLine line{paragraph, LineWidth(paragraph), true};
    lines.push_back(std::move(line));
    if (end == std::u32string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Draws laid-out text with the top of the first line at the block top, or at the origin when no
// block is given; nothing happens without a created font.
void TVETextOut::Render(const std::u32string& text, const TVETextRect* block, bool wrap) {
  if (!Font || !Font->Created()) return;
  const float blockWidth = block ? block->Right - block->Left : 0;
  // Wrapping needs both a block and the wrap flag.
  const std::vector<TLine> lines = Layout(text, block && wrap ? blockWidth : 0);
  const float lineHeight = Font->LineHeight();
  const float textHeight = lineHeight * float(lines.size());
  float y = block ? block->Top : 0;
  // Example: block height 100 and two 20-pixel lines start 30 pixels down.
  if (block && VAlign == TVETextVAlign::Center) y += std::floor((block->Bottom - block->Top - textHeight) / 2);
  if (block && VAlign == TVETextVAlign::Bottom) y = block->Bottom - textHeight;

  // Unpack alignment, blend and texture enables and blend factors are saved here and restored
  // after the lines.
  GLint previousUnpack = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousUnpack);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const GLboolean blend = glIsEnabled(GL_BLEND), texture = glIsEnabled(GL_TEXTURE_2D);
  GLint blendSrc = GL_ONE, blendDst = GL_ZERO;
  glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrc);
  glGetIntegerv(GL_BLEND_DST_RGB, &blendDst);
  TVERenderState& rs = VERenderState();
  rs.SetEnabled(GL_BLEND, true);
  rs.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  rs.SetEnabled(GL_TEXTURE_2D, true);
  rs.SetColor4fv(Color);

  for (const TLine& line : lines) {
    float x = block ? block->Left : 0;
    // Without a block the free space is minus the width, so Center puts the line's middle at the
    // origin and Right ends it there; a 40-pixel line centred starts at -20.
    const float free = block ? blockWidth - line.Width : -line.Width;
    float spaceExtra = 0;
    switch (Align) {
      case TVETextAlign::Center: x += std::floor(free / 2); break;
      case TVETextAlign::Right: x += free; break;
      case TVETextAlign::Block: {
        const auto spaces = std::count(line.Text.begin(), line.Text.end(), U' ');
        // Only wrapped lines inside a block are justified: a 170-pixel line in a 200-pixel block
        // with 3 blanks gets 10 extra pixels per blank.
        if (block && !line.EndsParagraph && spaces > 0) spaceExtra = free / float(spaces);
        break;
      }
      default: break;
    }
    const float baseline = y + Font->Ascender();
    const float lineStart = x;
    struct TPlaced {
      char32_t Char;
      TVEGlyph* Glyph;
      float X;
    };
    std::vector<TPlaced> placed;
    placed.reserve(line.Text.size());
    char32_t previous = 0;
    for (char32_t c : line.Text) {
      // Kerning is applied before the glyph check, so a missing glyph still counts as the left
      // side of the next pair.
      if (previous) x += Font->Kerning(previous, c);
      previous = c;
      TVEGlyph* g = Font->Glyph(c);
      if (!g) continue;
      // Pens are rounded to whole pixels to match the nearest-filtered textures.
      placed.push_back({c, g, std::round(x)});
      x += g->Advance;
      if (c == U' ') x += spaceExtra;
    }
    // Each effect over the whole line before the text, so no effect covers a neighbour's ink.
    for (const TVEFontEffect& e : Font->Effects()) {
      rs.SetColor4fv(e.Color);
      for (const TPlaced& p : placed)
        if (p.Glyph->Width > 0 && p.Glyph->Height > 0 && e.AppliesTo(p.Char))
          DrawGlyphImage(*Font->EffectImage(*p.Glyph, e), p.X, std::round(baseline));
    }
    // The effect loop changed the colour, so the text colour is set again before the glyphs.
    rs.SetColor4fv(Color);
    for (const TPlaced& p : placed) DrawGlyphImage(*p.Glyph, p.X, std::round(baseline));
    for (const auto& [bit, offset] : {std::pair{fsUnderline, Font->UnderlineOffset()},
                                      std::pair{fsStrikeOut, Font->StrikeOutOffset()}}) {
      // Bars run from the line start to the pen after the last glyph, so they include any
      // justification spacing.
      if (!(Font->Style & bit) || line.Text.empty()) continue;
      // A solid bar under or through the line's glyphs, whole pixel rows.
      const float thickness = Font->DecorationThickness();
      // Example: offset 2.5 and thickness 1 place the bar's top at round(baseline + 2) rows.
      const float top = std::round(baseline + offset - thickness / 2);
      // The cache keeps texture targets enabled and drops the disable, so it
      // is made here; the enable after it leaves GL as the cache believes.
      gl::Disable(GL_TEXTURE_2D);
      glBegin(GL_QUADS);  // wound as the glyphs
      glVertex2f(std::round(lineStart), top);
      glVertex2f(std::round(lineStart), top + thickness);
      glVertex2f(std::round(x), top + thickness);
      glVertex2f(std::round(x), top);
      glEnd();
      gl::Enable(GL_TEXTURE_2D);
    }
    y += lineHeight;
  }
  // Leaves no glyph texture bound once the text is drawn.
  glBindTexture(GL_TEXTURE_2D, 0);
  rs.SetEnabled(GL_TEXTURE_2D, texture == GL_TRUE);
  rs.SetBlendFunc(GLenum(blendSrc), GLenum(blendDst));
  rs.SetEnabled(GL_BLEND, blend == GL_TRUE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, previousUnpack);
  // Any GL error raised while drawing is logged, not thrown.
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) LogTextError("drawing failed", int(error));
}

// Ignored when invisible or when a block is already open; an open block keeps its rectangle and
// text.
void TVETextOut::BeginBlock(const TVETextRect& rect, bool wordWrap) {
  if (!Visible || FBlockOpen) return;
  FBlockOpen = true;
  FBlock = rect;
  FBlockWrap = wordWrap;
  FBlockText.clear();
}

// Lays out and draws all text gathered since BeginBlock as one block, then empties it.
void TVETextOut::EndBlock() {
  if (!Visible || !FBlockOpen) return;
  FBlockOpen = false;
  Render(FBlockText, &FBlock, FBlockWrap);
  FBlockText.clear();
}

void TVETextOut::Draw(std::string_view text) {
  if (!Visible || !Font) return;
  if (FBlockOpen) {
    // Laid out with the rest of the block when it ends.
    FBlockText += Decode(text);
    return;
  }
  Render(Decode(text), nullptr, false);
}

void TVETextOut::Draw(std::string_view text, const TGLVectorf3& position) {
  // The translation applies to the immediate draw; the matrix is restored afterwards.
  glPushMatrix();
  glTranslatef(position.x, position.y, position.z);
  Draw(text);
  glPopMatrix();
}

float TVETextOut::TextWidth(std::string_view text) {
  if (!Font || !Font->Created()) return 0;
  float w = 0;
  // Without wrapping, the width is the widest line between newlines.
  for (const TLine& l : Layout(Decode(text), 0)) w = std::max(w, l.Width);
  return w;
}

float TVETextOut::TextHeight(std::string_view text) {
  if (!Font || !Font->Created()) return 0;
  // Example: "a\nb\n" lays out three lines, so its height is three line heights.
  return Font->LineHeight() * float(Layout(Decode(text), 0).size());
}

// Measures the open block's gathered text with its wrap setting; 0 when no block is open.
float TVETextOut::TextWidth() const {
  if (!FBlockOpen || !Font || !Font->Created()) return 0;
  float w = 0;
  // Layout is non-const because it renders and caches glyphs through the font.
  for (const TLine& l : const_cast<TVETextOut*>(this)->Layout(FBlockText, FBlockWrap ? FBlock.Right - FBlock.Left : 0))
    w = std::max(w, l.Width);
  return w;
}

float TVETextOut::TextHeight() const {
  if (!FBlockOpen || !Font || !Font->Created()) return 0;
  const auto lines = const_cast<TVETextOut*>(this)->Layout(FBlockText, FBlockWrap ? FBlock.Right - FBlock.Left : 0);
  return Font->LineHeight() * float(lines.size());
}

float TVETextOut::TextHeight(std::string_view text, float width) {
  if (!Font || !Font->Created()) return 0;
  // Wraps at the given width, as a block of that width would.
  return Font->LineHeight() * float(Layout(Decode(text), width).size());
}

float TVETextOut::TextWidth(std::string_view text, float /*height*/) {
  // An unbounded width never wraps: the widest line.
  return TextWidth(text);
}

void TVETextOut::LoadFromNode(const TVEXMLElement& element, TVEFontLib& fontLib, std::string_view defaultFontName) {
  const std::string fontName = XMLAttrText(element, "Font", defaultFontName);
  // An unknown font name falls back to the library's default font.
  Font = fontLib.GetItemByName(fontName);
  if (!Font) Font = fontLib.DefaultFont();
  Visible = XMLAttrBool(element, "Visible", true);
  // Alignment words are trimmed and case-insensitive; anything unrecognised gives Left, and Top
  // for the vertical.
  const std::string align = Lower(TrimText(XMLAttrText(element, "Align")));
  Align = align == "center" ? TVETextAlign::Center
          : align == "right" ? TVETextAlign::Right
          : align == "block" ? TVETextAlign::Block
                             : TVETextAlign::Left;
  const std::string valign = Lower(TrimText(XMLAttrText(element, "Vertical")));
  VAlign = valign == "center" ? TVETextVAlign::Center
           : valign == "bottom" ? TVETextVAlign::Bottom
                                : TVETextVAlign::Top;
  if (TVEXMLElement color = element.child("Color")) Color = XMLReadVec4(color);
}

}  // namespace vesk
