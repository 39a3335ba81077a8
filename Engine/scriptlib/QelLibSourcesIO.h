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
  TOrderedListEnumerator = class;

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
    function GetEnumerator: TOrderedListEnumerator;
  end;

  /// Pops as it goes: enumerating an ordered list empties it.
  TOrderedListEnumerator = class
  private
    FList: TOrderedList;
    FCurrent: Pointer;
  public
    constructor Create(AList: TOrderedList);
    function MoveNext: Boolean;
    property Current: Pointer read FCurrent;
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
function TOrderedList.GetEnumerator: TOrderedListEnumerator; begin Result := TOrderedListEnumerator.Create(Self); end;
constructor TOrderedListEnumerator.Create(AList: TOrderedList); begin FList := AList; end;
function TOrderedListEnumerator.MoveNext: Boolean;
begin
  Result := FList.Count > 0;
  if Result then FCurrent := FList.Pop;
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

// uQelIncCollectionUtils: query extensions (script only) for the lists, arrays
// and strings, the command line's arguments, array overloads of the console's
// Write and WriteLine and Concat for the string modules.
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

  TPointerPredicate = function(Item: Pointer): Boolean;
  TPointerComparison = function(A, B: Pointer): Integer;
  TPointerAction = procedure(Item: Pointer);
  TIntegerPredicate = function(Item: Integer): Boolean;
  TIntegerComparison = function(A, B: Integer): Integer;
  TIntegerAction = procedure(Item: Integer);
  TStringPredicate = function(const Item: string): Boolean;
  TStringComparison = function(const A, B: string): Integer;
  TStringAction = procedure(const Item: string);
  TWideStringPredicate = function(const Item: WideString): Boolean;
  TWideStringComparison = function(const A, B: WideString): Integer;
  TWideStringAction = procedure(const Item: WideString);
  TCharPredicate = function(Item: Char): Boolean;
  TCharComparison = function(A, B: Char): Integer;
  TCharAction = procedure(Item: Char);
  TWideCharPredicate = function(Item: WideChar): Boolean;
  TWideCharComparison = function(A, B: WideChar): Integer;
  TWideCharAction = procedure(Item: WideChar);

  TListQuery = class helper for TList
  public
    function Where(Predicate: TPointerPredicate): TPointerArray;
    function CountOf(Predicate: TPointerPredicate): Integer;
    procedure Enumerate(Action: TPointerAction);
    function Any(Predicate: TPointerPredicate): Boolean;
    function Contains(Value: Pointer): Boolean; overload;
    function Contains(Value: Pointer; Comparison: TPointerComparison): Boolean; overload;
    function Distinct: TPointerArray;
    function Reverse: TPointerArray;
    /// A bubble sort over a copy: equal items keep their order.
    function Sort(Comparison: TPointerComparison): TPointerArray;
    function ToArray: TPointerArray;
    function ToList: TList;
    function ToThreadList: TThreadList;
  end;

  TPointerArrayQuery = record helper for TPointerArray
  public
    function Where(Predicate: TPointerPredicate): TPointerArray;
    function CountOf(Predicate: TPointerPredicate): Integer;
    procedure Enumerate(Action: TPointerAction);
    function Any(Predicate: TPointerPredicate): Boolean;
    function Contains(Value: Pointer): Boolean; overload;
    function Contains(Value: Pointer; Comparison: TPointerComparison): Boolean; overload;
    function Distinct: TPointerArray;
    function Reverse: TPointerArray;
    function First: Pointer;
    function Last: Pointer;
    function IndexOf(Value: Pointer): Integer;
    /// A bubble sort over a copy: equal items keep their order.
    function Sort(Comparison: TPointerComparison): TPointerArray;
    function ToArray: TPointerArray;
    function ToList: TList;
    function ToThreadList: TThreadList;
  end;

  TIntegerListQuery = class helper for TIntegerList
  public
    function Where(Predicate: TIntegerPredicate): TIntegerArray;
    function CountOf(Predicate: TIntegerPredicate): Integer;
    procedure Enumerate(Action: TIntegerAction);
    function Any(Predicate: TIntegerPredicate): Boolean;
    function Contains(Value: Integer): Boolean; overload;
    function Contains(Value: Integer; Comparison: TIntegerComparison): Boolean; overload;
    function Distinct: TIntegerArray;
    function Reverse: TIntegerArray;
    function Min: Integer;
    function Max: Integer;
    function Sum: Int64;
    /// A bubble sort over a copy: equal items keep their order.
    function Sort(Comparison: TIntegerComparison): TIntegerArray;
    function ToArray: TIntegerArray;
    function ToList: TIntegerList;
  end;

  TIntegerArrayQuery = record helper for TIntegerArray
  public
    function Where(Predicate: TIntegerPredicate): TIntegerArray;
    function CountOf(Predicate: TIntegerPredicate): Integer;
    procedure Enumerate(Action: TIntegerAction);
    function Any(Predicate: TIntegerPredicate): Boolean;
    function Contains(Value: Integer): Boolean; overload;
    function Contains(Value: Integer; Comparison: TIntegerComparison): Boolean; overload;
    function Distinct: TIntegerArray;
    function Reverse: TIntegerArray;
    function Min: Integer;
    function Max: Integer;
    function Sum: Int64;
    function First: Integer;
    function Last: Integer;
    function IndexOf(Value: Integer): Integer;
    /// A bubble sort over a copy: equal items keep their order.
    function Sort(Comparison: TIntegerComparison): TIntegerArray;
    function ToArray: TIntegerArray;
    function ToList: TIntegerList;
  end;

  TStringsQuery = class helper for TStrings
  public
    function Where(Predicate: TStringPredicate): TStringArray;
    function CountOf(Predicate: TStringPredicate): Integer;
    procedure Enumerate(Action: TStringAction);
    function Any(Predicate: TStringPredicate): Boolean;
    function Contains(const Value: string): Boolean; overload;
    function Contains(const Value: string; Comparison: TStringComparison): Boolean; overload;
    function Distinct: TStringArray;
    function Reverse: TStringArray;
    function Min: string;
    function Max: string;
    function First: string;
    function Last: string;
    /// A bubble sort over a copy: equal items keep their order.
    function Sort(Comparison: TStringComparison): TStringArray;
    function ToArray: TStringArray;
    function ToList: TStringList;
    function Concat(const Separator: string): string;
  end;

  TStringArrayQuery = record helper for TStringArray
  public
    function Where(Predicate: TStringPredicate): TStringArray;
    function CountOf(Predicate: TStringPredicate): Integer;
    procedure Enumerate(Action: TStringAction);
    function Any(Predicate: TStringPredicate): Boolean;
    function Contains(const Value: string): Boolean; overload;
    function Contains(const Value: string; Comparison: TStringComparison): Boolean; overload;
    function Distinct: TStringArray;
    function Reverse: TStringArray;
    function Min: string;
    function Max: string;
    function First: string;
    function Last: string;
    function IndexOf(const Value: string): Integer;
    /// A bubble sort over a copy: equal items keep their order.
    function Sort(Comparison: TStringComparison): TStringArray;
    function ToArray: TStringArray;
    function ToList: TStringList;
    function Concat(const Separator: string): string;
  end;

  TWideStringArrayQuery = record helper for TWideStringArray
  public
    function Where(Predicate: TWideStringPredicate): TWideStringArray;
    function CountOf(Predicate: TWideStringPredicate): Integer;
    procedure Enumerate(Action: TWideStringAction);
    function Any(Predicate: TWideStringPredicate): Boolean;
    function Contains(const Value: WideString): Boolean; overload;
    function Contains(const Value: WideString; Comparison: TWideStringComparison): Boolean; overload;
    function Distinct: TWideStringArray;
    function Reverse: TWideStringArray;
    function Min: WideString;
    function Max: WideString;
    function First: WideString;
    function Last: WideString;
    function IndexOf(const Value: WideString): Integer;
    /// A bubble sort over a copy: equal items keep their order.
    function Sort(Comparison: TWideStringComparison): TWideStringArray;
    function ToArray: TWideStringArray;
    function ToList: TStringList;
    function Concat(const Separator: WideString): WideString;
  end;

  TStringQuery = record helper for string
  public
    function Where(Predicate: TCharPredicate): string;
    function CountOf(Predicate: TCharPredicate): Integer;
    procedure Enumerate(Action: TCharAction);
    function Any(Predicate: TCharPredicate): Boolean;
    function Contains(Value: Char): Boolean; overload;
    function Contains(Value: Char; Comparison: TCharComparison): Boolean; overload;
    function Distinct: string;
    function Reverse: string;
    function Min: Char;
    function Max: Char;
    function First: Char;
    function Last: Char;
    /// From 0, as every query counts; -1 when absent.
    function IndexOf(Value: Char): Integer;
    /// A bubble sort over a copy: equal items keep their order.
    function Sort(Comparison: TCharComparison): string;
    function ToArray: string;
    /// Cut at every occurrence of Separator.
    function Split(const Separator: string): TStringArray;
  end;

  TWideStringQuery = record helper for WideString
  public
    function Where(Predicate: TWideCharPredicate): WideString;
    function CountOf(Predicate: TWideCharPredicate): Integer;
    procedure Enumerate(Action: TWideCharAction);
    function Any(Predicate: TWideCharPredicate): Boolean;
    function Contains(Value: WideChar): Boolean; overload;
    function Contains(Value: WideChar; Comparison: TWideCharComparison): Boolean; overload;
    function Distinct: WideString;
    function Reverse: WideString;
    function Min: WideChar;
    function Max: WideChar;
    function First: WideChar;
    function Last: WideChar;
    /// From 0, as every query counts; -1 when absent.
    function IndexOf(Value: WideChar): Integer;
    /// A bubble sort over a copy: equal items keep their order.
    function Sort(Comparison: TWideCharComparison): WideString;
    function ToArray: WideString;
    /// Cut at every occurrence of Separator.
    function Split(const Separator: WideString): TWideStringArray;
  end;

  /// Every member of the pointer list's query, the list locked meanwhile.
  TThreadListQuery = class helper for TThreadList
  public
    function Where(Predicate: TPointerPredicate): TPointerArray;
    function CountOf(Predicate: TPointerPredicate): Integer;
    procedure Enumerate(Action: TPointerAction);
    function Any(Predicate: TPointerPredicate): Boolean;
    function Contains(Value: Pointer): Boolean; overload;
    function Contains(Value: Pointer; Comparison: TPointerComparison): Boolean; overload;
    function Distinct: TPointerArray;
    function Reverse: TPointerArray;
    function First: Pointer;
    function Last: Pointer;
    function IndexOf(Value: Pointer): Integer;
    function Sort(Comparison: TPointerComparison): TPointerArray;
    function ToArray: TPointerArray;
    function ToList: TList;
    function ToThreadList: TThreadList;
  end;

  Environment = class sealed partial
  public
    /// The command line cut at spaces (empty pieces skipped); a piece starting
    /// with a double quote runs to the piece that ends with one, joined by
    /// single spaces, the outer quotes removed.
    class function CommandLineArgs: TStringArray; static;
  end;

  Console = class sealed partial
  public
    class procedure Write(const Values: TStringArray); overload; static;
    class procedure WriteLine(const Values: TStringArray); overload; static;
    class procedure Write(const Values: TIntegerArray); overload; static;
    class procedure WriteLine(const Values: TIntegerArray); overload; static;
  end;

  TStringsConcat = class helper for Strings
  public
    class function Concat(const Values: TStringArray; const Separator: string = ''): string; static;
  end;

  TWideStringsConcat = class helper for WideStrings
  public
    class function Concat(const Values: TWideStringArray; const Separator: WideString = ''): WideString; static;
  end;

