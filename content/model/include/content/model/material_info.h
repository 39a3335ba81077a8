#pragma once
// Texture names and material records of a model file. A material record is held
// raw, as the words the file stores, so an edited record can be written back in
// place byte for byte; the accessors give typed access to the words and bits the
// editor reads or changes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace content {

class TTextureInfo {
 public:
  explicit TTextureInfo(const std::string& name);

  std::string RawName;  // as handed to the constructor (UTF-8)
  std::string Name;     // RawName without leading and trailing blanks and control characters
};

using TTextureList = std::vector<std::unique_ptr<TTextureInfo>>;

// The raw bits of a colour (four float32 components) as the file stores them.
struct TRawColorValue {
  std::array<uint32_t, 4> Words{};
  bool operator==(const TRawColorValue&) const = default;
};

using TGLVectorf4 = std::array<float, 4>;

class TMaterialInfo;
using TMaterialList = std::vector<std::unique_ptr<TMaterialInfo>>;

class TMaterialInfo {
 public:
  static constexpr int kBufferWords = 41;
  static constexpr int kMateWords = 28;  // MATE record
  static constexpr int kMat3Words = 29;  // MAT3 record

  // Flags1 bits.
  static constexpr uint32_t kHasDiffuse = 0x2;
  static constexpr uint32_t kHasBumpmap = 0x4;
  static constexpr uint32_t kHasSpecular = 0x8;
  static constexpr uint32_t kHasDetail = 0x10;
  static constexpr uint32_t kHasReflection = 0x20;
  static constexpr uint32_t kUsesP3DEnvironment = 0x40;
  static constexpr uint32_t kHasEmissive = 0x80;
  static constexpr uint32_t kFresnelBits = 0x100 | 0x200 | 0x400;
  static constexpr uint32_t kHasDiffuseFresnel = 0x200;
  static constexpr uint32_t kHasPrecipitationOffset = 0x800;
  static constexpr uint32_t kPrecipitationDepended = 0x1000;
  static constexpr uint32_t kNoShadow = 0x200000;
  static constexpr uint32_t kPrelitVertices = 0x80000000u;
  // Flags2 bits.
  static constexpr uint32_t kDoubleSided = 0x8;
  static constexpr uint32_t kDynamicBits = 0x10 | 0x20 | 0x80 | 0x200;

  explicit TMaterialInfo(bool isP3Dv2);

  const TTextureList* AllTextures = nullptr;  // the model's textures, not owned
  int32_t UsageCounter = 0;
  int32_t MaterialIndex = 0;
  int64_t StreamPosition = 0;  // input position of the record's Flags1 word
  uint32_t Flags1 = 0;
  uint32_t Flags2 = 0;
  std::array<uint32_t, kBufferWords> Buffer{};
  const int32_t BufferSize;  // words that come from and go to the file
  std::string Script;
  uint32_t BackupFlags1 = 0;
  uint32_t BackupFlags2 = 0;
  std::array<uint32_t, kBufferWords> BackupBuffer{};
  float TemperatureScale = 0, DetailOffsetU = 0, DetailOffsetV = 0, DetailRotation = 0,
        DetailScaleV = 0, DetailBlendWeight = 0;
  TRawColorValue DetailColor;
  int32_t DiffuseUVChannel = 0, DetailUVChannel = 0, SpecularUVChannel = 0, BumpUVChannel = 0,
          EmissiveUVChannel = 0;

  // Texture names; empty unless AllTextures is set and bit 0x2 and the texture's
  // own bit are set. An index outside AllTextures throws std::out_of_range.
  std::string DiffuseTexture() const;
  std::string BumpmapTexture() const;
  std::string SpecularTexture() const;
  std::string GetDetailTexture() const;
  std::string GetEmissiveTexture() const;
  std::string GetReflectionTexture() const;
  std::string GetFresnelTexture() const;
  // Point the word at the first texture of that name (ASCII case ignored); an
  // unknown name clears the presence bit and keeps the word.
  void SetBumpmapTexture(const std::string& name);
  void SetSpecularTexture(const std::string& name);

