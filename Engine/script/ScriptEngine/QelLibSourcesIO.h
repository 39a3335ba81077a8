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

// uQelIncCollections: lists, the thread list, string lists and the typed lists.
inline constexpr std::u16string_view Collections = uR"(unit System.Collections;

interface

uses
  System, System.IO.Streams;

type
  TListNotification = (lnAdded, lnExtracted, lnDeleted);
  TListAssignOp = (laCopy, laAnd, laOr, laXor, laSrcUnique, laDestUnique);
  TDuplicates = (dupIgnore, dupAccept, dupError);

  EListError = class(EExternalException)
  public
    constructor Create(const Message: string); override;
  end;

  EStringListError = class(EExternalException)
  public
    constructor Create(const Message: string); override;
  end;

  TListEnumerator = class;

  /// Script words (object references, pointers); the list keeps no object alive.
  TList = class(TExternalObject)
  private
    function GetCapacity: Integer; external name '|GetCapacity';
    procedure SetCapacity(NewCapacity: Integer); external name '|SetCapacity';
    function GetCount: Integer; external name '|GetCount';
    procedure SetCount(NewCount: Integer); external name '|SetCount';
    function GetItems(Index: Integer): Pointer; external name '|GetItems';
    procedure SetItems(Index: Integer; Item: Pointer); external name '|SetItems';
  public
    constructor Create; external;
    function Add(Item: Pointer): Integer; external;
    procedure Clear; virtual; external;
    procedure Delete(Index: Integer); external;
    class procedure Error(const Msg: string; Data: Integer); external;
    procedure Exchange(Index1, Index2: Integer); external;
    function Expand: TList; external;
    function Extract(Item: Pointer): Pointer; external;
    function First: Pointer; external;
    function GetEnumerator: TListEnumerator;
    function IndexOf(Item: Pointer): Integer; external;
    procedure Insert(Index: Integer; Item: Pointer); external;
    function Last: Pointer; external;
    procedure Move(CurIndex, NewIndex: Integer); external;
    function Remove(Item: Pointer): Integer; external;
    procedure Pack; external;
    procedure Assign(ListA: TList; AOperator: TListAssignOp; ListB: TList); overload; external;
    procedure Assign(ListA: TList; AOperator: TListAssignOp); overload; external;
    procedure Assign(ListA: TList); overload; external;
    property Capacity: Integer read GetCapacity write SetCapacity;
    property Count: Integer read GetCount write SetCount;
    property Items[Index: Integer]: Pointer read GetItems write SetItems; default;
  end;

  TListEnumerator = class
  private
    FIndex: Integer;
    FList: TList;
  public
    constructor Create(AList: TList);
    function GetCurrent: Pointer;
    function MoveNext: Boolean;
    property Current: Pointer read GetCurrent;
  end;

  /// LockList waits for the lock; a script thread stopped meanwhile ends the wait.
  TThreadList = class(TExternalObject)
  private
    function GetDuplicates: TDuplicates; external name '|GetDuplicates';
    procedure SetDuplicates(Value: TDuplicates); external name '|SetDuplicates';
  public
    constructor Create; external;
    procedure Add(Item: Pointer); external;
    procedure Clear; external;
    function LockList: TList; external;
    procedure Remove(Item: Pointer); external;
    procedure UnlockList; external;
    property Duplicates: TDuplicates read GetDuplicates write SetDuplicates;
  end;

  TStringsEnumerator = class;

  TStrings = class(TPersistent)
  private
    function GetCapacity: Integer; external name '|GetCapacity';
    procedure SetCapacity(NewCapacity: Integer); external name '|SetCapacity';
    function GetCommaText: string; external name '|GetCommaText';
    procedure SetCommaText(const Value: string); external name '|SetCommaText';
    function GetCount: Integer; external name '|GetCount';
    function GetDelimiter: string; external name '|GetDelimiter';
    procedure SetDelimiter(const Value: string); external name '|SetDelimiter';
    function GetDelimitedText: string; external name '|GetDelimitedText';
    procedure SetDelimitedText(const Value: string); external name '|SetDelimitedText';
    function GetNames(Index: Integer): string; external name '|GetNames';
    function GetObjects(Index: Integer): TObject; external name '|GetObjects';
    procedure SetObjects(Index: Integer; AObject: TObject); external name '|SetObjects';
    function GetQuoteChar: string; external name '|GetQuoteChar';
    procedure SetQuoteChar(const Value: string); external name '|SetQuoteChar';
    function GetValues(const Name: string): string; external name '|GetValues';
    procedure SetValues(const Name, Value: string); external name '|SetValues';
    function GetValueFromIndex(Index: Integer): string; external name '|GetValueFromIndex';
    procedure SetValueFromIndex(Index: Integer; const Value: string); external name '|SetValueFromIndex';
    function GetNameValueSeparator: string; external name '|GetNameValueSeparator';
    procedure SetNameValueSeparator(const Value: string); external name '|SetNameValueSeparator';
    function GetStrings(Index: Integer): string; external name '|GetStrings';
    procedure SetStrings(Index: Integer; const S: string); external name '|SetStrings';
    function GetTextProp: string; external name '|GetText';
    procedure SetTextProp(const Value: string); external name '|SetText';
  public
    function Add(const S: string): Integer; external;
    function AddObject(const S: string; AObject: TObject): Integer; external;
    procedure Append(const S: string); external;
    procedure AddStrings(Strings: TStrings); external;
    procedure Assign(Source: TPersistent); external;
    procedure BeginUpdate; external;
    procedure Clear; external;
    procedure Delete(Index: Integer); external;
    procedure EndUpdate; external;
    function Equals(Strings: TStrings): Boolean; external;
    procedure Exchange(Index1, Index2: Integer); external;
    function GetEnumerator: TStringsEnumerator;
    function GetText: string; external;
    function IndexOf(const S: string): Integer; external;
    function IndexOfName(const Name: string): Integer; external;
    function IndexOfObject(AObject: TObject): Integer; external;
    procedure Insert(Index: Integer; const S: string); external;
    procedure InsertObject(Index: Integer; const S: string; AObject: TObject); external;
    /// A byte-order mark (UTF-8, UTF-16) decides the encoding, else Windows-1252.
    procedure LoadFromFile(const FileName: string); external;
    procedure LoadFromStream(Stream: TStream); external;
    procedure Move(CurIndex, NewIndex: Integer); external;
    /// Windows-1252 when every character has a form there, else UTF-8 with a byte-order mark.
    procedure SaveToFile(const FileName: string); external;
    procedure SaveToStream(Stream: TStream); external;
    procedure SetText(const Text: string); external;
    property Capacity: Integer read GetCapacity write SetCapacity;
    /// Items holding the delimiter, a quote, a space or a control character are quoted, inner quotes doubled.
    property CommaText: string read GetCommaText write SetCommaText;
    property Count: Integer read GetCount;
    property Delimiter: string read GetDelimiter write SetDelimiter;
    property DelimitedText: string read GetDelimitedText write SetDelimitedText;
    property Names[Index: Integer]: string read GetNames;
    property Objects[Index: Integer]: TObject read GetObjects write SetObjects;
    property QuoteChar: string read GetQuoteChar write SetQuoteChar;
    property Values[const Name: string]: string read GetValues write SetValues;
    property ValueFromIndex[Index: Integer]: string read GetValueFromIndex write SetValueFromIndex;
    property NameValueSeparator: string read GetNameValueSeparator write SetNameValueSeparator;
    property Strings[Index: Integer]: string read GetStrings write SetStrings; default;
    property Text: string read GetTextProp write SetTextProp;
  end;

  TStringsEnumerator = class
  private
    FIndex: Integer;
    FStrings: TStrings;
  public
    constructor Create(AStrings: TStrings);
    function GetCurrent: string;
    function MoveNext: Boolean;
    property Current: string read GetCurrent;
  end;

  TStringList = class(TStrings)
  private
    function GetDuplicates: TDuplicates; external name '|GetDuplicates';
    procedure SetDuplicates(Value: TDuplicates); external name '|SetDuplicates';
    function GetSorted: Boolean; external name '|GetSorted';
    procedure SetSorted(Value: Boolean); external name '|SetSorted';
    function GetCaseSensitive: Boolean; external name '|GetCaseSensitive';
    procedure SetCaseSensitive(Value: Boolean); external name '|SetCaseSensitive';
    function GetOnChange: TNotifyEvent; external name '|GetOnChange';
    procedure SetOnChange(Value: TNotifyEvent); external name '|SetOnChange';
    function GetOnChanging: TNotifyEvent; external name '|GetOnChanging';
    procedure SetOnChanging(Value: TNotifyEvent); external name '|SetOnChanging';
  public
    constructor Create; external;
    function Add(const S: string): Integer; external;
    function AddObject(const S: string; AObject: TObject): Integer; external;
    procedure Clear; external;
    procedure Delete(Index: Integer); external;
    procedure Exchange(Index1, Index2: Integer); external;
    function Find(const S: string; var Index: Integer): Boolean; external;
    function IndexOf(const S: string): Integer; external;
    procedure Insert(Index: Integer; const S: string); external;
    procedure InsertObject(Index: Integer; const S: string; AObject: TObject); external;
    procedure Sort; external;
    property Duplicates: TDuplicates read GetDuplicates write SetDuplicates;
    property Sorted: Boolean read GetSorted write SetSorted;
    /// False compares as WideStrings.SameText.
    property CaseSensitive: Boolean read GetCaseSensitive write SetCaseSensitive;
    property OnChange: TNotifyEvent read GetOnChange write SetOnChange;
    property OnChanging: TNotifyEvent read GetOnChanging write SetOnChanging;
  end;

  TIntegerListEnumerator = class;
  TInt64ListEnumerator = class;
  TFloatListEnumerator = class;

  /// Sort(True) puts the largest first, Sort(False) the smallest.
  TIntegerList = class(TList)
  private
    function GetItem(Index: Integer): Integer; external;
    procedure SetItem(Index: Integer; Value: Integer); external;
  public
    constructor Create; external;
    function Add(Value: Integer): Integer; external;
    function First: Integer; external;
    function Last: Integer; external;
    function GetEnumerator: TIntegerListEnumerator;
    /// The first index holding the value.
    function IndexOf(Value: Integer): Integer; external;
    procedure Insert(Index: Integer; Value: Integer); external;
    function Remove(Value: Integer): Integer; external;
    procedure Sort(Descending: Boolean); external;
    property Items[Index: Integer]: Integer read GetItem write SetItem; default;
  end;

  TInt64List = class(TList)
  private
    function GetItem(Index: Integer): Int64; external;
    procedure SetItem(Index: Integer; Value: Int64); external;
  public
    constructor Create; external;
    procedure Clear; override; external;
    procedure Delete(Index: Integer); external;
    function Add(Value: Int64): Integer; external;
    function First: Int64; external;
    function Last: Int64; external;
    function GetEnumerator: TInt64ListEnumerator;
    /// The last index holding the value.
    function IndexOf(Value: Int64): Integer; external;
    procedure Insert(Index: Integer; Value: Int64); external;
    function Remove(Value: Int64): Integer; external;
    procedure Sort(Descending: Boolean); external;
    property Items[Index: Integer]: Int64 read GetItem write SetItem; default;
  end;

  /// A not-a-number equals only a not-a-number and sorts last.
  TFloatList = class(TList)
  private
    function GetItem(Index: Integer): Double; external;
    procedure SetItem(Index: Integer; Value: Double); external;
  public
    constructor Create; external;
    procedure Clear; override; external;
    procedure Delete(Index: Integer); external;
    function Add(Value: Double): Integer; external;
    function First: Double; external;
    function Last: Double; external;
    function GetEnumerator: TFloatListEnumerator;
    function IndexOf(Value: Double): Integer; external;
    procedure Insert(Index: Integer; Value: Double); external;
    function Remove(Value: Double): Integer; external;
    procedure Sort(Descending: Boolean); external;
    property Items[Index: Integer]: Double read GetItem write SetItem; default;
  end;

  TIntegerListEnumerator = class
  private
    FIndex: Integer;
    FList: TIntegerList;
  public
    constructor Create(AList: TIntegerList);
    function GetCurrent: Integer;
    function MoveNext: Boolean;
    property Current: Integer read GetCurrent;
  end;

  TInt64ListEnumerator = class
  private
    FIndex: Integer;
    FList: TInt64List;
  public
    constructor Create(AList: TInt64List);
    function GetCurrent: Int64;
    function MoveNext: Boolean;
    property Current: Int64 read GetCurrent;
  end;

  TFloatListEnumerator = class
  private
    FIndex: Integer;
    FList: TFloatList;
  public
    constructor Create(AList: TFloatList);
    function GetCurrent: Double;
    function MoveNext: Boolean;
    property Current: Double read GetCurrent;
  end;

