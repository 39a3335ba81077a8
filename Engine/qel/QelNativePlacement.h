#pragma once
// Where the arguments of a native call go under the image's 32-bit x86 calling
// conventions: register words (EAX, EDX, ECX), stack words, and the hidden
// result address. Pure functions over words, so the rules are checked apart
// from any machine-level call.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vesk {

enum TQelCallConv : std::uint8_t { ccRegister = 0, ccStdCall = 1, ccCDecl = 2, ccPascal = 3, ccSafeCall = 4 };

struct TQelArgWord {
  std::uint32_t Word = 0;
  bool RegisterEligible = false;
};

// The words of one parameter. Value is the cell's value (integers sign- or
// zero-extended by the cell's kind, floats by their bits, texts, pointers,
// records and arrays the 32-bit address passed); Address is the cell's
// storage address for by-reference parameters. A method pointer passes its
// data word then its code word, Value's high and low halves.
void QelParamWords(std::uint8_t descriptor, std::uint64_t value, std::uint32_t address, std::vector<TQelArgWord>& out);
// The words of a number passed by value (integer, float, currency, pointer
// and object kinds), as QelParamWords gives them, high word first; answers
// how many (0 for a kind that is no number).
std::uint32_t QelNumberWords(std::uint8_t kind, std::uint64_t value, std::uint32_t (&out)[2]);

struct TQelPlacement {
  bool Called = true;  // an unknown convention calls nothing
  std::uint8_t Convention = ccRegister;  // the convention the call is made with
  std::uint32_t Registers[3] = {0, 0, 0};  // EAX, EDX, ECX (register convention)
  std::vector<std::uint32_t> StackFromTop;  // the pushed words from the stack pointer up
  // Safecall without a result address: the callee writes its result through
  // the last word, which the caller points at a local result word.
  bool LocalResultWord = false;
};

// Assembles the word array and applies the low-level pushing rules.
TQelPlacement QelPlaceWords(std::uint8_t convention, bool hasSelf, const std::vector<TQelArgWord>& params,
                            std::optional<std::uint32_t> resultAddress);
// The same into p, reusing its storage.
void QelPlaceWords(std::uint8_t convention, bool hasSelf, std::span<const TQelArgWord> params,
                   std::optional<std::uint32_t> resultAddress, TQelPlacement& p);

}  // namespace vesk