implementation

function TListQuery.ToArray: TPointerArray;
var
  I: Integer;
begin
  SetLength(Result, Count);
  for I := 0 to Count - 1 do Result[I] := Items[I];
end;
function TListQuery.Where(Predicate: TPointerPredicate): TPointerArray; begin Result := ToArray.Where(Predicate); end;
function TListQuery.CountOf(Predicate: TPointerPredicate): Integer; begin Result := ToArray.CountOf(Predicate); end;
procedure TListQuery.Enumerate(Action: TPointerAction); begin ToArray.Enumerate(Action); end;
function TListQuery.Any(Predicate: TPointerPredicate): Boolean; begin Result := ToArray.Any(Predicate); end;
function TListQuery.Contains(Value: Pointer): Boolean; begin Result := ToArray.Contains(Value); end;
function TListQuery.Contains(Value: Pointer; Comparison: TPointerComparison): Boolean; begin Result := ToArray.Contains(Value, Comparison); end;
function TListQuery.Distinct: TPointerArray; begin Result := ToArray.Distinct; end;
function TListQuery.Reverse: TPointerArray; begin Result := ToArray.Reverse; end;
function TListQuery.Sort(Comparison: TPointerComparison): TPointerArray; begin Result := ToArray.Sort(Comparison); end;
function TListQuery.ToList: TList; begin Result := ToArray.ToList; end;
function TListQuery.ToThreadList: TThreadList; begin Result := ToArray.ToThreadList; end;

function TPointerArrayQuery.Where(Predicate: TPointerPredicate): TPointerArray;
var
  I: Integer;
