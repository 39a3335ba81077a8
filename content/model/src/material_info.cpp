/*
 * Material records keep their values in Buffer, a word array whose meaningful length is
 * BufferSize; some words are indices into the shared AllTextures list, switched on by Flags1 bits
 * that all depend on kHasDiffuse. Getters turn an index into a trimmed texture name and throw
 * std::out_of_range for an enabled index past the list; setters store the index of a matching name
 * or clear the slot's bit. EqualToWithTexture compares slots by name, and HashWithTexture hashes
 * the same fields so FirstEqualMaterials can group equal materials in a hash set.
 */
#include "content/model/material_info.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace content {
namespace {

// Every byte up to and including space counts, control characters and NUL too; the unsigned cast
// keeps bytes from 0x80 up, such as UTF-8 sequences, from being trimmed.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string Trim(const std::string& s) {
  size_t first = 0, last = s.size();
  while (first < last && IsTrimmed(s[first])) ++first;
  while (last > first && IsTrimmed(s[last - 1])) --last;
  return s.substr(first, last - first);
}

// Only A to Z are folded, so every other byte, UTF-8 included, passes unchanged and folding never
// changes a string's length.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

constexpr int kFirstValueWord = 6;  // words before it are texture indices
// Diffuse, bump map, detail, emissive, fresnel, reflection, specular: word and own bits.
constexpr std::pair<int, uint32_t> kTextureSlots[] = {
    {0, 0}, {2, TMaterialInfo::kHasBumpmap}, {1, TMaterialInfo::kHasDetail}, {4, TMaterialInfo::kHasEmissive},
    {6, TMaterialInfo::kFresnelBits}, {5, TMaterialInfo::kHasReflection}, {3, TMaterialInfo::kHasSpecular}};

// FNV-1a over 64 bits, fed words and case-folded text.
struct THash {
  uint64_t value = 14695981039346656037ull;
  void Byte(unsigned char b) { value = (value ^ b) * 1099511628211ull; }
  void Word(uint32_t w) {
    for (int i = 0; i < 4; ++i) Byte(static_cast<unsigned char>(w >> (8 * i)));
  }
  // Equal floats hash alike: 0 and -0 are one value.
  void Float(float f) { Word(f == 0.0f ? 0u : std::bit_cast<uint32_t>(f)); }
  void FoldedText(const std::string& s) {
    // The length goes in first, so texts fed one after another hash by their boundaries too: "ab"
    // then "c" differs from "a" then "bc".
    Word(static_cast<uint32_t>(s.size()));
    for (char c : s) Byte(static_cast<unsigned char>(AsciiLower(c)));
  }
};

}  // namespace

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

std::string FoldedAscii(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = AsciiLower(c);
  return out;
}

TTextureInfo::TTextureInfo(const std::string& name) : RawName(name), Name(Trim(name)) {}

TMaterialInfo::TMaterialInfo(bool isP3Dv2) : BufferSize(isP3Dv2 ? kMat3Words : kMateWords) {}

float TMaterialInfo::WordFloat(int word) const { return std::bit_cast<float>(Buffer[word]); }

void TMaterialInfo::SetWordFloat(int word, float v) { Buffer[word] = std::bit_cast<uint32_t>(v); }

TRawColorValue TMaterialInfo::RawColor(int first) const {
  TRawColorValue c;
  for (int i = 0; i < 4; ++i) c.Words[i] = Buffer[first + i];
  return c;
}

TGLVectorf4 TMaterialInfo::GetSpecularColor() const {
  return {WordFloat(11), WordFloat(12), WordFloat(13), WordFloat(14)};
}

const TTextureInfo* TMaterialInfo::TextureAt(int word) const {
  if (!AllTextures) return nullptr;
  const uint32_t index = Buffer[word];
  if (index >= AllTextures->size()) return nullptr;
  return (*AllTextures)[index].get();
}

// Empty when there is no list, when kHasDiffuse is clear, or when ownBits are given and none is
// set; the diffuse slot passes 0 and skips that test. Only an enabled slot whose index lies past
// the list throws, printing the index signed, so 0xFFFFFFFF shows as -1.
std::string TMaterialInfo::TextureName(int word, uint32_t ownBits) const {
  if (!AllTextures || !(Flags1 & kHasDiffuse)) return {};
  if (ownBits != 0 && !(Flags1 & ownBits)) return {};
  const TTextureInfo* texture = TextureAt(word);
  if (!texture)
    throw std::out_of_range("Texture index " + std::to_string(static_cast<int32_t>(Buffer[word])) +
                            " is outside the texture list (" + std::to_string(AllTextures->size()) +
                            " textures)");
  return texture->Name;
}

