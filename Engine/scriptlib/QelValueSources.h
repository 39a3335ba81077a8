#pragma once
// Interface texts of the value libraries: strings and encodings
// (uQelIncStrings), mathematics and random numbers (uQelIncMath) and value
// conversions (uQelIncConvert).
#include <string_view>

namespace vesk::QelValueSources {

// Strings, AnsiStrings, WideStrings and StringEncoding (externals only).
inline constexpr std::u16string_view Strings = uR"(unit System;

interface

type
  TReplaceFlags = set of (rfReplaceAll, rfIgnoreCase);
  TTextLineBreakStyle = (tlbsLF, tlbsCRLF);
  TStringEncoding = (encodingAnsi, encodingUTF8, encodingUTF16, encodingUTF32);

  /// String functions on string texts; positions are 1-based.
  Strings = class sealed(TExternalObject)
  public
    class function DefaultEncoding: TStringEncoding; external;
    class function ToASCIIIndex(const s: string): Integer; external;
    class function FromASCIIIndex(index: Integer): string; external;
    class function AdjustLineBreaks(const S: string; Style: TTextLineBreakStyle): string; external;
    class function CompareStr(const S1, S2: string): Integer; external;
    /// Only the letters a..z fold to A..Z.
    class function CompareText(const S1, S2: string): Integer; external;
    class function Copy(const s: string; Index, Count: Integer): string; external;
    class procedure Delete(var S: string; Index, Count: Integer); external;
    class function Duplicate(const AText: string; ACount: Integer): string; external;
    class procedure Insert(const SubStr: string; var S: string; Index: Integer); external;
    class function IsDelimiter(const Delimiters, S: string; Index: Integer): Boolean; external;
    class function LastDelimiter(const Delimiters, S: string): Integer; external;
    class function LeftStr(const AText: string; ACount: Integer): string; external;
    class function LeftBStr(const AText: string; AByteCount: Integer): string; external;
    class function RightStr(const AText: string; ACount: Integer): string; external;
    class function RightBStr(const AText: string; AByteCount: Integer): string; external;
    class function MidStr(const AText: string; AStart, ACount: Integer): string; external;
    class function MidBStr(const AText: string; AByteStart, AByteCount: Integer): string; external;
    class function Length(const s: string): Integer; external;
    class function LowerCase(const S: string): string; external;
    class function UpperCase(const Text: string): string; external;
    class function Pos(const Substr, S: string): Integer; external;
    class function PosEx(const SubStr, S: string; Offset: Integer): Integer; overload; external;
    class function PosEx(const SubStr, S: string): Integer; overload; external;
    class function QuotedStr(const S: string): string; external;
    class function ReverseString(const AText: string): string; external;
    /// ClearContent sets every code unit of the new length to 0.
    class procedure SetLength(var s: string; NewLength: Integer; ClearContent: Boolean); overload; external;
    /// New code units are 0.
    class procedure SetLength(var S: string; NewLength: Integer); overload; external;
    class function SameStr(const s1, s2: string): Boolean; external;
    class function SameText(const S1, S2: string): Boolean; external;
    class function Replace(const s, OldPattern, NewPattern: string; Flags: TReplaceFlags): string; external;
    class function StuffString(const AText: string; AStart, ALength: Integer; const ASubText: string): string; external;
    class function Trim(const Text: string): string; external;
    class function TrimLeft(const Text: string): string; external;
    class function TrimRight(const Text: string): string; external;
    /// Breaks after a space, tab or hyphen outside quotes; a longer word stays whole.
    class function WrapText(const Text: string; MaxCol: Integer): string; external;
  end;

  /// String functions on the bytes of AnsiString texts; positions are 1-based.
  AnsiStrings = class sealed(TExternalObject)
  public
    class function ToASCIIIndex(const s: AnsiString): Integer; external;
    class function FromASCIIIndex(index: Integer): AnsiString; external;
    class function AdjustLineBreaks(const S: AnsiString; Style: TTextLineBreakStyle): AnsiString; external;
    class function CompareStr(const S1, S2: AnsiString): Integer; external;
    /// Only the letters a..z fold to A..Z.
    class function CompareText(const S1, S2: AnsiString): Integer; external;
    class function Copy(const s: AnsiString; Index, Count: Integer): AnsiString; external;
    class procedure Delete(var S: AnsiString; Index, Count: Integer); external;
    class function Duplicate(const AText: AnsiString; ACount: Integer): AnsiString; external;
    class procedure Insert(const SubStr: AnsiString; var S: AnsiString; Index: Integer); external;
    class function IsDelimiter(const Delimiters, S: AnsiString; Index: Integer): Boolean; external;
    class function LastDelimiter(const Delimiters, S: AnsiString): Integer; external;
    class function LeftStr(const AText: AnsiString; ACount: Integer): AnsiString; external;
    class function LeftBStr(const AText: AnsiString; AByteCount: Integer): AnsiString; external;
    class function RightStr(const AText: AnsiString; ACount: Integer): AnsiString; external;
    class function RightBStr(const AText: AnsiString; AByteCount: Integer): AnsiString; external;
    class function MidStr(const AText: AnsiString; AStart, ACount: Integer): AnsiString; external;
    class function MidBStr(const AText: AnsiString; AByteStart, AByteCount: Integer): AnsiString; external;
    class function Length(const s: AnsiString): Integer; external;
    class function LowerCase(const S: AnsiString): AnsiString; external;
    class function UpperCase(const Text: AnsiString): AnsiString; external;
    class function Pos(const Substr, S: AnsiString): Integer; external;
    class function PosEx(const SubStr, S: AnsiString; Offset: Integer): Integer; overload; external;
    class function PosEx(const SubStr, S: AnsiString): Integer; overload; external;
    class function QuotedStr(const S: AnsiString): AnsiString; external;
    class function ReverseString(const AText: AnsiString): AnsiString; external;
    /// ClearContent sets every code unit of the new length to 0.
    class procedure SetLength(var s: AnsiString; NewLength: Integer; ClearContent: Boolean); overload; external;
    /// New code units are 0.
    class procedure SetLength(var S: AnsiString; NewLength: Integer); overload; external;
    class function SameStr(const s1, s2: AnsiString): Boolean; external;
    class function SameText(const S1, S2: AnsiString): Boolean; external;
    class function Replace(const s, OldPattern, NewPattern: AnsiString; Flags: TReplaceFlags): AnsiString; external;
    class function StuffString(const AText: AnsiString; AStart, ALength: Integer; const ASubText: AnsiString): AnsiString; external;
    class function Trim(const Text: AnsiString): AnsiString; external;
    class function TrimLeft(const Text: AnsiString): AnsiString; external;
    class function TrimRight(const Text: AnsiString): AnsiString; external;
    /// Breaks after a space, tab or hyphen outside quotes; a longer word stays whole.
    class function WrapText(const Text: AnsiString; MaxCol: Integer): AnsiString; external;
  end;