begin
  SetLength(Result, 0);
  for I := 0 to Length(Self) - 1 do
    if Predicate(Self[I]) then
    begin
      SetLength(Result, Length(Result) + 1);
      Result[High(Result)] := Self[I];
    end;
end;
function TPointerArrayQuery.CountOf(Predicate: TPointerPredicate): Integer;
var
  I: Integer;
begin
  Result := 0;
  for I := 0 to Length(Self) - 1 do
    if Predicate(Self[I]) then Inc(Result);
end;
procedure TPointerArrayQuery.Enumerate(Action: TPointerAction);
var
  I: Integer;
begin
  for I := 0 to Length(Self) - 1 do Action(Self[I]);
end;
function TPointerArrayQuery.Any(Predicate: TPointerPredicate): Boolean;
var
  I: Integer;
begin
  Result := False;
  for I := 0 to Length(Self) - 1 do
    if Predicate(Self[I]) then Exit(True);
end;
function TPointerArrayQuery.Contains(Value: Pointer): Boolean;
var
  I: Integer;
begin
  Result := False;
  for I := 0 to Length(Self) - 1 do
    if Self[I] = Value then Exit(True);
end;
function TPointerArrayQuery.Contains(Value: Pointer; Comparison: TPointerComparison): Boolean;
var
  I: Integer;
begin
  Result := False;
  for I := 0 to Length(Self) - 1 do
    if Comparison(Self[I], Value) = 0 then Exit(True);
end;
function TPointerArrayQuery.Distinct: TPointerArray;
var
  I, J: Integer;
  Seen: Boolean;
begin
  SetLength(Result, 0);
  for I := 0 to Length(Self) - 1 do
  begin
    Seen := False;
    for J := 0 to I - 1 do
      if Self[J] = Self[I] then Seen := True;
    if not Seen then
    begin
      SetLength(Result, Length(Result) + 1);
      Result[High(Result)] := Self[I];
    end;
  end;
end;
function TPointerArrayQuery.Reverse: TPointerArray;
var
  I: Integer;
begin
  SetLength(Result, 0);
  for I := Length(Self) - 1 downto 0 do
  begin
    SetLength(Result, Length(Result) + 1);
      Result[High(Result)] := Self[I];
  end;
end;
function TPointerArrayQuery.First: Pointer;
begin
  if Length(Self) = 0 then raise EListError.Create('List index out of bounds (0)');
  Result := Self[0];
end;
function TPointerArrayQuery.Last: Pointer;
begin
  if Length(Self) = 0 then raise EListError.Create('List index out of bounds (0)');
  Result := Self[Length(Self) - 1];
end;
function TPointerArrayQuery.IndexOf(Value: Pointer): Integer;
var
  I: Integer;
begin
  Result := -1;
  for I := 0 to Length(Self) - 1 do
    if Self[I] = Value then Exit(I);
end;
function TPointerArrayQuery.Sort(Comparison: TPointerComparison): TPointerArray;
var
  I, N: Integer;
  Swapped: Boolean;
  Held: Pointer;
begin
  Result := ToArray;
  N := Length(Result);
  repeat
    Swapped := False;
    for I := 0 to N - 2 do
      if Comparison(Result[I], Result[I + 1]) > 0 then
      begin
        Held := Result[I];
        Result[I] := Result[I + 1];
        Result[I + 1] := Held;
        Swapped := True;
      end;
    Dec(N);
  until not Swapped;
end;
function TPointerArrayQuery.ToArray: TPointerArray;
var
  I: Integer;
begin
  SetLength(Result, Length(Self));
  for I := 0 to Length(Self) - 1 do Result[I] := Self[I];
end;
function TPointerArrayQuery.ToList: TList;
var
  I: Integer;
begin
  Result := TList.Create;
  for I := 0 to Length(Self) - 1 do Result.Add(Self[I]);
end;
function TPointerArrayQuery.ToThreadList: TThreadList;
var
  I: Integer;
begin
  Result := TThreadList.Create;
  Result.Duplicates := dupAccept;
  for I := 0 to Length(Self) - 1 do Result.Add(Self[I]);
end;

function TIntegerListQuery.ToArray: TIntegerArray;
var
  I: Integer;
begin
  SetLength(Result, Count);
  for I := 0 to Count - 1 do Result[I] := Items[I];
end;
function TIntegerListQuery.Where(Predicate: TIntegerPredicate): TIntegerArray; begin Result := ToArray.Where(Predicate); end;
function TIntegerListQuery.CountOf(Predicate: TIntegerPredicate): Integer; begin Result := ToArray.CountOf(Predicate); end;
procedure TIntegerListQuery.Enumerate(Action: TIntegerAction); begin ToArray.Enumerate(Action); end;
function TIntegerListQuery.Any(Predicate: TIntegerPredicate): Boolean; begin Result := ToArray.Any(Predicate); end;
function TIntegerListQuery.Contains(Value: Integer): Boolean; begin Result := ToArray.Contains(Value); end;
function TIntegerListQuery.Contains(Value: Integer; Comparison: TIntegerComparison): Boolean; begin Result := ToArray.Contains(Value, Comparison); end;
function TIntegerListQuery.Distinct: TIntegerArray; begin Result := ToArray.Distinct; end;
function TIntegerListQuery.Reverse: TIntegerArray; begin Result := ToArray.Reverse; end;
function TIntegerListQuery.Min: Integer; begin Result := ToArray.Min; end;
function TIntegerListQuery.Max: Integer; begin Result := ToArray.Max; end;
function TIntegerListQuery.Sum: Int64; begin Result := ToArray.Sum; end;
function TIntegerListQuery.Sort(Comparison: TIntegerComparison): TIntegerArray; begin Result := ToArray.Sort(Comparison); end;
function TIntegerListQuery.ToList: TIntegerList; begin Result := ToArray.ToList; end;

function TIntegerArrayQuery.Where(Predicate: TIntegerPredicate): TIntegerArray;
var
  I: Integer;
begin
  SetLength(Result, 0);
  for I := 0 to Length(Self) - 1 do
    if Predicate(Self[I]) then
    begin
      SetLength(Result, Length(Result) + 1);
      Result[High(Result)] := Self[I];
    end;
end;
function TIntegerArrayQuery.CountOf(Predicate: TIntegerPredicate): Integer;
var
  I: Integer;
begin
  Result := 0;
  for I := 0 to Length(Self) - 1 do
    if Predicate(Self[I]) then Inc(Result);
end;
procedure TIntegerArrayQuery.Enumerate(Action: TIntegerAction);
var
  I: Integer;
begin
  for I := 0 to Length(Self) - 1 do Action(Self[I]);
