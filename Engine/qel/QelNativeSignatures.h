/*
 * Applies each row of VX_QEL_NATIVE_SIGNATURES, an X-macro list of result type then argument
 * types, to a caller-chosen macro X. This header expands the list with VX_QEL_EXTERN_NATIVE, so
 * every unit that includes it sees extern template declarations of TQelTypedNative and
 * QelNativeOnData for each row and does not instantiate them itself. QelNativeSignatures.cpp
 * expands the same list with VX_QEL_MAKE_NATIVE to produce the explicit instantiation definitions
 * those declarations refer to. The header includes only <cstdint> and <string>, so
 * TQelTypedNative, QelNativeOnData, TQelRecordRef, TQelUTF8Text and TQelNativeMethodPointer must
 * already be declared wherever it is included. A duplicate row would instantiate the same
 * specialisation twice in the .cpp, which the language rejects.
 */
#pragma once
// The wire signatures (result, then arguments) that many binding units share:
// their typed natives are compiled once, in QelNativeSignatures.cpp and
// QelLibFrame.cpp, and every other unit only declares them. A signature that
// is not listed is simply made in the unit that uses it, so a new row never
// needs this list; add a signature here when several units come to use it.
#include <cstdint>
#include <string>

// X(result, arguments...) for each signature.
#define VX_QEL_NATIVE_SIGNATURES(X) \
  X(TQelNativeMethodPointer, std::uint32_t) \
  X(bool) \
  X(bool, std::uint32_t) \
  X(bool, std::uint32_t, TQelRecordRef) \
  X(bool, std::uint32_t, std::int32_t) \
  X(bool, std::uint32_t, TQelUTF8Text) \
  X(bool, std::uint32_t, std::uint32_t) \
  X(bool, std::uint32_t, TQelRecordRef, TQelRecordRef) \
  X(bool, std::uint32_t, std::int32_t, std::int32_t) \
  X(bool, std::uint32_t, std::uint32_t, TQelRecordRef) \
  X(bool, std::uint32_t, std::uint32_t, std::uint32_t) \
  X(bool, std::uint32_t, TQelRecordRef, TQelRecordRef, TQelRecordRef) \
  X(bool, std::uint32_t, TQelRecordRef, TQelRecordRef, TQelRecordRef, TQelRecordRef) \
  X(double) \
  X(double, std::uint32_t) \
  X(float, float) \
  X(float, std::uint32_t) \
  X(float, std::uint32_t, float) \
  X(float, std::uint32_t, TQelUTF8Text) \
  X(std::int32_t) \
  X(std::int32_t, std::uint32_t) \
  X(std::int32_t, std::uint32_t, std::int32_t) \
  X(std::int32_t, std::uint32_t, TQelUTF8Text) \
  X(std::int32_t, std::uint32_t, std::uint32_t) \
  X(std::int32_t, std::uint32_t, std::u16string, std::uint32_t) \
  X(std::int64_t) \
  X(std::int64_t, std::uint32_t) \
  X(std::string, std::string) \
  X(std::u16string) \
  X(std::u16string, TQelRecordRef) \
  X(std::u16string, std::int32_t) \
  X(std::u16string, std::u16string) \
  X(std::u16string, std::uint32_t) \
  X(std::u16string, std::uint32_t, std::int32_t) \
  X(std::u16string, std::uint32_t, TQelUTF8Text) \
  X(std::uint16_t, std::uint32_t) \
  X(std::uint32_t) \
  X(std::uint32_t, std::int32_t) \
  X(std::uint32_t, std::u16string) \
  X(std::uint32_t, TQelUTF8Text) \
  X(std::uint32_t, std::uint32_t) \
  X(std::uint32_t, TQelRecordRef, TQelRecordRef) \
  X(std::uint32_t, TQelUTF8Text, bool) \
  X(std::uint32_t, std::u16string, std::int32_t) \
  X(std::uint32_t, std::uint32_t, TQelRecordRef) \
  X(std::uint32_t, std::uint32_t, bool) \
  X(std::uint32_t, std::uint32_t, double) \
  X(std::uint32_t, std::uint32_t, float) \
  X(std::uint32_t, std::uint32_t, std::int32_t) \
  X(std::uint32_t, std::uint32_t, std::int64_t) \
  X(std::uint32_t, std::uint32_t, std::u16string) \
  X(std::uint32_t, std::uint32_t, TQelUTF8Text) \
  X(std::uint32_t, std::uint32_t, std::uint32_t) \
  X(std::uint32_t, std::uint32_t, TQelRecordRef, TQelRecordRef) \
  X(std::uint32_t, std::uint32_t, std::int32_t, std::u16string) \
  X(std::uint32_t, std::uint32_t, TQelUTF8Text, std::int32_t) \
  X(std::uint32_t, std::uint32_t, std::u16string, std::u16string) \
  X(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) \
  X(std::uint8_t, std::uint32_t) \
  X(void) \
  X(void, TQelRecordRef) \
  X(void, bool) \
  X(void, std::int32_t) \
  X(void, std::uint32_t) \
  X(void, TQelRecordRef, TQelRecordRef) \
  X(void, std::uint32_t, TQelNativeMethodPointer) \
  X(void, std::uint32_t, TQelRecordRef) \
  X(void, std::uint32_t, bool) \
  X(void, std::uint32_t, double) \
  X(void, std::uint32_t, float) \
  X(void, std::uint32_t, std::int32_t) \
  X(void, std::uint32_t, std::int64_t) \
  X(void, std::uint32_t, std::u16string) \
  X(void, std::uint32_t, TQelUTF8Text) \
  X(void, std::uint32_t, std::uint16_t) \
  X(void, std::uint32_t, std::uint32_t) \
  X(void, std::uint32_t, std::uint8_t) \
  X(void, TQelRecordRef, TQelRecordRef, TQelRecordRef) \
  X(void, std::uint32_t, TQelRecordRef, TQelRecordRef) \
  X(void, std::uint32_t, TQelRecordRef, bool) \
  X(void, std::uint32_t, TQelRecordRef, std::uint32_t) \
  X(void, std::uint32_t, bool, bool) \
  X(void, std::uint32_t, float, TQelRecordRef) \
  X(void, std::uint32_t, float, float) \
  X(void, std::uint32_t, std::int32_t, TQelRecordRef) \
  X(void, std::uint32_t, std::int32_t, std::int32_t) \
  X(void, std::uint32_t, std::int32_t, std::u16string) \
  X(void, std::uint32_t, std::int32_t, std::uint32_t) \
  X(void, std::uint32_t, TQelUTF8Text, TQelRecordRef) \
  X(void, std::uint32_t, std::u16string, std::u16string) \
  X(void, std::uint32_t, std::uint32_t, bool) \
  X(void, std::uint32_t, std::uint32_t, TQelUTF8Text) \
  X(void, std::uint32_t, std::uint32_t, std::uint32_t) \
  X(void, TQelRecordRef, TQelRecordRef, TQelRecordRef, TQelRecordRef) \
  X(void, std::uint32_t, TQelRecordRef, TQelRecordRef, TQelRecordRef) \
  X(void, std::uint32_t, float, float, float) \
  X(void, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) \
  X(void, std::uint32_t, std::uint32_t, std::int32_t, std::int32_t) \
  X(void, std::uint32_t, std::int32_t, std::int32_t, std::int32_t, TQelRecordRef) \
  /* end */