  /// Wide strings with the locale's case mapping and comparison.
  WideStrings = class sealed(TExternalObject)
  public
    class function Copy(const s: WideString; Index, Count: Integer): WideString; external;
    class procedure Delete(var S: WideString; Index, Count: Integer); external;
    class procedure Insert(const SubStr: WideString; var S: WideString; Index: Integer); external;
    class function Pos(const Substr, S: WideString): Integer; external;
    class function Length(const s: WideString): Integer; external;
    class function Trim(const Text: WideString): WideString; external;
    class function TrimLeft(const Text: WideString): WideString; external;
    class function TrimRight(const Text: WideString): WideString; external;
    class function UpperCase(const S: WideString): WideString; external;
    class function LowerCase(const S: WideString): WideString; external;
    class function SameStr(const S1, S2: WideString): Boolean; external;
    /// Locale comparison ignoring case.
    class function SameText(const S1, S2: WideString): Boolean; external;
  end;

  /// To converts between the text kinds; As retypes and keeps the code units
  /// (between widths each unit keeps its value: a UTF-16 unit becomes its low byte).
  StringEncoding = class sealed(TExternalObject)
  public
    class function ToString(const Value: UTF8String): string; overload; external;
    class function ToString(const Value: WideString): string; overload; external;
    class function ToString(const Value: AnsiString): string; overload; external;
    class function ToUTF8(const Value: string): UTF8String; overload; external;
    class function ToUTF8(const Value: WideString): UTF8String; overload; external;
    class function ToUTF8(const Value: AnsiString): UTF8String; overload; external;
    class function ToUnicode(const Value: string): WideString; overload; external;
    class function ToUnicode(const Value: UTF8String): WideString; overload; external;
    class function ToUnicode(const Value: AnsiString): WideString; overload; external;
    class function ToUnicode(const Value: Integer): WideString; overload; external;
    class function ToAnsi(const Value: string): AnsiString; overload; external;
    class function ToAnsi(const Value: UTF8String): AnsiString; overload; external;
    class function ToAnsi(const Value: WideString): AnsiString; overload; external;
    class function AsString(const Value: UTF8String): string; overload; external;
    class function AsString(const Value: WideString): string; overload; external;
    class function AsString(const Value: AnsiString): string; overload; external;
    class function AsUTF8(const Value: string): UTF8String; overload; external;
    class function AsUTF8(const Value: WideString): UTF8String; overload; external;
    class function AsUTF8(const Value: AnsiString): UTF8String; overload; external;
    class function AsUnicode(const Value: string): WideString; overload; external;
    class function AsUnicode(const Value: UTF8String): WideString; overload; external;
    class function AsUnicode(const Value: AnsiString): WideString; overload; external;
    class function AsAnsi(const Value: string): AnsiString; overload; external;
    class function AsAnsi(const Value: UTF8String): AnsiString; overload; external;
    class function AsAnsi(const Value: WideString): AnsiString; overload; external;
  end;

implementation

end.
)";

// Math, PI, TRoundToRange and Random.
inline constexpr std::u16string_view Math = uR"(unit System;

interface

const
  PI = 3.1415926535897932385;

type
  TRoundToRange = -128..127;

  /// Mathematics in extended precision, rounding to nearest (ties to even).
  Math = class sealed(TExternalObject)
  public
    class function Sin(const X: Double): Double; external;
    class function Cos(const X: Double): Double; external;
    class function Tan(const X: Double): Double; external;
    class function ArcSin(const X: Double): Double; external;
    class function ArcCos(const X: Double): Double; external;
    class function ArcTan(const X: Double): Double; external;
    class function ArcTan2(const Y, X: Double): Double; external;
    class procedure SinCos(const Theta: Double; var Sin, Cos: Double); external;
    class function Cot(const X: Double): Double; external;
    class function Cotan(const X: Double): Double; external;
    class function Sec(const X: Double): Double; external;
    class function Csc(const X: Double): Double; external;
    class function Cosecant(const X: Double): Double; external;
    class function Sinh(const X: Double): Double; external;
    class function Cosh(const X: Double): Double; external;
    class function Tanh(const X: Double): Double; external;
    class function ArcSinh(const X: Double): Double; external;
    class function ArcCosh(const X: Double): Double; external;
    class function ArcTanh(const X: Double): Double; external;
    class function DegToRad(const X: Double): Double; external;
    class function RadToDeg(const X: Double): Double; external;
    class function GradToRad(const X: Double): Double; external;
    class function RadToGrad(const X: Double): Double; external;
    class function DegToGrad(const X: Double): Double; external;
    class function GradToDeg(const X: Double): Double; external;
    class function CycleToRad(const X: Double): Double; external;
    class function RadToCycle(const X: Double): Double; external;
    class function CycleToGrad(const X: Double): Double; external;
    class function Exp(const X: Double): Double; external;
    class function Ln(const X: Double): Double; external;
    class function Log10(const X: Double): Double; external;
    class function Log2(const X: Double): Double; external;
    class function LogN(const Base, X: Double): Double; external;
    class function LnXP1(const X: Double): Double; external;
    class function Power(const Base, Exponent: Double): Double; external;
    class function IntPower(const Base: Double; const Exponent: Integer): Double; external;
    class function Sqrt(const X: Double): Double; external;
    class function Sqr(const X: Double): Double; overload; external;
    class function Sqr(const X: Integer): Integer; overload; external;
    class function Hypot(const X, Y: Double): Double; external;
    class function Ldexp(const X: Double; const P: Integer): Double; external;
    class procedure Frexp(const X: Double; var Mantissa: Double; var Exponent: Integer); external;
    class function Round(const X: Single): Int64; overload; external;
    class function Round(const X: Double): Int64; overload; external;
    class function Round(const X: Currency): Int64; overload; external;
    class function Trunc(const X: Double): Int64; external;
    class function Ceil(const X: Double): Integer; external;
    class function Floor(const X: Double): Integer; external;
    class function Frac(const X: Double): Double; external;
    class function RoundTo(const AValue: Double; const ADigit: TRoundToRange): Double; external;
    class function Max(const A, B: Int64): Int64; overload; external;
    class function Max(const A, B: UInt64): UInt64; overload; external;
    class function Max(const A, B: Single): Single; overload; external;
    class function Max(const A, B: Double): Double; overload; external;
    class function Max(const A, B: Currency): Currency; overload; external;
    class function Min(const A, B: Int64): Int64; overload; external;
    class function Min(const A, B: UInt64): UInt64; overload; external;
    class function Min(const A, B: Single): Single; overload; external;
    class function Min(const A, B: Double): Double; overload; external;
    class function Min(const A, B: Currency): Currency; overload; external;
    class function InRange(const AValue, AMin, AMax: Int64): Boolean; overload; external;
    class function InRange(const AValue, AMin, AMax: UInt64): Boolean; overload; external;
    class function InRange(const AValue, AMin, AMax: Double): Boolean; overload; external;
    class function InRange(const AValue, AMin, AMax: Currency): Boolean; overload; external;
    class function EnsureRange(const AValue, AMin, AMax: Int64): Int64; overload; external;
    class function EnsureRange(const AValue, AMin, AMax: UInt64): UInt64; overload; external;
    class function EnsureRange(const AValue, AMin, AMax: Double): Double; overload; external;
    class function EnsureRange(const AValue, AMin, AMax: Currency): Currency; overload; external;
    class function Sign(const AValue: Double): Integer; overload; external;
    class function Sign(const AValue: Integer): Integer; overload; external;
    class function Sign(const AValue: Int64): Integer; overload; external;
    class function Sign(const AValue: Currency): Integer; overload; external;
    class function Abs(const AValue: Int64): Int64; overload; external;
    class function Abs(const AValue: Single): Single; overload; external;
    class function Abs(const AValue: Double): Double; overload; external;
    class function Abs(const AValue: Currency): Currency; overload; external;
    class function IsZero(const A: Single; Epsilon: Single): Boolean; overload; external;
    class function IsZero(const A: Single): Boolean; overload; external;
    class function IsZero(const A: Double; Epsilon: Double): Boolean; overload; external;
    class function IsZero(const A: Double): Boolean; overload; external;
    class function SameValue(const A, B: Single; Epsilon: Single): Boolean; overload; external;
    class function SameValue(const A, B: Single): Boolean; overload; external;
    class function SameValue(const A, B: Double; Epsilon: Double): Boolean; overload; external;
    class function SameValue(const A, B: Double): Boolean; overload; external;
    class function IsNan(const AValue: Single): Boolean; overload; external;
    class function IsNan(const AValue: Double): Boolean; overload; external;
    class function IsInfinite(const AValue: Double): Boolean; external;
    /// EDivisionByZero for a zero Divisor or a quotient above 65,535.
    class procedure DivMod(Dividend: Integer; Divisor: Word; var Result, Remainder: Word); external;
    class function Lerp(const FromValue, ToValue, delta: Single): Single; overload;
    class function Lerp(const FromValue, ToValue, delta: Double): Double; overload;
  end;

  /// The process-wide generator: seed := seed * 134775813 + 1 (mod 2^32), from 0.
  Random = record
  private
    class function GetRandSeed: Integer; static; external;
    class procedure SetRandSeed(const Value: Integer); static; external;
  public
    class property Seed: Integer read GetRandSeed write SetRandSeed;
    /// 0 <= Result < 1.
    class function Next: Double; overload; static; external;
    /// 0 <= Result < max for a positive max.
    class function Next(max: Integer): Integer; overload; static; external;
    /// From the smaller bound inclusive to the larger exclusive.
    class function Next(min, max: Integer): Integer; overload; static; external;
    class function NextGaussian(Mean, StdDev: Double): Double; static; external;
    class procedure Randomize; static; external;
  end;

