#pragma once
// Foundation of the script machine: its root object, exceptions, the name hash
// on which every lookup rests, the string encodings of images and symbol
// streams, and the engine-information natives.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/util/VEException.h"

namespace vesk {

// Root of most script-machine classes. The attached object is owned while
// OwnsAttached is set; a failure while freeing it is swallowed, since the
// destructor must not throw.
class TQelObject {
 public:
  TQelObject() = default;
  // May throw: a script-side destructor can fail, and the owner swallows it.
  virtual ~TQelObject() noexcept(false);
  TQelObject(const TQelObject&) = delete;
  TQelObject& operator=(const TQelObject&) = delete;

  TQelObject* AttachedObject = nullptr;
  bool OwnsAttached = true;
};

class EQelException : public EVEException {
 public:
  using EVEException::EVEException;
};
class EQelInvalidDataStream : public EQelException {
 public:
  using EQelException::EQelException;
};
class EQelRunTimeError : public EQelException {
 public:
  using EQelException::EQelException;
};
class EQelInvokeException : public EQelRunTimeError {
 public:
  using EQelRunTimeError::EQelRunTimeError;
};
class EQelStackOverflow : public EQelRunTimeError {
 public:
  using EQelRunTimeError::EQelRunTimeError;
};
class EQelNullReferenceError : public EQelRunTimeError {
 public:
  using EQelRunTimeError::EQelRunTimeError;
};
class EQelArgumentError : public EQelRunTimeError {
 public:
  using EQelRunTimeError::EQelRunTimeError;
};
class EQelUnassignedMethod : public EQelNullReferenceError {
 public:
  using EQelNullReferenceError::EQelNullReferenceError;
};
class EQelRunTimeCallError : public EQelRunTimeError {
 public:
  using EQelRunTimeError::EQelRunTimeError;
};
class EQelCallParameterError : public EQelRunTimeCallError {
 public:
  using EQelRunTimeCallError::EQelRunTimeCallError;
};
// Raised by script code; ScriptObject is the script-side exception object (a
// script address).
class EQelScriptException : public EQelException {
 public:
  EQelScriptException(const std::string& message, std::uint32_t scriptObject)
      : EQelException(message), ScriptObject(scriptObject) {}
  std::uint32_t ScriptObject;
};

// Locale-aware lower case of UTF-16 text (simple case mapping, per code unit
// outside the surrogate range).
std::u16string QelLowerCase(std::u16string_view text);

// h := rotate-left(h, 7) + code unit, from 0.
std::uint32_t MakeNameHash(std::u16string_view text, bool lowerCase = true);
// Also the low 8 bits of the sum of the (lower-cased) code units.
std::uint32_t MakeNameHashAndSum(std::u16string_view text, std::uint8_t& sum, bool lowerCase = true);
bool SameName(std::u16string_view a, std::u16string_view b);
// "A.B.C" gives qualifier "A.B" and last name "C"; false when a part holds a
// blank or the last name is empty.
bool SplitQualifiedName(std::u16string_view text, std::u16string& qualifier, std::u16string& lastName);

// Windows-1252 to UTF-16 and back (byte-transparent: undefined bytes map to the
// C1 control of the same value); characters outside the code page become '?'.
std::u16string AnsiToUnicode(std::string_view ansi);
std::string UnicodeToAnsi(std::u16string_view text);

class TQelStreamHelper {
 public:
  TQelStreamHelper() = delete;
  // int32 count of UTF-16 code units, then the units. A short length or a
  // count <= 0 gives the empty text; a stream that ends inside the data gives
  // the units that arrived.
  // complete, when given, tells whether every byte the text announced arrived.
  static std::u16string ReadString(TStream& s, bool* complete = nullptr);
  // int32 byte count, then the bytes as they are.
  static std::string ReadAnsiString(TStream& s, bool* complete = nullptr);
  // encoding 0: bytes in the ANSI code page; 1: UTF-16 code units. Another
  // encoding before a non-empty text raises "Unsupported encoding selected".
  static std::u16string ReadEncodedString(TStream& s, std::uint8_t encoding, bool* complete = nullptr);
  static void WriteString(TStream& s, std::u16string_view text);
};

class TQelScriptEngineInfo {
 public:
  TQelScriptEngineInfo() = delete;
  static std::u16string Name();
  static std::u16string Author();
  static std::u16string Version();
  static std::uint16_t VersionMajor() { return 0; }
  static std::uint16_t VersionMinor() { return 8; }
  static std::uint16_t VersionRelease() { return 5; }
  static std::uint16_t VersionBuild() { return 0; }
  // A date-time value: days since 30 December 1899, no time part.
  static double BuildDate();
  static std::u16string Copyright();
};

class TQelScriptEngineAdditionalInfo {
 public:
  TQelScriptEngineAdditionalInfo() = delete;
  static std::u16string Authors() { return {}; }
  static std::u16string Revision() { return u"1"; }
  static double BuildDate() { return TQelScriptEngineInfo::BuildDate(); }
  static std::u16string Copyright() { return {}; }
  static std::u16string ChangeLog() { return {}; }
};

}  // namespace vesk
