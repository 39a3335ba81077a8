#pragma once
// Section handlers of the rewriting passes. Like the readers, each is run once
// through TBaseModelHandler::RunEntity and freed; what they read is copied to
// the output unless they replace it.
#include <cstdint>
#include <string>

#include "content/model/material_info.h"
#include "content/model/model_context.h"

namespace content {

// One open section while the texture list is rewritten: where its length lies
// in the input and the output, and its new length once that changes.
struct TSectionHierarchyItem {
  TSectionHierarchyItem(std::string name, int64_t position, int64_t length, int64_t outStreamLenPosition)
      : SectionLenPosition(position),
        OriginalSectionLen(length),
        OutStreamLenPosition(outStreamLenPosition),
        Name(std::move(name)) {}

  int64_t End() const { return SectionLenPosition + 4 + OriginalSectionLen; }

  int64_t SectionLenPosition;
  int64_t OriginalSectionLen;
  int64_t NewSectionLen = -1;
  int64_t OutStreamLenPosition;
  std::string Name;
};

// Record size of a MATE (false) or MAT3 (true) section.
int64_t MaterialRecordSize(bool isP3Dv2);

// Replaces the records of one material section with materials[first ..
// first + count), count being the records the section holds. Bytes behind the
// last whole record are copied. Refuses (false, log line) when the list has too
// few materials left or a material's record size is not the section's.
class TMaterialListWriter final : public TBaseMateralEntity {
 public:
  TMaterialListWriter(TContext& context, int64_t sectionLen, bool isP3Dv2, const TMaterialList& materials,
                      size_t first);
  bool Execute() override;

 protected:
  bool ProcessMaterial(int32_t index) override;

 private:
  int64_t FSectionLen;
  const TMaterialList& FMaterials;
  size_t FFirst;
};

// Writes the length and the 64-byte entries of a TEXT body; writeSize receives
// the bytes written, the length field included. Refuses a name that the ANSI
// code page cannot hold before it writes anything.
class TTextureListWriter final : public TBaseEntity {
 public:
  // Writes the count textures from first on (the caller keeps them in the list).
  TTextureListWriter(TContext& context, const TTextureList& textures, size_t first, size_t count,
                     int64_t& writeSize)
      : TBaseEntity(context), FTextures(textures), FFirst(first), FCount(count), FWriteSize(writeSize) {}
  bool Execute() override;

 private:
  const TTextureList& FTextures;
  size_t FFirst;
  size_t FCount;
  int64_t& FWriteSize;
};

// LODE: every part record gets the lowest equal earlier material that is not
// dynamic, when its own material is not unique.
class TModelLodeOptimizeWriter final : public TBaseEntity {
 public:
  TModelLodeOptimizeWriter(TContext& context, int64_t count, const TMaterialList& materials)
      : TBaseEntity(context), FCount(count), FMaterials(materials) {}
  bool Execute() override;

 private:
  bool Optimized(int32_t index, int32_t& result);
  int64_t FCount;
  const TMaterialList& FMaterials;
  std::vector<int32_t> FFirstEqual;  // FirstEqualMaterials, made at the first part
};

// Base of the passes over whole material records: the records must all be there.
class TMaterialRecordEntity : public TBaseMateralEntity {
 public:
  using TBaseMateralEntity::TBaseMateralEntity;
  bool Execute() override;
};

// Widens minScale and maxScale by word 18 of every material with Flags1 0x20 or
// 0x40. The caller sets the initial extremes, so several material sections
// measure together.
class TMaterialReadSettings final : public TMaterialRecordEntity {
 public:
  TMaterialReadSettings(TContext& context, int32_t count, bool isP3Dv2, float& minScale, float& maxScale)
      : TMaterialRecordEntity(context, count, isP3Dv2), FMinScale(minScale), FMaxScale(maxScale) {}

 protected:
  bool ProcessMaterial(int32_t index) override;

 private:
  float& FMinScale;
  float& FMaxScale;
};

struct TScaleSettings {
  float MinScale = 0, MaxScale = 0, MasterScale = 0, MinValue = 0, MaxValue = 0;
  bool EnableAll = false;
};

// Rescales word 18 and sets Flags1 0x40 the way the reflection shaders expect.
class TMaterialWriteSettings final : public TMaterialRecordEntity {
 public:
  TMaterialWriteSettings(TContext& context, int32_t count, bool isP3Dv2, const TScaleSettings& settings)
      : TMaterialRecordEntity(context, count, isP3Dv2), FSettings(settings) {}

 protected:
  bool ProcessMaterial(int32_t index) override;

 private:
  TScaleSettings FSettings;
};

}  // namespace content