implementation

class function Math.Lerp(const FromValue, ToValue, delta: Single): Single;
begin
  Result := FromValue + (ToValue - FromValue) * delta;
end;

class function Math.Lerp(const FromValue, ToValue, delta: Double): Double;
begin
  Result := FromValue + (ToValue - FromValue) * delta;
end;

end.
)";

// Convert: text members external, numeric ones in script.
inline constexpr std::u16string_view Convert = uR"(unit System;

interface

type
  TFloatFormat = (ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency);

  /// Conversions between numbers, Boolean, currency and text. Text that does
  /// not parse raises EConvertError; the Default, Try and Is members never raise.
  Convert = class sealed partial(TExternalObject)
  public
    class function ToInt8(const Value: ShortInt): ShortInt; overload;
    class function ToInt8(const Value: Byte): ShortInt; overload;
    class function ToInt8(const Value: SmallInt): ShortInt; overload;
    class function ToInt8(const Value: Word): ShortInt; overload;
    class function ToInt8(const Value: Integer): ShortInt; overload;
    class function ToInt8(const Value: Cardinal): ShortInt; overload;
    class function ToInt8(const Value: Int64): ShortInt; overload;
    class function ToInt8(const Value: UInt64): ShortInt; overload;
    class function ToInt8(const Value: string): ShortInt; overload; external;
    class function ToInt8(const Value: string; const Default: ShortInt): ShortInt; overload; external;
    class function ToInt8(const Value: Boolean): ShortInt; overload;
    class function ToInt8(const Value: Single): ShortInt; overload;
    class function ToInt8(const Value: Double): ShortInt; overload;
    class function ToInt8(const Value: Currency): ShortInt; overload;
    class function ToInt16(const Value: ShortInt): SmallInt; overload;
    class function ToInt16(const Value: Byte): SmallInt; overload;
    class function ToInt16(const Value: SmallInt): SmallInt; overload;
    class function ToInt16(const Value: Word): SmallInt; overload;
    class function ToInt16(const Value: Integer): SmallInt; overload;
    class function ToInt16(const Value: Cardinal): SmallInt; overload;
    class function ToInt16(const Value: Int64): SmallInt; overload;
    class function ToInt16(const Value: UInt64): SmallInt; overload;
    class function ToInt16(const Value: string): SmallInt; overload; external;
    class function ToInt16(const Value: string; const Default: SmallInt): SmallInt; overload; external;
    class function ToInt16(const Value: Boolean): SmallInt; overload;
    class function ToInt16(const Value: Single): SmallInt; overload;
    class function ToInt16(const Value: Double): SmallInt; overload;
    class function ToInt16(const Value: Currency): SmallInt; overload;
    class function ToInt32(const Value: ShortInt): Integer; overload;
    class function ToInt32(const Value: Byte): Integer; overload;
    class function ToInt32(const Value: SmallInt): Integer; overload;
    class function ToInt32(const Value: Word): Integer; overload;
    class function ToInt32(const Value: Integer): Integer; overload;
    class function ToInt32(const Value: Cardinal): Integer; overload;
    class function ToInt32(const Value: Int64): Integer; overload;
    class function ToInt32(const Value: UInt64): Integer; overload;
    class function ToInt32(const Value: string): Integer; overload; external;
    class function ToInt32(const Value: string; const Default: Integer): Integer; overload; external;
    class function ToInt32(const Value: Boolean): Integer; overload;
    class function ToInt32(const Value: Single): Integer; overload;
    class function ToInt32(const Value: Double): Integer; overload;
    class function ToInt32(const Value: Currency): Integer; overload;
    class function ToInt64(const Value: ShortInt): Int64; overload;
    class function ToInt64(const Value: Byte): Int64; overload;
    class function ToInt64(const Value: SmallInt): Int64; overload;
    class function ToInt64(const Value: Word): Int64; overload;
    class function ToInt64(const Value: Integer): Int64; overload;
    class function ToInt64(const Value: Cardinal): Int64; overload;
    class function ToInt64(const Value: Int64): Int64; overload;
    class function ToInt64(const Value: UInt64): Int64; overload;
    class function ToInt64(const Value: string): Int64; overload; external;
    class function ToInt64(const Value: string; const Default: Int64): Int64; overload; external;
    class function ToInt64(const Value: Boolean): Int64; overload;
    class function ToInt64(const Value: Single): Int64; overload;
    class function ToInt64(const Value: Double): Int64; overload;
    class function ToInt64(const Value: Currency): Int64; overload;
    class function ToUInt8(const Value: ShortInt): Byte; overload;
    class function ToUInt8(const Value: Byte): Byte; overload;
    class function ToUInt8(const Value: SmallInt): Byte; overload;
    class function ToUInt8(const Value: Word): Byte; overload;
    class function ToUInt8(const Value: Integer): Byte; overload;
    class function ToUInt8(const Value: Cardinal): Byte; overload;
    class function ToUInt8(const Value: Int64): Byte; overload;
    class function ToUInt8(const Value: UInt64): Byte; overload;
    class function ToUInt8(const Value: string): Byte; overload; external;
    class function ToUInt8(const Value: string; const Default: Byte): Byte; overload; external;
    class function ToUInt8(const Value: Boolean): Byte; overload;
    class function ToUInt8(const Value: Single): Byte; overload;
    class function ToUInt8(const Value: Double): Byte; overload;
    class function ToUInt8(const Value: Currency): Byte; overload;
    class function ToUInt16(const Value: ShortInt): Word; overload;
    class function ToUInt16(const Value: Byte): Word; overload;
    class function ToUInt16(const Value: SmallInt): Word; overload;
    class function ToUInt16(const Value: Word): Word; overload;
    class function ToUInt16(const Value: Integer): Word; overload;
    class function ToUInt16(const Value: Cardinal): Word; overload;
    class function ToUInt16(const Value: Int64): Word; overload;
    class function ToUInt16(const Value: UInt64): Word; overload;
    class function ToUInt16(const Value: string): Word; overload; external;
    class function ToUInt16(const Value: string; const Default: Word): Word; overload; external;
    class function ToUInt16(const Value: Boolean): Word; overload;
    class function ToUInt16(const Value: Single): Word; overload;
    class function ToUInt16(const Value: Double): Word; overload;
    class function ToUInt16(const Value: Currency): Word; overload;
    class function ToUInt32(const Value: ShortInt): Cardinal; overload;
    class function ToUInt32(const Value: Byte): Cardinal; overload;
    class function ToUInt32(const Value: SmallInt): Cardinal; overload;
    class function ToUInt32(const Value: Word): Cardinal; overload;
    class function ToUInt32(const Value: Integer): Cardinal; overload;
    class function ToUInt32(const Value: Cardinal): Cardinal; overload;
    class function ToUInt32(const Value: Int64): Cardinal; overload;
    class function ToUInt32(const Value: UInt64): Cardinal; overload;
    class function ToUInt32(const Value: string): Cardinal; overload; external;
    class function ToUInt32(const Value: string; const Default: Cardinal): Cardinal; overload; external;
    class function ToUInt32(const Value: Boolean): Cardinal; overload;
    class function ToUInt32(const Value: Single): Cardinal; overload;
    class function ToUInt32(const Value: Double): Cardinal; overload;
    class function ToUInt32(const Value: Currency): Cardinal; overload;
    class function ToUInt64(const Value: ShortInt): UInt64; overload;
    class function ToUInt64(const Value: Byte): UInt64; overload;
    class function ToUInt64(const Value: SmallInt): UInt64; overload;
    class function ToUInt64(const Value: Word): UInt64; overload;
    class function ToUInt64(const Value: Integer): UInt64; overload;
    class function ToUInt64(const Value: Cardinal): UInt64; overload;
    class function ToUInt64(const Value: Int64): UInt64; overload;
    class function ToUInt64(const Value: UInt64): UInt64; overload;
    class function ToUInt64(const Value: string): UInt64; overload; external;
    class function ToUInt64(const Value: string; const Default: UInt64): UInt64; overload; external;
    class function ToUInt64(const Value: Boolean): UInt64; overload;
    class function ToUInt64(const Value: Single): UInt64; overload;
    class function ToUInt64(const Value: Double): UInt64; overload;
    class function ToUInt64(const Value: Currency): UInt64; overload;
    class function ToSingle(const Value: ShortInt): Single; overload;
    class function ToSingle(const Value: Byte): Single; overload;
    class function ToSingle(const Value: SmallInt): Single; overload;
    class function ToSingle(const Value: Word): Single; overload;
    class function ToSingle(const Value: Integer): Single; overload;
    class function ToSingle(const Value: Cardinal): Single; overload;
    class function ToSingle(const Value: Int64): Single; overload;
    class function ToSingle(const Value: UInt64): Single; overload;
    class function ToSingle(const Value: string): Single; overload; external;
    class function ToSingle(const Value: string; const Default: Single): Single; overload; external;
    class function ToSingle(const Value: Boolean): Single; overload;
    class function ToSingle(const Value: Single): Single; overload;
    class function ToSingle(const Value: Double): Single; overload;
    class function ToSingle(const Value: Currency): Single; overload;
    class function ToDouble(const Value: ShortInt): Double; overload;
    class function ToDouble(const Value: Byte): Double; overload;
    class function ToDouble(const Value: SmallInt): Double; overload;
    class function ToDouble(const Value: Word): Double; overload;
    class function ToDouble(const Value: Integer): Double; overload;
    class function ToDouble(const Value: Cardinal): Double; overload;
    class function ToDouble(const Value: Int64): Double; overload;
    class function ToDouble(const Value: UInt64): Double; overload;
    class function ToDouble(const Value: string): Double; overload; external;
    class function ToDouble(const Value: string; const Default: Double): Double; overload; external;
    class function ToDouble(const Value: Boolean): Double; overload;
    class function ToDouble(const Value: Single): Double; overload;
    class function ToDouble(const Value: Double): Double; overload;
    class function ToDouble(const Value: Currency): Double; overload;
    class function ToBoolean(const Value: ShortInt): Boolean; overload;
    class function ToBoolean(const Value: Byte): Boolean; overload;
    class function ToBoolean(const Value: SmallInt): Boolean; overload;
    class function ToBoolean(const Value: Word): Boolean; overload;
    class function ToBoolean(const Value: Integer): Boolean; overload;
    class function ToBoolean(const Value: Cardinal): Boolean; overload;
    class function ToBoolean(const Value: Int64): Boolean; overload;
    class function ToBoolean(const Value: UInt64): Boolean; overload;
    class function ToBoolean(const Value: string): Boolean; overload; external;
    class function ToBoolean(const Value: string; const Default: Boolean): Boolean; overload; external;
    class function ToBoolean(const Value: Boolean): Boolean; overload;
    class function ToBoolean(const Value: Single): Boolean; overload;
    class function ToBoolean(const Value: Double): Boolean; overload;
    class function ToBoolean(const Value: Currency): Boolean; overload;
    class function ToCurrency(const Value: ShortInt): Currency; overload;
    class function ToCurrency(const Value: Byte): Currency; overload;
    class function ToCurrency(const Value: SmallInt): Currency; overload;
    class function ToCurrency(const Value: Word): Currency; overload;
    class function ToCurrency(const Value: Integer): Currency; overload;
    class function ToCurrency(const Value: Cardinal): Currency; overload;
    class function ToCurrency(const Value: Int64): Currency; overload;
    class function ToCurrency(const Value: UInt64): Currency; overload;
    class function ToCurrency(const Value: string): Currency; overload; external;
    class function ToCurrency(const Value: string; const Default: Currency): Currency; overload; external;
    class function ToCurrency(const Value: Boolean): Currency; overload;
    class function ToCurrency(const Value: Single): Currency; overload;
    class function ToCurrency(const Value: Double): Currency; overload;
    class function ToCurrency(const Value: Currency): Currency; overload;
    class function ToString(const Value: ShortInt): string; overload; external;
    class function ToString(const Value: ShortInt; Digits: Integer): string; overload;
    class function ToString(const Value: ShortInt; Digits: Integer; const Prefix: string): string; overload;
    class function ToString(const Value: Byte): string; overload; external;
    class function ToString(const Value: Byte; Digits: Integer): string; overload;
    class function ToString(const Value: Byte; Digits: Integer; const Prefix: string): string; overload;
    class function ToString(const Value: SmallInt): string; overload; external;
    class function ToString(const Value: SmallInt; Digits: Integer): string; overload;
    class function ToString(const Value: SmallInt; Digits: Integer; const Prefix: string): string; overload;
    class function ToString(const Value: Word): string; overload; external;
    class function ToString(const Value: Word; Digits: Integer): string; overload;
    class function ToString(const Value: Word; Digits: Integer; const Prefix: string): string; overload;
    class function ToString(const Value: Integer): string; overload; external;
    class function ToString(const Value: Integer; Digits: Integer): string; overload;
    class function ToString(const Value: Integer; Digits: Integer; const Prefix: string): string; overload;
    class function ToString(const Value: Cardinal): string; overload; external;
    class function ToString(const Value: Cardinal; Digits: Integer): string; overload;
    class function ToString(const Value: Cardinal; Digits: Integer; const Prefix: string): string; overload;
    class function ToString(const Value: Int64): string; overload; external;
    class function ToString(const Value: Int64; Digits: Integer): string; overload;
    class function ToString(const Value: Int64; Digits: Integer; const Prefix: string): string; overload;
    class function ToString(const Value: UInt64): string; overload; external;
    class function ToString(const Value: UInt64; Digits: Integer): string; overload;
    class function ToString(const Value: UInt64; Digits: Integer; const Prefix: string): string; overload;
    class function ToString(const Value: Boolean): string; overload; external;
    class function ToString(const Value: Boolean; UseBooleanStrings: Boolean): string; overload; external;
    class function ToString(const Value: Single): string; overload; external;
    class function ToString(const Value: Single; Digits: Integer): string; overload; external;
    class function ToString(const Value: Single; Format: TFloatFormat; Digits: Integer): string; overload; external;
    class function ToString(const Value: Single; Format: TFloatFormat; Precision, Digits: Integer): string; overload; external;
    class function ToString(const Value: Double): string; overload; external;
    class function ToString(const Value: Double; Digits: Integer): string; overload; external;
    class function ToString(const Value: Double; Format: TFloatFormat; Digits: Integer): string; overload; external;
    class function ToString(const Value: Double; Format: TFloatFormat; Precision, Digits: Integer): string; overload; external;
    class function ToString(const Value: Currency): string; overload; external;
    class function ToHex(const Value: ShortInt): string; overload;
    class function ToHex(const Value: ShortInt; Digits: Integer): string; overload; external;
    class function ToHex(const Value: Byte): string; overload;
    class function ToHex(const Value: Byte; Digits: Integer): string; overload; external;
    class function ToHex(const Value: SmallInt): string; overload;
    class function ToHex(const Value: SmallInt; Digits: Integer): string; overload; external;
    class function ToHex(const Value: Word): string; overload;
    class function ToHex(const Value: Word; Digits: Integer): string; overload; external;
    class function ToHex(const Value: Integer): string; overload;
    class function ToHex(const Value: Integer; Digits: Integer): string; overload; external;
    class function ToHex(const Value: Cardinal): string; overload;
    class function ToHex(const Value: Cardinal; Digits: Integer): string; overload; external;
    class function ToHex(const Value: Int64): string; overload;
    class function ToHex(const Value: Int64; Digits: Integer): string; overload; external;
    class function ToHex(const Value: UInt64): string; overload;
    class function ToHex(const Value: UInt64; Digits: Integer): string; overload; external;
    class function TryToInt8(const Value: string; out res: ShortInt): Boolean; external;
    class function TryToInt16(const Value: string; out res: SmallInt): Boolean; external;
    class function TryToInt32(const Value: string; out res: Integer): Boolean; external;
    class function TryToInt64(const Value: string; out res: Int64): Boolean; external;
    class function TryToUInt8(const Value: string; out res: Byte): Boolean; external;
    class function TryToUInt16(const Value: string; out res: Word): Boolean; external;
    class function TryToUInt32(const Value: string; out res: Cardinal): Boolean; external;
    class function TryToUInt64(const Value: string; out res: UInt64): Boolean; external;
    class function TryToSingle(const Value: string; out res: Single): Boolean; external;
    class function TryToDouble(const Value: string; out res: Double): Boolean; external;
    class function TryToBoolean(const Value: string; out res: Boolean): Boolean; external;
    class function TryToCurrency(const Value: string; out res: Currency): Boolean; external;
    class function IsInt8(const Value: string): Boolean; external;
    class function IsInt16(const Value: string): Boolean; external;
    class function IsInt32(const Value: string): Boolean; external;
    class function IsInt64(const Value: string): Boolean; external;
    class function IsUInt8(const Value: string): Boolean; external;
    class function IsUInt16(const Value: string): Boolean; external;
    class function IsUInt32(const Value: string): Boolean; external;
    class function IsUInt64(const Value: string): Boolean; external;
    class function IsSingle(const Value: string): Boolean; external;
    class function IsDouble(const Value: string): Boolean; external;
    class function IsBoolean(const Value: string): Boolean; external;
    class function IsCurrency(const Value: string): Boolean; external;
  private
    /// Zeros after the sign until the text is Digits long.
    class function PadDigits(const Text: string; Digits: Integer): string;
  end;

