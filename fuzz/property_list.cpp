// Fuzz target: property lists in their binary record and their text form,
// and single property records. Anything must load or raise the stream
// helper's error; what loads saves to a record that loads and saves again
// to the same bytes, and every reader converts every kind.
#include <cstdint>
#include <string>

#include "Engine/component/VEProperty.h"
#include "Engine/foundation/util/VEException.h"
#include "fuzz_support.h"

namespace {

using namespace vesk;

std::string Saved(const TVEPropertyList& list) {
  TMemoryStream out;
  list.SaveToStream(out);
  return out.Bytes();
}

void Exercise(const TVEPropertyList& list) {
  std::uint64_t sink = 0;
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    const TVEProperty& p = *list.Items(i);
    sink += static_cast<std::uint64_t>(p.AsInt()) + p.AsString().size() + (p.AsBool() ? 1 : 0);
    sink += static_cast<std::uint64_t>(p.AsFloat() != 0) + static_cast<std::uint64_t>(p.AsPoint().x);
    sink += static_cast<std::uint64_t>(p.AsVec4().w != 0) + static_cast<std::uint64_t>(p.AsMatrix4()[15] != 0);
    sink += static_cast<std::uint64_t>(p.AsQuaternion().w != 0) + p.GetAsGUID().D1 + p.GetAsMaterialName().size();
    const TVEProperty& next = *list.Items((i + 1) % list.Count());
    sink += static_cast<std::uint64_t>(p.Compare(next)) + static_cast<std::uint64_t>(p.Compare(next, p));
    vxfuzz::Check(list.Items(list.IndexOf(p.Name()))->Name() == p.Name(), "a listed name is not found");
  }
  vxfuzz::Check(sink != 0xFFFFFFFFFFFFFFFFull || list.Count() > 0, "unreachable");
}

void RoundTrip(const TVEPropertyList& list) {
  const std::string first = Saved(list);
  TVEPropertyList back;
  TMemoryStream in(first);
  back.LoadFromStream(in);
  vxfuzz::Check(Saved(back) == first, "a saved property list saves differently after loading");
  TVEPropertyList text;
  text.FromString(list.ToString());
  vxfuzz::Check(Saved(text) == first, "the text form of a property list reads back differently");
  auto copy = list.Duplicate();
  vxfuzz::Check(copy->Count() == list.Count(), "a duplicate lost entries");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(vxfuzz::AsText(data, size));
  for (int form = 0; form < 2; ++form) {
    TVEPropertyList list;
    try {
      if (form == 0) {
        TMemoryStream in(bytes);
        list.LoadFromStream(in);
      } else {
        list.FromString(bytes);
      }
    } catch (const EVEException&) {
      continue;  // cut short, or a version other than 1
    }
    Exercise(list);
    RoundTrip(list);
  }
  TVEProperty single;
  try {
    TMemoryStream in(bytes);
    single.LoadFromStream(in);
  } catch (const EVEException&) {
    return 0;
  }
  TVEPropertyList one;
  one.Add(single.Duplicate());
  Exercise(one);
  RoundTrip(one);
  return 0;
}
