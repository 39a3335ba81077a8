#pragma once
// Interface texts of "System.Json", the regular expressions of "System.Text",
// "System.Diagnostics" and the key codes of "System" (script source, UTF-16).
#include <string_view>

namespace vesk::QelLibSources {

// uQelIncSystemJson: the tokenizer's class and the document model on it.
inline constexpr std::u16string_view SystemJson = uR"(unit System.Json;

interface

type
  TJsonObjectType = Byte;
  JsonObjectType = record
  const
    Null = 0;
    Bool = 1;
    Number = 2;
    Text = 3;
    List = 4;
    Element = 5;
  end;

  TJsonObject = class;
  TJsonObjectArray = array of TJsonObject;

  EJsonObjectError = class(EException)
  public
    constructor Create(const Message: string); override;
  end;

  TJsonParserToken = Byte;
  JsonParserToken = record
  const
    EndOfText = 0;
    Unknown = 1;
    Number = 2;
    Text = 3;
    True = 4;
    False = 5;
    Null = 6;
    ElementStart = 7;
    ElementStop = 8;
    ListStart = 9;
    ListStop = 10;
    DoublePoint = 11;
    /// The comma.
    Colon = 12;
  end;

  /// Pull tokenizer over a JSON text.
  TJsonParser = class(TExternalObject)
  private
    function GetTokenType: TJsonParserToken; external name '|GetTokenType';
    function GetValue: UTF8String; external name '|GetValue';
  public
    constructor Create(const Json: string); external;
    /// The "." form first, then the locale's decimal separator; NaN when neither reads.
    class function TextToNumber(const Text: UTF8String): Double; external;
    /// Shortest text that reads back to the same value.
    class function NumberToText(Value: Double): UTF8String; overload; external;
    class function NumberToText(Value: Int64): UTF8String; overload; external;
    /// Escapes a text for use between double quotes; the result is ASCII.
    class function Encode(const Text: UTF8String): UTF8String; external;
    /// False when no token is recognised; TokenType is then Unknown.
    function ReadNextToken: Boolean; external;
    property TokenType: TJsonParserToken read GetTokenType;
    property Value: UTF8String read GetValue;
  end;