implementation

class function Convert.ToInt8(const Value: ShortInt): ShortInt;
begin
  Result := Value;
end;

class function Convert.ToInt8(const Value: Byte): ShortInt;
begin
  Result := Value;
end;

class function Convert.ToInt8(const Value: SmallInt): ShortInt;
begin
  Result := Value;
end;

class function Convert.ToInt8(const Value: Word): ShortInt;
begin
  Result := Value;
end;

class function Convert.ToInt8(const Value: Integer): ShortInt;
begin
  Result := Value;
end;

class function Convert.ToInt8(const Value: Cardinal): ShortInt;
begin
  Result := Value;
end;

class function Convert.ToInt8(const Value: Int64): ShortInt;
begin
  Result := Value;
end;

class function Convert.ToInt8(const Value: UInt64): ShortInt;
begin
  Result := Value;
end;

class function Convert.ToInt8(const Value: Boolean): ShortInt;
begin
  Result := Ord(Value);
end;

class function Convert.ToInt8(const Value: Single): ShortInt;
begin
  Result := Math.Round(Value);
end;

class function Convert.ToInt8(const Value: Double): ShortInt;
begin
  Result := Math.Round(Value);
end;

class function Convert.ToInt8(const Value: Currency): ShortInt;
begin
  Result := Math.Round(Value);
