// Windows bitmaps: refused with a reason or decoded to exactly the promised bytes.
#include "image_decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vxfuzz::DecodeAndCheck(vesk::DecodeBMP, data, size);
  return 0;
}
