#pragma once
// The RIFF model file (form types "MDLX" and "PV20"): header check, the
// reading pass and the rewriting passes, all on the same section walk.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

  // The rewriting passes copy the input to the output byte for byte, except the
  // bodies they replace. Each answers false when the header or a handler fails;
  // the output then holds what was copied so far and must not replace anything.

  // Replaces the material records, each material section with its own run of
  // the list (the list as read from this file: one record per material).
  bool WriteMaterials(const TMaterialList& materials);
  // As above, and replaces the texture list, correcting the length of every
  // section that encloses it and the RIFF size. Each TEXT section keeps as many
  // entries of the list as it had; the last one takes the rest, new textures
  // included.
  bool WriteMaterials(const TMaterialList& materials, const TTextureList& textures);
  // Points every part at the lowest equal earlier material that is not dynamic.
  bool OptimizeMaterialUsage(const TMaterialList& materials);
  // Smallest and largest word 18 of the materials with Flags1 0x20 or 0x40, over
  // all material sections; the initial extremes (largest single and its
  // negative) when there is none. Reads only, and puts the position back.
  bool ReadScale(float& minScale, float& maxScale);
  bool WriteScale(float minScale, float maxScale, float masterScale, float minValue, float maxValue,
                  bool enableAll);

 private:
  bool ReadSection(const TSectionInfo& section, TTextureList& textures, TMaterialList& materials,
                   TModelData* model);

  // Handles a leaf section itself (its result) or leaves it to the walk (nullopt).
  using TSectionHandler = std::function<std::optional<bool>(const TSectionInfo&)>;
  // The walk of every rewriting pass after the header: containers are entered,
  // other sections go to handle or are skipped (copied when writing).
  bool WalkSections(const TSectionHandler& handle, bool writing);
  bool HandleSection(const TSectionInfo& section, const TSectionHandler& handle);
  // MATE and MAT3 sections, each with its run of materials from *next on.
  TSectionHandler MaterialSections(const TMaterialList& materials, size_t& next);
  bool AllMaterialsWritten(const TMaterialList& materials, size_t written);
  bool ReplaceTextureList(TSectionInfo& section, const TTextureList& textures, size_t first, size_t count,
                          int64_t& delta);
  // The lengths of the TEXT sections ahead, in file order, read without a trace.
  std::vector<int64_t> TextSectionLengths();
};

// Runs one rewriting pass from source into target. The target changes only
// when the pass succeeded; it is replaced whole, never left half-written. The
// source may be the target. On failure the reason is logged and, when error
// is given, stored there.
bool RewriteModelFile(const std::filesystem::path& source, const std::filesystem::path& target, TLogContext& log,
                      const std::function<bool(TModelFileHandler&)>& pass, std::string* error = nullptr);

}  // namespace content