end;

class function Convert.ToInt16(const Value: ShortInt): SmallInt;
begin
  Result := Value;
end;

class function Convert.ToInt16(const Value: Byte): SmallInt;
begin
  Result := Value;
end;

class function Convert.ToInt16(const Value: SmallInt): SmallInt;
begin
  Result := Value;
end;

class function Convert.ToInt16(const Value: Word): SmallInt;
begin
  Result := Value;
end;

class function Convert.ToInt16(const Value: Integer): SmallInt;
begin
  Result := Value;
end;

class function Convert.ToInt16(const Value: Cardinal): SmallInt;
begin
  Result := Value;
end;

class function Convert.ToInt16(const Value: Int64): SmallInt;
begin
  Result := Value;
end;

class function Convert.ToInt16(const Value: UInt64): SmallInt;
begin
  Result := Value;
end;

class function Convert.ToInt16(const Value: Boolean): SmallInt;
begin
  Result := Ord(Value);
end;

class function Convert.ToInt16(const Value: Single): SmallInt;
begin
  Result := Math.Round(Value);
end;

class function Convert.ToInt16(const Value: Double): SmallInt;
begin
  Result := Math.Round(Value);
end;

class function Convert.ToInt16(const Value: Currency): SmallInt;
begin
  Result := Math.Round(Value);
