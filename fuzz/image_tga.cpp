// Targa pictures, raw and run-length encoded: refused with a reason or decoded to exactly the promised bytes.
#include "image_decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vxfuzz::DecodeAndCheck(vesk::DecodeTGA, data, size);
  return 0;
}