implementation

constructor EListError.Create(const Message: string); begin inherited Create(Message); end;
constructor EStringListError.Create(const Message: string); begin inherited Create(Message); end;

function TList.GetEnumerator: TListEnumerator; begin Result := TListEnumerator.Create(Self); end;
constructor TListEnumerator.Create(AList: TList); begin FIndex := -1; FList := AList; end;
function TListEnumerator.GetCurrent: Pointer; begin Result := FList[FIndex]; end;
function TListEnumerator.MoveNext: Boolean;
begin
  Result := FIndex < FList.Count - 1;
  if Result then Inc(FIndex);
end;

function TStrings.GetEnumerator: TStringsEnumerator; begin Result := TStringsEnumerator.Create(Self); end;
constructor TStringsEnumerator.Create(AStrings: TStrings); begin FIndex := -1; FStrings := AStrings; end;
function TStringsEnumerator.GetCurrent: string; begin Result := FStrings[FIndex]; end;
function TStringsEnumerator.MoveNext: Boolean;
begin
  Result := FIndex < FStrings.Count - 1;
  if Result then Inc(FIndex);
end;

function TIntegerList.GetEnumerator: TIntegerListEnumerator; begin Result := TIntegerListEnumerator.Create(Self); end;
constructor TIntegerListEnumerator.Create(AList: TIntegerList); begin FIndex := -1; FList := AList; end;
function TIntegerListEnumerator.GetCurrent: Integer; begin Result := FList[FIndex]; end;
function TIntegerListEnumerator.MoveNext: Boolean;
begin
  Result := FIndex < FList.Count - 1;
  if Result then Inc(FIndex);
