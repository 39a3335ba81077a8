// Any bytes as a script's XML document: what loads saves, loads again and
// saves alike; the wrappers of its first level are made and its elements
// deleted through them. The XML text decoders run over the same bytes.
#include <string>

#include "Engine/bindings/VeskScriptApiTypes.h"
#include "Engine/bindings/VeskScriptXML.h"
#include "Engine/foundation/util/VEStrings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = vxfuzz::AsText(data, size);
  const std::u16string text = vesk::DecodeUTF8(bytes);
  std::u16string decoded = text;
  vesk::VeskXMLText::Decode(decoded, false);
  vesk::VeskXMLText::EntityDecode(text);

  vesk::TVEXML doc;
  try {
    doc.LoadFromBytes(bytes);
  } catch (const vesk::EVEXMLError&) {
    return 0;
  }
  const std::string first = doc.SaveToString();
  vesk::TVEXML again;
  try {
    again.LoadFromString(first);
  } catch (const vesk::EVEXMLError&) {
    vxfuzz::Fail("a saved document does not parse");
  }
  vxfuzz::Check(again.SaveToString() == first, "a saved document saves differently");

  // Wrappers of the prolog and the root's items, then the items deleted.
  for (std::int32_t i = 0; i < doc.Prolog().Count(); ++i) vxfuzz::Check(doc.Prolog().Item(i) != nullptr, "prolog item");
  vesk::TVEXMLElem* root = doc.Root();
  vesk::TVEXMLElems& items = root->Items();
  for (std::int32_t i = 0; i < items.Count() && i < 64; ++i) {
    vesk::TVEXMLElem* e = items.Item(i);
    vxfuzz::Check(e != nullptr && e->Parent() == root, "an item's parent");
    e->Properties().Count();
    (void)e->Value();
  }
  while (items.Count() > 0) items.Delete(0);
  vxfuzz::Check(root->Items().Count() == 0, "items left after deleting them");
  return 0;
}