  /// A JSON value: null, Boolean, number, text, list or element.
  TJsonObject = class
  private
    FName: UTF8String;
    FValue: UTF8String;
    FItems: TJsonObjectArray;
    FType: TJsonObjectType;
    procedure ClearContent;
    /// Clears the content, then holds a value of that kind.
    procedure Store(AType: TJsonObjectType; const AValue: UTF8String);
    procedure Expect(AType: TJsonObjectType);
    function GetCount: Integer;
    function GetValues(const Name: UTF8String): TJsonObject;
    function GetItems(Index: Integer): TJsonObject;
    function GetAsText: UTF8String;
    procedure SetAsText(const Value: UTF8String);
    function GetAsBoolean: Boolean;
    procedure SetAsBoolean(Value: Boolean);
    function GetAsNumber: Double;
    procedure SetAsNumber(Value: Double);
    function GetAsInt: Int64;
    procedure SetAsInt(Value: Int64);
    function GetAsList: TJsonObjectArray;
    procedure SetAsList(const Value: TJsonObjectArray);
    function ExecuteParser(Parser: TJsonParser): Boolean;
  public
    constructor Create;
    destructor Destroy; override;
    procedure SetNull;
    procedure SetElement;
    procedure SetList;
    function AddListElement: TJsonObject;
    /// False on any grammar error, and when a token follows the value.
    function Parse(const Json: string): Boolean;
    function Serialize(FormatOutput: Boolean; IndentLevel: Integer = 1): UTF8String;
    property Name: UTF8String read FName write FName;
    property ObjectType: TJsonObjectType read FType;
    property Count: Integer read GetCount;
    property Values[const Name: UTF8String]: TJsonObject read GetValues; default;
    property Items[Index: Integer]: TJsonObject read GetItems;
    property AsText: UTF8String read GetAsText write SetAsText;
    property AsBoolean: Boolean read GetAsBoolean write SetAsBoolean;
    property AsNumber: Double read GetAsNumber write SetAsNumber;
    property AsInt: Int64 read GetAsInt write SetAsInt;
    property AsList: TJsonObjectArray read GetAsList write SetAsList;
  end;

implementation

constructor EJsonObjectError.Create(const Message: string);
begin
  inherited Create(Message);
end;

constructor TJsonObject.Create;
begin
  inherited Create;
  FType := JsonObjectType.Null;
end;

destructor TJsonObject.Destroy;
begin
  ClearContent;
  inherited Destroy;
end;

procedure TJsonObject.ClearContent;
var
  I: Integer;
begin
  for I := 0 to Length(FItems) - 1 do
    FItems[I].Free;
  SetLength(FItems, 0);
  FValue := '';
end;

procedure TJsonObject.Store(AType: TJsonObjectType; const AValue: UTF8String);
begin
  ClearContent;
  FType := AType;
  FValue := AValue;
end;

procedure TJsonObject.Expect(AType: TJsonObjectType);
begin
  if FType <> AType then
    raise EJsonObjectError.Create('Type not as expected');
end;

function TJsonObject.GetCount: Integer;
begin
  Result := Length(FItems);
end;

procedure TJsonObject.SetNull;
begin
  Store(JsonObjectType.Null, '');
end;

procedure TJsonObject.SetElement;
begin
  if FType = JsonObjectType.Element then Exit;
  ClearContent;
  FType := JsonObjectType.Element;
end;

procedure TJsonObject.SetList;
begin
  if FType = JsonObjectType.List then Exit;
  ClearContent;
  FType := JsonObjectType.List;
end;

function TJsonObject.AddListElement: TJsonObject;
begin
  SetList;
  Result := TJsonObject.Create;
  SetLength(FItems, Length(FItems) + 1);
  FItems[Length(FItems) - 1] := Result;
end;

function TJsonObject.GetValues(const Name: UTF8String): TJsonObject;
var
  I: Integer;
begin
  SetElement;
  for I := 0 to Length(FItems) - 1 do
    if FItems[I].FName = Name then
      Exit(FItems[I]);
  Result := TJsonObject.Create;
  Result.FName := Name;
  SetLength(FItems, Length(FItems) + 1);
  FItems[Length(FItems) - 1] := Result;
end;

function TJsonObject.GetItems(Index: Integer): TJsonObject;
begin
  SetList;
  while Length(FItems) <= Index do
    AddListElement;
  Result := FItems[Index];
end;

function TJsonObject.GetAsText: UTF8String;
begin
  Expect(JsonObjectType.Text);
  Result := FValue;
end;

procedure TJsonObject.SetAsText(const Value: UTF8String);
begin
  Store(JsonObjectType.Text, Value);
end;

function TJsonObject.GetAsBoolean: Boolean;
begin
  Expect(JsonObjectType.Bool);
  Result := FValue = 'true';
end;

procedure TJsonObject.SetAsBoolean(Value: Boolean);
begin
  if Value then Store(JsonObjectType.Bool, 'true') else Store(JsonObjectType.Bool, 'false');
end;

function TJsonObject.GetAsNumber: Double;
begin
  Expect(JsonObjectType.Number);
  Result := TJsonParser.TextToNumber(FValue);
end;

procedure TJsonObject.SetAsNumber(Value: Double);
begin
  // Text stores no infinity or NaN: such a number is null, so Serialize stays JSON.
  if IsNan(Value) or IsInfinite(Value) then
    Store(JsonObjectType.Null, '')
  else
    Store(JsonObjectType.Number, TJsonParser.NumberToText(Value));
end;

function TJsonObject.GetAsInt: Int64;
begin
  Result := Round(GetAsNumber);
end;

procedure TJsonObject.SetAsInt(Value: Int64);
begin
  Store(JsonObjectType.Number, TJsonParser.NumberToText(Value));
end;

function TJsonObject.GetAsList: TJsonObjectArray;
begin
  Expect(JsonObjectType.List);
  Result := FItems;
end;

procedure TJsonObject.SetAsList(const Value: TJsonObjectArray);
begin
  Store(JsonObjectType.List, '');
  FItems := Value;
end;

function TJsonObject.ExecuteParser(Parser: TJsonParser): Boolean;
var
  Child: TJsonObject;
begin
  Result := False;
  case Parser.TokenType of
    JsonParserToken.Null: SetNull;
    JsonParserToken.True: AsBoolean := True;
    JsonParserToken.False: AsBoolean := False;
    JsonParserToken.Number: AsNumber := TJsonParser.TextToNumber(Parser.Value);
    JsonParserToken.Text: AsText := Parser.Value;
    JsonParserToken.ListStart:
      begin
        SetNull;
        SetList;
        if not Parser.ReadNextToken then Exit;
        while Parser.TokenType <> JsonParserToken.ListStop do
        begin
          if not AddListElement.ExecuteParser(Parser) then Exit;
          if not Parser.ReadNextToken then Exit;
          if Parser.TokenType = JsonParserToken.Colon then
          begin
            // A comma before the closing bracket is accepted.
            if not Parser.ReadNextToken then Exit;
          end
          else if Parser.TokenType <> JsonParserToken.ListStop then
            Exit;
        end;
      end;
    JsonParserToken.ElementStart:
      begin
        SetNull;
        SetElement;
        if not Parser.ReadNextToken then Exit;
        while Parser.TokenType <> JsonParserToken.ElementStop do
        begin
          if Parser.TokenType <> JsonParserToken.Text then Exit;
          // A repeated name parses into the same child: the later value wins.
          Child := Values[Parser.Value];
          if not Parser.ReadNextToken or (Parser.TokenType <> JsonParserToken.DoublePoint) then Exit;
          if not Parser.ReadNextToken or not Child.ExecuteParser(Parser) then Exit;
          if not Parser.ReadNextToken then Exit;
          if Parser.TokenType = JsonParserToken.Colon then
          begin
            if not Parser.ReadNextToken then Exit;
          end
          else if Parser.TokenType <> JsonParserToken.ElementStop then
            Exit;
        end;
      end;
  else
    Exit;
  end;
  Result := True;
end;

function TJsonObject.Parse(const Json: string): Boolean;
var
  Parser: TJsonParser;
begin
  SetNull;
  Parser := TJsonParser.Create(Json);
  try
    Result := Parser.ReadNextToken and ExecuteParser(Parser) and not Parser.ReadNextToken;
  finally
    Parser.Free;
  end;
end;

function TJsonObject.Serialize(FormatOutput: Boolean; IndentLevel: Integer = 1): UTF8String;
var
  I: Integer;
  Open, Close, Item, Indent, CloseIndent: UTF8String;
begin
  case FType of
    JsonObjectType.Null: Exit('null');
    JsonObjectType.Bool, JsonObjectType.Number: Exit(FValue);
    JsonObjectType.Text: Exit('"' + TJsonParser.Encode(FValue) + '"');
  end;
  if FType = JsonObjectType.List then
  begin
    Open := '[';
    Close := ']';
  end
  else
  begin
    Open := '{';
    Close := '}';
  end;
  Indent := StringOfChar(' ', (IndentLevel + 1) * 2);
  CloseIndent := StringOfChar(' ', (IndentLevel - 1) * 2);
  Result := Open;
  for I := 0 to Length(FItems) - 1 do
  begin
    if I > 0 then Result := Result + ',';
    if FormatOutput then Result := Result + #13#10 + Indent;
    Item := '';
    if FType = JsonObjectType.Element then
    begin
      Item := '"' + TJsonParser.Encode(FItems[I].FName) + '":';
      if FormatOutput then Item := Item + ' ';
    end;
    Result := Result + Item + FItems[I].Serialize(FormatOutput, IndentLevel + 2);
  end;
  if FormatOutput then Result := Result + #13#10 + CloseIndent;
  Result := Result + Close;
end;

end.
)";