end;
function TIntegerArrayQuery.Any(Predicate: TIntegerPredicate): Boolean;
var
  I: Integer;
begin
  Result := False;
  for I := 0 to Length(Self) - 1 do
    if Predicate(Self[I]) then Exit(True);
end;
function TIntegerArrayQuery.Contains(Value: Integer): Boolean;
var
  I: Integer;
begin
  Result := False;
  for I := 0 to Length(Self) - 1 do
    if Self[I] = Value then Exit(True);
end;
function TIntegerArrayQuery.Contains(Value: Integer; Comparison: TIntegerComparison): Boolean;
var
  I: Integer;
begin
  Result := False;
  for I := 0 to Length(Self) - 1 do
    if Comparison(Self[I], Value) = 0 then Exit(True);
end;
function TIntegerArrayQuery.Distinct: TIntegerArray;
var
  I, J: Integer;
  Seen: Boolean;
begin
  SetLength(Result, 0);
  for I := 0 to Length(Self) - 1 do
  begin
    Seen := False;
    for J := 0 to I - 1 do
      if Self[J] = Self[I] then Seen := True;
    if not Seen then
    begin
      SetLength(Result, Length(Result) + 1);
      Result[High(Result)] := Self[I];
    end;
  end;
end;
function TIntegerArrayQuery.Reverse: TIntegerArray;
var
  I: Integer;
begin
  SetLength(Result, 0);
  for I := Length(Self) - 1 downto 0 do
  begin
    SetLength(Result, Length(Result) + 1);
      Result[High(Result)] := Self[I];
  end;
end;
function TIntegerArrayQuery.Min: Integer;
var
  I: Integer;
begin
  if Length(Self) = 0 then raise EListError.Create('List index out of bounds (0)');
  Result := Self[0];
  for I := 1 to Length(Self) - 1 do
    if Self[I] < Result then Result := Self[I];
end;
function TIntegerArrayQuery.Max: Integer;
var
  I: Integer;
begin
  if Length(Self) = 0 then raise EListError.Create('List index out of bounds (0)');
  Result := Self[0];
  for I := 1 to Length(Self) - 1 do
    if Self[I] > Result then Result := Self[I];
end;
function TIntegerArrayQuery.Sum: Int64;
var
  I: Integer;
begin
  Result := 0;
  for I := 0 to Length(Self) - 1 do Result := Result + Self[I];
end;
function TIntegerArrayQuery.First: Integer;
begin
  if Length(Self) = 0 then raise EListError.Create('List index out of bounds (0)');
  Result := Self[0];
end;
function TIntegerArrayQuery.Last: Integer;
begin
  if Length(Self) = 0 then raise EListError.Create('List index out of bounds (0)');
  Result := Self[Length(Self) - 1];
end;
function TIntegerArrayQuery.IndexOf(Value: Integer): Integer;
var
  I: Integer;
begin
  Result := -1;
  for I := 0 to Length(Self) - 1 do
    if Self[I] = Value then Exit(I);
end;
function TIntegerArrayQuery.Sort(Comparison: TIntegerComparison): TIntegerArray;
var
  I, N: Integer;
  Swapped: Boolean;
  Held: Integer;
begin
  Result := ToArray;
  N := Length(Result);
  repeat
    Swapped := False;
    for I := 0 to N - 2 do
      if Comparison(Result[I], Result[I + 1]) > 0 then
      begin
        Held := Result[I];
        Result[I] := Result[I + 1];
        Result[I + 1] := Held;
        Swapped := True;
      end;
    Dec(N);
  until not Swapped;
end;
function TIntegerArrayQuery.ToArray: TIntegerArray;
var
  I: Integer;
begin
  SetLength(Result, Length(Self));
  for I := 0 to Length(Self) - 1 do Result[I] := Self[I];
end;
function TIntegerArrayQuery.ToList: TIntegerList;
var
  I: Integer;
begin
  Result := TIntegerList.Create;
  for I := 0 to Length(Self) - 1 do Result.Add(Self[I]);
end;

function TStringsQuery.ToArray: TStringArray;
var
  I: Integer;
begin
  SetLength(Result, Count);
  for I := 0 to Count - 1 do Result[I] := Strings[I];
end;
function TStringsQuery.Where(Predicate: TStringPredicate): TStringArray; begin Result := ToArray.Where(Predicate); end;
function TStringsQuery.CountOf(Predicate: TStringPredicate): Integer; begin Result := ToArray.CountOf(Predicate); end;
procedure TStringsQuery.Enumerate(Action: TStringAction); begin ToArray.Enumerate(Action); end;
function TStringsQuery.Any(Predicate: TStringPredicate): Boolean; begin Result := ToArray.Any(Predicate); end;
function TStringsQuery.Contains(const Value: string): Boolean; begin Result := ToArray.Contains(Value); end;
function TStringsQuery.Contains(const Value: string; Comparison: TStringComparison): Boolean; begin Result := ToArray.Contains(Value, Comparison); end;
function TStringsQuery.Distinct: TStringArray; begin Result := ToArray.Distinct; end;
function TStringsQuery.Reverse: TStringArray; begin Result := ToArray.Reverse; end;
function TStringsQuery.Min: string; begin Result := ToArray.Min; end;
function TStringsQuery.Max: string; begin Result := ToArray.Max; end;
function TStringsQuery.First: string; begin Result := ToArray.First; end;
function TStringsQuery.Last: string; begin Result := ToArray.Last; end;
function TStringsQuery.Sort(Comparison: TStringComparison): TStringArray; begin Result := ToArray.Sort(Comparison); end;
function TStringsQuery.ToList: TStringList; begin Result := ToArray.ToList; end;
function TStringsQuery.Concat(const Separator: string): string; begin Result := ToArray.Concat(Separator); end;

function TStringArrayQuery.Where(Predicate: TStringPredicate): TStringArray;
var
  I: Integer;
begin
  SetLength(Result, 0);
  for I := 0 to Length(Self) - 1 do
    if Predicate(Self[I]) then
    begin
      SetLength(Result, Length(Result) + 1);
      Result[High(Result)] := Self[I];
    end;
end;
function TStringArrayQuery.CountOf(Predicate: TStringPredicate): Integer;
var
  I: Integer;
begin
  Result := 0;
  for I := 0 to Length(Self) - 1 do
    if Predicate(Self[I]) then Inc(Result);
end;
procedure TStringArrayQuery.Enumerate(Action: TStringAction);
var
  I: Integer;
begin
  for I := 0 to Length(Self) - 1 do Action(Self[I]);
end;
function TStringArrayQuery.Any(Predicate: TStringPredicate): Boolean;
var
  I: Integer;
begin
  Result := False;
  for I := 0 to Length(Self) - 1 do
    if Predicate(Self[I]) then Exit(True);
