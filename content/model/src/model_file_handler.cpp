/*
 * Reads a whole model file into texture and material lists and, optionally, geometry. CheckHeader
 * validates the RIFF header. ReadMaterials then walks the sections under a read-only guard and
 * hands each one, by id, to a reader entity, with the record count derived from the section
 * length. After the walk it numbers the materials, links them to the texture list and the parts to
 * their materials, and builds the scene graph.
 */
#include "content/model/model_file_handler.h"

#include "content/model/model_readers.h"
#include "content/model/scene_graph.h"

namespace content {

TModelFileHandler::TModelFileHandler(std::unique_ptr<TLogContext> log, std::unique_ptr<TModelStream> in,
                                     std::unique_ptr<TModelStream> out)
    : TBaseModelHandler(std::make_unique<TContext>(std::move(log), std::move(in), std::move(out))) {}

// Returns the file size from the header, or -1 when either header entity fails.
int64_t TModelFileHandler::CheckHeader() {
  int64_t fileSize = -1;
  if (!Run<THeaderEntity>() || !Run<THeaderExEntity>(fileSize)) return -1;
  return fileSize;
}

bool TModelFileHandler::ReadSection(const TSectionInfo& s, TTextureList& textures, TMaterialList& materials,
                                    TModelData* model) {
  const std::string& id = s.Id;
  const int64_t len = s.Length;
  TLogContext& log = *FContext->Log;
  bool ok = true;
  if (id == "TEXT") {
    log.Log("  Processing texture section");
    // Counts are whole records: a TEXT length of 200 gives 3 names, and the 8 leftover bytes are
    // passed over by FinishLeafSection.
    ok = Run<TTexturesReadEntity>(len / 64, textures);
  } else if (id == "MATE") {
    log.Log("  Processing material section");
    ok = Run<TMateralListReader>(static_cast<int32_t>(len / 120), false, materials);
  } else if (id == "MAT3") {
    log.Log("  Processing material section (new version)");
    ok = Run<TMateralListReader>(static_cast<int32_t>(len / 124), true, materials);
  } else if (id == "EMT1") {
    ok = Run<TMaterialEmtReader>(len / 124, materials);
  } else if (id == "SCRP") {
    ok = Run<TMaterialScriptReader>(len, materials);
  } else if (id == "LODE") {
    // A LODE body is a 4-byte LOD number followed by 44-byte parts, so a length of 92 gives 2
    // parts and a length under 4 gives none. It runs without a model too, to count material use.
    ok = Run<TModelLodeReader>(len >= 4 ? (len - 4) / 44 : 0, materials, model);
  } else if (model && id == "INDE") {
    ok = Run<TModelIndexListU16Reader>(len / 2, *model);
  } else if (model && (id == "IND3" || id == "INDX")) {
    ok = Run<TModelIndexListInt32Reader>(len / 4, *model);
  } else if (model && id == "VERT") {
    ok = Run<TModelVertexReader>(len / 32, *model);
  } else if (model && id == "TRAN") {
    ok = Run<TModelTransReader>(len / 64, *model);
  } else if (model && id == "SCEN") {
    ok = Run<TModelScenReader>(len / 8, *model);
  } else if (model && id == "SGAL") {
    ok = Run<TModelAnimationListReader>(len / 2, *model);
  } else if (model && id == "REFP") {
    ok = Run<TModelAttachPlattformDictReader>(len, *model);
  } else if (model && id == "AMAP") {
    ok = Run<TModelAmapReader>(len / 8, *model);
  } else if (const TRiffSection* container = Container(id)) {
    // Only the container's prefix is passed; its children are read by the following NextSection
    // calls, so its end is not checked here.
    return Run<TDataSkipReader>(container->PrefixSize);  // entered: its children follow
  } else {
    ok = Run<TDataSkipReader>(len);
  }
  return ok && FinishLeafSection(s);
}

bool TModelFileHandler::ReadMaterials(TTextureList& textures, TMaterialList& materials, TModelData* model) {
  TLogContext& log = *FContext->Log;
  log.Log("Start reading model file");
  {
    // Parsing copies nothing to an output, and the guard records the input position on entry.
    TReadOnlyGuard guard(*FContext);
    if (CheckHeader() < 0) return false;
    for (;;) {
      TSectionInfo section;
      const TSectionStep step = NextSection(section);
      if (step == TSectionStep::NoMoreSections) {
        log.Log("No more section found, read completed");
        break;
      }
      if (step == TSectionStep::LengthFailed) return false;
      log.Log("Found section " + AnsiText(section.Id) + " - processing");
      if (!ReadSection(section, textures, materials, model)) return false;
    }
    log.Log("Reading model data completed");
  }
  log.Log("Post-Processing model data");
  // Indices and the texture pointer are set after the walk, once every MATE and MAT3 section has
  // added its materials; the texture list must outlive the materials that point at it.
  for (size_t i = 0; i < materials.size(); ++i) {
    materials[i]->MaterialIndex = static_cast<int32_t>(i);
    materials[i]->AllTextures = &textures;
  }
  if (!model) return true;
  // A part's material is resolved only when it is unset and its index is in range.
  for (auto& part : model->ModelParts)
    if (!part->Material && part->MaterialIndex >= 0 && static_cast<size_t>(part->MaterialIndex) < materials.size())
      part->Material = materials[part->MaterialIndex].get();
  return BuildSceneGraph(*model, log);
}

}  // namespace content