std::string TMaterialInfo::DiffuseTexture() const { return TextureName(0, 0); }
std::string TMaterialInfo::BumpmapTexture() const { return TextureName(2, kHasBumpmap); }
std::string TMaterialInfo::SpecularTexture() const { return TextureName(3, kHasSpecular); }
std::string TMaterialInfo::GetDetailTexture() const { return TextureName(1, kHasDetail); }
std::string TMaterialInfo::GetEmissiveTexture() const { return TextureName(4, kHasEmissive); }
std::string TMaterialInfo::GetReflectionTexture() const { return TextureName(5, kHasReflection); }
std::string TMaterialInfo::GetFresnelTexture() const { return TextureName(6, kFresnelBits); }

// Nothing happens when the name already matches the current one ignoring case. Otherwise the first
// texture whose trimmed Name matches gets its index stored and the bit set; with no match only the
// bit is cleared and the old index word stays.
void TMaterialInfo::SetTexture(int word, uint32_t bit, const std::string& name, const std::string& current) {
  if (!AllTextures || SameTextIgnoringCase(name, current)) return;
  for (size_t i = 0; i < AllTextures->size(); ++i) {
    if (SameTextIgnoringCase((*AllTextures)[i]->Name, name)) {
      Buffer[word] = static_cast<uint32_t>(i);
      Flags1 |= bit;
      return;
    }
  }
  Flags1 &= ~bit;
}

// The current name is taken without the range check of the getters, so that a
// broken index can still be repaired by choosing a texture.
void TMaterialInfo::SetBumpmapTexture(const std::string& name) {
  // Current is empty unless both flags are set and the index resolves, so any other name then goes
  // through the lookup.
  const TTextureInfo* t = (Flags1 & kHasDiffuse) && (Flags1 & kHasBumpmap) ? TextureAt(2) : nullptr;
  SetTexture(2, kHasBumpmap, name, t ? t->Name : std::string());
}

void TMaterialInfo::SetSpecularTexture(const std::string& name) {
  const TTextureInfo* t = (Flags1 & kHasDiffuse) && (Flags1 & kHasSpecular) ? TextureAt(3) : nullptr;
  SetTexture(3, kHasSpecular, name, t ? t->Name : std::string());
}

bool TMaterialInfo::EqualExceptBuffer(const TMaterialInfo& o) const {
  // Floats compare with ==, so 0 equals -0 and a NaN field makes two materials unequal; Script
  // ignores case.
  return SameTextIgnoringCase(Script, o.Script) && TemperatureScale == o.TemperatureScale &&
         DetailOffsetU == o.DetailOffsetU && DetailOffsetV == o.DetailOffsetV &&
         DetailRotation == o.DetailRotation && DetailScaleV == o.DetailScaleV &&
         DetailBlendWeight == o.DetailBlendWeight && DetailColor == o.DetailColor &&
         DiffuseUVChannel == o.DiffuseUVChannel && DetailUVChannel == o.DetailUVChannel &&
         SpecularUVChannel == o.SpecularUVChannel && BumpUVChannel == o.BumpUVChannel &&
         EmissiveUVChannel == o.EmissiveUVChannel;
}

bool TMaterialInfo::EqualTo(const TMaterialInfo& o) const {
  // Raw index words are compared, so two materials naming the same texture through different
  // indices are unequal here; both buffers are read for this side's BufferSize.
  return Flags1 == o.Flags1 && Flags2 == o.Flags2 &&
         std::memcmp(Buffer.data(), o.Buffer.data(), sizeof(uint32_t) * BufferSize) == 0 &&
         EqualExceptBuffer(o);
}

bool TMaterialInfo::EqualToWithTexture(const TMaterialInfo& o) const {
  // One record size on both sides keeps the relation symmetric, so a hash
  // set can stand for the pairwise comparison.
  if (Flags1 != o.Flags1 || Flags2 != o.Flags2 || BufferSize != o.BufferSize) return false;
  if (std::memcmp(Buffer.data() + kFirstValueWord, o.Buffer.data() + kFirstValueWord,
                  sizeof(uint32_t) * (BufferSize - kFirstValueWord)) != 0)
    return false;
  if (!EqualExceptBuffer(o)) return false;
  // Diffuse, bump map, detail, emissive, fresnel, reflection, specular.
  for (const auto& [word, bits] : kTextureSlots)
    if (!SameTextureSlot(o, word, bits)) return false;
  return true;
}

