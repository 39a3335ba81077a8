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

// uQelIncTextReader: character readers and writers over strings and streams.
inline constexpr std::u16string_view TextReader = uR"(unit System.IO;

interface

uses
  System.Text, System.IO.Streams;

type
  TTextReader = class(TExternalObject)
  public
    procedure Close; external;
    /// The next character's code, or -1 at the end.
    function Peek: Integer; external;
    function Read: Integer; overload; external;
    /// Up to Count characters into Buffer from Index (Buffer keeps its first
    /// Index characters); -1 at the end.
    function Read(var Buffer: string; Index, Count: Integer): Integer; overload; external;
    function ReadBlock(var Buffer: string; Index, Count: Integer): Integer; external;
    function ReadLine: string; external;
    function ReadToEnd: string; external;
  end;

  TTextWriter = class(TExternalObject)
  public
    procedure Close; external;
    procedure Flush; external;
    procedure Write(Value: Boolean); overload; external;
    procedure Write(Value: Double); overload; external;
    procedure Write(Value: Integer); overload; external;
    procedure Write(Value: Int64); overload; external;
    procedure Write(Value: TObject); overload;
    procedure Write(Value: Single); overload; external;
    procedure Write(const Value: string); overload; external;
    procedure Write(Value: Cardinal); overload; external;
    procedure Write(Value: UInt64); overload; external;
    procedure WriteLine; overload; external;
    procedure WriteLine(Value: Boolean); overload; external;
    procedure WriteLine(Value: Double); overload; external;
    procedure WriteLine(Value: Integer); overload; external;
    procedure WriteLine(Value: Int64); overload; external;
    procedure WriteLine(Value: TObject); overload;
    procedure WriteLine(Value: Single); overload; external;
    procedure WriteLine(const Value: string); overload; external;
    procedure WriteLine(Value: Cardinal); overload; external;
    procedure WriteLine(Value: UInt64); overload; external;
  end;

  TStringReader = class(TTextReader)
  public
    constructor Create(const S: string); external;
  end;

  /// Lines always end with carriage return and line feed.
  TStringWriter = class(TTextWriter)
  public
    constructor Create; overload; external;
    constructor Create(Builder: TStringBuilder); overload; external;
    function ToString: string; external;
  end;

  /// Windows-1252, one byte per character, read in chunks of 1,024 bytes.
  TStreamReader = class(TTextReader)
  private
    function GetBaseStream: TStream; external name '|GetBaseStream';
    function GetEndOfStream: Boolean; external name '|GetEndOfStream';
  public
    constructor Create(Stream: TStream); overload; external;
    constructor Create(Stream: TStream; OwnsStream: Boolean); overload; external;
    constructor Create(const Filename: string); overload; external;
    procedure DiscardBufferedData; external;
    property BaseStream: TStream read GetBaseStream;
    property EndOfStream: Boolean read GetEndOfStream;
  end;

  /// UTF-16 little-endian without byte-order mark, buffered by 1,024 bytes.
  TStreamWriter = class(TTextWriter)
  private
    function GetAutoFlush: Boolean; external name '|GetAutoFlush';
    procedure SetAutoFlush(Value: Boolean); external name '|SetAutoFlush';
    function GetNewLine: string; external name '|GetNewLine';
    procedure SetNewLine(Value: string); external name '|SetNewLine';
    function GetBaseStream: TStream; external name '|GetBaseStream';
  public
    constructor Create(Stream: TStream); overload; external;
    constructor Create(const Filename: string); overload; external;
    constructor Create(const Filename: string; Append: Boolean); overload; external;
    property AutoFlush: Boolean read GetAutoFlush write SetAutoFlush;
    property NewLine: string read GetNewLine write SetNewLine;
    property BaseStream: TStream read GetBaseStream;
  end;

implementation

procedure TTextWriter.Write(Value: TObject);
begin
  Write(Value.ToString);
end;

procedure TTextWriter.WriteLine(Value: TObject);
begin
  WriteLine(Value.ToString);
end;

end.
)";

}  // namespace vesk::QelLibSources
