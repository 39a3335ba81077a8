/*
 * Turns script parameter values into 32-bit argument words and arranges them for a native call
 * under a given calling convention. QelParamWords appends each parameter's words to a shared
 * vector, marking whether each word may travel in a register. QelPlaceWords then takes that vector
 * and an optional result address. It returns a TQelPlacement holding the register values, the
 * stack words from top down, the convention actually used, and Called or LocalResultWord flags.
 */
#include "Engine/script/ScriptEngine/QelNativePlacement.h"

#include <algorithm>

#include "Engine/script/ScriptEngine/QelPEData.h"
#include "Engine/script/ScriptEngine/QelVarKinds.h"

namespace vesk {

// By-reference kinds push their address, except records and dynamic arrays, which push the value's
// low word. Eight-byte by-value kinds push the high word then the low word, neither
// register-eligible. Kinds not matched push nothing.
void QelParamWords(std::uint8_t descriptor, std::uint64_t value, std::uint32_t address, std::vector<TQelArgWord>& out) {
  const std::uint8_t k = TQelParamHelper::TypeOf(descriptor);
  const auto lo = static_cast<std::uint32_t>(value), hi = static_cast<std::uint32_t>(value >> 32);
  if (TQelParamHelper::IsByRef(descriptor)) {
    const bool passes = (k >= qvByte && k <= qvDouble) || k == qvPointer || k == qvObject || k == qvUInt64 ||
                        k == qvCurrency || IsTextKind(k) || k == qvRecord || k == qvDynArray;
    if (passes) out.push_back({k == qvRecord || k == qvDynArray ? lo : address, true});
    return;
  }
  switch (k) {
    case qvByte: out.push_back({lo & 0xFF, true}); break;
    case qvWord: out.push_back({lo & 0xFFFF, true}); break;
    // Sign-extends, so a low byte of 0xFF becomes 0xFFFFFFFF.
    case qvShortInt: out.push_back({static_cast<std::uint32_t>(static_cast<std::int8_t>(lo)), true}); break;
    case qvSmallInt: out.push_back({static_cast<std::uint32_t>(static_cast<std::int16_t>(lo)), true}); break;
    case qvInt64: case qvUInt64: case qvDouble: case qvCurrency:
      out.push_back({hi, false});
      out.push_back({lo, false});
      break;
    case qvSingle: out.push_back({lo, false}); break;
    case qvMethodPtr:
      out.push_back({hi, false});  // data
      out.push_back({lo, false});  // code
      break;
    default:
      if (k == qvCardinal || k == qvInteger || IsTextKind(k) || k == qvPointer || k == qvObject || k == qvDynArray ||
          k == qvRecord)
        out.push_back({lo, true});
      break;
  }
}

TQelPlacement QelPlaceWords(std::uint8_t convention, bool hasSelf, const std::vector<TQelArgWord>& params,
                            std::optional<std::uint32_t> resultAddress) {
  std::vector<std::uint32_t> regs, stack;
  for (const TQelArgWord& w : params) {
    // Only under the register convention do the first three eligible words go to registers. An
    // ineligible word goes to the stack even while registers are free.
    if (w.RegisterEligible && convention == ccRegister && regs.size() < 3)
      regs.push_back(w.Word);
    else
      stack.push_back(w.Word);
  }
  // n is the total word count. With 1 register word and 2 stack words under the register
  // convention, n = 2 + 3 = 5.
  std::size_t n = stack.size();
  if (n == 0)
    n = regs.size();
  else if (convention == ccRegister)
    n += 3;
  // The result address takes a free register. With two register words it becomes the third. With
  // one word it goes to index 1, after self. It is then cleared so it is not appended again below.
  if (hasSelf && resultAddress && convention == ccRegister && n > 3 && regs.size() < 3) {
    if (regs.size() == 2)
      regs.push_back(*resultAddress);
    else
      regs.insert(regs.begin() + std::min<std::size_t>(1, regs.size()), *resultAddress);
    resultAddress.reset();
  }
  std::vector<std::uint32_t> words;
  if (convention == ccRegister) {
    // Unused registers are filled with 0.
    for (std::size_t i = 0; i < 3; ++i) words.push_back(i < regs.size() ? regs[i] : 0);
  }
  words.insert(words.end(), stack.begin(), stack.end());

  TQelPlacement p;
  std::uint8_t c = convention;
  if (resultAddress) {
    // The result address goes last for register, pascal and safecall, and first for stdcall and
    // cdecl. Any other convention yields an uncalled placement.
    if (c == ccRegister || c == ccPascal || c == ccSafeCall) {
      words.push_back(*resultAddress);
      if (c == ccSafeCall) c = ccStdCall;
    } else if (c == ccStdCall || c == ccCDecl) {
      words.insert(words.begin(), *resultAddress);
    } else {
      p.Called = false;
      return p;
    }
  } else if (c == ccSafeCall) {
    p.LocalResultWord = true;
    words.push_back(0);  // the address of the local result word, filled by the caller
    c = ccStdCall;
  }
  p.Convention = c;
  switch (c) {
    case ccRegister:
      // A result address appended under the register convention lands past ECX.
      if (words.size() < 3) words.resize(3, 0);
      for (int i = 0; i < 3; ++i) p.Registers[i] = words[static_cast<std::size_t>(i)];
      // Pushed in order from word 3 on: the last pushed lies on top.
      p.StackFromTop.assign(words.rbegin(), words.rend() - 3);
      break;
    case ccStdCall:
    case ccCDecl:
      p.StackFromTop = words;  // pushed last to first: word 0 on top
      break;
    case ccPascal:
      // Pascal pushes first to last, so the last word lies on top.
      p.StackFromTop.assign(words.rbegin(), words.rend());
      break;
    default:
      p.Called = false;
      break;
  }
  return p;
}

}  // namespace vesk
