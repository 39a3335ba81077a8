// Asset packs with the input as the uncompressed directory, so mutations reach
// the directory parser instead of failing the inflater. The input also serves
// as the data area, so entries have bytes to point at.
#include <zlib.h>

#include <cstring>

#include "asset_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  uLongf packed = compressBound(static_cast<uLong>(size));
  std::string directory(packed, '\0');
  if (compress2(reinterpret_cast<Bytef*>(directory.data()), &packed, data, static_cast<uLong>(size), 6) != Z_OK)
    vxfuzz::Fail("compress2");
  directory.resize(packed);
  static constexpr char kMagic[8] = {0x00, static_cast<char>(0xAF), 5, 'V', 'E', 'V', 'F', 'S'};
  std::string pack(kMagic, 8);
  const std::int64_t length = static_cast<std::int64_t>(directory.size());
  char lengthBytes[8];
  std::memcpy(lengthBytes, &length, 8);
  pack.append(lengthBytes, 8);
  pack += directory;
  pack.append(vxfuzz::AsText(data, size));
  vxfuzz::ExercisePack(pack);
  return 0;
}
