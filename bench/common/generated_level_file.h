#pragma once
// A file from the collision fixture generator (run with one of its bench
// flags into a temporary folder, removed with the object) and the level
// objects its records name: objects k = 0.. with the generator's bench GUIDs
// (bench_guid) and `vertices` vertices each. Needs VX_PYTHON and
// VX_COLLISION_TREE_GENERATOR; rows that read the file skip themselves when
// either is missing (MissingLevelGenerator).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "Engine/engine/scene/VELObject.h"
#include "missing_input.h"

namespace vxbench {

// The interpreter or generator script that is not there; empty when both are.
inline const std::string& MissingLevelGenerator() {
  static const std::string missing = FirstMissing({VX_PYTHON, VX_COLLISION_TREE_GENERATOR});
  return missing;
}

struct TGeneratedLevelFile {
  TGeneratedLevelFile(const std::string& flag, const std::string& name, int objects, int vertices)
      : Folder(std::filesystem::temp_directory_path() / ("vx_bench_" + std::to_string(::getpid()))),
        Path(Folder / name) {
    const std::string command =
        std::string(VX_PYTHON) + " " + VX_COLLISION_TREE_GENERATOR + " " + Folder.string() + " " + flag;
    if (std::system(command.c_str()) != 0) throw std::runtime_error("generator failed: " + command);
    Size = static_cast<std::size_t>(std::filesystem::file_size(Path));
    for (int k = 0; k < objects; ++k) {
      auto* o = new vesk::TVELObject(nullptr);
      o->SetGUID(vesk::TGUID{static_cast<std::uint32_t>(0x10000 + k), 0xBEEF, 0x0001, {9, 8, 7, 6, 5, 4, 3, 2}});
      for (int v = 0; v < vertices; ++v) o->Vertice.Add({float(v % 7), float(k), float(v / 7)}, {0, 1, 0});
      o->SetParent(&Root);
    }
    Root.Apply(false, true);
  }
  ~TGeneratedLevelFile() {
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }

  std::filesystem::path Folder;
  std::filesystem::path Path;
  std::size_t Size = 0;
  vesk::TVELObject Root{nullptr};
};

}  // namespace vxbench