// uQelIncRegEx: Perl-compatible regular expressions, a second unit of "System.Text".
inline constexpr std::u16string_view RegEx = uR"(unit System.Text;

interface

uses
  System.Collections;

type
  TRegExOption = (reCaseLess, reMultiLine, reSingleLine, reExtended, reAnchored, reUnGreedy, reNoAutoCapture);
  TRegExOptions = set of TRegExOption;
  TRegExStateItem = (reNotBOL, reNotEOL, reNotEmpty);
  TRegExState = set of TRegExStateItem;

const
  MAX_SUBEXPRESSIONS = 99;

type
  PCREString = string;
  TRegExReplaceEvent = procedure(Sender: TObject; var ReplaceWith: PCREString) of object;

  /// A compiled pattern matched on a subject. Positions and lengths count
  /// the subject's characters (UTF-16 units) from 1.
  TRegEx = class(TExternalObject)
  private
    function GetCompiled: Boolean; external name '|GetCompiled';
    function GetFoundMatch: Boolean; external name '|GetFoundMatch';
    function GetStudied: Boolean; external name '|GetStudied';
    function GetMatchedText: PCREString; external name '|GetMatchedText';
    function GetMatchedLength: Integer; external name '|GetMatchedLength';
    function GetMatchedOffset: Integer; external name '|GetMatchedOffset';
    function GetStart: Integer; external name '|GetStart';
    procedure SetStart(Value: Integer); external name '|SetStart';
    function GetStop: Integer; external name '|GetStop';
    procedure SetStop(Value: Integer); external name '|SetStop';
    function GetState: TRegExState; external name '|GetState';
    procedure SetState(Value: TRegExState); external name '|SetState';
    function GetGroupCount: Integer; external name '|GetGroupCount';
    function GetGroups(Index: Integer): PCREString; external name '|GetGroups';
    function GetGroupLengths(Index: Integer): Integer; external name '|GetGroupLengths';
    function GetGroupOffsets(Index: Integer): Integer; external name '|GetGroupOffsets';
    function GetSubject: PCREString; external name '|GetSubject';
    procedure SetSubject(const Value: PCREString); external name '|SetSubject';
    function GetSubjectLeft: PCREString; external name '|GetSubjectLeft';
    function GetSubjectRight: PCREString; external name '|GetSubjectRight';
    function GetOptions: TRegExOptions; external name '|GetOptions';
    procedure SetOptions(Value: TRegExOptions); external name '|SetOptions';
    function GetRegEx: PCREString; external name '|GetRegEx';
    procedure SetRegEx(const Value: PCREString); external name '|SetRegEx';
    function GetReplacement: PCREString; external name '|GetReplacement';
    procedure SetReplacement(const Value: PCREString); external name '|SetReplacement';
    function GetOnMatch: TNotifyEvent; external name '|GetOnMatch';
    procedure SetOnMatch(Value: TNotifyEvent); external name '|SetOnMatch';
    function GetOnReplace: TRegExReplaceEvent; external name '|GetOnReplace';
    procedure SetOnReplace(Value: TRegExReplaceEvent); external name '|SetOnReplace';
  public
    /// A backslash before each character the pattern syntax reads; a zero character as \0.
    class function Escape(const Value: PCREString): PCREString; external;
    constructor Create; overload; external;
    constructor Create(const RegEx: PCREString); overload; external;
    constructor Create(const RegEx: PCREString; Options: TRegExOptions); overload; external;
    /// Raises with the library's message and position for a bad pattern.
    procedure Compile; external;
    procedure Study; external;
    /// From the subject's start; Start then lies behind the match.
    function Match: Boolean; external;
    /// From Start.
    function MatchAgain: Boolean; external;
    function Replace: PCREString; external;
    function ReplaceAll: Boolean; external;
    /// Replacement with $0 $& $1..$99 ${n} ${name} \0..\9 filled in; $$ and \\ for "$" and "\".
    function ComputeReplacement: PCREString; external;
    procedure StoreGroups; external;
    function NamedGroup(const Name: PCREString): Integer; external;
    procedure Split(Strings: TStrings; Limit: Integer); external;
    procedure SplitCapture(Strings: TStrings; Limit: Integer); overload; external;
    procedure SplitCapture(Strings: TStrings; Limit: Integer; Offset: Integer); overload; external;
    class function Matches(const RegEx, Subject: PCREString): Boolean;
    class function SearchAndReplace(const Subject, RegEx, Replace: PCREString): PCREString;
    property Compiled: Boolean read GetCompiled;
    property FoundMatch: Boolean read GetFoundMatch;
    property Studied: Boolean read GetStudied;
    property MatchedText: PCREString read GetMatchedText;
    property MatchedLength: Integer read GetMatchedLength;
    property MatchedOffset: Integer read GetMatchedOffset;
    property Start: Integer read GetStart write SetStart;
    property Stop: Integer read GetStop write SetStop;
    property State: TRegExState read GetState write SetState;
    property GroupCount: Integer read GetGroupCount;
    property Groups[Index: Integer]: PCREString read GetGroups;
    property GroupLengths[Index: Integer]: Integer read GetGroupLengths;
    property GroupOffsets[Index: Integer]: Integer read GetGroupOffsets;
    property Subject: PCREString read GetSubject write SetSubject;
    property SubjectLeft: PCREString read GetSubjectLeft;
    property SubjectRight: PCREString read GetSubjectRight;
    property Options: TRegExOptions read GetOptions write SetOptions;
    property RegEx: PCREString read GetRegEx write SetRegEx;
    property Replacement: PCREString read GetReplacement write SetReplacement;
    property OnMatch: TNotifyEvent read GetOnMatch write SetOnMatch;
    property OnReplace: TRegExReplaceEvent read GetOnReplace write SetOnReplace;
  end;

  /// Several expressions on one subject: the earliest match wins, the first
  /// in the list on a tie. The list does not own its expressions.
  TRegExList = class(TExternalObject)
  private
    function GetRegEx(Index: Integer): TRegEx; external name '|GetRegEx';
    procedure SetRegEx(Index: Integer; Value: TRegEx); external name '|SetRegEx';
    function GetCount: Integer; external name '|GetCount';
    function GetSubject: PCREString; external name '|GetSubject';
    procedure SetSubject(const Value: PCREString); external name '|SetSubject';
    function GetStart: Integer; external name '|GetStart';
    procedure SetStart(Value: Integer); external name '|SetStart';
    function GetStop: Integer; external name '|GetStop';
    procedure SetStop(Value: Integer); external name '|SetStop';
    function GetMatchedRegEx: TRegEx; external name '|GetMatchedRegEx';
  public
    constructor Create; external;
    function Add(ARegEx: TRegEx): Integer; external;
    procedure Clear; virtual; external;
    procedure Delete(Index: Integer); external;
    function IndexOf(ARegEx: TRegEx): Integer; external;
    procedure Insert(Index: Integer; ARegEx: TRegEx); external;
    function Match: Boolean; external;
    function MatchAgain: Boolean; external;
    property RegEx[Index: Integer]: TRegEx read GetRegEx write SetRegEx;
    property Count: Integer read GetCount;
    property Subject: PCREString read GetSubject write SetSubject;
    property Start: Integer read GetStart write SetStart;
    property Stop: Integer read GetStop write SetStop;
    property MatchedRegEx: TRegEx read GetMatchedRegEx;
  end;

  TRegExStringHelper = record helper for string
  public
    function RegexReplace(const RegEx, Replace: PCREString): PCREString;
  end;