end;

function TInt64List.GetEnumerator: TInt64ListEnumerator; begin Result := TInt64ListEnumerator.Create(Self); end;
constructor TInt64ListEnumerator.Create(AList: TInt64List); begin FIndex := -1; FList := AList; end;
function TInt64ListEnumerator.GetCurrent: Int64; begin Result := FList[FIndex]; end;
function TInt64ListEnumerator.MoveNext: Boolean;
begin
  Result := FIndex < FList.Count - 1;
  if Result then Inc(FIndex);
end;

function TFloatList.GetEnumerator: TFloatListEnumerator; begin Result := TFloatListEnumerator.Create(Self); end;
constructor TFloatListEnumerator.Create(AList: TFloatList); begin FIndex := -1; FList := AList; end;
function TFloatListEnumerator.GetCurrent: Double; begin Result := FList[FIndex]; end;
function TFloatListEnumerator.MoveNext: Boolean;
begin
  Result := FIndex < FList.Count - 1;
  if Result then Inc(FIndex);
end;

end.
)";

// uQelIncCollectionsOrdered: stacks and queues over a pointer list (script only).
inline constexpr std::u16string_view OrderedCollections = uR"(unit System.Collections;

interface

type
  TOrderedList = class
  private
    FList: TList;
  protected
    procedure PushItem(AItem: Pointer); virtual; abstract;
  public
    constructor Create;
    destructor Destroy; override;
    function Count: Integer;
    function AtLeast(ACount: Integer): Boolean;
    function Push(AItem: Pointer): Pointer;
    function Pop: Pointer;
    function Peek: Pointer;
  end;

  /// Last in, first out.
  TStack = class(TOrderedList)
  protected
    procedure PushItem(AItem: Pointer); override;
  end;

  /// First in, first out.
  TQueue = class(TOrderedList)
  protected
    procedure PushItem(AItem: Pointer); override;
  end;

  TObjectStack = class(TStack)
  public
    function Push(AObject: TObject): TObject;
    function Pop: TObject;
    function Peek: TObject;
  end;

  TObjectQueue = class(TQueue)
  public
    function Push(AObject: TObject): TObject;
    function Pop: TObject;
    function Peek: TObject;
  end;