namespace vesk {

// __VA_OPT__(, ) adds the comma only when a row has arguments. So X(void) gives
// TQelTypedNative<void> and std::function<void(TQelExecutionData&)>, while X(bool, std::uint32_t)
// gives TQelTypedNative<bool, std::uint32_t> and std::function<bool(TQelExecutionData&,
// std::uint32_t)>. Every native callback thus takes the execution data first. This text must stay
// in step with VX_QEL_MAKE_NATIVE in the .cpp, so that the extern declarations and the definitions
// name the same specialisations.
#define VX_QEL_EXTERN_NATIVE(R, ...)                                               \
  extern template class TQelTypedNative<R __VA_OPT__(, ) __VA_ARGS__>;            \
  extern template std::unique_ptr<TQelNativeRoutine> QelNativeOnData<R __VA_OPT__(, ) __VA_ARGS__>( \
      std::function<R(TQelExecutionData& __VA_OPT__(, ) __VA_ARGS__)>);
// The list is defined outside the namespace but expanded here, so the unqualified type names in
// its rows resolve inside vesk. The #undef that follows keeps the helper macro from leaking into
// the units that include this header.
VX_QEL_NATIVE_SIGNATURES(VX_QEL_EXTERN_NATIVE)
#undef VX_QEL_EXTERN_NATIVE

}  // namespace vesk