implementation

class function TRegEx.Matches(const RegEx, Subject: PCREString): Boolean;
var
  R: TRegEx;
begin
  R := TRegEx.Create(RegEx);
  try
    R.Subject := Subject;
    Result := R.Match;
  finally
    R.Free;
  end;
end;

class function TRegEx.SearchAndReplace(const Subject, RegEx, Replace: PCREString): PCREString;
var
  R: TRegEx;
begin
  R := TRegEx.Create(RegEx);
  try
    R.Subject := Subject;
    R.Replacement := Replace;
    R.ReplaceAll;
    Result := R.Subject;
  finally
    R.Free;
  end;
end;

function TRegExStringHelper.RegexReplace(const RegEx, Replace: PCREString): PCREString;
begin
  Result := TRegEx.SearchAndReplace(Self, RegEx, Replace);
end;

end.
)";

// uQelIncDiagnosticsDebug: assertions, the debugger break and a stopwatch.
inline constexpr std::u16string_view Diagnostics = uR"(unit System.Diagnostics;

interface

type
  EAssertionFailed = class(EException)
  public
    constructor Create(const Message: string); override;
  end;

  Debug = class sealed partial
  public
    class procedure Assert(Value: Boolean); overload;
    class procedure Assert(Value: Boolean; const Message: string); overload;
    /// Breaks into an attached debugger; nothing without one.
    class procedure Debugger; intrinsic;
  end;

  /// Measures time on the machine's counter (GetFrequency ticks per second).
  TStopwatch = record
  private
    FRunning: Boolean;
    FDuration: Int64;
    FStartTicks: Int64;
    class var FTotalTicks: Int64;
    class var FFrequency: Int64;
    class function GetCurrentTicks: Int64; static; external;
    class function GetFrequency: Int64; static; external;
    class procedure SetTotalTicks(Value: Int64); static;
    function GetElapsedTicks: Int64;
    function GetElapsedMilliseconds: Int64;
    function GetElapsed: TTimeSpan;
    class function GetTotalTime: TTimeSpan; static;
    class function Frequency: Int64; static;
  public
    class function StartNew: TStopwatch; static;
    procedure Start;
    procedure Stop;
    /// The duration only: running and the start ticks stay.
    procedure Reset;
    function ToString: string;
    property Running: Boolean read FRunning;
    property StartTicks: Int64 read FStartTicks;
    property ElapsedTicks: Int64 read GetElapsedTicks;
    property ElapsedMilliseconds: Int64 read GetElapsedMilliseconds;
    property Elapsed: TTimeSpan read GetElapsed;
    class property TotalTime: TTimeSpan read GetTotalTime;
    /// Writing 0 resets the total of every stopwatch.
    class property TotalTicks: Int64 read FTotalTicks write SetTotalTicks;
  end;

