#pragma once
// Models embedded in scenery (BGL) files: the section table leads to the model
// data sections, whose records each carry an identifier and a complete model
// file, read with the model file reader.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "content/model/model_context.h"
#include "content/model/model_data.h"

namespace content {

using TBglModelList = std::vector<std::unique_ptr<TBglModelData>>;

class TBGLEntity {
 public:
  // File offsets are 32-bit; a record offset plus its relative offset may not be.
  TBGLEntity(uint32_t elementType, uint32_t numElements, int64_t startPosition)
      : FElementType(elementType), FNumElements(numElements), FStartPosition(startPosition) {}
  virtual ~TBGLEntity() = default;

  uint32_t ElementType() const { return FElementType; }
  uint32_t NumElements() const { return FNumElements; }
  int64_t StartPosition() const { return FStartPosition; }

 private:
  uint32_t FElementType;
  uint32_t FNumElements;
  int64_t FStartPosition;
};

using TBglGuid = std::array<uint8_t, 16>;

// One model record: its identifier, and where its model file lies and how long it is.
class TBGLIdEntry final : public TBGLEntity {
 public:
  TBGLIdEntry(const TBglGuid& id, uint32_t numElements, int64_t startPosition)
      : TBGLEntity(0u, numElements, startPosition), FId(id) {}
  const TBglGuid& Id() const { return FId; }

 private:
  TBglGuid FId;
};

// The two magic words 0x0201, 0x1992.
class TBGLHeaderHandler final : public TBaseEntity {
 public:
  using TBaseEntity::TBaseEntity;
  bool Execute() override;
};

// Walks the section table behind the magic words and reads every embedded model
// into the target, in section and subsection order.
class TBGLHandler final : public TBaseEntity {
 public:
  static constexpr uint32_t kModelDataSection = 0x2B;

  TBGLHandler(TContext& context, TBglModelList& target) : TBaseEntity(context), FTarget(target) {}
  bool Execute() override;

 private:
  bool ReadModel(const TBGLIdEntry& entry);
  TBglModelList& FTarget;
};

class TBGLFileHandler final : public TBaseModelHandler {
 public:
  using TBaseModelHandler::TBaseModelHandler;
  TBGLFileHandler(std::unique_ptr<TLogContext> log, std::unique_ptr<TModelStream> in);

  // 1 for a BGL file, -1 otherwise; consumes the four magic bytes.
  int64_t CheckHeader() override;
  // Appends every embedded model to target (which owns them). False when the
  // file is no BGL file or its tables or model data reach past its end; models
  // read before such a fault stay in target.
  bool ReadModels(TBglModelList& target);
};

}  // namespace content