implementation

constructor TOrderedList.Create; begin FList := TList.Create; end;
destructor TOrderedList.Destroy; begin FList.Free; inherited; end;
function TOrderedList.Count: Integer; begin Result := FList.Count; end;
function TOrderedList.AtLeast(ACount: Integer): Boolean; begin Result := FList.Count >= ACount; end;
function TOrderedList.Push(AItem: Pointer): Pointer; begin PushItem(AItem); Result := AItem; end;
function TOrderedList.Peek: Pointer; begin Result := FList[FList.Count - 1]; end;
function TOrderedList.Pop: Pointer;
begin
  Result := Peek;
  FList.Delete(FList.Count - 1);
end;
procedure TStack.PushItem(AItem: Pointer); begin FList.Add(AItem); end;
procedure TQueue.PushItem(AItem: Pointer); begin FList.Insert(0, AItem); end;
function TObjectStack.Push(AObject: TObject): TObject; begin Result := TObject(inherited Push(Pointer(AObject))); end;
function TObjectStack.Pop: TObject; begin Result := TObject(inherited Pop); end;
function TObjectStack.Peek: TObject; begin Result := TObject(inherited Peek); end;
function TObjectQueue.Push(AObject: TObject): TObject; begin Result := TObject(inherited Push(Pointer(AObject))); end;
function TObjectQueue.Pop: TObject; begin Result := TObject(inherited Pop); end;
function TObjectQueue.Peek: TObject; begin Result := TObject(inherited Peek); end;

