#pragma once
// Float attributes as the services read them: the engine converter (either
// decimal separator), the default for a missing or unparsable value.
#include <cmath>
#include <limits>

#include "Engine/foundation/util/VEXML.h"

namespace vesk {

// A number beyond the float range keeps the default, as text that is no
// number does: as a float it would be infinity, written as text that reads
// back as NaN.
inline float XMLAttrFloat(const TVEXMLElement& e, const char* name, float def) {
  const pugi::xml_attribute a = e.attribute(name);
  if (!a) return def;
  const double v = TVEConverter::TextToFloat(a.value(), def);
  return std::fabs(v) <= std::numeric_limits<float>::max() ? static_cast<float>(v) : def;
}

}  // namespace vesk