end;

class function Convert.ToInt32(const Value: ShortInt): Integer;
begin
  Result := Value;
end;

class function Convert.ToInt32(const Value: Byte): Integer;
begin
  Result := Value;
end;

class function Convert.ToInt32(const Value: SmallInt): Integer;
begin
  Result := Value;
end;

class function Convert.ToInt32(const Value: Word): Integer;
begin
  Result := Value;
end;

class function Convert.ToInt32(const Value: Integer): Integer;
begin
  Result := Value;
end;

class function Convert.ToInt32(const Value: Cardinal): Integer;
begin
  Result := Value;
end;

class function Convert.ToInt32(const Value: Int64): Integer;
begin
  Result := Value;
end;

class function Convert.ToInt32(const Value: UInt64): Integer;
begin
  Result := Value;
end;

class function Convert.ToInt32(const Value: Boolean): Integer;
begin
  Result := Ord(Value);
end;

class function Convert.ToInt32(const Value: Single): Integer;
begin
  Result := Math.Round(Value);
end;

class function Convert.ToInt32(const Value: Double): Integer;
begin
  Result := Math.Round(Value);
end;

class function Convert.ToInt32(const Value: Currency): Integer;
begin
  Result := Math.Round(Value);
end;

class function Convert.ToInt64(const Value: ShortInt): Int64;
begin
  Result := Value;
end;

class function Convert.ToInt64(const Value: Byte): Int64;
begin
  Result := Value;
end;

class function Convert.ToInt64(const Value: SmallInt): Int64;
begin
  Result := Value;
end;

class function Convert.ToInt64(const Value: Word): Int64;
begin
  Result := Value;
end;

class function Convert.ToInt64(const Value: Integer): Int64;
begin
  Result := Value;
end;

class function Convert.ToInt64(const Value: Cardinal): Int64;
begin
  Result := Value;
end;

class function Convert.ToInt64(const Value: Int64): Int64;
begin
  Result := Value;
end;

class function Convert.ToInt64(const Value: UInt64): Int64;
begin
  Result := Value;
end;

class function Convert.ToInt64(const Value: Boolean): Int64;
begin
  Result := Ord(Value);
end;

class function Convert.ToInt64(const Value: Single): Int64;
begin
  Result := Math.Round(Value);
end;

class function Convert.ToInt64(const Value: Double): Int64;
begin
  Result := Math.Round(Value);
end;

class function Convert.ToInt64(const Value: Currency): Int64;
begin
  Result := Math.Round(Value);
end;

class function Convert.ToUInt8(const Value: ShortInt): Byte;
begin
  Result := Value;
end;

class function Convert.ToUInt8(const Value: Byte): Byte;
begin
  Result := Value;
end;

class function Convert.ToUInt8(const Value: SmallInt): Byte;
begin
  Result := Value;
end;

class function Convert.ToUInt8(const Value: Word): Byte;
begin
  Result := Value;
end;

class function Convert.ToUInt8(const Value: Integer): Byte;
begin
  Result := Value;
end;

class function Convert.ToUInt8(const Value: Cardinal): Byte;
begin
  Result := Value;
end;

class function Convert.ToUInt8(const Value: Int64): Byte;
begin
  Result := Value;
end;

class function Convert.ToUInt8(const Value: UInt64): Byte;
begin
  Result := Value;
end;

class function Convert.ToUInt8(const Value: Boolean): Byte;
begin
  Result := Ord(Value);
end;

class function Convert.ToUInt8(const Value: Single): Byte;
begin
  Result := Math.Round(Value);