end.
)";

// uQelIncCollectionUtils: query extensions (script only), and the command line's arguments.
inline constexpr std::u16string_view CollectionUtils = uR"(unit System.Collections;

interface

uses
  System;

type
  TByteArray = array of Byte;
  TPointerArray = array of Pointer;
  TIntegerArray = array of Integer;
  TActionEventArray = array of TNotifyEvent;
  TStringArray = array of string;
  TWideStringArray = array of WideString;

  TStringsHelper = class helper for TStrings
  public
    function Contains(const S: string): Boolean;
    function ToArray: TStringArray;
  end;

  TIntegerListHelper = class helper for TIntegerList
  public
    function Contains(Value: Integer): Boolean;
    function Sum: Int64;
    function ToArray: TIntegerArray;
  end;

  TStringHelper = record helper for string
  public
    /// Cut at every occurrence of Separator.
    function Split(const Separator: string): TStringArray;
  end;

  Environment = class sealed partial
  public
    /// The command line cut at spaces (empty pieces skipped); a piece starting
    /// with a double quote runs to the piece that ends with one, joined by
    /// single spaces, the outer quotes removed.
    class function CommandLineArgs: TStringArray; static;
  end;

implementation

function TStringsHelper.Contains(const S: string): Boolean; begin Result := IndexOf(S) >= 0; end;
function TStringsHelper.ToArray: TStringArray;
var
  I: Integer;
begin
  SetLength(Result, Count);
  for I := 0 to Count - 1 do Result[I] := Strings[I];
end;

function TIntegerListHelper.Contains(Value: Integer): Boolean; begin Result := IndexOf(Value) >= 0; end;
function TIntegerListHelper.Sum: Int64;
var
  I: Integer;
begin
  Result := 0;
  for I := 0 to Count - 1 do Result := Result + Items[I];
end;
function TIntegerListHelper.ToArray: TIntegerArray;
var
  I: Integer;
begin
  SetLength(Result, Count);
  for I := 0 to Count - 1 do Result[I] := Items[I];
end;

function TStringHelper.Split(const Separator: string): TStringArray;
var
  Rest: string;
  P: Integer;
begin
  SetLength(Result, 0);
  Rest := Self;
  P := Pos(Separator, Rest);
  while (Separator <> '') and (P > 0) do
  begin
    SetLength(Result, Length(Result) + 1);
    Result[High(Result)] := Copy(Rest, 1, P - 1);
    Delete(Rest, 1, P + Length(Separator) - 1);
    P := Pos(Separator, Rest);
  end;
  SetLength(Result, Length(Result) + 1);
  Result[High(Result)] := Rest;
end;

class function Environment.CommandLineArgs: TStringArray;
var
  Pieces: TStringArray;
  I: Integer;
  Joined: string;
  Quoted: Boolean;