end;
function TStringArrayQuery.Contains(const Value: string): Boolean;
var
  I: Integer;
begin
  Result := False;
  for I := 0 to Length(Self) - 1 do
    if Self[I] = Value then Exit(True);
end;
function TStringArrayQuery.Contains(const Value: string; Comparison: TStringComparison): Boolean;
var
  I: Integer;
begin
  Result := False;
  for I := 0 to Length(Self) - 1 do
    if Comparison(Self[I], Value) = 0 then Exit(True);
end;
function TStringArrayQuery.Distinct: TStringArray;
var
  I, J: Integer;
  Seen: Boolean;
begin
  SetLength(Result, 0);
  for I := 0 to Length(Self) - 1 do
  begin
    Seen := False;
    for J := 0 to I - 1 do
      if Self[J] = Self[I] then Seen := True;
    if not Seen then
    begin
      SetLength(Result, Length(Result) + 1);
      Result[High(Result)] := Self[I];
    end;
  end;
end;
function TStringArrayQuery.Reverse: TStringArray;
var
  I: Integer;
begin
  SetLength(Result, 0);
  for I := Length(Self) - 1 downto 0 do
  begin
    SetLength(Result, Length(Result) + 1);
      Result[High(Result)] := Self[I];
  end;
end;
function TStringArrayQuery.Min: string;
var
  I: Integer;
begin
  if Length(Self) = 0 then raise EListError.Create('List index out of bounds (0)');
  Result := Self[0];
  for I := 1 to Length(Self) - 1 do
    if Self[I] < Result then Result := Self[I];
end;
function TStringArrayQuery.Max: string;
var
  I: Integer;
begin
  if Length(Self) = 0 then raise EListError.Create('List index out of bounds (0)');
  Result := Self[0];
  for I := 1 to Length(Self) - 1 do
    if Self[I] > Result then Result := Self[I];
end;
function TStringArrayQuery.First: string;
begin
  if Length(Self) = 0 then raise EListError.Create('List index out of bounds (0)');
  Result := Self[0];
end;
function TStringArrayQuery.Last: string;
begin
  if Length(Self) = 0 then raise EListError.Create('List index out of bounds (0)');
  Result := Self[Length(Self) - 1];
end;
function TStringArrayQuery.IndexOf(const Value: string): Integer;
var
  I: Integer;
begin
  Result := -1;
  for I := 0 to Length(Self) - 1 do
    if Self[I] = Value then Exit(I);
end;
function TStringArrayQuery.Sort(Comparison: TStringComparison): TStringArray;
var
  I, N: Integer;
  Swapped: Boolean;
  Held: string;
begin
  Result := ToArray;
  N := Length(Result);
  repeat
    Swapped := False;
    for I := 0 to N - 2 do
      if Comparison(Result[I], Result[I + 1]) > 0 then
      begin
        Held := Result[I];
        Result[I] := Result[I + 1];
        Result[I + 1] := Held;
        Swapped := True;
      end;
    Dec(N);
  until not Swapped;
end;
function TStringArrayQuery.ToArray: TStringArray;
var
  I: Integer;
begin
  SetLength(Result, Length(Self));
  for I := 0 to Length(Self) - 1 do Result[I] := Self[I];
end;
function TStringArrayQuery.ToList: TStringList;
var
  I: Integer;
begin
  Result := TStringList.Create;
  for I := 0 to Length(Self) - 1 do Result.Add(Self[I]);
end;
function TStringArrayQuery.Concat(const Separator: string): string;
var
  I: Integer;
begin
  Result := '';
  for I := 0 to Length(Self) - 1 do
    if I = 0 then Result := Self[I] else Result := Result + Separator + Self[I];
end;

function TWideStringArrayQuery.Where(Predicate: TWideStringPredicate): TWideStringArray;
var
  I: Integer;
begin
  SetLength(Result, 0);
  for I := 0 to Length(Self) - 1 do
    if Predicate(Self[I]) then
    begin
      SetLength(Result, Length(Result) + 1);
      Result[High(Result)] := Self[I];
    end;
end;
function TWideStringArrayQuery.CountOf(Predicate: TWideStringPredicate): Integer;
var
  I: Integer;
begin
  Result := 0;
  for I := 0 to Length(Self) - 1 do
    if Predicate(Self[I]) then Inc(Result);
end;
procedure TWideStringArrayQuery.Enumerate(Action: TWideStringAction);
var
  I: Integer;
begin
  for I := 0 to Length(Self) - 1 do Action(Self[I]);
end;
function TWideStringArrayQuery.Any(Predicate: TWideStringPredicate): Boolean;
var
  I: Integer;
begin
  Result := False;
  for I := 0 to Length(Self) - 1 do
    if Predicate(Self[I]) then Exit(True);
end;
function TWideStringArrayQuery.Contains(const Value: WideString): Boolean;
var
  I: Integer;
begin
  Result := False;
  for I := 0 to Length(Self) - 1 do
    if Self[I] = Value then Exit(True);
end;
function TWideStringArrayQuery.Contains(const Value: WideString; Comparison: TWideStringComparison): Boolean;
var
  I: Integer;
begin
  Result := False;
  for I := 0 to Length(Self) - 1 do
    if Comparison(Self[I], Value) = 0 then Exit(True);
end;
function TWideStringArrayQuery.Distinct: TWideStringArray;
var
  I, J: Integer;
  Seen: Boolean;
begin
  SetLength(Result, 0);
  for I := 0 to Length(Self) - 1 do
  begin
    Seen := False;
    for J := 0 to I - 1 do
      if Self[J] = Self[I] then Seen := True;
    if not Seen then
    begin
      SetLength(Result, Length(Result) + 1);
      Result[High(Result)] := Self[I];
    end;
  end;
end;
function TWideStringArrayQuery.Reverse: TWideStringArray;
var
  I: Integer;
begin
  SetLength(Result, 0);
  for I := Length(Self) - 1 downto 0 do
  begin
    SetLength(Result, Length(Result) + 1);
      Result[High(Result)] := Self[I];
  end;
end;
function TWideStringArrayQuery.Min: WideString;
var
  I: Integer;
begin
  if Length(Self) = 0 then raise EListError.Create('List index out of bounds (0)');
  Result := Self[0];
  for I := 1 to Length(Self) - 1 do
    if Self[I] < Result then Result := Self[I];
end;
function TWideStringArrayQuery.Max: WideString;
var
  I: Integer;
begin
  if Length(Self) = 0 then raise EListError.Create('List index out of bounds (0)');
  Result := Self[0];
  for I := 1 to Length(Self) - 1 do
    if Self[I] > Result then Result := Self[I];