end;

class function Convert.ToUInt8(const Value: Double): Byte;
begin
  Result := Math.Round(Value);
end;

class function Convert.ToUInt8(const Value: Currency): Byte;
begin
  Result := Math.Round(Value);
end;

class function Convert.ToUInt16(const Value: ShortInt): Word;
begin
  Result := Value;
end;

class function Convert.ToUInt16(const Value: Byte): Word;
begin
  Result := Value;
end;

class function Convert.ToUInt16(const Value: SmallInt): Word;
begin
  Result := Value;
end;

class function Convert.ToUInt16(const Value: Word): Word;
begin
  Result := Value;
end;

class function Convert.ToUInt16(const Value: Integer): Word;
begin
  Result := Value;
end;

class function Convert.ToUInt16(const Value: Cardinal): Word;
begin
  Result := Value;
end;

class function Convert.ToUInt16(const Value: Int64): Word;
begin
  Result := Value;
end;

class function Convert.ToUInt16(const Value: UInt64): Word;
begin
  Result := Value;
end;

class function Convert.ToUInt16(const Value: Boolean): Word;
begin
  Result := Ord(Value);
end;

class function Convert.ToUInt16(const Value: Single): Word;
begin
  Result := Math.Round(Value);
end;

class function Convert.ToUInt16(const Value: Double): Word;
begin
  Result := Math.Round(Value);
end;

class function Convert.ToUInt16(const Value: Currency): Word;
begin
  Result := Math.Round(Value);
end;

class function Convert.ToUInt32(const Value: ShortInt): Cardinal;
begin
  Result := Value;
end;

class function Convert.ToUInt32(const Value: Byte): Cardinal;
begin
  Result := Value;
end;

class function Convert.ToUInt32(const Value: SmallInt): Cardinal;
begin
  Result := Value;
end;

class function Convert.ToUInt32(const Value: Word): Cardinal;
begin
  Result := Value;
end;

class function Convert.ToUInt32(const Value: Integer): Cardinal;
begin
  Result := Value;
end;

class function Convert.ToUInt32(const Value: Cardinal): Cardinal;
begin
  Result := Value;
end;

class function Convert.ToUInt32(const Value: Int64): Cardinal;
begin
  Result := Value;
end;

class function Convert.ToUInt32(const Value: UInt64): Cardinal;
begin
  Result := Value;
end;

class function Convert.ToUInt32(const Value: Boolean): Cardinal;
begin
  Result := Ord(Value);
end;

class function Convert.ToUInt32(const Value: Single): Cardinal;
begin
  Result := Math.Round(Value);
end;

class function Convert.ToUInt32(const Value: Double): Cardinal;
begin
  Result := Math.Round(Value);
end;

class function Convert.ToUInt32(const Value: Currency): Cardinal;
begin
  Result := Math.Round(Value);
end;

class function Convert.ToUInt64(const Value: ShortInt): UInt64;
begin
  Result := Value;
end;

class function Convert.ToUInt64(const Value: Byte): UInt64;
begin
  Result := Value;
end;

class function Convert.ToUInt64(const Value: SmallInt): UInt64;
begin
  Result := Value;
end;

class function Convert.ToUInt64(const Value: Word): UInt64;
begin
  Result := Value;
end;

class function Convert.ToUInt64(const Value: Integer): UInt64;
begin
  Result := Value;
end;

class function Convert.ToUInt64(const Value: Cardinal): UInt64;
begin
  Result := Value;
end;

class function Convert.ToUInt64(const Value: Int64): UInt64;
begin
  Result := Value;
end;

class function Convert.ToUInt64(const Value: UInt64): UInt64;
begin
  Result := Value;
end;

class function Convert.ToUInt64(const Value: Boolean): UInt64;
begin
  Result := Ord(Value);
end;

class function Convert.ToUInt64(const Value: Single): UInt64;
begin
  Result := Math.Round(Value);
end;

class function Convert.ToUInt64(const Value: Double): UInt64;
begin
  Result := Math.Round(Value);
end;

class function Convert.ToUInt64(const Value: Currency): UInt64;
begin
  Result := Math.Round(Value);
end;

class function Convert.ToSingle(const Value: ShortInt): Single;
begin
  Result := Value;
end;

class function Convert.ToSingle(const Value: Byte): Single;
begin
  Result := Value;
end;

class function Convert.ToSingle(const Value: SmallInt): Single;
begin
  Result := Value;
end;

class function Convert.ToSingle(const Value: Word): Single;
begin
  Result := Value;
end;

class function Convert.ToSingle(const Value: Integer): Single;
begin
  Result := Value;
end;

class function Convert.ToSingle(const Value: Cardinal): Single;
begin
  Result := Value;
end;

class function Convert.ToSingle(const Value: Int64): Single;
begin
  Result := Value;
end;

class function Convert.ToSingle(const Value: UInt64): Single;
begin
  Result := Value;
end;

class function Convert.ToSingle(const Value: Boolean): Single;
begin
  Result := Ord(Value);
end;

class function Convert.ToSingle(const Value: Single): Single;
begin
  Result := Value;
end;

class function Convert.ToSingle(const Value: Double): Single;
begin
  Result := Value;
end;

class function Convert.ToSingle(const Value: Currency): Single;
begin
  Result := Value;
end;

class function Convert.ToDouble(const Value: ShortInt): Double;
begin
  Result := Value;
end;

class function Convert.ToDouble(const Value: Byte): Double;
begin
  Result := Value;
end;

class function Convert.ToDouble(const Value: SmallInt): Double;
begin
  Result := Value;
end;

class function Convert.ToDouble(const Value: Word): Double;
begin
  Result := Value;
end;

class function Convert.ToDouble(const Value: Integer): Double;
begin
  Result := Value;
end;

class function Convert.ToDouble(const Value: Cardinal): Double;
begin
  Result := Value;
end;

class function Convert.ToDouble(const Value: Int64): Double;
begin
  Result := Value;
end;

class function Convert.ToDouble(const Value: UInt64): Double;
begin
  Result := Value;
end;

class function Convert.ToDouble(const Value: Boolean): Double;
begin
  Result := Ord(Value);
end;

class function Convert.ToDouble(const Value: Single): Double;
begin
  Result := Value;
end;

class function Convert.ToDouble(const Value: Double): Double;
begin
  Result := Value;
end;

class function Convert.ToDouble(const Value: Currency): Double;
begin
  Result := Value;
end;

class function Convert.ToBoolean(const Value: ShortInt): Boolean;
begin
  Result := Value <> 0;
end;

class function Convert.ToBoolean(const Value: Byte): Boolean;
begin
  Result := Value <> 0;
end;

class function Convert.ToBoolean(const Value: SmallInt): Boolean;
begin
  Result := Value <> 0;
