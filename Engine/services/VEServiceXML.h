#pragma once
// Float attributes as the services read them: the engine converter (either
// decimal separator), the default for a missing or unparsable value.
#include "Engine/util/VEXML.h"

namespace vesk {

inline float XMLAttrFloat(const TVEXMLElement& e, const char* name, float def) {
  const pugi::xml_attribute a = e.attribute(name);
  if (!a) return def;
  return static_cast<float>(TVEConverter::TextToFloat(a.value(), def));
}

}  // namespace vesk