implementation

constructor EAssertionFailed.Create(const Message: string);
begin
  inherited Create(Message);
end;

class procedure Debug.Assert(Value: Boolean);
begin
  if not Value then
    raise EAssertionFailed.Create('Assertion failed');
end;

class procedure Debug.Assert(Value: Boolean; const Message: string);
begin
  if not Value then
    raise EAssertionFailed.Create(Message);
end;

class function TStopwatch.Frequency: Int64;
begin
  if FFrequency = 0 then
    FFrequency := GetFrequency;
  Result := FFrequency;
end;

class procedure TStopwatch.SetTotalTicks(Value: Int64);
begin
  FTotalTicks := Value;
end;

class function TStopwatch.StartNew: TStopwatch;
begin
  Result.FDuration := 0;
  Result.FRunning := False;
  Result.Start;
end;

procedure TStopwatch.Start;
begin
  Frequency;
  FStartTicks := GetCurrentTicks;
  FRunning := True;
end;

procedure TStopwatch.Stop;
var
  Ticks: Int64;
begin
  if not FRunning then Exit;
  Ticks := GetCurrentTicks - FStartTicks;
  FTotalTicks := FTotalTicks + Ticks;
  FDuration := FDuration + Ticks;
  FRunning := False;
end;

procedure TStopwatch.Reset;
begin
  FDuration := 0;
