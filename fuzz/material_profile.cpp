// Material profiles: a profile the reader accepts writes, reads back, and
// writes again as the same bytes.
#include "Engine/foundation/io/VEStreams.h"
#include "content/model/material_profile.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace content;
  vesk::TMemoryStream in{std::string(vxfuzz::AsText(data, size))};
  TModelProfile profile;
  try {
    profile.FromStream(in);
  } catch (const vesk::EVEException&) {
    vxfuzz::Check(profile.Items().empty(), "a refused profile kept records");
    return 0;
  }
  vesk::TMemoryStream first;
  profile.ToStream(first);
  first.SetPosition(0);
  TModelProfile again;
  again.FromStream(first);
  vesk::TMemoryStream second;
  again.ToStream(second);
  vxfuzz::Check(first.Bytes() == second.Bytes(), "a profile written, read and written again changed");
  return 0;
}
