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

// uQelIncStreams: byte streams. Files open only beneath the roots the host
// allows; handles are the run time's tokens.
inline constexpr std::u16string_view Streams = uR"(unit System.IO.Streams;

interface

type
  TSeekOrigin = (soBeginning, soCurrent, soEnd);

  EStreamError = class(EExternalException)
  public
    constructor Create(const Message: string); override;
  end;

  FileMode = class sealed
  const
    /// Creates the file, truncating one that exists.
    CreateFile = $FFFF;
    Read = $0000;
    Write = $0001;
    ReadWrite = $0002;
  end;

  /// Accepted for compatibility; this platform has no share modes.
  FileShare = class sealed
  const
    Exclusive = $0010;
    DenyWrite = $0020;
    DenyRead = $0030;
    DenyNone = $0040;
  end;

  TStream = class(TExternalObject)
  private
    function GetPosition: Int64; external;
    procedure SetPosition(const Pos: Int64); external;
    procedure SetSize(const NewSize: Int64); external;
  protected
    function GetSize: Int64; external;
  public
    /// Target and Source are addresses in the script's memory.
    function Read(Target: Pointer; Count: Integer): Integer; external;
    function Write(Source: Pointer; Count: Integer): Integer; external;
    function Seek(const Offset: Int64; Origin: TSeekOrigin): Int64; external;
    /// Count 0 copies the whole source from its first byte.
    function CopyFrom(Source: TStream; const Count: Int64): Int64; external;
    /// UTF-16 characters, no length and no terminator; the bytes written.
    function WriteString(const S: string): Integer; external;
    function WriteWideString(const S: WideString): Integer; external;
    /// Len characters; those the stream cannot fill are zero. The bytes read.
    function ReadString(Len: Integer; var S: string): Integer; external;
    function ReadWideString(Len: Integer; var S: WideString): Integer; external;
    property Position: Int64 read GetPosition write SetPosition;
    property Size: Int64 read GetSize write SetSize;
  end;

  /// Typed values, little-endian; a value the stream cannot fill reads its missing bytes as zero.
  TStreamHelper = class helper for TStream
  public
    procedure WriteU8(Value: Byte); external;
    procedure WriteS8(Value: ShortInt); external;
    procedure WriteU16(Value: Word); external;
    procedure WriteS16(Value: SmallInt); external;
    procedure WriteU32(Value: Cardinal); external;
    procedure WriteS32(Value: Integer); external;
    procedure WriteS64(Value: Int64); external;
    procedure WriteSingle(Value: Single); external;
    procedure WriteDouble(Value: Double); external;
    procedure WriteCurrency(Value: Currency); external;
    function ReadU8: Byte; external;
    function ReadS8: ShortInt; external;
    function ReadU16: Word; external;
    function ReadS16: SmallInt; external;
    function ReadU32: Cardinal; external;
    function ReadS32: Integer; external;
    function ReadS64: Int64; external;
    function ReadSingle: Single; external;
    function ReadDouble: Double; external;
    function ReadCurrency: Currency; external;
  end;

  TCustomMemoryStream = class(TStream)
  private
    function GetMemory: Pointer; external name '|GetMemory';
  public
    procedure SaveToStream(Stream: TStream); external;
    procedure SaveToFile(const FileName: string); external;
    /// The bytes in the script's memory, valid until the next resize; nil where they lie elsewhere.
    property Memory: Pointer read GetMemory;
  end;

  TMemoryStream = class(TCustomMemoryStream)
  public
    constructor Create; external;
    procedure Clear; external;
    procedure LoadFromStream(Stream: TStream); external;
    procedure LoadFromFile(const FileName: string); external;
  end;

  /// A resource of the program's embedded table; EStreamError for an unknown one.
  TResourceStream = class(TCustomMemoryStream)
  public
    constructor Create(Instance: Cardinal; const ResName: string; const ResType: string); external;
    constructor CreateFromID(Instance: Cardinal; ResID: Integer; const ResType: string); external;
  end;

  THandleStream = class(TStream)
  private
    function GetHandle: Cardinal; external name '|GetHandle';
  public
    /// AHandle is a handle one of the script's streams gave out.
    constructor Create(AHandle: Cardinal); external;
    property Handle: Cardinal read GetHandle;
  end;

  TFileStream = class(THandleStream)
  public
    constructor Create(const FileName: string; Mode: Word); overload; external;
    constructor Create(const FileName: string; Mode: Word; Rights: Cardinal); overload; external;
    constructor Create(AHandle: Cardinal); overload; external;
  end;

implementation

constructor EStreamError.Create(const Message: string);
begin
  inherited Create(Message);
end;

end.
)";

}  // namespace vesk::QelLibSources