end;

function TStopwatch.GetElapsedTicks: Int64;
begin
  Result := FDuration;
  if FRunning then
    Result := Result + GetCurrentTicks - FStartTicks;
end;

function TStopwatch.GetElapsedMilliseconds: Int64;
begin
  Result := Round(GetElapsedTicks / Frequency * 1000);
end;

function TStopwatch.GetElapsed: TTimeSpan;
begin
  Result := TTimeSpan.FromSeconds(GetElapsedTicks / Frequency);
end;

class function TStopwatch.GetTotalTime: TTimeSpan;
begin
  Result := TTimeSpan.FromSeconds(FTotalTicks / Frequency);
end;

function TStopwatch.ToString: string;
begin
  Result := GetElapsed.ToString;
end;

end.
)";

// uQelIncKeyCodes: virtual-key codes of keyboard and mouse keys (source only).
inline constexpr std::u16string_view KeyCodes = uR"(unit System;

interface

type
  KeyCodes = class sealed partial
  public
  const
    LeftMouse = 1;
    RightMouse = 2;
    Cancel = 3;
    MiddleMouse = 4;
    Back = 8;
    Tab = 9;
    Clear = 12;
    Return = 13;
    Shift = 16;
    Control = 17;
    Menu = 18;
    Pause = 19;
    Captial = 20;
    Accept = 30;
    Escape = 27;
    Space = 32;
    Prior = 33;
    Next = 34;
    EndKey = 35;
    Home = 36;
    Left = 37;
    Up = 38;
    Right = 39;
    Down = 40;
    Print = 42;
    Execute = 43;
    Snapshot = 44;
    Insert = 45;
    Delete = 46;
    Help = 47;
    Numpad0 = 96;
    Numpad1 = 97;
    Numpad2 = 98;
    Numpad3 = 99;
    Numpad4 = 100;
    Numpad5 = 101;
    Numpad6 = 102;
    Numpad7 = 103;
    Numpad8 = 104;
    Numpad9 = 105;
    Multiply = 106;
    Add = 107;
    Separator = 108;
    Substract = 109;
    Decimal = 110;
    Divide = 111;
    F1 = 112;
    F2 = 113;
    F3 = 114;
    F4 = 115;
    F5 = 116;
    F6 = 117;
    F7 = 118;
    F8 = 119;
    F9 = 120;
    F10 = 121;
    F11 = 122;
    F12 = 123;
    F13 = 124;
    F14 = 125;
    F15 = 126;
    F16 = 127;
    F17 = 128;
    F18 = 129;
    F19 = 130;
    F20 = 131;
    F21 = 132;
    F22 = 133;
    F23 = 134;
    F24 = 135;
    Numlock = 144;
    Scroll = 145;
    LeftShift = 160;
    RightShift = 161;
    LeftControl = 162;
    RightControl = 163;
    LeftMenu = 164;
    RightMenu = 165;
  end;

implementation

end.
)";

}  // namespace vesk::QelLibSources