begin
  SetLength(Result, 0);
  Pieces := string(CommandLine).Split(' ');
  Quoted := False;
  for I := 0 to High(Pieces) do
  begin
    if Pieces[I] = '' then Continue;
    if Quoted then
      Joined := Joined + ' ' + Pieces[I]
    else
    begin
      Joined := Pieces[I];
      Quoted := Joined[1] = '"';
    end;
    if Quoted and ((Length(Joined) < 2) or (Joined[Length(Joined)] <> '"')) then Continue;
    if Quoted then Joined := Copy(Joined, 2, Length(Joined) - 2);
    Quoted := False;
    SetLength(Result, Length(Result) + 1);
    Result[High(Result)] := Joined;
  end;
  if Quoted then
  begin
    SetLength(Result, Length(Result) + 1);
    Result[High(Result)] := Copy(Joined, 2, Length(Joined) - 1);
  end;
end;

end.
)";

// uQelIncDictionary: a string-keyed dictionary (script only).
inline constexpr std::u16string_view Dictionary = uR"(unit System.Collections;

interface

type
  TKeyValuePair = record
    Key: string;
    Value: TObject;
  end;
  TKeyValuePairArray = array of TKeyValuePair;

  TDictionaryEntry = class
  public
    Key: string;
    Value: TObject;
  end;

  /// Keys compared case-sensitively, searched from the last entry.
  TDictionary = class
  private
    FEntries: TList;
    function Find(const Key: string): Integer;
    function GetItem(const Key: string): TObject;
    procedure SetItem(const Key: string; Value: TObject);
  public
    constructor Create;
    destructor Destroy; override;
    procedure Add(const Key: string; Value: TObject);
    procedure RemoveKey(const Key: string);
    function ContainsKey(const Key: string): Boolean;
    function Count: Integer;
    function KeyValues: TKeyValuePairArray;
    property Items[const Key: string]: TObject read GetItem write SetItem; default;
  end;

implementation

constructor TDictionary.Create; begin FEntries := TList.Create; end;
destructor TDictionary.Destroy;
var
  I: Integer;
begin
  for I := 0 to FEntries.Count - 1 do TDictionaryEntry(FEntries[I]).Free;
  FEntries.Free;
  inherited;
end;
function TDictionary.Find(const Key: string): Integer;
begin
  Result := FEntries.Count - 1;
  while (Result >= 0) and (TDictionaryEntry(FEntries[Result]).Key <> Key) do Dec(Result);
end;
function TDictionary.GetItem(const Key: string): TObject;
var
  I: Integer;
begin
  I := Find(Key);
  if I < 0 then raise EListError.Create('The key "' + Key + '" does not exist inside the dictionary');
  Result := TDictionaryEntry(FEntries[I]).Value;
end;
procedure TDictionary.SetItem(const Key: string; Value: TObject);
var
  I: Integer;
begin
  I := Find(Key);
  if I < 0 then Add(Key, Value) else TDictionaryEntry(FEntries[I]).Value := Value;
end;
procedure TDictionary.Add(const Key: string; Value: TObject);
var
  E: TDictionaryEntry;
begin
  if Find(Key) >= 0 then raise EListError.Create('The key "' + Key + '" already existis inside the dictionary');
  E := TDictionaryEntry.Create;
  E.Key := Key;
  E.Value := Value;
  FEntries.Add(E);
end;
procedure TDictionary.RemoveKey(const Key: string);
var
  I: Integer;
begin
  I := Find(Key);
  if I < 0 then raise EListError.Create('The key "' + Key + '" does not exist inside the dictionary');
  TDictionaryEntry(FEntries[I]).Free;
  FEntries.Delete(I);
end;
function TDictionary.ContainsKey(const Key: string): Boolean; begin Result := Find(Key) >= 0; end;
function TDictionary.Count: Integer; begin Result := FEntries.Count; end;
function TDictionary.KeyValues: TKeyValuePairArray;
var
  I: Integer;
begin
  SetLength(Result, FEntries.Count);
  for I := 0 to FEntries.Count - 1 do
  begin
    Result[I].Key := TDictionaryEntry(FEntries[I]).Key;
    Result[I].Value := TDictionaryEntry(FEntries[I]).Value;
  end;
end;

end.
)";

}  // namespace vesk::QelLibSources
