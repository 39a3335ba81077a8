#pragma once
// One texture file that the editor's preview has loaded for the current model.
// The model owns these (by name) and frees them with itself; it reads none of
// the fields.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "content/model/engine_object.h"

namespace content {

class TModelTextureData {
 public:
  std::string Name;
  std::filesystem::path FileName;
  std::filesystem::file_time_type FileDate{};
  int64_t FileSize = 0;
  bool Exists = false;
  std::unique_ptr<TEngineObject> Texture;  // the loaded engine texture
};

}  // namespace content
