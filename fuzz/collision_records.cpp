// Packed query (first byte even) and hit records (odd) decoded against a
// handle table with live and stale handles. A record decodes or raises the
// script machine's error; what decodes encodes back to the same bytes.
#include <cstring>
#include <map>
#include <string>

#include "Engine/engine/collision/VECollisionRecords.h"
#include "Engine/qel/QelBaseTypes.h"
#include "Engine/qel/QelScriptHeap.h"
#include "fuzz_support.h"

namespace {

constexpr vesk::TVECollisionHandleKinds kKinds{1, 2, 3, 4};

struct TLiveTable {
  TLiveTable() {
    // Slots 1 to 4 live, one per kind; slot 5 given out and taken back.
    for (std::uint8_t k = 1; k <= 4; ++k) handleOf[&objects[k]] = table.Add(&objects[k], k);
    table.Remove(table.Add(&objects[0], 1));
  }
  vesk::TQelHandleTable table;
  int objects[5] = {};
  std::map<void*, std::uint32_t> handleOf;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TLiveTable live;
  if (size == 0) return 0;
  const bool info = data[0] & 1;
  std::uint8_t record[36] = {};
  std::memcpy(record, data + 1, std::min<std::size_t>(size - 1, sizeof record));
  vesk::TVECollisionRecordCodec codec(live.table, kKinds, [](void* object, std::uint8_t) {
    return live.handleOf.at(object);
  });
  try {
    if (info) {
      const auto back = codec.EncodeInfo(codec.DecodeInfo(record));
      vxfuzz::Check(std::memcmp(back.data(), record, back.size()) == 0, "a hit record changes in a round trip");
    } else {
      const auto back = codec.EncodeQuery(codec.DecodeQuery(record));
      for (std::size_t at : {24u, 33u, 34u}) record[at] = record[at] != 0;  // Booleans come back as 0 or 1
      vxfuzz::Check(std::memcmp(back.data(), record, back.size()) == 0, "a query record changes in a round trip");
    }
  } catch (const vesk::EQelRunTimeError&) {
  }
  return 0;
}