end;

class function Convert.ToBoolean(const Value: Word): Boolean;
begin
  Result := Value <> 0;
end;

class function Convert.ToBoolean(const Value: Integer): Boolean;
begin
  Result := Value <> 0;
end;

class function Convert.ToBoolean(const Value: Cardinal): Boolean;
begin
  Result := Value <> 0;
end;

class function Convert.ToBoolean(const Value: Int64): Boolean;
begin
  Result := Value <> 0;
end;

class function Convert.ToBoolean(const Value: UInt64): Boolean;
begin
  Result := Value <> 0;
end;

class function Convert.ToBoolean(const Value: Boolean): Boolean;
begin
  Result := Value;
end;

class function Convert.ToBoolean(const Value: Single): Boolean;
begin
  Result := Value <> 0;
end;

class function Convert.ToBoolean(const Value: Double): Boolean;
begin
  Result := Value <> 0;
end;

class function Convert.ToBoolean(const Value: Currency): Boolean;
begin
  Result := Value <> 0;
end;

class function Convert.ToCurrency(const Value: ShortInt): Currency;
begin
  Result := Value;
end;

class function Convert.ToCurrency(const Value: Byte): Currency;
begin
  Result := Value;
end;

class function Convert.ToCurrency(const Value: SmallInt): Currency;
begin
  Result := Value;
end;

class function Convert.ToCurrency(const Value: Word): Currency;
begin
  Result := Value;
end;

class function Convert.ToCurrency(const Value: Integer): Currency;
begin
  Result := Value;
end;

class function Convert.ToCurrency(const Value: Cardinal): Currency;
begin
  Result := Value;
end;

class function Convert.ToCurrency(const Value: Int64): Currency;
begin
  Result := Value;
end;

class function Convert.ToCurrency(const Value: UInt64): Currency;
begin
  Result := Value;
end;

class function Convert.ToCurrency(const Value: Boolean): Currency;
begin
  Result := Ord(Value);
end;

class function Convert.ToCurrency(const Value: Single): Currency;
begin
  Result := Value;
end;

class function Convert.ToCurrency(const Value: Double): Currency;
begin
  Result := Value;
end;

class function Convert.ToCurrency(const Value: Currency): Currency;
begin
  Result := Value;
end;

class function Convert.ToString(const Value: ShortInt; Digits: Integer): string;
begin
  Result := PadDigits(ToString(Value), Digits);
end;

class function Convert.ToString(const Value: ShortInt; Digits: Integer; const Prefix: string): string;
begin
  if Prefix = '' then
    Result := ToString(Value)
  else
    Result := Prefix + PadDigits(ToString(Value), Digits);
end;

class function Convert.ToString(const Value: Byte; Digits: Integer): string;
begin
  Result := PadDigits(ToString(Value), Digits);
end;

class function Convert.ToString(const Value: Byte; Digits: Integer; const Prefix: string): string;
begin
  if Prefix = '' then
    Result := ToString(Value)
  else
    Result := Prefix + PadDigits(ToString(Value), Digits);
end;

class function Convert.ToString(const Value: SmallInt; Digits: Integer): string;
begin
  Result := PadDigits(ToString(Value), Digits);
end;

class function Convert.ToString(const Value: SmallInt; Digits: Integer; const Prefix: string): string;
begin
  if Prefix = '' then
    Result := ToString(Value)
  else
    Result := Prefix + PadDigits(ToString(Value), Digits);
end;

class function Convert.ToString(const Value: Word; Digits: Integer): string;
begin
  Result := PadDigits(ToString(Value), Digits);
end;

class function Convert.ToString(const Value: Word; Digits: Integer; const Prefix: string): string;
begin
  if Prefix = '' then
    Result := ToString(Value)
  else
    Result := Prefix + PadDigits(ToString(Value), Digits);
end;

class function Convert.ToString(const Value: Integer; Digits: Integer): string;
begin
  Result := PadDigits(ToString(Value), Digits);
end;

class function Convert.ToString(const Value: Integer; Digits: Integer; const Prefix: string): string;
begin
  if Prefix = '' then
    Result := ToString(Value)
  else
    Result := Prefix + PadDigits(ToString(Value), Digits);
end;

class function Convert.ToString(const Value: Cardinal; Digits: Integer): string;
begin
  Result := PadDigits(ToString(Value), Digits);
end;

class function Convert.ToString(const Value: Cardinal; Digits: Integer; const Prefix: string): string;
begin
  if Prefix = '' then
    Result := ToString(Value)
  else
    Result := Prefix + PadDigits(ToString(Value), Digits);
end;

class function Convert.ToString(const Value: Int64; Digits: Integer): string;
begin
  Result := PadDigits(ToString(Value), Digits);
end;

class function Convert.ToString(const Value: Int64; Digits: Integer; const Prefix: string): string;
begin
  if Prefix = '' then
    Result := ToString(Value)
  else
    Result := Prefix + PadDigits(ToString(Value), Digits);
end;

class function Convert.ToString(const Value: UInt64; Digits: Integer): string;
begin
  Result := PadDigits(ToString(Value), Digits);
end;

class function Convert.ToString(const Value: UInt64; Digits: Integer; const Prefix: string): string;
begin
  if Prefix = '' then
    Result := ToString(Value)
  else
    Result := Prefix + PadDigits(ToString(Value), Digits);
end;

class function Convert.ToHex(const Value: ShortInt): string;
begin
  Result := ToHex(Value, 1);
end;

class function Convert.ToHex(const Value: Byte): string;
begin
  Result := ToHex(Value, 1);
end;

class function Convert.ToHex(const Value: SmallInt): string;
begin
  Result := ToHex(Value, 1);
end;

class function Convert.ToHex(const Value: Word): string;
begin
  Result := ToHex(Value, 1);
end;

class function Convert.ToHex(const Value: Integer): string;
begin
  Result := ToHex(Value, 1);
end;

class function Convert.ToHex(const Value: Cardinal): string;
begin
  Result := ToHex(Value, 1);
end;

class function Convert.ToHex(const Value: Int64): string;
begin
  Result := ToHex(Value, 1);
end;

class function Convert.ToHex(const Value: UInt64): string;
begin
  Result := ToHex(Value, 1);
end;

class function Convert.PadDigits(const Text: string; Digits: Integer): string;
var
  Sign: string;
begin
  Result := Text;
  Sign := '';
  if (Result <> '') and (Result[1] = '-') then
  begin
    Sign := '-';
    Result := Strings.Copy(Result, 2, Strings.Length(Result));
  end;
  while Strings.Length(Result) + Strings.Length(Sign) < Digits do
    Result := '0' + Result;
  Result := Sign + Result;
end;

end.
)";

}  // namespace vesk::QelValueSources
