#pragma once
// The engine's own binary model format (".vskmodel"): meshes of primitives of
// engine vertices, material names in the ANSI code page, packed tangents
// stored apart from the texture sets.
#include "Engine/engine/models/VEModelImporter.h"

namespace vesk {

class TVEVeskModelImporter : public TVEModelImporter {
 public:
  static constexpr std::uint32_t kMagic = 0x4F00F245;
  static constexpr std::uint8_t kVersion = 1;
  static constexpr int kMaxSets = 127;

  // Header faults raise before anything is made; a later fault raises after
  // the meshes read so far (EReadError naming what was being read).
  void Import(TStream& stream, const TVEModelImportOptions& options) override;
  // Names outside the ANSI code page, or a vertex of more than 127 sets,
  // raise before anything is written.
  void Export(TStream& stream, std::span<TVEMesh* const> meshes) override;

  static bool SupportsExtension(std::string_view extension) { return StringEquals(extension, ".vskmodel", false); }
  static bool CanExport() { return true; }
  static std::string GetExtension() { return ".vskmodel"; }
  static const TVEModelImporterClass& Class();
};

}  // namespace vesk
