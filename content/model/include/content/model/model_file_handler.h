#pragma once
// The RIFF model file (form types "MDLX" and "PV20"): header check and the
// reading pass. The rewriting passes build on the same walk.
#include <memory>

#include "content/model/material_info.h"
#include "content/model/model_context.h"
#include "content/model/model_data.h"

namespace content {

class TModelFileHandler : public TBaseModelHandler {
 public:
  using TBaseModelHandler::TBaseModelHandler;
  TModelFileHandler(std::unique_ptr<TLogContext> log, std::unique_ptr<TModelStream> in,
                    std::unique_ptr<TModelStream> out = nullptr);

  // Consumes the 12 header bytes; the RIFF size, or -1 when it is no model file.
  int64_t CheckHeader() override;

  // Appends the file's textures and materials to the lists and, with a model,
  // reads its geometry and composes the part transforms. True when the walk
  // reached the end of the sections; the input position is put back on every
  // way out, and nothing is ever written.
  bool ReadMaterials(TTextureList& textures, TMaterialList& materials, TModelData* model);

 private:
  bool ReadSection(const TSectionInfo& section, TTextureList& textures, TMaterialList& materials,
                   TModelData* model);
};

}  // namespace content