// Compared without the range error of the getters, so that uniqueness, the
// summary and the optimising pass still answer for a file whose texture word
// points past its list: such a word equals only the same word of the other.
bool TMaterialInfo::SameTextureSlot(const TMaterialInfo& o, int word, uint32_t ownBits) const {
  const auto slot = [word, ownBits](const TMaterialInfo& m) -> std::pair<const TTextureInfo*, bool> {
    const bool named = m.AllTextures && (m.Flags1 & kHasDiffuse) && (ownBits == 0 || (m.Flags1 & ownBits));
    return {named ? m.TextureAt(word) : nullptr, named};
  };
  const auto [mine, myNamed] = slot(*this);
  const auto [theirs, theirNamed] = slot(o);
  const bool myBroken = myNamed && !mine, theirBroken = theirNamed && !theirs;
  // A broken slot equals only another broken slot with the same word: both pointing at index 9 of
  // a 5-texture list match, one broken and one resolved do not.
  if (myBroken || theirBroken) return myBroken && theirBroken && Buffer[word] == o.Buffer[word];
  // Disabled slots count as an empty name, so a disabled slot equals an enabled one whose texture
  // name is empty.
  return SameTextIgnoringCase(mine ? mine->Name : std::string(), theirs ? theirs->Name : std::string());
}

std::size_t TMaterialInfo::HashWithTexture() const {
  THash h;
  // Feeds the fields EqualToWithTexture compares, with Script and names folded the same way, so
  // equal materials get equal hashes.
  h.Word(Flags1);
  h.Word(Flags2);
  h.Word(static_cast<uint32_t>(BufferSize));
  for (int w = kFirstValueWord; w < BufferSize; ++w) h.Word(Buffer[w]);
  h.FoldedText(Script);
  for (float f : {TemperatureScale, DetailOffsetU, DetailOffsetV, DetailRotation, DetailScaleV, DetailBlendWeight})
    h.Float(f);
  for (uint32_t w : DetailColor.Words) h.Word(w);
  for (int32_t c : {DiffuseUVChannel, DetailUVChannel, SpecularUVChannel, BumpUVChannel, EmissiveUVChannel})
    h.Word(static_cast<uint32_t>(c));
  // As SameTextureSlot compares: a broken word by its value, else the name.
  for (const auto& [word, bits] : kTextureSlots) {
    const bool named = AllTextures && (Flags1 & kHasDiffuse) && (bits == 0 || (Flags1 & bits));
    const TTextureInfo* texture = named ? TextureAt(word) : nullptr;
    // A tag byte keeps a broken index from hashing the same way as a texture name.
    if (named && !texture) {
      h.Byte(1);
      h.Word(Buffer[word]);
    } else {
      h.Byte(0);
      h.FoldedText(texture ? texture->Name : std::string());
    }
  }
  return static_cast<std::size_t>(h.value);
}

bool TMaterialInfo::IsUnique(const TMaterialList& list, int offset) const {
  // Dynamic materials always count as unique; a negative offset starts at 0, and the material
  // skips itself by address, not by equality.
  if (IsDynamic()) return true;
  for (size_t i = offset < 0 ? 0 : static_cast<size_t>(offset); i < list.size(); ++i)
    if (list[i].get() != this && EqualToWithTexture(*list[i])) return false;
  return true;
}

void TMaterialInfo::BackupValues() {
  BackupFlags1 = Flags1;
  BackupFlags2 = Flags2;
  BackupBuffer = Buffer;
}

void TMaterialInfo::RestoreValues() {
  Flags1 = BackupFlags1;
  Flags2 = BackupFlags2;
  Buffer = BackupBuffer;
}

// For each position, the index of the first material equal to it: A, B, A' with A' equal to A
// gives 0, 1, 0. Skipped materials map to their own index.
std::vector<int32_t> FirstEqualMaterials(const TMaterialList& list) {
  std::vector<int32_t> first(list.size());
  const auto hash = [&list](int32_t i) { return list[static_cast<size_t>(i)]->HashWithTexture(); };
  const auto equal = [&list](int32_t a, int32_t b) {
    return list[static_cast<size_t>(a)]->EqualToWithTexture(*list[static_cast<size_t>(b)]);
  };
  // Sized once, so no rehash computes the hashes again.
  std::unordered_set<int32_t, decltype(hash), decltype(equal)> seen(list.size(), hash, equal);
  for (size_t i = 0; i < list.size(); ++i) {
    const auto index = static_cast<int32_t>(i);
    first[i] = index;
    const TMaterialInfo& m = *list[i];
    // Equality compares Flags2, so a dynamic material never matches a static
    // one; and one not equal to itself is equal to nothing.
    if (m.IsDynamic() || !m.EqualToWithTexture(m)) continue;
    // Indices go in ascending order, so an equal entry already present is the lower one and insert
    // returns it; otherwise the new index comes back.
    first[i] = *seen.insert(index).first;
  }
  return first;
}

}  // namespace content
