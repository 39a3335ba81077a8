#pragma once
// uQelIncStringBuilder: the script class TStringBuilder of "System.Text", a
// host object holding the engine's builder under the script rules.
#include <cstdint>
#include <string>
#include <type_traits>

#include "Engine/scriptlib/QelLibFrame.h"
#include "Engine/foundation/util/VEStringBuilder.h"

namespace vesk {

class TQelStringBuilder : public TQelHostObject {
 public:
  TQelStringBuilder();
  explicit TQelStringBuilder(std::int32_t capacity);
  explicit TQelStringBuilder(std::u16string value);
  TQelStringBuilder(std::int32_t capacity, std::int32_t maxCapacity);
  TQelStringBuilder(std::u16string value, std::int32_t capacity);
  TQelStringBuilder(std::u16string value, std::int32_t startIndex, std::int32_t length, std::int32_t capacity);
  ~TQelStringBuilder();

  TStringBuilder Builder;
};

namespace QelStringBuilderClasses {
extern const TQelNativeClass StringBuilder;
}

template <>
struct TQelHostType<TQelStringBuilder> {
  static const TQelNativeClass& Class() { return QelStringBuilderClasses::StringBuilder; }
};

// Value texts shared with the text writers: "True"/"False", decimal
// integers, 15 significant digits for floats and the currency's general
// form, both with the process's decimal separator.
namespace QelValueText {
std::u16string Of(bool v);
std::u16string Of(std::int64_t v);
std::u16string Of(std::uint64_t v);
std::u16string Of(double v);
std::u16string OfCurrency(std::int64_t raw);
// Any of the script's value kinds that has a text of its own.
template <class V>
std::u16string Any(const V& v) {
  if constexpr (std::is_same_v<V, std::u16string>) return v;
  else if constexpr (std::is_same_v<V, bool>) return Of(v);
  else if constexpr (std::is_floating_point_v<V>) return Of(double(v));
  else if constexpr (std::is_signed_v<V>) return Of(std::int64_t(v));
  else return Of(std::uint64_t(v));
}
}  // namespace QelValueText

namespace uQelIncStringBuilder {
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
void BindClasses(TQelRunAccess& access);
extern const TQelModuleTable Table;
}  // namespace uQelIncStringBuilder

}  // namespace vesk
