// Asset packs as they lie on disk: marker, directory length, compressed
// directory, data.
#include "asset_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vxfuzz::ExercisePack(vxfuzz::AsText(data, size));
  return 0;
}