end;
function TWideStringArrayQuery.First: WideString;
begin
  if Length(Self) = 0 then raise EListError.Create('List index out of bounds (0)');
  Result := Self[0];
end;
function TWideStringArrayQuery.Last: WideString;
begin
  if Length(Self) = 0 then raise EListError.Create('List index out of bounds (0)');
  Result := Self[Length(Self) - 1];
end;
function TWideStringArrayQuery.IndexOf(const Value: WideString): Integer;
var
  I: Integer;
begin
  Result := -1;
  for I := 0 to Length(Self) - 1 do
    if Self[I] = Value then Exit(I);
end;
function TWideStringArrayQuery.Sort(Comparison: TWideStringComparison): TWideStringArray;
var
  I, N: Integer;
  Swapped: Boolean;
  Held: WideString;
begin
  Result := ToArray;
  N := Length(Result);
  repeat
    Swapped := False;
    for I := 0 to N - 2 do
      if Comparison(Result[I], Result[I + 1]) > 0 then
      begin
        Held := Result[I];
        Result[I] := Result[I + 1];
        Result[I + 1] := Held;
        Swapped := True;
      end;
    Dec(N);
  until not Swapped;
end;
function TWideStringArrayQuery.ToArray: TWideStringArray;
var
  I: Integer;
begin
  SetLength(Result, Length(Self));
  for I := 0 to Length(Self) - 1 do Result[I] := Self[I];
end;
function TWideStringArrayQuery.ToList: TStringList;
var
  I: Integer;
begin
  Result := TStringList.Create;
  for I := 0 to Length(Self) - 1 do Result.Add(Self[I]);
end;
function TWideStringArrayQuery.Concat(const Separator: WideString): WideString;
var
  I: Integer;
begin
  Result := '';
  for I := 0 to Length(Self) - 1 do
    if I = 0 then Result := Self[I] else Result := Result + Separator + Self[I];
end;

function TStringQuery.Where(Predicate: TCharPredicate): string;
var
  I: Integer;
begin
  Result := '';
  for I := 0 to Length(Self) - 1 do
    if Predicate(Self[I + 1]) then
    begin
      Result := Result + Self[I + 1];
    end;
end;
function TStringQuery.CountOf(Predicate: TCharPredicate): Integer;
var
  I: Integer;
begin
  Result := 0;
  for I := 0 to Length(Self) - 1 do
    if Predicate(Self[I + 1]) then Inc(Result);
end;
procedure TStringQuery.Enumerate(Action: TCharAction);
var
  I: Integer;
begin
  for I := 0 to Length(Self) - 1 do Action(Self[I + 1]);
end;
function TStringQuery.Any(Predicate: TCharPredicate): Boolean;
var
  I: Integer;
begin
  Result := False;
  for I := 0 to Length(Self) - 1 do
    if Predicate(Self[I + 1]) then Exit(True);
end;
function TStringQuery.Contains(Value: Char): Boolean;
var
  I: Integer;
begin
  Result := False;
  for I := 0 to Length(Self) - 1 do
    if Self[I + 1] = Value then Exit(True);
end;
function TStringQuery.Contains(Value: Char; Comparison: TCharComparison): Boolean;
var
  I: Integer;
begin
  Result := False;
  for I := 0 to Length(Self) - 1 do
    if Comparison(Self[I + 1], Value) = 0 then Exit(True);
end;
function TStringQuery.Distinct: string;
var
  I, J: Integer;
  Seen: Boolean;
begin
  Result := '';
  for I := 0 to Length(Self) - 1 do
  begin
    Seen := False;
    for J := 0 to I - 1 do
      if Self[J + 1] = Self[I + 1] then Seen := True;
    if not Seen then
    begin
      Result := Result + Self[I + 1];
    end;
  end;
end;
function TStringQuery.Reverse: string;
var
  I: Integer;
begin
  Result := '';
  for I := Length(Self) - 1 downto 0 do
  begin
    Result := Result + Self[I + 1];
  end;
end;
function TStringQuery.Min: Char;
var
  I: Integer;
begin
  if Length(Self) = 0 then raise EListError.Create('List index out of bounds (0)');
  Result := Self[0 + 1];
  for I := 1 to Length(Self) - 1 do
    if Self[I + 1] < Result then Result := Self[I + 1];
end;
function TStringQuery.Max: Char;
var
  I: Integer;
begin
  if Length(Self) = 0 then raise EListError.Create('List index out of bounds (0)');
  Result := Self[0 + 1];
  for I := 1 to Length(Self) - 1 do
    if Self[I + 1] > Result then Result := Self[I + 1];
end;
function TStringQuery.First: Char;
begin
  if Length(Self) = 0 then raise EListError.Create('List index out of bounds (0)');
  Result := Self[0 + 1];
end;
function TStringQuery.Last: Char;
begin
  if Length(Self) = 0 then raise EListError.Create('List index out of bounds (0)');
  Result := Self[Length(Self) - 1 + 1];
end;
function TStringQuery.IndexOf(Value: Char): Integer;
var
  I: Integer;
begin
  Result := -1;
  for I := 0 to Length(Self) - 1 do
    if Self[I + 1] = Value then Exit(I);
end;
function TStringQuery.Sort(Comparison: TCharComparison): string;
var
  I, N: Integer;
  Swapped: Boolean;
  Held: Char;
begin
  Result := ToArray;
  N := Length(Result);
  repeat
    Swapped := False;
    for I := 0 to N - 2 do
      if Comparison(Result[I + 1], Result[I + 2]) > 0 then
      begin
        Held := Result[I + 1];
        Result[I + 1] := Result[I + 2];
        Result[I + 2] := Held;
        Swapped := True;
      end;
    Dec(N);
  until not Swapped;
end;
function TStringQuery.ToArray: string; begin Result := Self; end;
function TStringQuery.Split(const Separator: string): TStringArray;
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

function TWideStringQuery.Where(Predicate: TWideCharPredicate): WideString;
var
  I: Integer;
begin
  Result := '';
  for I := 0 to Length(Self) - 1 do
    if Predicate(Self[I + 1]) then
    begin
      Result := Result + Self[I + 1];
    end;
end;
function TWideStringQuery.CountOf(Predicate: TWideCharPredicate): Integer;
var
  I: Integer;
begin
  Result := 0;
  for I := 0 to Length(Self) - 1 do
    if Predicate(Self[I + 1]) then Inc(Result);
end;
procedure TWideStringQuery.Enumerate(Action: TWideCharAction);
var
  I: Integer;
begin
  for I := 0 to Length(Self) - 1 do Action(Self[I + 1]);
end;
function TWideStringQuery.Any(Predicate: TWideCharPredicate): Boolean;
var
  I: Integer;
