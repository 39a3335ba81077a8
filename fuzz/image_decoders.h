#pragma once
// The checks every picture decoder target makes: a decoded picture holds
// exactly the bytes its format and size promise, level by level.
#include "Engine/media/VEImage.h"
#include "fuzz_support.h"

namespace vxfuzz {

using TDecoder = bool (*)(const std::uint8_t*, std::size_t, const vesk::TVEImageOptions&, vesk::TVEImage&,
                          std::string&);

inline void DecodeAndCheck(TDecoder decode, const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  TVEImageOptions options;
  options.MaxSize = 2048;  // keeps every allocation small
  for (bool keep : {false, true}) {
    options.KeepBottomUp = keep;
    TVEImage image;
    std::string error;
    if (!decode(data, size, options, image, error)) {
      Check(image.Levels.empty() && !error.empty(), "a refused picture left levels or no reason");
      continue;
    }
    Check(!image.Levels.empty() && static_cast<int>(image.Levels.size()) == image.Faces * image.MipLevels,
          "level count differs from faces x mip levels");
    for (const TVEImageLevel& level : image.Levels) {
      Check(level.Data.size() == ImageLevelSize(image.Format, level.Width, level.Height), "level size mismatch");
      if (IsCompressed(image.Format) && level.Width * level.Height <= 256 * 256)
        Check(DecompressDXT(image.Format, level.Width, level.Height, level.Data.data()).size() ==
                  std::size_t{level.Width} * level.Height * 4,
              "decompressed size mismatch");
    }
  }
}

}  // namespace vxfuzz
