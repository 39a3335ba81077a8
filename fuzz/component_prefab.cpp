// Fuzz target: component prefabs, prefab lists, prefab objects and script
// component lists in their records and text forms, and prefab object files.
// The first byte picks the form: 0 prefab, 1 prefab list, 2 prefab object,
// 3 script component list, 4 prefab object file, 5 to 8 the text forms of
// 0 to 3. Anything must load or raise the stream helper's error; what loads
// saves to a record that loads and saves again to the same bytes.
#include <cstdint>
#include <string>

#include "Engine/component/VEComponent.h"
#include "Engine/component/VEComponentPrefab.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VEStrings.h"
#include "fuzz_support.h"

namespace {

using namespace vesk;

template <class T>
std::string Saved(const T& item) {
  TMemoryStream out;
  item.SaveToStream(out);
  return out.Bytes();
}

template <class T>
void RoundTrip(const T& item, T& back) {
  const std::string first = Saved(item);
  TMemoryStream in(first);
  back.LoadFromStream(in);
  vxfuzz::Check(Saved(back) == first, "a saved record saves differently after loading");
}

void Exercise(const TVEComponentPrefabList& list) {
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    const std::string& cls = list.Items(i)->ScriptClass();
    vxfuzz::Check(list.IndexOf(cls) >= i, "a listed script class is not found");
    vxfuzz::Check(!list.AllItemsOfScriptClass(cls).empty() || !list.ItemFilter(*list.Items(i)),
                  "a listed script class has no items");
    (void)list.Items(i)->ScriptClassName();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Attached prefab objects are looked up by name: nothing is found here.
  static const bool once = [] {
    TVEComponentPrefabObjectLib::Instance().SetBaseURL(TVEURLHelper::Parse("file:////nonexistent-prefab-root/*"));
    return true;
  }();
  (void)once;
  const int form = data[0];
  std::string bytes(vxfuzz::AsText(data + 1, size - 1));
  if (form >= 5 && form <= 8) bytes = Base64::Decode(bytes);
  TMemoryStream in(bytes);
  try {
    switch (form) {
      case 0:
      case 5: {
        TVEComponentPrefab p, back;
        p.LoadFromStream(in);
        RoundTrip(p, back);
        break;
      }
      case 1:
      case 6: {
        TVEComponentPrefabList list, back;
        list.LoadFromStream(in);
        Exercise(list);
        RoundTrip(list, back);
        auto copy = list.Duplicate();
        vxfuzz::Check(copy->Count() == list.Count(), "a duplicate lost items");
        break;
      }
      case 2:
      case 7: {
        TVEComponentPrefabObject o, back;
        o.LoadFromStream(in);
        Exercise(o.Prefab());
        RoundTrip(o, back);
        break;
      }
      case 3:
      case 8: {
        TVEComponentObject owner("fuzz");
        TVEComponentObject other("fuzz.back");
        owner.Components()->LoadFromStream(in);
        Exercise(*owner.Components());
        vxfuzz::Check(owner.Components()->Prefabs().Count() == 0, "a prefab object was found outside any root");
        RoundTrip(*owner.Components(), *other.Components());
        break;
      }
      case 4: {
        TVEComponentPrefabObject o;
        if (o.LoadFromXMLBytes(bytes)) Exercise(o.Prefab());
        break;
      }
      default: break;
    }
  } catch (const EVEException&) {
    // cut short, or a version other than 1
  }
  return 0;
}