begin
  Result := False;
  for I := 0 to Length(Self) - 1 do
    if Predicate(Self[I + 1]) then Exit(True);
end;
function TWideStringQuery.Contains(Value: WideChar): Boolean;
var
  I: Integer;
begin
  Result := False;
  for I := 0 to Length(Self) - 1 do
    if Self[I + 1] = Value then Exit(True);
end;
function TWideStringQuery.Contains(Value: WideChar; Comparison: TWideCharComparison): Boolean;
var
  I: Integer;
begin
  Result := False;
  for I := 0 to Length(Self) - 1 do
    if Comparison(Self[I + 1], Value) = 0 then Exit(True);
end;
function TWideStringQuery.Distinct: WideString;
var
  I, J: Integer;
  Seen: Boolean;
begin
  Result := '';
  for I := 0 to Length(Self) - 1 do
  begin
    Seen := False;
    for J := 0 to I - 1 do
      if Self[J + 1] = Self[I + 1] then Seen := True;
    if not Seen then
    begin
      Result := Result + Self[I + 1];
    end;
  end;
end;
function TWideStringQuery.Reverse: WideString;
var
  I: Integer;
begin
  Result := '';
  for I := Length(Self) - 1 downto 0 do
  begin
    Result := Result + Self[I + 1];
  end;
end;
function TWideStringQuery.Min: WideChar;
var
  I: Integer;
begin
  if Length(Self) = 0 then raise EListError.Create('List index out of bounds (0)');
  Result := Self[0 + 1];
  for I := 1 to Length(Self) - 1 do
    if Self[I + 1] < Result then Result := Self[I + 1];
end;
function TWideStringQuery.Max: WideChar;
var
  I: Integer;
begin
  if Length(Self) = 0 then raise EListError.Create('List index out of bounds (0)');
  Result := Self[0 + 1];
  for I := 1 to Length(Self) - 1 do
    if Self[I + 1] > Result then Result := Self[I + 1];
end;
function TWideStringQuery.First: WideChar;
begin
  if Length(Self) = 0 then raise EListError.Create('List index out of bounds (0)');
  Result := Self[0 + 1];
end;
function TWideStringQuery.Last: WideChar;
begin
  if Length(Self) = 0 then raise EListError.Create('List index out of bounds (0)');
  Result := Self[Length(Self) - 1 + 1];
end;
function TWideStringQuery.IndexOf(Value: WideChar): Integer;
var
  I: Integer;
begin
  Result := -1;
  for I := 0 to Length(Self) - 1 do
    if Self[I + 1] = Value then Exit(I);
end;
function TWideStringQuery.Sort(Comparison: TWideCharComparison): WideString;
var
  I, N: Integer;
  Swapped: Boolean;
  Held: WideChar;
begin
  Result := ToArray;
  N := Length(Result);
  repeat
    Swapped := False;
    for I := 0 to N - 2 do
      if Comparison(Result[I + 1], Result[I + 2]) > 0 then
      begin
        Held := Result[I + 1];
        Result[I + 1] := Result[I + 2];
        Result[I + 2] := Held;
        Swapped := True;
      end;
    Dec(N);
  until not Swapped;
end;
function TWideStringQuery.ToArray: WideString; begin Result := Self; end;
function TWideStringQuery.Split(const Separator: WideString): TWideStringArray;
var
  Rest: WideString;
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

function TThreadListQuery.Where(Predicate: TPointerPredicate): TPointerArray;
begin
  try
    Result := LockList.Where(Predicate);
  finally
    UnlockList;
  end;
end;
function TThreadListQuery.CountOf(Predicate: TPointerPredicate): Integer;
begin
  try
    Result := LockList.CountOf(Predicate);
  finally
    UnlockList;
  end;
end;
procedure TThreadListQuery.Enumerate(Action: TPointerAction);
begin
  try
    LockList.Enumerate(Action);
  finally
    UnlockList;
  end;
end;
function TThreadListQuery.Any(Predicate: TPointerPredicate): Boolean;
begin
  try
    Result := LockList.Any(Predicate);
  finally
    UnlockList;
  end;
end;
function TThreadListQuery.Contains(Value: Pointer): Boolean;
begin
  try
    Result := LockList.Contains(Value);
  finally
    UnlockList;
  end;
end;
function TThreadListQuery.Contains(Value: Pointer; Comparison: TPointerComparison): Boolean;
begin
  try
    Result := LockList.Contains(Value, Comparison);
  finally
    UnlockList;
  end;
end;
function TThreadListQuery.Distinct: TPointerArray;
begin
  try
    Result := LockList.Distinct;
  finally
    UnlockList;
  end;
end;
function TThreadListQuery.Reverse: TPointerArray;
begin
  try
    Result := LockList.Reverse;
  finally
    UnlockList;
  end;
end;
function TThreadListQuery.First: Pointer;
begin
  try
    Result := LockList.First;
  finally
    UnlockList;
  end;
end;
function TThreadListQuery.Last: Pointer;
begin
  try
    Result := LockList.Last;
  finally
    UnlockList;
  end;
end;
function TThreadListQuery.IndexOf(Value: Pointer): Integer;
begin
  try
    Result := LockList.IndexOf(Value);
  finally
    UnlockList;
  end;
end;
function TThreadListQuery.Sort(Comparison: TPointerComparison): TPointerArray;
begin
  try
    Result := LockList.Sort(Comparison);
  finally
    UnlockList;
  end;
end;
function TThreadListQuery.ToArray: TPointerArray;
begin
  try
    Result := LockList.ToArray;
  finally
    UnlockList;
  end;
end;
function TThreadListQuery.ToList: TList;
begin
  try
    Result := LockList.ToList;
  finally
    UnlockList;
  end;
end;
function TThreadListQuery.ToThreadList: TThreadList;
begin
  try
    Result := LockList.ToThreadList;
  finally
    UnlockList;
  end;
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

class procedure Console.Write(const Values: TStringArray); begin Write(Values.Concat(' ')); end;
class procedure Console.WriteLine(const Values: TStringArray); begin WriteLine(Values.Concat(' ')); end;
class procedure Console.Write(const Values: TIntegerArray);
var
  I: Integer;
begin
  for I := 0 to High(Values) do
  begin
    if I > 0 then Write(' ');
    Write(Values[I]);
  end;
end;
class procedure Console.WriteLine(const Values: TIntegerArray); begin Write(Values); WriteLine(''); end;

class function TStringsConcat.Concat(const Values: TStringArray; const Separator: string): string;
begin
  Result := Values.Concat(Separator);
