#pragma once
// Section handlers of the model reader. Each is run once through
// TBaseModelHandler::RunEntity and freed.
#include <cstdint>
#include <string>

#include "content/model/material_info.h"
#include "content/model/model_context.h"
#include "content/model/model_data.h"

namespace content {

// "RIFF".
class THeaderEntity final : public TBaseEntity {
 public:
  using TBaseEntity::TBaseEntity;
  bool Execute() override;
};

// RIFF size (smaller than the input) and form type "MDLX" or "PV20".
class THeaderExEntity final : public TBaseEntity {
 public:
  THeaderExEntity(TContext& context, int64_t& fileSize) : TBaseEntity(context), FFileSize(fileSize) {}
  bool Execute() override;

 private:
  int64_t& FFileSize;
};

// Skips zero filler and reads a four-byte section id.
class TSectionStartReader final : public TBaseEntity {
 public:
  TSectionStartReader(TContext& context, std::string& sectionName)
      : TBaseEntity(context), FSectionName(sectionName) {}
  bool Execute() override;

 private:
  std::string& FSectionName;
};

class TSectionLenReader final : public TBaseEntity {
 public:
  TSectionLenReader(TContext& context, int64_t& length) : TBaseEntity(context), FLength(length) {}
  bool Execute() override;

 private:
  int64_t& FLength;
};

// Skips (or copies) up to length bytes; a length beyond the input is cut and logged.
class TDataSkipReader final : public TBaseEntity {
 public:
  TDataSkipReader(TContext& context, int64_t length) : TBaseEntity(context), FLength(length) {}
  bool Execute() override;

 private:
  int64_t FLength;
};

class TTexturesReadEntity final : public TBaseEntity {
 public:
  TTexturesReadEntity(TContext& context, int64_t count, TTextureList& target)
      : TBaseEntity(context), FCount(count), FTarget(target) {}
  bool Execute() override;

 private:
  int64_t FCount;
  TTextureList& FTarget;
};

class TMateralListReader final : public TBaseMateralEntity {
 public:
  TMateralListReader(TContext& context, int32_t count, bool isP3Dv2, TMaterialList& target)
      : TBaseMateralEntity(context, count, isP3Dv2), FTarget(target) {}
  bool Execute() override;

 protected:
  bool ProcessMaterial(int32_t index) override;

 private:
  TMaterialList& FTarget;
};

// EMT1: record i extends material i.
class TMaterialEmtReader final : public TBaseEntity {
 public:
  TMaterialEmtReader(TContext& context, int64_t count, TMaterialList& materials)
      : TBaseEntity(context), FCount(count), FMaterials(materials) {}
  bool Execute() override;

 private:
  int64_t FCount;
  TMaterialList& FMaterials;
};

// SCRP: count is the section length.
class TMaterialScriptReader final : public TBaseEntity {
 public:
  TMaterialScriptReader(TContext& context, int64_t count, TMaterialList& materials)
      : TBaseEntity(context), FCount(count), FMaterials(materials) {}
  bool Execute() override;

 private:
  int64_t FCount;
  TMaterialList& FMaterials;
};

// LODE: the LOD value and its PART records. Without a model only the material
// usage is counted.
class TModelLodeReader final : public TBaseEntity {
 public:
  TModelLodeReader(TContext& context, int64_t count, TMaterialList& materials, TModelData* model)
      : TBaseEntity(context), FCount(count), FMaterials(materials), FModelData(model) {}
  bool Execute() override;

 private:
  bool CountMaterial(int32_t index);
  bool ReadPart(int32_t lod);
  int64_t FCount;
  TMaterialList& FMaterials;
  TModelData* FModelData;
};

class TBaseModelDataReader : public TBaseEntity {
 public:
  TBaseModelDataReader(TContext& context, int64_t count, TModelData& model)
      : TBaseEntity(context), FModelData(model), FCount(count) {}

 protected:
  TModelData& FModelData;
  int64_t FCount;
};

#define CONTENT_MODEL_DATA_READER(Name)              \
  class Name final : public TBaseModelDataReader {   \
   public:                                           \
    using TBaseModelDataReader::TBaseModelDataReader; \
    bool Execute() override;                         \
  };

CONTENT_MODEL_DATA_READER(TModelIndexListU16Reader)        // INDE
CONTENT_MODEL_DATA_READER(TModelIndexListInt32Reader)      // IND3, INDX
CONTENT_MODEL_DATA_READER(TModelVertexReader)              // VERT
CONTENT_MODEL_DATA_READER(TModelTransReader)               // TRAN
CONTENT_MODEL_DATA_READER(TModelScenReader)                // SCEN
CONTENT_MODEL_DATA_READER(TModelAnimationListReader)       // SGAL
CONTENT_MODEL_DATA_READER(TModelAttachPlattformDictReader) // REFP; count is the section length
CONTENT_MODEL_DATA_READER(TModelAmapReader)                // AMAP

#undef CONTENT_MODEL_DATA_READER

}  // namespace content
