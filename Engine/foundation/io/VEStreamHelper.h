#pragma once
// How engine objects write simple values into a byte stream: little-endian,
// strings length-prefixed, every object led by a one-byte version.
#include <cstdint>
#include <string>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

class TVEStreamHelper {
 public:
  TVEStreamHelper() = delete;

  static void WriteVersion(TStream& s, std::uint8_t version);
  // "Could not read stream version" on an empty stream.
  static std::uint8_t ReadVersion(TStream& s);
  // Raises EVEException with text, or "Incompatible stream version" when empty.
  [[noreturn]] static void RaiseVersionError(const std::string& text = {});

  // int32 count of UTF-16 code units, then the units (UTF-16LE). Strings are UTF-8 here.
  static void WriteString(TStream& s, const std::string& text);
  // Bytes the reads delivered. A count larger than what the stream still holds
  // reads what is there; memory grows only with the bytes that arrive.
  static std::int32_t ReadStringTo(TStream& s, std::string& text);
  static void ReadString(TStream& s, std::string& text) { ReadStringTo(s, text); }
  static void WriteChars(TStream& s, const std::string& text);
  static void ReadChars(TStream& s, std::int32_t count, std::string& text);

  // int32 byte count, then the bytes as they are.
  static void WriteAnsiString(TStream& s, const std::string& bytes);
  static std::int32_t ReadAnsiStringTo(TStream& s, std::string& bytes);
  static void ReadAnsiString(TStream& s, std::string& bytes) { ReadAnsiStringTo(s, bytes); }

  // All or nothing: EReadError / EWriteError on a short transfer.
  static void WriteByte(TStream& s, std::uint8_t v);
  static std::uint8_t ReadByte(TStream& s);
  static void WriteInteger(TStream& s, std::int32_t v);
  static std::int32_t ReadInteger(TStream& s);
  static void WriteCardinal(TStream& s, std::uint32_t v);
  static std::uint32_t ReadCardinal(TStream& s);
  static void WriteSingle(TStream& s, float v);
  static float ReadSingle(TStream& s);
  static void WriteVec2(TStream& s, const TGLVectorf2& v);
  static TGLVectorf2 ReadVec2(TStream& s);
  static void WriteVec3(TStream& s, const TGLVectorf3& v);
  static TGLVectorf3 ReadVec3(TStream& s);
  static void WriteVec4(TStream& s, const TGLVectorf4& v);
  static TGLVectorf4 ReadVec4(TStream& s);
  static void WriteMatrix4(TStream& s, const TGLMatrixf4& m);
  static TGLMatrixf4 ReadMatrix4(TStream& s);
};

}  // namespace vesk