end;
class function TWideStringsConcat.Concat(const Values: TWideStringArray; const Separator: WideString): WideString;
begin
  Result := Values.Concat(Separator);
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
  TKeyValuePredicate = function(const Pair: TKeyValuePair): Boolean;
  TKeyValueComparison = function(const A, B: TKeyValuePair): Integer;
  TKeyValueAction = procedure(const Pair: TKeyValuePair);

  TDictionaryEnumerator = class;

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
    function AllKeys: TStringArray;
    function AllValues: TPointerArray;
    function GetEnumerator: TDictionaryEnumerator;
    property Items[const Key: string]: TObject read GetItem write SetItem; default;
  end;

  /// The pairs in the order they were added.
  TDictionaryEnumerator = class
  private
    FDictionary: TDictionary;
    FIndex: Integer;
    function GetCurrent: TKeyValuePair;
  public
    constructor Create(ADictionary: TDictionary);
    function MoveNext: Boolean;
    property Current: TKeyValuePair read GetCurrent;
  end;

  TKeyValuePairArrayQuery = record helper for TKeyValuePairArray
  public
    function Where(Predicate: TKeyValuePredicate): TKeyValuePairArray;
    function CountOf(Predicate: TKeyValuePredicate): Integer;
    procedure Enumerate(Action: TKeyValueAction);
    function Any(Predicate: TKeyValuePredicate): Boolean;
    function First: TKeyValuePair;
    function Last: TKeyValuePair;
    function Reverse: TKeyValuePairArray;
    /// A bubble sort over a copy: equal pairs keep their order.
    function Sort(Comparison: TKeyValueComparison): TKeyValuePairArray;
    function Keys: TStringArray;
    function Values: TPointerArray;
  end;

  /// The same queries over the dictionary's pairs.
  TDictionaryQuery = class helper for TDictionary
  public
    function Where(Predicate: TKeyValuePredicate): TKeyValuePairArray;
    function CountOf(Predicate: TKeyValuePredicate): Integer;
    procedure Enumerate(Action: TKeyValueAction);
    function Any(Predicate: TKeyValuePredicate): Boolean;
    function Sort(Comparison: TKeyValueComparison): TKeyValuePairArray;
    function ToArray: TKeyValuePairArray;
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
function TDictionary.AllKeys: TStringArray; begin Result := KeyValues.Keys; end;
function TDictionary.AllValues: TPointerArray; begin Result := KeyValues.Values; end;
function TDictionary.GetEnumerator: TDictionaryEnumerator; begin Result := TDictionaryEnumerator.Create(Self); end;

constructor TDictionaryEnumerator.Create(ADictionary: TDictionary); begin FDictionary := ADictionary; FIndex := -1; end;
function TDictionaryEnumerator.MoveNext: Boolean;
begin
  Result := FIndex < FDictionary.Count - 1;
  if Result then Inc(FIndex);
end;
function TDictionaryEnumerator.GetCurrent: TKeyValuePair;
begin
  Result.Key := TDictionaryEntry(FDictionary.FEntries[FIndex]).Key;
  Result.Value := TDictionaryEntry(FDictionary.FEntries[FIndex]).Value;
end;

function TKeyValuePairArrayQuery.Where(Predicate: TKeyValuePredicate): TKeyValuePairArray;
var
  I: Integer;
begin
  SetLength(Result, 0);
  for I := 0 to High(Self) do
    if Predicate(Self[I]) then
    begin
      SetLength(Result, Length(Result) + 1);
      Result[High(Result)] := Self[I];
    end;
end;
function TKeyValuePairArrayQuery.CountOf(Predicate: TKeyValuePredicate): Integer;
var
  I: Integer;
begin
  Result := 0;
  for I := 0 to High(Self) do
    if Predicate(Self[I]) then Inc(Result);
end;
procedure TKeyValuePairArrayQuery.Enumerate(Action: TKeyValueAction);
var
  I: Integer;
begin
  for I := 0 to High(Self) do Action(Self[I]);
end;
function TKeyValuePairArrayQuery.Any(Predicate: TKeyValuePredicate): Boolean;
var
  I: Integer;
begin
  Result := False;
  for I := 0 to High(Self) do
    if Predicate(Self[I]) then Exit(True);
end;
function TKeyValuePairArrayQuery.First: TKeyValuePair;
begin
  if Length(Self) = 0 then raise EListError.Create('List index out of bounds (0)');
  Result := Self[0];
end;
function TKeyValuePairArrayQuery.Last: TKeyValuePair;
begin
  if Length(Self) = 0 then raise EListError.Create('List index out of bounds (0)');
  Result := Self[High(Self)];
end;
function TKeyValuePairArrayQuery.Reverse: TKeyValuePairArray;
var
  I: Integer;
begin
  SetLength(Result, Length(Self));
  for I := 0 to High(Self) do Result[I] := Self[High(Self) - I];
end;
function TKeyValuePairArrayQuery.Sort(Comparison: TKeyValueComparison): TKeyValuePairArray;
var
  I, N: Integer;
  Swapped: Boolean;
  Held: TKeyValuePair;
begin
  Result := Copy(Self);
  N := Length(Result);
  repeat
    Swapped := False;
    for I := 0 to N - 2 do
      if Comparison(Result[I], Result[I + 1]) > 0 then
      begin
        Held := Result[I];
        Result[I] := Result[I + 1];
        Result[I + 1] := Held;
        Swapped := True;
      end;
    Dec(N);
  until not Swapped;
end;
function TKeyValuePairArrayQuery.Keys: TStringArray;
var
  I: Integer;
begin
  SetLength(Result, Length(Self));
  for I := 0 to High(Self) do Result[I] := Self[I].Key;
end;
function TKeyValuePairArrayQuery.Values: TPointerArray;
var
  I: Integer;
begin
  SetLength(Result, Length(Self));
  for I := 0 to High(Self) do Result[I] := Pointer(Self[I].Value);
end;

function TDictionaryQuery.Where(Predicate: TKeyValuePredicate): TKeyValuePairArray; begin Result := KeyValues.Where(Predicate); end;
function TDictionaryQuery.CountOf(Predicate: TKeyValuePredicate): Integer; begin Result := KeyValues.CountOf(Predicate); end;
procedure TDictionaryQuery.Enumerate(Action: TKeyValueAction); begin KeyValues.Enumerate(Action); end;
function TDictionaryQuery.Any(Predicate: TKeyValuePredicate): Boolean; begin Result := KeyValues.Any(Predicate); end;
function TDictionaryQuery.Sort(Comparison: TKeyValueComparison): TKeyValuePairArray; begin Result := KeyValues.Sort(Comparison); end;
function TDictionaryQuery.ToArray: TKeyValuePairArray; begin Result := KeyValues; end;

end.
)";

}  // namespace vesk::QelLibSources
