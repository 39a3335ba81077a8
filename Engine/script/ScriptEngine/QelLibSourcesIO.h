#pragma once
// Interface texts of the string builder of "System.Text", the streams, the
// text readers and writers and the collections (script source, UTF-16).
#include <string_view>

namespace vesk::QelLibSources {

// uQelIncStringBuilder: a mutable UTF-16 text; indexes from 0.
inline constexpr std::u16string_view StringBuilder = uR"(unit System.Text;

interface

type
  /// Every operation that answers the builder answers the same object, so
  /// calls chain. Bad indexes, counts and capacities raise ERangeError.
  TStringBuilder = class(TExternalObject)
  private
    function GetCapacity: Integer; external name '|GetCapacity';
    procedure SetCapacity(Value: Integer); external name '|SetCapacity';
    function GetChars(Index: Integer): string; external name '|GetChars';
    procedure SetChars(Index: Integer; const Value: string); external name '|SetChars';
    function GetLength: Integer; external name '|GetLength';
    procedure SetLength(Value: Integer); external name '|SetLength';
    function GetMaxCapacity: Integer; external name '|GetMaxCapacity';
  public
    constructor Create; overload; external;
    constructor Create(aCapacity: Integer); overload; external;
    constructor Create(const Value: string); overload; external;
    constructor Create(aCapacity: Integer; aMaxCapacity: Integer); overload; external;
    constructor Create(const Value: string; aCapacity: Integer); overload; external;
    constructor Create(const Value: string; StartIndex: Integer; Length: Integer; aCapacity: Integer); overload; external;
    function Append(const Value: Boolean): TStringBuilder; overload; external;
    function Append(const Value: Byte): TStringBuilder; overload; external;
    function Append(const Value: Currency): TStringBuilder; overload; external;
    function Append(const Value: Double): TStringBuilder; overload; external;
    function Append(const Value: Smallint): TStringBuilder; overload; external;
    function Append(const Value: Integer): TStringBuilder; overload; external;
    function Append(const Value: Int64): TStringBuilder; overload; external;
    /// nil appends nothing.
    function Append(const Value: TObject): TStringBuilder; overload; external;
    function Append(const Value: Shortint): TStringBuilder; overload; external;
    function Append(const Value: Single): TStringBuilder; overload; external;
    function Append(const Value: string): TStringBuilder; overload; external;
    function Append(const Value: UTF8String): TStringBuilder; overload; external;
    function Append(const Value: WideString): TStringBuilder; overload; external;
    function Append(const Value: UInt64): TStringBuilder; overload; external;
    function Append(const Value: Word): TStringBuilder; overload; external;
    function Append(const Value: Cardinal): TStringBuilder; overload; external;
    function Append(const Value: string; StartIndex: Integer; Count: Integer): TStringBuilder; overload; external;
    /// Carriage return and line feed.
    function AppendLine: TStringBuilder; overload; external;
    function AppendLine(const Value: string): TStringBuilder; overload; external;
    /// Empty, capacity 16 (or MaxCapacity when smaller).
    procedure Clear; external;
    function EnsureCapacity(aCapacity: Integer): Integer; external;
    /// Same length, MaxCapacity and text.
    function Equals(StringBuilder: TStringBuilder): Boolean; external;
    function Insert(Index: Integer; const Value: Boolean): TStringBuilder; overload; external;
    function Insert(Index: Integer; const Value: Byte): TStringBuilder; overload; external;
    function Insert(Index: Integer; const Value: Currency): TStringBuilder; overload; external;
    function Insert(Index: Integer; const Value: Double): TStringBuilder; overload; external;
    function Insert(Index: Integer; const Value: Smallint): TStringBuilder; overload; external;
    function Insert(Index: Integer; const Value: Integer): TStringBuilder; overload; external;
    function Insert(Index: Integer; const Value: Int64): TStringBuilder; overload; external;
    function Insert(Index: Integer; const Value: TObject): TStringBuilder; overload; external;
    function Insert(Index: Integer; const Value: Shortint): TStringBuilder; overload; external;
    function Insert(Index: Integer; const Value: Single): TStringBuilder; overload; external;
    function Insert(Index: Integer; const Value: string): TStringBuilder; overload; external;
    function Insert(Index: Integer; const Value: UTF8String): TStringBuilder; overload; external;
    function Insert(Index: Integer; const Value: WideString): TStringBuilder; overload; external;
    function Insert(Index: Integer; const Value: Word): TStringBuilder; overload; external;
    function Insert(Index: Integer; const Value: Cardinal): TStringBuilder; overload; external;
    function Insert(Index: Integer; const Value: UInt64): TStringBuilder; overload; external;
    /// Value count times in a row at Index.
    function Insert(Index: Integer; const Value: string; count: Integer): TStringBuilder; overload; external;
    function Remove(StartIndex: Integer; RemLength: Integer): TStringBuilder; external;
    /// Ordinal; replaced text is not searched again; an empty OldValue changes nothing.
    function Replace(const OldValue: string; const NewValue: string): TStringBuilder; overload; external;
    function Replace(const OldValue: string; const NewValue: string; StartIndex: Integer; Count: Integer): TStringBuilder; overload; external;
    function ToString: string; overload; external;
    function ToString(StartIndex: Integer; StrLength: Integer): string; overload; external;
    property Capacity: Integer read GetCapacity write SetCapacity;
    /// Writing stores the first character of the text (nothing for an empty text).
    property Chars[Index: Integer]: string read GetChars write SetChars; default;
    property Length: Integer read GetLength write SetLength;
    property MaxCapacity: Integer read GetMaxCapacity;
  end;

implementation

end.
)";

}  // namespace vesk::QelLibSources
