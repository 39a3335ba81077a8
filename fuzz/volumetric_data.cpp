// Grid streams (first byte even) and light-data pairs (odd), as lights carry
// them in level files. A stream loads or raises a stream error; what loads
// writes back to a stream that reads to the same grid.
#include <string>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/services/VEVolumetricData.h"
#include "fuzz_support.h"

namespace {

std::string Saved(const vesk::TVEVolumetricLightData& light) {
  vesk::TMemoryStream out;
  light.SaveToStream(out);
  out.SetPosition(0);
  std::string bytes(static_cast<std::size_t>(out.GetSize()), '\0');
  out.ReadBuffer(bytes.data(), out.GetSize());
  return bytes;
}

void CheckGrid(const vesk::TVEVolumetricData& grid) {
  vxfuzz::Check(grid.Length() == static_cast<std::int64_t>(grid.Width()) * grid.Height() * grid.Depth(),
                "cell count differs from the size");
  for (std::int64_t i = 0; i < grid.Length(); ++i) {
    const vesk::TGLVectori3 c = grid.ArrayToIndex(i);
    vxfuzz::Check(grid.IndexToArray(c.x, c.y, c.z) == i, "cell index does not map back");
    grid.GetBuildValue(c.x, c.y, c.z);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  vesk::TMemoryStream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  vesk::TVEVolumetricLightData light;
  try {
    if (data[0] & 1) {
      light.LoadFromStream(in);
    } else {
      light.Color().LoadFromStream(in);
      light.Normal().Initialize(light.Width(), light.Height(), light.Depth());
    }
  } catch (const vesk::EVEException&) {
    return 0;
  }
  CheckGrid(light.Color());
  CheckGrid(light.Normal());
  light.CheckAttrSize();
  const std::string first = Saved(light);
  vesk::TMemoryStream again(first);
  vesk::TVEVolumetricLightData back;
  back.LoadFromStream(again);
  vxfuzz::Check(Saved(back) == first, "a written grid reads back different");
  if (back.Color().Length() == back.Normal().Length()) back.Color().Increase(back.Normal());
  return 0;
}
