#include "Engine/qel/QelNativePlacement.h"

#include <algorithm>

#include "Engine/qel/QelPEData.h"
#include "Engine/qel/QelVarKinds.h"

namespace vesk {

void QelParamWords(std::uint8_t descriptor, std::uint64_t value, std::uint32_t address, std::vector<TQelArgWord>& out) {
  const std::uint8_t k = TQelParamHelper::TypeOf(descriptor);
  const auto lo = static_cast<std::uint32_t>(value), hi = static_cast<std::uint32_t>(value >> 32);
  if (TQelParamHelper::IsByRef(descriptor)) {
    const bool passes = (k >= qvByte && k <= qvDouble) || k == qvPointer || k == qvObject || k == qvUInt64 ||
                        k == qvCurrency || IsTextKind(k) || k == qvRecord || k == qvDynArray;
    if (passes) out.push_back({k == qvRecord || k == qvDynArray ? lo : address, true});
    return;
  }
  if (k == qvMethodPtr) {
    out.push_back({hi, false});  // data
    out.push_back({lo, false});  // code
    return;
  }
  // Texts, records and arrays pass their address.
  if (IsTextKind(k) || k == qvDynArray || k == qvRecord) {
    out.push_back({lo, true});
    return;
  }
  std::uint32_t w[2];
  const std::uint32_t n = QelNumberWords(k, value, w);
  // Words of 64-bit and float values always go to the stack.
  for (std::uint32_t i = 0; i < n; ++i) out.push_back({w[i], n == 1 && k != qvSingle});
}

std::uint32_t QelNumberWords(std::uint8_t kind, std::uint64_t value, std::uint32_t (&out)[2]) {
  const auto lo = static_cast<std::uint32_t>(value), hi = static_cast<std::uint32_t>(value >> 32);
  switch (kind) {
    case qvByte: out[0] = lo & 0xFF; return 1;
    case qvWord: out[0] = lo & 0xFFFF; return 1;
    case qvShortInt: out[0] = static_cast<std::uint32_t>(static_cast<std::int8_t>(lo)); return 1;
    case qvSmallInt: out[0] = static_cast<std::uint32_t>(static_cast<std::int16_t>(lo)); return 1;
    case qvInt64: case qvUInt64: case qvDouble: case qvCurrency:
      out[0] = hi;
      out[1] = lo;
      return 2;
    case qvSingle: case qvCardinal: case qvInteger: case qvPointer: case qvObject: out[0] = lo; return 1;
    default: return 0;
  }
}

void QelPlaceWords(std::uint8_t convention, bool hasSelf, std::span<const TQelArgWord> params,
                   std::optional<std::uint32_t> resultAddress, TQelPlacement& p) {
  // Fills p in place: the marshaller places every native call, and keeps
  // the stack words' storage from call to call.
  std::vector<std::uint32_t>& stack = p.StackFromTop;
  stack.clear();
  p.Called = true;
  p.LocalResultWord = false;
  p.Convention = ccRegister;
  p.Registers[0] = p.Registers[1] = p.Registers[2] = 0;
  std::uint32_t regs[3] = {0, 0, 0};
  std::size_t nregs = 0;
  for (const TQelArgWord& w : params) {
    if (w.RegisterEligible && convention == ccRegister && nregs < 3)
      regs[nregs++] = w.Word;
    else
      stack.push_back(w.Word);
  }
  std::size_t n = stack.size();
  if (n == 0)
    n = nregs;
  else if (convention == ccRegister)
    n += 3;
  if (hasSelf && resultAddress && convention == ccRegister && n > 3 && nregs < 3) {
    const std::size_t at = nregs == 2 ? 2 : std::min<std::size_t>(1, nregs);
    for (std::size_t i = nregs; i > at; --i) regs[i] = regs[i - 1];
    regs[at] = *resultAddress;
    ++nregs;
    resultAddress.reset();
  }
  // The words after the three registers (all words under other conventions).
  std::uint8_t c = convention;
  if (resultAddress) {
    if (c == ccRegister || c == ccPascal || c == ccSafeCall) {
      stack.push_back(*resultAddress);
      if (c == ccSafeCall) c = ccStdCall;
    } else if (c == ccStdCall || c == ccCDecl) {
      stack.insert(stack.begin(), *resultAddress);
    } else {
      stack.clear();
      p.Called = false;
      return;
    }
  } else if (c == ccSafeCall) {
    p.LocalResultWord = true;
    stack.push_back(0);  // the address of the local result word, filled by the caller
    c = ccStdCall;
  }
  p.Convention = c;
  switch (c) {
    case ccRegister:
      for (int i = 0; i < 3; ++i) p.Registers[i] = regs[i];
      // Pushed in order from word 3 on: the last pushed lies on top.
      std::reverse(stack.begin(), stack.end());
      break;
    case ccStdCall:
    case ccCDecl:
      break;  // pushed last to first: word 0 on top
    case ccPascal:
      std::reverse(stack.begin(), stack.end());
      break;
    default:
      stack.clear();
      p.Called = false;
      break;
  }
}

TQelPlacement QelPlaceWords(std::uint8_t convention, bool hasSelf, const std::vector<TQelArgWord>& params,
                            std::optional<std::uint32_t> resultAddress) {
  TQelPlacement p;
  QelPlaceWords(convention, hasSelf, params, resultAddress, p);
  return p;
}

}  // namespace vesk