  float SpecularPower() const { return WordFloat(15); }
  void SetSpecularPower(float v) { SetWordFloat(15, v); }
  float DetailMapScale() const { return WordFloat(16); }
  void SetDetailMapScale(float v) { SetWordFloat(16, v); }
  float EnvironmentAmount() const { return WordFloat(18); }
  void SetEnvironmentAmount(float v) { SetWordFloat(18, v); }
  float PrecipitationOffset() const { return WordFloat(19); }
  void SetPrecipitationOffset(float v) { SetWordFloat(19, v); }
  float SpecularMapPowerScale() const { return WordFloat(20); }
  void SetSpecularMapPowerScale(float v) { SetWordFloat(20, v); }
  float AlphaTestThreshold() const { return WordFloat(26); }
  void SetAlphaTestThreshold(float v) { SetWordFloat(26, v); }

  bool UsesP3DEnvironmentTexture() const { return Flags1 & kUsesP3DEnvironment; }
  void SetUsesP3DEnvironmentTexture(bool on) { SetFlag(kUsesP3DEnvironment, on); }
  bool HasDiffuseFresnel() const { return Flags1 & kHasDiffuseFresnel; }
  void SetHasDiffuseFresnel(bool on) { SetFlag(kHasDiffuseFresnel, on); }
  bool HasPrecipitationOffset() const { return Flags1 & kHasPrecipitationOffset; }
  void SetHasPrecipitationOffset(bool on) { SetFlag(kHasPrecipitationOffset, on); }
  bool PrecipitationDepended() const { return Flags1 & kPrecipitationDepended; }
  void SetPrecipitationDepended(bool on) { SetFlag(kPrecipitationDepended, on); }
  bool CastShadows() const { return !(Flags1 & kNoShadow); }
  void SetCastShadows(bool on) { SetFlag(kNoShadow, !on); }

  bool GetUsesEnvironmentTexture() const { return Flags1 & (kHasReflection | kUsesP3DEnvironment); }
  bool GetIsDoubleSided() const { return Flags2 & kDoubleSided; }
  bool GetIsPrelitVertices() const { return Flags1 & kPrelitVertices; }
  TRawColorValue GetDiffuseColorRaw() const { return RawColor(7); }
  TRawColorValue GetSpecularColorRaw() const { return RawColor(11); }
  TGLVectorf4 GetSpecularColor() const;
  bool IsDynamic() const { return Flags2 & kDynamicBits; }

  bool EqualTo(const TMaterialInfo& other) const;
  // Never throws: a texture word outside AllTextures equals only the same word.
  // Records of the two kinds (MATE, MAT3) are never equal.
  bool EqualToWithTexture(const TMaterialInfo& other) const;
  // Materials equal under EqualToWithTexture hash alike.
  std::size_t HashWithTexture() const;
  bool IsUnique(const TMaterialList& list, int offset) const;

  void BackupValues();
  void RestoreValues();

 private:
  float WordFloat(int word) const;
  void SetWordFloat(int word, float v);
  void SetFlag(uint32_t bit, bool on) { Flags1 = on ? (Flags1 | bit) : (Flags1 & ~bit); }
  TRawColorValue RawColor(int first) const;
  std::string TextureName(int word, uint32_t ownBits) const;
  const TTextureInfo* TextureAt(int word) const;  // nullptr when outside AllTextures
  void SetTexture(int word, uint32_t bit, const std::string& name, const std::string& current);
  bool EqualExceptBuffer(const TMaterialInfo& other) const;
  bool SameTextureSlot(const TMaterialInfo& other, int word, uint32_t ownBits) const;
};

// ASCII letters compared without case; other bytes as they are.
bool SameTextIgnoringCase(const std::string& a, const std::string& b);
// The text with ASCII letters in lower case: equal for texts SameTextIgnoringCase.
std::string FoldedAscii(const std::string& text);

// For every material of the list, the index of the first one equal to it with
// its textures (EqualToWithTexture). A dynamic material, and one equal to
// nothing (a value that is NaN), stands for itself. One pass over a hash set
// gives what comparing every pair would.
std::vector<int32_t> FirstEqualMaterials(const TMaterialList& list);

}  // namespace content
