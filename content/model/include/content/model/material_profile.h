#pragma once
// Material profiles carry the editor's material changes from one model to
// another (or to the same model after a reinstall): every edited material
// becomes a delta of a description that finds the material again and the words
// that changed.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/foundation/io/VEStreams.h"
#include "content/model/log_context.h"
#include "content/model/material_info.h"

namespace content {

// Profiles are read strictly: a stream that ends inside a value raises
// vesk::EReadError with this text instead of leaving the value filled with zeros.
inline constexpr const char* kProfileCutShort = "The profile ends inside a record";

// Describes a material well enough to find it again in another model.
class TMaterialFindOption {
 public:
  static constexpr uint8_t kVersion = 1;

  // A texture word that points outside the material's texture list gives an
  // empty name instead of failing.
  void FromMaterial(const TMaterialInfo& material, int32_t index);
  // A name outside the ANSI code page raises vesk::EWriteError.
  void ToStream(vesk::TStream& stream) const;
  void FromStream(vesk::TStream& stream);

  int32_t Index = 0;  // position in the list the material came from
  std::string DiffuseName, SpecularName, EnvironmentName, BumpName;
  TRawColorValue DiffuseColor, SpecularColor;
  int32_t SpecularPower = 0;       // word 15
  int32_t SpecularMapPower = 0;    // word 20
  int32_t ReflectionScale = 0;     // word 18
  int32_t SpecularBloomFloor = 0;  // word 21
  int32_t AmbientLightScale = 0;   // word 22
  int32_t AlphaTestThreshold = 0;  // word 26
  int32_t AlphaFinalMultiply = 0;  // word 27
  int32_t SourceBlend = 0;         // word 23
  int32_t DestinationBlend = 0;    // word 24
  int32_t AlphaTestFunc = 0;       // word 25
  uint32_t Flags1 = 0, Flags2 = 0;
};

// The words of one material that an edit changed, and their new values.
class TMaterialChange {
 public:
  static constexpr uint8_t kVersion = 1;
  static constexpr int kWords = TMaterialInfo::kBufferWords;
  static constexpr int kTextureWords = 7;  // words 0..6 index the model's texture list

  void Reset();
  // Takes the original's values and marks (with the new values) what the edit changed.
  void InitDelta(const TMaterialInfo& originalMaterial, const TMaterialInfo& newMaterial);
  // Writes the marked flags and words. A marked texture word that points past
  // target's texture list is left as it is, with a line to log.
  void Apply(TMaterialInfo& target, TLogContext* log = nullptr) const;
  void ToStream(vesk::TStream& stream) const;
  void FromStream(vesk::TStream& stream);

  uint32_t Flags1 = 0, Flags2 = 0;
  std::array<uint32_t, kWords> Buffer{};
  bool ChangedFlags1 = false, ChangedFlags2 = false;
  std::array<bool, kWords> ChangedBuffer{};
};

class TMaterialDelta {
 public:
  static constexpr uint8_t kVersion = 1;

  const TMaterialFindOption& Find() const { return FFind; }
  TMaterialFindOption& Find() { return FFind; }
  const TMaterialChange& Change() const { return FChange; }
  TMaterialChange& Change() { return FChange; }

  void ToStream(vesk::TStream& stream) const;
  void FromStream(vesk::TStream& stream);

 private:
  TMaterialFindOption FFind;
  TMaterialChange FChange;
};

using TMaterialDeltaList = std::vector<std::unique_ptr<TMaterialDelta>>;

class TModelProfile {
 public:
  static constexpr uint8_t kVersion = 3;

  const TMaterialDeltaList& Items() const { return FItems; }
  TMaterialDeltaList& Items() { return FItems; }

  std::string ModelFileName;
  std::string ModelHash;  // SHA-1 of the untouched model

  void Clear() { FItems.clear(); }

  // One delta per material that differs between the lists, in list order.
  // False (and an empty profile) when newMaterials is the shorter list.
  bool Generate(const TMaterialList& originalMaterials, const TMaterialList& newMaterials);
  // Pairs every delta with a target material first (by index when canUseIndex
  // and the index is within target, else through the finder), then applies the
  // changes, so no change can influence the finding. Answers the deltas applied.
  int Apply(TMaterialList& target, bool canUseIndex, TLogContext* log = nullptr) const;
  // Applies the deltas whose material, found in originalMaterials, has one of
  // the given diffuse textures, to the material at the same position of
  // currentMaterials. Answers the deltas applied.
  int CopyFrom(const TMaterialList& originalMaterials, TMaterialList& currentMaterials,
               const std::vector<std::string>& textureList, TLogContext* log = nullptr) const;

  void ToStream(vesk::TStream& stream) const;
  // Replaces the profile. A version it does not accept raises vesk::EVEException
  // "Incompatible stream version" (a missing one "Could not read stream
  // version"), a stream cut short vesk::EReadError; the profile is then empty.
  void FromStream(vesk::TStream& stream);

  // False with a line to log (and the reason in *error) when the file cannot
  // be written; the target file is replaced only whole.
  bool SaveToFile(const std::filesystem::path& fileName, TLogContext* log = nullptr,
                  std::string* error = nullptr) const;
  // False with a line to log when the file cannot be read or is no valid
  // profile; the profile then keeps what it held.
  bool LoadFromFile(const std::filesystem::path& fileName, TLogContext* log = nullptr);

 private:
  TMaterialDeltaList FItems;
};

class TMaterialFinder {
 public:
  // The one material of list that the option describes; nullptr when none or
  // several match.
  static TMaterialInfo* Find(const TMaterialList& list, const TMaterialFindOption& option);
};

}  // namespace content
