#pragma once
// Interface texts of the "System" records and helpers written in the script
// language: TPoint and TRect, TGuid, TVersion, TTimeSpan and the type helpers.
// A script compiler reads them; nothing in this program does.
#include <string_view>

namespace vesk::QelRecordSources {

// TPoint and TRect (uQelIncTypes): script code only.
inline constexpr std::u16string_view Types = uR"(unit System;

interface

type
  TPoint = record
  public
    X, Y: Integer;
    class function Point(x, y: Integer): TPoint; static;
    function Add(x, y: Integer): TPoint; overload;
    function Add(const t: TPoint): TPoint; overload;
    function Sub(x, y: Integer): TPoint; overload;
    function Sub(const t: TPoint): TPoint; overload;
    function Length: Single;
    function DistanceTo(const t: TPoint): Single;
  end;

  TRect = record
  private
    function GetTopLeft: TPoint;
    procedure SetTopLeft(const Value: TPoint);
    function GetBottomRight: TPoint;
    procedure SetBottomRight(const Value: TPoint);
    function GetWidth: Integer;
    procedure SetWidth(Value: Integer);
    function GetHeight: Integer;
    procedure SetHeight(Value: Integer);
  public
    Left, Top, Right, Bottom: Integer;
    class function Rect(ALeft, ATop, ARight, ABottom: Integer): TRect; overload; static;
    class function Rect(const LeftTop, RightBottom: TPoint): TRect; overload; static;
    /// Edges included.
    function IsPointWithin(const Point: TPoint): Boolean;
    function IsRectWithin(const Rect: TRect): Boolean;
    procedure Translate(x, y: Integer); overload;
    procedure Translate(const Point: TPoint); overload;
    property TopLeft: TPoint read GetTopLeft write SetTopLeft;
    property BottomRight: TPoint read GetBottomRight write SetBottomRight;
    property Width: Integer read GetWidth write SetWidth;
    property Height: Integer read GetHeight write SetHeight;
  end;

implementation

class function TPoint.Point(x, y: Integer): TPoint;
begin
  Result.X := x;
  Result.Y := y;
end;

function TPoint.Add(x, y: Integer): TPoint;
begin
  Result := TPoint.Point(Self.X + x, Self.Y + y);
end;

function TPoint.Add(const t: TPoint): TPoint;
begin
  Result := Add(t.X, t.Y);
end;

function TPoint.Sub(x, y: Integer): TPoint;
begin
  Result := TPoint.Point(Self.X - x, Self.Y - y);
end;

function TPoint.Sub(const t: TPoint): TPoint;
begin
  Result := Sub(t.X, t.Y);
end;

function TPoint.Length: Single;
begin
  Result := Math.Sqrt(X * X + Y * Y);
end;

function TPoint.DistanceTo(const t: TPoint): Single;
begin
  Result := Sub(t).Length;
end;

class function TRect.Rect(ALeft, ATop, ARight, ABottom: Integer): TRect;
begin
  Result.Left := ALeft;
  Result.Top := ATop;
  Result.Right := ARight;
  Result.Bottom := ABottom;
end;

class function TRect.Rect(const LeftTop, RightBottom: TPoint): TRect;
begin
  Result := TRect.Rect(LeftTop.X, LeftTop.Y, RightBottom.X, RightBottom.Y);
end;

function TRect.GetTopLeft: TPoint;
begin
  Result := TPoint.Point(Left, Top);
end;

procedure TRect.SetTopLeft(const Value: TPoint);
begin
  Left := Value.X;
  Top := Value.Y;
end;

function TRect.GetBottomRight: TPoint;
begin
  Result := TPoint.Point(Right, Bottom);
end;

procedure TRect.SetBottomRight(const Value: TPoint);
begin
  Right := Value.X;
  Bottom := Value.Y;
end;

function TRect.GetWidth: Integer;
begin
  Result := Right - Left;
end;

procedure TRect.SetWidth(Value: Integer);
begin
  Right := Left + Value;
end;

function TRect.GetHeight: Integer;
begin
  Result := Bottom - Top;
end;

procedure TRect.SetHeight(Value: Integer);
begin
  Bottom := Top + Value;
end;

function TRect.IsPointWithin(const Point: TPoint): Boolean;
begin
  Result := (Point.X >= Left) and (Point.X <= Right) and (Point.Y >= Top) and (Point.Y <= Bottom);
end;

function TRect.IsRectWithin(const Rect: TRect): Boolean;
begin
  Result := IsPointWithin(Rect.TopLeft) and IsPointWithin(Rect.BottomRight);
end;

procedure TRect.Translate(x, y: Integer);
begin
  Inc(Left, x);
  Inc(Right, x);
  Inc(Top, y);
  Inc(Bottom, y);
end;

procedure TRect.Translate(const Point: TPoint);
begin
  Translate(Point.X, Point.Y);
end;

end.
)";

// TGuid (uQelIncGuid): three natives under script members.
inline constexpr std::u16string_view Guid = uR"(unit System;

interface

type
  /// The 16-byte GUID layout.
  TGuid = record
  protected
    class procedure CreateNewGuid(out Guid: TGuid); static; external;
    class function GuidToString(const aGuid: TGuid): string; static; external;
    /// Raises EConvertError for anything but "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
    class procedure StringToGuid(const value: string; out Guid: TGuid); static; external;
  public
    Fa: Cardinal;
    Fb, Fc: Word;
    Fd1, Fd2, Fd3, Fd4, Fd5, Fd6, Fd7, Fd8: Byte;
    class function Guid(a: Cardinal; b, c: Word; d1, d2, d3, d4, d5, d6, d7, d8: Byte): TGuid; overload; static;
    class function Guid(const value: string): TGuid; overload; static;
    class function Empty: TGuid; static;
    class function Generate: TGuid; static;
    function Equals(const aGuid: TGuid): Boolean;
    function IsZeroGuid: Boolean;
    function ToString: string;
  end;

  Convert = class sealed partial(TExternalObject)
  public
    class function ToString(const Value: TGuid): string; overload; static;
    class function ToGuid(const Value: string): TGuid; static;
  end;

implementation

class function TGuid.Guid(a: Cardinal; b, c: Word; d1, d2, d3, d4, d5, d6, d7, d8: Byte): TGuid;
begin
  Result.Fa := a;
  Result.Fb := b;
  Result.Fc := c;
  Result.Fd1 := d1;
  Result.Fd2 := d2;
  Result.Fd3 := d3;
  Result.Fd4 := d4;
  Result.Fd5 := d5;
  Result.Fd6 := d6;
  Result.Fd7 := d7;
  Result.Fd8 := d8;
end;

class function TGuid.Guid(const value: string): TGuid;
begin
  StringToGuid(value, Result);
end;

class function TGuid.Empty: TGuid;
begin
  Result := TGuid.Guid(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
end;

class function TGuid.Generate: TGuid;
begin
  CreateNewGuid(Result);
end;

function TGuid.Equals(const aGuid: TGuid): Boolean;
begin
  Result := (Fa = aGuid.Fa) and (Fb = aGuid.Fb) and (Fc = aGuid.Fc) and
    (Fd1 = aGuid.Fd1) and (Fd2 = aGuid.Fd2) and (Fd3 = aGuid.Fd3) and (Fd4 = aGuid.Fd4) and
    (Fd5 = aGuid.Fd5) and (Fd6 = aGuid.Fd6) and (Fd7 = aGuid.Fd7) and (Fd8 = aGuid.Fd8);
end;

function TGuid.IsZeroGuid: Boolean;
begin
  Result := Equals(TGuid.Empty);
end;

function TGuid.ToString: string;
begin
  Result := GuidToString(Self);
end;

class function Convert.ToString(const Value: TGuid): string;
begin
  Result := Value.ToString;
end;

class function Convert.ToGuid(const Value: string): TGuid;
begin
  Result := TGuid.Guid(Value);
end;

end.
)";

// TVersion (uQelIncVersion): script code only.
inline constexpr std::u16string_view Version = uR"(unit System;

interface

type
  /// Major.Minor[.Build[.Revision]]; -1 marks an absent Build or Revision.
  TVersion = record
  private
    FMajor, FMinor, FBuild, FRevision: Integer;
  public
    class function Version(const Text: string): TVersion; overload; static;
    class function Version(Major, Minor: Integer): TVersion; overload; static;
    class function Version(Major, Minor, Build: Integer): TVersion; overload; static;
    class function Version(Major, Minor, Build, Revision: Integer): TVersion; overload; static;
    function ToString: string; overload;
    /// 0 to 4 fields; an absent field is written as 0.
    function ToString(FieldCount: Integer): string; overload;
    function Equals(const Other: TVersion): Boolean;
    procedure Increase(Major: Integer); overload;
    procedure Increase(Major, Minor: Integer); overload;
    procedure Increase(Major, Minor, Build: Integer); overload;
    procedure Increase(Major, Minor, Build, Revision: Integer); overload;
    procedure Increase(const Version: TVersion); overload;
    function CompareTo(const Other: TVersion): Integer;
    function Bigger(const Other: TVersion): Boolean;
    function BiggerEqual(const Other: TVersion): Boolean;
    function Smaller(const Other: TVersion): Boolean;
    function SmallerEqual(const Other: TVersion): Boolean;
    property Major: Integer read FMajor write FMajor;
    property Minor: Integer read FMinor write FMinor;
    property Build: Integer read FBuild write FBuild;
    property Revision: Integer read FRevision write FRevision;
  end;

  Convert = class sealed partial(TExternalObject)
  public
    class function ToString(const Value: TVersion): string; overload; static;
    class function ToVersion(const Value: string): TVersion; static;
  end;

implementation

class function TVersion.Version(const Text: string): TVersion;
var
  rest, part: string;
  p, count, value: Integer;
  fields: array[0..3] of Integer;
begin
  if Strings.Pos('.', Text) = 0 then
    raise EConvertError.Create('Expected at least one dot');
  fields[0] := 0;
  fields[1] := 0;
  fields[2] := -1;
  fields[3] := -1;
  rest := Text;
  count := 0;
  while (rest <> '') and (count < 4) do
  begin
    p := Strings.Pos('.', rest);
    if p = 0 then
    begin
      part := rest;
      rest := '';
    end
    else
    begin
      part := Strings.Copy(rest, 1, p - 1);
      rest := Strings.Copy(rest, p + 1, MaxInt);
    end;
    if not Convert.TryToInt32(part, value) then
      raise EConvertError.Create('Invalid number found');
    fields[count] := value;
    Inc(count);
  end;
  Result := TVersion.Version(fields[0], fields[1], fields[2], fields[3]);
end;

class function TVersion.Version(Major, Minor: Integer): TVersion;
begin
  Result := TVersion.Version(Major, Minor, -1, -1);
end;

class function TVersion.Version(Major, Minor, Build: Integer): TVersion;
begin
  Result := TVersion.Version(Major, Minor, Build, -1);
end;

class function TVersion.Version(Major, Minor, Build, Revision: Integer): TVersion;
begin
  Result.FMajor := Major;
  Result.FMinor := Minor;
  Result.FBuild := Build;
  Result.FRevision := Revision;
end;

function TVersion.ToString: string;
begin
  if FBuild = -1 then
    Result := ToString(2)
  else if FRevision = -1 then
    Result := ToString(3)
  else
    Result := ToString(4);
end;

function TVersion.ToString(FieldCount: Integer): string;

  function Field(Value: Integer): string;
  begin
    if Value = -1 then
      Result := '0'
    else
      Result := Convert.ToString(Value);
  end;

begin
  Result := '';
  if FieldCount >= 1 then
    Result := Convert.ToString(FMajor);
  if FieldCount >= 2 then
    Result := Result + '.' + Convert.ToString(FMinor);
  if FieldCount >= 3 then
    Result := Result + '.' + Field(FBuild);
  if FieldCount >= 4 then
    Result := Result + '.' + Field(FRevision);
end;

function TVersion.Equals(const Other: TVersion): Boolean;
begin
  Result := (FMajor = Other.FMajor) and (FMinor = Other.FMinor) and (FBuild = Other.FBuild) and
    (FRevision = Other.FRevision);
end;

procedure TVersion.Increase(Major: Integer);
begin
  Increase(Major, 0, -1, -1);
end;

procedure TVersion.Increase(Major, Minor: Integer);
begin
  Increase(Major, Minor, -1, -1);
end;

procedure TVersion.Increase(Major, Minor, Build: Integer);
begin
  Increase(Major, Minor, Build, -1);
end;

procedure TVersion.Increase(Major, Minor, Build, Revision: Integer);
begin
  Inc(FMajor, Major);
  Inc(FMinor, Minor);
  if Build <> -1 then
    if FBuild = -1 then
      FBuild := Build
    else
      Inc(FBuild, Build);
  if Revision <> -1 then
    if FRevision = -1 then
      FRevision := Revision
    else
      Inc(FRevision, Revision);
end;

procedure TVersion.Increase(const Version: TVersion);
begin
  Increase(Version.Major, Version.Minor, Version.Build, Version.Revision);
end;

function TVersion.CompareTo(const Other: TVersion): Integer;

  function Compare(a, b: Integer): Integer;
  begin
    if a < b then
      Result := -1
    else if a > b then
      Result := 1
    else
      Result := 0;
  end;

begin
  Result := Compare(FMajor, Other.FMajor);
  if Result = 0 then
    Result := Compare(FMinor, Other.FMinor);
  if Result = 0 then
    Result := Compare(FBuild, Other.FBuild);
  if Result = 0 then
    Result := Compare(FRevision, Other.FRevision);
end;

function TVersion.Bigger(const Other: TVersion): Boolean;
begin
  Result := CompareTo(Other) > 0;
end;

function TVersion.BiggerEqual(const Other: TVersion): Boolean;
begin
  Result := CompareTo(Other) >= 0;
end;

function TVersion.Smaller(const Other: TVersion): Boolean;
begin
  Result := CompareTo(Other) < 0;
end;

function TVersion.SmallerEqual(const Other: TVersion): Boolean;
begin
  Result := CompareTo(Other) <= 0;
end;

class function Convert.ToString(const Value: TVersion): string;
begin
  Result := Value.ToString;
end;

class function Convert.ToVersion(const Value: string): TVersion;
begin
  Result := TVersion.Version(Value);
end;

end.
)";

// TTimeSpan, a TDateTime helper and Convert additions (uQelIncTimeSpan): script code only.
inline constexpr std::u16string_view TimeSpan = uR"(unit System;

interface

type
  /// A duration in days.
  TTimeSpan = record
  private
    FSpan: Double;
    function GetTotalHours: Double;
    function GetTotalMinutes: Double;
    function GetTotalSeconds: Double;
    function GetTotalMilliseconds: Double;
    function GetDays: Integer;
    function GetHours: Integer;
    function GetMinutes: Integer;
    function GetSeconds: Integer;
    function GetMilliseconds: Integer;
    /// The fields of the time of day of |FSpan|: hours, minutes, seconds, milliseconds.
    procedure TimeFields(out H, M, S, MS: Integer);
  public
    const HoursPerDay = 24;
    const MinutesPerDay = 1440;
    const SecondsPerDay = 86400;
    const MillSecPerDay = 86400000;
    function ToString: string; overload;
    function ToString(ShowMilliseconds: Boolean): string; overload;
    function Add(const Value: TTimeSpan): TTimeSpan;
    function Substract(const Value: TTimeSpan): TTimeSpan;
    function Negate: TTimeSpan;
    function Duration: TTimeSpan;
    function AddMilliseconds(Value: Double): TTimeSpan;
    function AddSeconds(Value: Double): TTimeSpan;
    function AddMinutes(Value: Double): TTimeSpan;
    function AddHours(Value: Double): TTimeSpan;
    function AddDays(Value: Double): TTimeSpan;
    class function TimeBetween(const d1, d2: TDateTime): TTimeSpan; static;
    class function TimeSpan(Hours, Minutes, Seconds: Integer): TTimeSpan; overload; static;
    class function TimeSpan(Days, Hours, Minutes, Seconds: Integer): TTimeSpan; overload; static;
    class function TimeSpan(Days, Hours, Minutes, Seconds, Milliseconds: Integer): TTimeSpan; overload; static;
    class function FromDays(Value: Double): TTimeSpan; static;
    class function FromHours(Value: Double): TTimeSpan; static;
    class function FromMinutes(Value: Double): TTimeSpan; static;
    class function FromSeconds(Value: Double): TTimeSpan; static;
    class function FromMilliseconds(Value: Double): TTimeSpan; static;
    /// [-][d.]h:m:s[.f]; a bad number counts as 0, text without two colons is a zero span.
    class function FromString(const Text: string): TTimeSpan; static;
    property TotalDays: Double read FSpan;
    property TotalHours: Double read GetTotalHours;
    property TotalMinutes: Double read GetTotalMinutes;
    property TotalSeconds: Double read GetTotalSeconds;
    property TotalMilliseconds: Double read GetTotalMilliseconds;
    property Days: Integer read GetDays;
    property Hours: Integer read GetHours;
    property Minutes: Integer read GetMinutes;
    property Seconds: Integer read GetSeconds;
    property Milliseconds: Integer read GetMilliseconds;
    property Value: Double read FSpan write FSpan;
  end;

  TDateTimeTimeSpanHelper = record helper for TDateTime
  public
    function Substract(const aTime: TDateTime): TTimeSpan;
    function TimeBetween(const aTime: TDateTime): TTimeSpan;
    function Add(const aTime: TTimeSpan): TDateTime;
  end;

  Convert = class sealed partial(TExternalObject)
  public
    class function ToTimeSpan(const Value: string): TTimeSpan; overload; static;
    class function ToTimeSpan(const Value: TDateTime): TTimeSpan; overload; static;
    class function ToString(const Value: TTimeSpan): string; overload; static;
  end;

implementation

function TTimeSpan.GetTotalHours: Double;
begin
  Result := FSpan * HoursPerDay;
end;

function TTimeSpan.GetTotalMinutes: Double;
begin
  Result := FSpan * MinutesPerDay;
end;

function TTimeSpan.GetTotalSeconds: Double;
begin
  Result := FSpan * SecondsPerDay;
end;

function TTimeSpan.GetTotalMilliseconds: Double;
begin
  Result := FSpan * MillSecPerDay;
end;

function TTimeSpan.GetDays: Integer;
begin
  Result := Math.Trunc(FSpan);
end;

procedure TTimeSpan.TimeFields(out H, M, S, MS: Integer);
var
  total: Int64;
begin
  total := Math.Round(Math.Frac(Math.Abs(FSpan)) * MillSecPerDay);
  H := total div 3600000;
  M := (total div 60000) mod 60;
  S := (total div 1000) mod 60;
  MS := total mod 1000;
end;

function TTimeSpan.GetHours: Integer;
var
  M, S, MS: Integer;
begin
  TimeFields(Result, M, S, MS);
  if FSpan < 0 then
    Result := -Result;
end;

function TTimeSpan.GetMinutes: Integer;
var
  H, S, MS: Integer;
begin
  TimeFields(H, Result, S, MS);
  if FSpan < 0 then
    Result := -Result;
end;

function TTimeSpan.GetSeconds: Integer;
var
  H, M, MS: Integer;
begin
  TimeFields(H, M, Result, MS);
  if FSpan < 0 then
    Result := -Result;
end;

function TTimeSpan.GetMilliseconds: Integer;
var
  H, M, S: Integer;
begin
  TimeFields(H, M, S, Result);
  if FSpan < 0 then
    Result := -Result;
end;

function TTimeSpan.ToString: string;
begin
  Result := ToString(True);
end;

function TTimeSpan.ToString(ShowMilliseconds: Boolean): string;
var
  H, M, S, MS, D: Integer;
begin
  TimeFields(H, M, S, MS);
  Result := Convert.ToString(H, 2) + ':' + Convert.ToString(M, 2) + ':' + Convert.ToString(S, 2);
  if (MS <> 0) and ShowMilliseconds then
    Result := Result + '.' + Convert.ToString(MS, 3);
  D := Math.Trunc(Math.Abs(FSpan));
  if D <> 0 then
    Result := Convert.ToString(D) + '.' + Result;
  if FSpan < 0 then
    Result := '-' + Result;
end;

function TTimeSpan.Add(const Value: TTimeSpan): TTimeSpan;
begin
  Result.FSpan := FSpan + Value.FSpan;
end;

function TTimeSpan.Substract(const Value: TTimeSpan): TTimeSpan;
begin
  Result.FSpan := FSpan - Value.FSpan;
end;

function TTimeSpan.Negate: TTimeSpan;
begin
  Result.FSpan := -FSpan;
end;

function TTimeSpan.Duration: TTimeSpan;
begin
  Result.FSpan := Math.Abs(FSpan);
end;

function TTimeSpan.AddMilliseconds(Value: Double): TTimeSpan;
begin
  Result.FSpan := FSpan + Value / MillSecPerDay;
end;

function TTimeSpan.AddSeconds(Value: Double): TTimeSpan;
begin
  Result.FSpan := FSpan + Value / SecondsPerDay;
end;

function TTimeSpan.AddMinutes(Value: Double): TTimeSpan;
begin
  Result.FSpan := FSpan + Value / MinutesPerDay;
end;

function TTimeSpan.AddHours(Value: Double): TTimeSpan;
begin
  Result.FSpan := FSpan + Value / HoursPerDay;
end;

function TTimeSpan.AddDays(Value: Double): TTimeSpan;
begin
  Result.FSpan := FSpan + Value;
end;

class function TTimeSpan.TimeBetween(const d1, d2: TDateTime): TTimeSpan;
begin
  Result.FSpan := d1 - d2;
end;

class function TTimeSpan.TimeSpan(Hours, Minutes, Seconds: Integer): TTimeSpan;
begin
  Result := TTimeSpan.TimeSpan(0, Hours, Minutes, Seconds, 0);
end;

class function TTimeSpan.TimeSpan(Days, Hours, Minutes, Seconds: Integer): TTimeSpan;
begin
  Result := TTimeSpan.TimeSpan(Days, Hours, Minutes, Seconds, 0);
end;

class function TTimeSpan.TimeSpan(Days, Hours, Minutes, Seconds, Milliseconds: Integer): TTimeSpan;
begin
  Result.FSpan := Days + Hours / HoursPerDay + Minutes / MinutesPerDay + Seconds / SecondsPerDay +
    Milliseconds / MillSecPerDay;
end;

class function TTimeSpan.FromDays(Value: Double): TTimeSpan;
begin
  Result.FSpan := Value;
end;

class function TTimeSpan.FromHours(Value: Double): TTimeSpan;
begin
  Result.FSpan := Value / HoursPerDay;
end;

class function TTimeSpan.FromMinutes(Value: Double): TTimeSpan;
begin
  Result.FSpan := Value / MinutesPerDay;
end;

class function TTimeSpan.FromSeconds(Value: Double): TTimeSpan;
begin
  Result.FSpan := Value / SecondsPerDay;
end;

class function TTimeSpan.FromMilliseconds(Value: Double): TTimeSpan;
begin
  Result.FSpan := Value / MillSecPerDay;
end;

class function TTimeSpan.FromString(const Text: string): TTimeSpan;
var
  rest, head, fraction: string;
  sign: Integer;
  p, dot: Integer;
  d, h, m, s, ms: Double;
begin
  Result.FSpan := 0;
  rest := Text;
  sign := 1;
  if Strings.Copy(rest, 1, 1) = '-' then
  begin
    sign := -1;
    rest := Strings.Copy(rest, 2, MaxInt);
  end;
  p := Strings.Pos(':', rest);
  if (p = 0) or (Strings.PosEx(':', rest, p + 1) = 0) then
    Exit;
  head := Strings.Copy(rest, 1, p - 1);
  rest := Strings.Copy(rest, p + 1, MaxInt);
  d := 0;
  dot := Strings.Pos('.', head);
  if dot > 0 then
  begin
    d := Convert.ToInt32(Strings.Copy(head, 1, dot - 1), 0);
    head := Strings.Copy(head, dot + 1, MaxInt);
  end;
  h := Convert.ToInt32(head, 0);
  p := Strings.Pos(':', rest);
  m := Convert.ToInt32(Strings.Copy(rest, 1, p - 1), 0);
  rest := Strings.Copy(rest, p + 1, MaxInt);
  ms := 0;
  dot := Strings.Pos('.', rest);
  if dot > 0 then
  begin
    // A fraction of a second: ".5" is 500 ms.
    fraction := Strings.Copy(Strings.Copy(rest, dot + 1, MaxInt) + '000', 1, 3);
    ms := Convert.ToInt32(fraction, 0);
    rest := Strings.Copy(rest, 1, dot - 1);
  end;
  s := Convert.ToInt32(rest, 0);
  Result.FSpan := sign * (d + h / HoursPerDay + m / MinutesPerDay + s / SecondsPerDay + ms / MillSecPerDay);
end;

function TDateTimeTimeSpanHelper.Substract(const aTime: TDateTime): TTimeSpan;
begin
  Result := TTimeSpan.TimeBetween(Self, aTime);
end;

function TDateTimeTimeSpanHelper.TimeBetween(const aTime: TDateTime): TTimeSpan;
begin
  Result := TTimeSpan.TimeBetween(Self, aTime);
end;

function TDateTimeTimeSpanHelper.Add(const aTime: TTimeSpan): TDateTime;
begin
  Result := Self + aTime.Value;
end;

class function Convert.ToTimeSpan(const Value: string): TTimeSpan;
begin
  Result := TTimeSpan.FromString(Value);
end;

class function Convert.ToTimeSpan(const Value: TDateTime): TTimeSpan;
begin
  Result := TTimeSpan.FromDays(Value);
end;

class function Convert.ToString(const Value: TTimeSpan): string;
begin
  Result := Value.ToString;
end;

end.
)";

// The nineteen type helpers (uQelIncHelpers): one-line calls of the library classes.
inline constexpr std::u16string_view Helpers = uR"(unit System;

interface

type
  TStringHelper = record helper for string
  public
    function Copy(Start, Count: Integer): string; overload;
    function Copy(Start: Integer): string; overload;
    function SubString(StartIndex: Integer): string; overload;
    function SubString(StartIndex, Length: Integer): string; overload;
    function Insert(Position: Integer; const Value: string): string;
    function IndexOf(const Value: string): Integer; overload;
    function Length: Integer;
    function ToUpper: string;
    function ToLower: string;
    function Trim: string;
    function TrimLeft: string;
    function TrimRight: string;
    function EndsWith(const Value: string): Boolean; overload;
    function EndsWith(const Value: string; CaseSensitive: Boolean): Boolean; overload;
    function StartsWith(const Value: string): Boolean; overload;
    function StartsWith(const Value: string; CaseSensitive: Boolean): Boolean; overload;
    function IndexOf(const Value: string; SearchStart: Integer): Integer; overload;
    function Replace(const OldValue, NewValue: string): string; overload;
    function Replace(const OldValue, NewValue: string; Flags: TReplaceFlags): string; overload;
    function LastIndexOf(const Value: string): Integer;
    function ToASCIIIndex: Integer;
    function GetChar(Index: Integer): Char;
    property Chars[Index: Integer]: Char read GetChar;
  end;

  TAnsiStringHelper = record helper for AnsiString
  public
    function Copy(Start, Count: Integer): AnsiString; overload;
    function Copy(Start: Integer): AnsiString; overload;
    function SubString(StartIndex: Integer): AnsiString; overload;
    function SubString(StartIndex, Length: Integer): AnsiString; overload;
    function Insert(Position: Integer; const Value: AnsiString): AnsiString;
    function IndexOf(const Value: AnsiString): Integer; overload;
    function Length: Integer;
    function ToUpper: AnsiString;
    function ToLower: AnsiString;
    function Trim: AnsiString;
    function TrimLeft: AnsiString;
    function TrimRight: AnsiString;
    function EndsWith(const Value: AnsiString): Boolean; overload;
    function EndsWith(const Value: AnsiString; CaseSensitive: Boolean): Boolean; overload;
    function StartsWith(const Value: AnsiString): Boolean; overload;
    function StartsWith(const Value: AnsiString; CaseSensitive: Boolean): Boolean; overload;
    function IndexOf(const Value: AnsiString; SearchStart: Integer): Integer; overload;
    function Replace(const OldValue, NewValue: AnsiString): AnsiString; overload;
    function Replace(const OldValue, NewValue: AnsiString; Flags: TReplaceFlags): AnsiString; overload;
    function LastIndexOf(const Value: AnsiString): Integer;
    function ToASCIIIndex: Integer;
    function GetChar(Index: Integer): Char;
    property Chars[Index: Integer]: Char read GetChar;
  end;

  TWideStringHelper = record helper for WideString
  public
    function Copy(Start, Count: Integer): WideString; overload;
    function Copy(Start: Integer): WideString; overload;
    function SubString(StartIndex: Integer): WideString; overload;
    function SubString(StartIndex, Length: Integer): WideString; overload;
    function Insert(Position: Integer; const Value: WideString): WideString;
    function IndexOf(const Value: WideString): Integer; overload;
    function Length: Integer;
    function ToUpper: WideString;
    function ToLower: WideString;
    function Trim: WideString;
    function TrimLeft: WideString;
    function TrimRight: WideString;
    function EndsWith(const Value: WideString): Boolean; overload;
    function EndsWith(const Value: WideString; CaseSensitive: Boolean): Boolean; overload;
    function StartsWith(const Value: WideString): Boolean; overload;
    function StartsWith(const Value: WideString; CaseSensitive: Boolean): Boolean; overload;
    function GetChar(Index: Integer): Char;
    property Chars[Index: Integer]: Char read GetChar;
  end;

  TPointerHelper = record helper for Pointer
  public
    function Assigned: Boolean;
    function AddOffset(Offset: Integer): Pointer;
    function OffsetTo(Target: Pointer): Integer;
    function ToString: string; overload;
    function ToString(const Prefix: string): string; overload;
  end;

  TDoubleHelper = record helper for Double
  public
    function IsNan: Boolean;
    function IsInfinite: Boolean;
    function Round: Int64;
    function RoundTo(Digits: Integer): Double;
    function Trunc: Int64;
    function Floor: Integer;
    function ToString: string; overload;
    function ToString(Digits: Integer): string; overload;
    function Negate: Double;
    function Abs: Double;
    function IsInRange(const Min, Max: Double): Boolean;
    function ClampToRange(const Min, Max: Double): Double;
    function Max(const Other: Double): Double;
    function Min(const Other: Double): Double;
  end;

  TSingleHelper = record helper for Single
  public
    function IsNan: Boolean;
    function IsInfinite: Boolean;
    function Round: Int64;
    function RoundTo(Digits: Integer): Single;
    function Trunc: Int64;
    function Floor: Integer;
    function ToString: string; overload;
    function ToString(Digits: Integer): string; overload;
    function Negate: Single;
    function Abs: Single;
    function IsInRange(const Min, Max: Single): Boolean;
    function ClampToRange(const Min, Max: Single): Single;
    function Max(const Other: Single): Single;
    function Min(const Other: Single): Single;
  end;

  TCurrencyHelper = record helper for Currency
  public
    function ToString: string;
    function Negate: Currency;
    function Abs: Currency;
    function IsInRange(const Min, Max: Currency): Boolean;
    function ClampToRange(const Min, Max: Currency): Currency;
    function Max(const Other: Currency): Currency;
    function Min(const Other: Currency): Currency;
  end;

  TNotifyEventHelper = record helper for TNotifyEvent
  public
    function Assigned: Boolean;
  end;

  TByteHelper = record helper for Byte
  public
    function ToString: string; overload;
    function ToString(Digits: Integer): string; overload;
    function ToString(Digits: Integer; const PrefixStr: string): string; overload;
    function IsInRange(const Min, Max: Byte): Boolean;
    function ClampToRange(const Min, Max: Byte): Byte;
    function Max(const Other: Byte): Byte;
    function Min(const Other: Byte): Byte;
  end;

  TWordHelper = record helper for Word
  public
    function ToString: string; overload;
    function ToString(Digits: Integer): string; overload;
    function ToString(Digits: Integer; const PrefixStr: string): string; overload;
    function IsInRange(const Min, Max: Word): Boolean;
    function ClampToRange(const Min, Max: Word): Word;
    function Max(const Other: Word): Word;
    function Min(const Other: Word): Word;
  end;

  TCardinalHelper = record helper for Cardinal
  public
    function ToString: string; overload;
    function ToString(Digits: Integer): string; overload;
    function ToString(Digits: Integer; const PrefixStr: string): string; overload;
    function IsInRange(const Min, Max: Cardinal): Boolean;
    function ClampToRange(const Min, Max: Cardinal): Cardinal;
    function Max(const Other: Cardinal): Cardinal;
    function Min(const Other: Cardinal): Cardinal;
  end;

  TUInt64Helper = record helper for UInt64
  public
    function ToString: string; overload;
    function ToString(Digits: Integer): string; overload;
    function ToString(Digits: Integer; const PrefixStr: string): string; overload;
    function IsInRange(const Min, Max: UInt64): Boolean;
    function ClampToRange(const Min, Max: UInt64): UInt64;
    function Max(const Other: UInt64): UInt64;
    function Min(const Other: UInt64): UInt64;
  end;

  TShortIntHelper = record helper for ShortInt
  public
    function ToString: string; overload;
    function ToString(Digits: Integer): string; overload;
    function ToString(Digits: Integer; const PrefixStr: string): string; overload;
    function Negate: ShortInt;
    function Abs: ShortInt;
    function IsInRange(const Min, Max: ShortInt): Boolean;
    function ClampToRange(const Min, Max: ShortInt): ShortInt;
    function Max(const Other: ShortInt): ShortInt;
    function Min(const Other: ShortInt): ShortInt;
  end;

  TSmallIntHelper = record helper for SmallInt
  public
    function ToString: string; overload;
    function ToString(Digits: Integer): string; overload;
    function ToString(Digits: Integer; const PrefixStr: string): string; overload;
    function Negate: SmallInt;
    function Abs: SmallInt;
    function IsInRange(const Min, Max: SmallInt): Boolean;
    function ClampToRange(const Min, Max: SmallInt): SmallInt;
    function Max(const Other: SmallInt): SmallInt;
    function Min(const Other: SmallInt): SmallInt;
  end;

  TIntegerHelper = record helper for Integer
  public
    function ToString: string; overload;
    function ToString(Digits: Integer): string; overload;
    function ToString(Digits: Integer; const PrefixStr: string): string; overload;
    function Negate: Integer;
    function Abs: Integer;
    function IsInRange(const Min, Max: Integer): Boolean;
    function ClampToRange(const Min, Max: Integer): Integer;
    function Max(const Other: Integer): Integer;
    function Min(const Other: Integer): Integer;
  end;

  TInt64Helper = record helper for Int64
  public
    function ToString: string; overload;
    function ToString(Digits: Integer): string; overload;
    function ToString(Digits: Integer; const PrefixStr: string): string; overload;
    function Negate: Int64;
    function Abs: Int64;
    function IsInRange(const Min, Max: Int64): Boolean;
    function ClampToRange(const Min, Max: Int64): Int64;
    function Max(const Other: Int64): Int64;
    function Min(const Other: Int64): Int64;
  end;

  TBooleanHelper = record helper for Boolean
  public
    function ToString: string;
  end;

  TDateTimeHelper = record helper for TDateTime
  public
    function AddDays(const Value: Double): TDateTime;
    function AddHours(const Value: Double): TDateTime;
    function AddMinutes(const Value: Double): TDateTime;
    function AddSeconds(const Value: Double): TDateTime;
    function AddMilliseconds(const Value: Double): TDateTime;
    function DayOfWeek: Word;
    function DayOfYear: Word;
    function DateToStr: string;
    function TimeToStr: string;
    function ToString: string; overload;
    function ToString(const Format: string): string; overload;
    function Year: Word;
    function Month: Word;
    function Day: Word;
    function Hours: Word;
    function Minutes: Word;
    function Seconds: Word;
    function Milliseconds: Word;
    function ToUTCTime: TDateTime;
    function ToLocalTime: TDateTime;
  end;

  TColorHelper = record helper for TColor
  public
    function Red: Byte;
    function Green: Byte;
    function Blue: Byte;
    function ToGrayscale: TColor;
  end;

implementation

function TStringHelper.Copy(Start, Count: Integer): string;
begin
  Result := Strings.Copy(Self, Start, Count);
end;

function TStringHelper.Copy(Start: Integer): string;
begin
  Result := Strings.Copy(Self, Start, MaxInt);
end;

function TStringHelper.SubString(StartIndex: Integer): string;
begin
  Result := Strings.Copy(Self, StartIndex, MaxInt);
end;

function TStringHelper.SubString(StartIndex, Length: Integer): string;
begin
  Result := Strings.Copy(Self, StartIndex, Length);
end;

function TStringHelper.Insert(Position: Integer; const Value: string): string;
begin
  Result := Self;
  Strings.Insert(Value, Result, Position);
end;

function TStringHelper.IndexOf(const Value: string): Integer;
begin
  Result := Strings.Pos(Value, Self);
end;

function TStringHelper.Length: Integer;
begin
  Result := Strings.Length(Self);
end;

function TStringHelper.ToUpper: string;
begin
  Result := Strings.UpperCase(Self);
end;

function TStringHelper.ToLower: string;
begin
  Result := Strings.LowerCase(Self);
end;

function TStringHelper.Trim: string;
begin
  Result := Strings.Trim(Self);
end;

function TStringHelper.TrimLeft: string;
begin
  Result := Strings.TrimLeft(Self);
end;

function TStringHelper.TrimRight: string;
begin
  Result := Strings.TrimRight(Self);
end;

function TStringHelper.EndsWith(const Value: string): Boolean;
begin
  Result := EndsWith(Value, True);
end;

function TStringHelper.EndsWith(const Value: string; CaseSensitive: Boolean): Boolean;
begin
  if CaseSensitive then
    Result := (Strings.CompareStr(Strings.RightStr(Self, Strings.Length(Value)), Value) = 0)
  else
    Result := Strings.SameText(Strings.RightStr(Self, Strings.Length(Value)), Value);
end;

function TStringHelper.StartsWith(const Value: string): Boolean;
begin
  Result := StartsWith(Value, False);
end;

function TStringHelper.StartsWith(const Value: string; CaseSensitive: Boolean): Boolean;
begin
  if CaseSensitive then
    Result := (Strings.CompareStr(Strings.LeftStr(Self, Strings.Length(Value)), Value) = 0)
  else
    Result := Strings.SameText(Strings.LeftStr(Self, Strings.Length(Value)), Value);
end;

function TStringHelper.IndexOf(const Value: string; SearchStart: Integer): Integer;
begin
  Result := Strings.PosEx(Value, Self, SearchStart);
end;

function TStringHelper.Replace(const OldValue, NewValue: string): string;
begin
  Result := Strings.Replace(Self, OldValue, NewValue, [rfReplaceAll, rfIgnoreCase]);
end;

function TStringHelper.Replace(const OldValue, NewValue: string; Flags: TReplaceFlags): string;
begin
  Result := Strings.Replace(Self, OldValue, NewValue, Flags);
end;

function TStringHelper.LastIndexOf(const Value: string): Integer;
var
  hit: Integer;
begin
  Result := 0;
  hit := Strings.PosEx(Value, Self, 1);
  while hit > 0 do
  begin
    Result := hit;
    hit := Strings.PosEx(Value, Self, hit + 1);
  end;
end;

function TStringHelper.ToASCIIIndex: Integer;
begin
  Result := Strings.ToASCIIIndex(Self);
end;

function TStringHelper.GetChar(Index: Integer): Char;
begin
  Result := Self[Index];
end;

function TAnsiStringHelper.Copy(Start, Count: Integer): AnsiString;
begin
  Result := AnsiStrings.Copy(Self, Start, Count);
end;

function TAnsiStringHelper.Copy(Start: Integer): AnsiString;
begin
  Result := AnsiStrings.Copy(Self, Start, MaxInt);
end;

function TAnsiStringHelper.SubString(StartIndex: Integer): AnsiString;
begin
  Result := AnsiStrings.Copy(Self, StartIndex, MaxInt);
end;

function TAnsiStringHelper.SubString(StartIndex, Length: Integer): AnsiString;
begin
  Result := AnsiStrings.Copy(Self, StartIndex, Length);
end;

function TAnsiStringHelper.Insert(Position: Integer; const Value: AnsiString): AnsiString;
begin
  Result := Self;
  AnsiStrings.Insert(Value, Result, Position);
end;

function TAnsiStringHelper.IndexOf(const Value: AnsiString): Integer;
begin
  Result := AnsiStrings.Pos(Value, Self);
end;

function TAnsiStringHelper.Length: Integer;
begin
  Result := AnsiStrings.Length(Self);
end;

function TAnsiStringHelper.ToUpper: AnsiString;
begin
  Result := AnsiStrings.UpperCase(Self);
end;

function TAnsiStringHelper.ToLower: AnsiString;
begin
  Result := AnsiStrings.LowerCase(Self);
end;

function TAnsiStringHelper.Trim: AnsiString;
begin
  Result := AnsiStrings.Trim(Self);
end;

function TAnsiStringHelper.TrimLeft: AnsiString;
begin
  Result := AnsiStrings.TrimLeft(Self);
end;

function TAnsiStringHelper.TrimRight: AnsiString;
begin
  Result := AnsiStrings.TrimRight(Self);
end;

function TAnsiStringHelper.EndsWith(const Value: AnsiString): Boolean;
begin
  Result := EndsWith(Value, True);
end;

function TAnsiStringHelper.EndsWith(const Value: AnsiString; CaseSensitive: Boolean): Boolean;
begin
  if CaseSensitive then
    Result := (AnsiStrings.CompareStr(AnsiStrings.RightStr(Self, AnsiStrings.Length(Value)), Value) = 0)
  else
    Result := AnsiStrings.SameText(AnsiStrings.RightStr(Self, AnsiStrings.Length(Value)), Value);
end;

function TAnsiStringHelper.StartsWith(const Value: AnsiString): Boolean;
begin
  Result := StartsWith(Value, False);
end;

function TAnsiStringHelper.StartsWith(const Value: AnsiString; CaseSensitive: Boolean): Boolean;
begin
  if CaseSensitive then
    Result := (AnsiStrings.CompareStr(AnsiStrings.LeftStr(Self, AnsiStrings.Length(Value)), Value) = 0)
  else
    Result := AnsiStrings.SameText(AnsiStrings.LeftStr(Self, AnsiStrings.Length(Value)), Value);
end;

function TAnsiStringHelper.IndexOf(const Value: AnsiString; SearchStart: Integer): Integer;
begin
  Result := AnsiStrings.PosEx(Value, Self, SearchStart);
end;

function TAnsiStringHelper.Replace(const OldValue, NewValue: AnsiString): AnsiString;
begin
  Result := AnsiStrings.Replace(Self, OldValue, NewValue, [rfReplaceAll, rfIgnoreCase]);
end;

function TAnsiStringHelper.Replace(const OldValue, NewValue: AnsiString; Flags: TReplaceFlags): AnsiString;
begin
  Result := AnsiStrings.Replace(Self, OldValue, NewValue, Flags);
end;

function TAnsiStringHelper.LastIndexOf(const Value: AnsiString): Integer;
var
  hit: Integer;
begin
  Result := 0;
  hit := AnsiStrings.PosEx(Value, Self, 1);
  while hit > 0 do
  begin
    Result := hit;
    hit := AnsiStrings.PosEx(Value, Self, hit + 1);
  end;
end;

function TAnsiStringHelper.ToASCIIIndex: Integer;
begin
  Result := AnsiStrings.ToASCIIIndex(Self);
end;

function TAnsiStringHelper.GetChar(Index: Integer): Char;
begin
  Result := Self[Index];
end;

function TWideStringHelper.Copy(Start, Count: Integer): WideString;
begin
  Result := WideStrings.Copy(Self, Start, Count);
end;

function TWideStringHelper.Copy(Start: Integer): WideString;
begin
  Result := WideStrings.Copy(Self, Start, MaxInt);
end;

function TWideStringHelper.SubString(StartIndex: Integer): WideString;
begin
  Result := WideStrings.Copy(Self, StartIndex, MaxInt);
end;

function TWideStringHelper.SubString(StartIndex, Length: Integer): WideString;
begin
  Result := WideStrings.Copy(Self, StartIndex, Length);
end;

function TWideStringHelper.Insert(Position: Integer; const Value: WideString): WideString;
begin
  Result := Self;
  WideStrings.Insert(Value, Result, Position);
end;

function TWideStringHelper.IndexOf(const Value: WideString): Integer;
begin
  Result := WideStrings.Pos(Value, Self);
end;

function TWideStringHelper.Length: Integer;
begin
  Result := WideStrings.Length(Self);
end;

function TWideStringHelper.ToUpper: WideString;
begin
  Result := WideStrings.UpperCase(Self);
end;

function TWideStringHelper.ToLower: WideString;
begin
  Result := WideStrings.LowerCase(Self);
end;

function TWideStringHelper.Trim: WideString;
begin
  Result := WideStrings.Trim(Self);
end;

function TWideStringHelper.TrimLeft: WideString;
begin
  Result := WideStrings.TrimLeft(Self);
end;

function TWideStringHelper.TrimRight: WideString;
begin
  Result := WideStrings.TrimRight(Self);
end;

function TWideStringHelper.EndsWith(const Value: WideString): Boolean;
begin
  Result := EndsWith(Value, True);
end;

function TWideStringHelper.EndsWith(const Value: WideString; CaseSensitive: Boolean): Boolean;
begin
  if CaseSensitive then
    Result := WideStrings.SameStr(WideStrings.Copy(Self, WideStrings.Length(Self) - WideStrings.Length(Value) + 1, WideStrings.Length(Value)), Value)
  else
    Result := WideStrings.SameText(WideStrings.Copy(Self, WideStrings.Length(Self) - WideStrings.Length(Value) + 1, WideStrings.Length(Value)), Value);
end;

function TWideStringHelper.StartsWith(const Value: WideString): Boolean;
begin
  Result := StartsWith(Value, False);
end;

function TWideStringHelper.StartsWith(const Value: WideString; CaseSensitive: Boolean): Boolean;
begin
  if CaseSensitive then
    Result := WideStrings.SameStr(WideStrings.Copy(Self, 1, WideStrings.Length(Value)), Value)
  else
    Result := WideStrings.SameText(WideStrings.Copy(Self, 1, WideStrings.Length(Value)), Value);
end;

function TWideStringHelper.GetChar(Index: Integer): Char;
begin
  Result := Self[Index];
end;

function TPointerHelper.Assigned: Boolean;
begin
  Result := Self <> nil;
end;

function TPointerHelper.AddOffset(Offset: Integer): Pointer;
begin
  Result := Pointer(NativeInt(Self) + Offset);
end;

function TPointerHelper.OffsetTo(Target: Pointer): Integer;
begin
  Result := NativeInt(Target) - NativeInt(Self);
end;

function TPointerHelper.ToString: string;
begin
  Result := ToString('$');
end;

function TPointerHelper.ToString(const Prefix: string): string;
begin
  Result := Prefix + Convert.ToHex(Cardinal(Self), 8);
end;

function TDoubleHelper.IsNan: Boolean;
begin
  Result := Math.IsNan(Self);
end;

function TDoubleHelper.IsInfinite: Boolean;
begin
  Result := Math.IsInfinite(Self);
end;

function TDoubleHelper.Round: Int64;
begin
  Result := Math.Round(Self);
end;

function TDoubleHelper.RoundTo(Digits: Integer): Double;
begin
  Result := Math.RoundTo(Self, Digits);
end;

function TDoubleHelper.Trunc: Int64;
begin
  Result := Math.Trunc(Self);
end;

function TDoubleHelper.Floor: Integer;
begin
  Result := Math.Floor(Self);
end;

function TDoubleHelper.ToString: string;
begin
  Result := Convert.ToString(Self);
end;

function TDoubleHelper.ToString(Digits: Integer): string;
begin
  Result := Convert.ToString(Self, Digits);
end;

function TDoubleHelper.Negate: Double;
begin
  Result := -Self;
end;

function TDoubleHelper.Abs: Double;
begin
  if Self >= 0 then
    Result := Self
  else
    Result := -Self;
end;

function TDoubleHelper.IsInRange(const Min, Max: Double): Boolean;
begin
  Result := (Self >= Min) and (Self <= Max);
end;

function TDoubleHelper.ClampToRange(const Min, Max: Double): Double;
begin
  if Self < Min then
    Result := Min
  else if Self > Max then
    Result := Max
  else
    Result := Self;
end;

function TDoubleHelper.Max(const Other: Double): Double;
begin
  if Self > Other then
    Result := Self
  else
    Result := Other;
end;

function TDoubleHelper.Min(const Other: Double): Double;
begin
  if Self < Other then
    Result := Self
  else
    Result := Other;
end;

function TSingleHelper.IsNan: Boolean;
begin
  Result := Math.IsNan(Self);
end;

function TSingleHelper.IsInfinite: Boolean;
begin
  Result := Math.IsInfinite(Self);
end;

function TSingleHelper.Round: Int64;
begin
  Result := Math.Round(Self);
end;

function TSingleHelper.RoundTo(Digits: Integer): Single;
begin
  Result := Math.RoundTo(Self, Digits);
end;

function TSingleHelper.Trunc: Int64;
begin
  Result := Math.Trunc(Self);
end;

function TSingleHelper.Floor: Integer;
begin
  Result := Math.Floor(Self);
end;

function TSingleHelper.ToString: string;
begin
  Result := Convert.ToString(Self);
end;

function TSingleHelper.ToString(Digits: Integer): string;
begin
  Result := Convert.ToString(Self, Digits);
end;

function TSingleHelper.Negate: Single;
begin
  Result := -Self;
end;

function TSingleHelper.Abs: Single;
begin
  if Self >= 0 then
    Result := Self
  else
    Result := -Self;
end;

function TSingleHelper.IsInRange(const Min, Max: Single): Boolean;
begin
  Result := (Self >= Min) and (Self <= Max);
end;

function TSingleHelper.ClampToRange(const Min, Max: Single): Single;
begin
  if Self < Min then
    Result := Min
  else if Self > Max then
    Result := Max
  else
    Result := Self;
end;

function TSingleHelper.Max(const Other: Single): Single;
begin
  if Self > Other then
    Result := Self
  else
    Result := Other;
end;

function TSingleHelper.Min(const Other: Single): Single;
begin
  if Self < Other then
    Result := Self
  else
    Result := Other;
end;

function TCurrencyHelper.ToString: string;
begin
  Result := Convert.ToString(Self);
end;

function TCurrencyHelper.Negate: Currency;
begin
  Result := -Self;
end;

function TCurrencyHelper.Abs: Currency;
begin
  if Self >= 0 then
    Result := Self
  else
    Result := -Self;
end;

function TCurrencyHelper.IsInRange(const Min, Max: Currency): Boolean;
begin
  Result := (Self >= Min) and (Self <= Max);
end;

function TCurrencyHelper.ClampToRange(const Min, Max: Currency): Currency;
begin
  if Self < Min then
    Result := Min
  else if Self > Max then
    Result := Max
  else
    Result := Self;
end;

function TCurrencyHelper.Max(const Other: Currency): Currency;
begin
  if Self > Other then
    Result := Self
  else
    Result := Other;
end;

function TCurrencyHelper.Min(const Other: Currency): Currency;
begin
  if Self < Other then
    Result := Self
  else
    Result := Other;
end;

function TNotifyEventHelper.Assigned: Boolean;
begin
  Result := System.Assigned(Self);
end;

function TByteHelper.ToString: string;
begin
  Result := Convert.ToString(Self);
end;

function TByteHelper.ToString(Digits: Integer): string;
begin
  Result := Convert.ToString(Self, Digits);
end;

function TByteHelper.ToString(Digits: Integer; const PrefixStr: string): string;
begin
  Result := PrefixStr + Convert.ToString(Self, Digits);
end;

function TByteHelper.IsInRange(const Min, Max: Byte): Boolean;
begin
  Result := (Self >= Min) and (Self <= Max);
end;

function TByteHelper.ClampToRange(const Min, Max: Byte): Byte;
begin
  if Self < Min then
    Result := Min
  else if Self > Max then
    Result := Max
  else
    Result := Self;
end;

function TByteHelper.Max(const Other: Byte): Byte;
begin
  if Self > Other then
    Result := Self
  else
    Result := Other;
end;

function TByteHelper.Min(const Other: Byte): Byte;
begin
  if Self < Other then
    Result := Self
  else
    Result := Other;
end;

function TWordHelper.ToString: string;
begin
  Result := Convert.ToString(Self);
end;

function TWordHelper.ToString(Digits: Integer): string;
begin
  Result := Convert.ToString(Self, Digits);
end;

function TWordHelper.ToString(Digits: Integer; const PrefixStr: string): string;
begin
  Result := PrefixStr + Convert.ToString(Self, Digits);
end;

function TWordHelper.IsInRange(const Min, Max: Word): Boolean;
begin
  Result := (Self >= Min) and (Self <= Max);
end;

function TWordHelper.ClampToRange(const Min, Max: Word): Word;
begin
  if Self < Min then
    Result := Min
  else if Self > Max then
    Result := Max
  else
    Result := Self;
end;

function TWordHelper.Max(const Other: Word): Word;
begin
  if Self > Other then
    Result := Self
  else
    Result := Other;
end;

function TWordHelper.Min(const Other: Word): Word;
begin
  if Self < Other then
    Result := Self
  else
    Result := Other;
end;

function TCardinalHelper.ToString: string;
begin
  Result := Convert.ToString(Self);
end;

function TCardinalHelper.ToString(Digits: Integer): string;
begin
  Result := Convert.ToString(Self, Digits);
end;

function TCardinalHelper.ToString(Digits: Integer; const PrefixStr: string): string;
begin
  Result := PrefixStr + Convert.ToString(Self, Digits);
end;

function TCardinalHelper.IsInRange(const Min, Max: Cardinal): Boolean;
begin
  Result := (Self >= Min) and (Self <= Max);
end;

function TCardinalHelper.ClampToRange(const Min, Max: Cardinal): Cardinal;
begin
  if Self < Min then
    Result := Min
  else if Self > Max then
    Result := Max
  else
    Result := Self;
end;

function TCardinalHelper.Max(const Other: Cardinal): Cardinal;
begin
  if Self > Other then
    Result := Self
  else
    Result := Other;
end;

function TCardinalHelper.Min(const Other: Cardinal): Cardinal;
begin
  if Self < Other then
    Result := Self
  else
    Result := Other;
end;

function TUInt64Helper.ToString: string;
begin
  Result := Convert.ToString(Self);
end;

function TUInt64Helper.ToString(Digits: Integer): string;
begin
  Result := Convert.ToString(Self, Digits);
end;

function TUInt64Helper.ToString(Digits: Integer; const PrefixStr: string): string;
begin
  Result := PrefixStr + Convert.ToString(Self, Digits);
end;

function TUInt64Helper.IsInRange(const Min, Max: UInt64): Boolean;
begin
  Result := (Self >= Min) and (Self <= Max);
end;

function TUInt64Helper.ClampToRange(const Min, Max: UInt64): UInt64;
begin
  if Self < Min then
    Result := Min
  else if Self > Max then
    Result := Max
  else
    Result := Self;
end;

function TUInt64Helper.Max(const Other: UInt64): UInt64;
begin
  if Self > Other then
    Result := Self
  else
    Result := Other;
end;

function TUInt64Helper.Min(const Other: UInt64): UInt64;
begin
  if Self < Other then
    Result := Self
  else
    Result := Other;
end;

function TShortIntHelper.ToString: string;
begin
  Result := Convert.ToString(Self);
end;

function TShortIntHelper.ToString(Digits: Integer): string;
begin
  Result := Convert.ToString(Self, Digits);
end;

function TShortIntHelper.ToString(Digits: Integer; const PrefixStr: string): string;
begin
  Result := PrefixStr + Convert.ToString(Self, Digits);
end;

function TShortIntHelper.Negate: ShortInt;
begin
  Result := -Self;
end;

function TShortIntHelper.Abs: ShortInt;
begin
  if Self >= 0 then
    Result := Self
  else
    Result := -Self;
end;

function TShortIntHelper.IsInRange(const Min, Max: ShortInt): Boolean;
begin
  Result := (Self >= Min) and (Self <= Max);
end;

function TShortIntHelper.ClampToRange(const Min, Max: ShortInt): ShortInt;
begin
  if Self < Min then
    Result := Min
  else if Self > Max then
    Result := Max
  else
    Result := Self;
end;

function TShortIntHelper.Max(const Other: ShortInt): ShortInt;
begin
  if Self > Other then
    Result := Self
  else
    Result := Other;
end;

function TShortIntHelper.Min(const Other: ShortInt): ShortInt;
begin
  if Self < Other then
    Result := Self
  else
    Result := Other;
end;

function TSmallIntHelper.ToString: string;
begin
  Result := Convert.ToString(Self);
end;

function TSmallIntHelper.ToString(Digits: Integer): string;
begin
  Result := Convert.ToString(Self, Digits);
end;

function TSmallIntHelper.ToString(Digits: Integer; const PrefixStr: string): string;
begin
  Result := PrefixStr + Convert.ToString(Self, Digits);
end;

function TSmallIntHelper.Negate: SmallInt;
begin
  Result := -Self;
end;

function TSmallIntHelper.Abs: SmallInt;
begin
  if Self >= 0 then
    Result := Self
  else
    Result := -Self;
end;

function TSmallIntHelper.IsInRange(const Min, Max: SmallInt): Boolean;
begin
  Result := (Self >= Min) and (Self <= Max);
end;

function TSmallIntHelper.ClampToRange(const Min, Max: SmallInt): SmallInt;
begin
  if Self < Min then
    Result := Min
  else if Self > Max then
    Result := Max
  else
    Result := Self;
end;

function TSmallIntHelper.Max(const Other: SmallInt): SmallInt;
begin
  if Self > Other then
    Result := Self
  else
    Result := Other;
end;

function TSmallIntHelper.Min(const Other: SmallInt): SmallInt;
begin
  if Self < Other then
    Result := Self
  else
    Result := Other;
end;

function TIntegerHelper.ToString: string;
begin
  Result := Convert.ToString(Self);
end;

function TIntegerHelper.ToString(Digits: Integer): string;
begin
  Result := Convert.ToString(Self, Digits);
end;

function TIntegerHelper.ToString(Digits: Integer; const PrefixStr: string): string;
begin
  Result := PrefixStr + Convert.ToString(Self, Digits);
end;

function TIntegerHelper.Negate: Integer;
begin
  Result := -Self;
end;

function TIntegerHelper.Abs: Integer;
begin
  if Self >= 0 then
    Result := Self
  else
    Result := -Self;
end;

function TIntegerHelper.IsInRange(const Min, Max: Integer): Boolean;
begin
  Result := (Self >= Min) and (Self <= Max);
end;

function TIntegerHelper.ClampToRange(const Min, Max: Integer): Integer;
begin
  if Self < Min then
    Result := Min
  else if Self > Max then
    Result := Max
  else
    Result := Self;
end;

function TIntegerHelper.Max(const Other: Integer): Integer;
begin
  if Self > Other then
    Result := Self
  else
    Result := Other;
end;

function TIntegerHelper.Min(const Other: Integer): Integer;
begin
  if Self < Other then
    Result := Self
  else
    Result := Other;
end;

function TInt64Helper.ToString: string;
begin
  Result := Convert.ToString(Self);
end;

function TInt64Helper.ToString(Digits: Integer): string;
begin
  Result := Convert.ToString(Self, Digits);
end;

function TInt64Helper.ToString(Digits: Integer; const PrefixStr: string): string;
begin
  Result := PrefixStr + Convert.ToString(Self, Digits);
end;

function TInt64Helper.Negate: Int64;
begin
  Result := -Self;
end;

function TInt64Helper.Abs: Int64;
begin
  if Self >= 0 then
    Result := Self
  else
    Result := -Self;
end;

function TInt64Helper.IsInRange(const Min, Max: Int64): Boolean;
begin
  Result := (Self >= Min) and (Self <= Max);
end;

function TInt64Helper.ClampToRange(const Min, Max: Int64): Int64;
begin
  if Self < Min then
    Result := Min
  else if Self > Max then
    Result := Max
  else
    Result := Self;
end;

function TInt64Helper.Max(const Other: Int64): Int64;
begin
  if Self > Other then
    Result := Self
  else
    Result := Other;
end;

function TInt64Helper.Min(const Other: Int64): Int64;
begin
  if Self < Other then
    Result := Self
  else
    Result := Other;
end;

function TBooleanHelper.ToString: string;
begin
  if Self then
    Result := 'True'
  else
    Result := 'False';
end;

function TDateTimeHelper.AddDays(const Value: Double): TDateTime;
begin
  // Value / 1 days, moving forward in time for a positive amount before day 0 too.
  Result := DateTime.IncMilliSecond(Self, Math.Round(Value * 86400000 / 1));
end;

function TDateTimeHelper.AddHours(const Value: Double): TDateTime;
begin
  // Value / 24 days, moving forward in time for a positive amount before day 0 too.
  Result := DateTime.IncMilliSecond(Self, Math.Round(Value * 86400000 / 24));
end;

function TDateTimeHelper.AddMinutes(const Value: Double): TDateTime;
begin
  // Value / 1440 days, moving forward in time for a positive amount before day 0 too.
  Result := DateTime.IncMilliSecond(Self, Math.Round(Value * 86400000 / 1440));
end;

function TDateTimeHelper.AddSeconds(const Value: Double): TDateTime;
begin
  // Value / 86400 days, moving forward in time for a positive amount before day 0 too.
  Result := DateTime.IncMilliSecond(Self, Math.Round(Value * 86400000 / 86400));
end;

function TDateTimeHelper.AddMilliseconds(const Value: Double): TDateTime;
begin
  // Value / 86400000 days, moving forward in time for a positive amount before day 0 too.
  Result := DateTime.IncMilliSecond(Self, Math.Round(Value * 86400000 / 86400000));
end;

function TDateTimeHelper.DayOfWeek: Word;
begin
  Result := DateTime.DayOfWeek(Self);
end;

function TDateTimeHelper.DayOfYear: Word;
begin
  Result := DateTime.DayOfTheYear(Self);
end;

function TDateTimeHelper.DateToStr: string;
begin
  Result := DateTime.DateToStr(Self);
end;

function TDateTimeHelper.TimeToStr: string;
begin
  Result := DateTime.TimeToStr(Self);
end;

function TDateTimeHelper.ToString: string;
begin
  Result := DateTime.DateTimeToStr(Self);
end;

function TDateTimeHelper.ToString(const Format: string): string;
begin
  Result := DateTime.FormatDateTime(Format, Self);
end;

function TDateTimeHelper.Year: Word;
begin
  Result := DateTime.YearOf(Self);
end;

function TDateTimeHelper.Month: Word;
begin
  Result := DateTime.MonthOf(Self);
end;

function TDateTimeHelper.Day: Word;
begin
  Result := DateTime.DayOf(Self);
end;

function TDateTimeHelper.Hours: Word;
begin
  Result := DateTime.HourOf(Self);
end;

function TDateTimeHelper.Minutes: Word;
begin
  Result := DateTime.MinuteOf(Self);
end;

function TDateTimeHelper.Seconds: Word;
begin
  Result := DateTime.SecondOf(Self);
end;

function TDateTimeHelper.Milliseconds: Word;
begin
  Result := DateTime.MilliSecondOf(Self);
end;

function TDateTimeHelper.ToUTCTime: TDateTime;
begin
  Result := DateTime.DateTimeToUTCTime(Self);
end;

function TDateTimeHelper.ToLocalTime: TDateTime;
begin
  Result := DateTime.UTCTimeToDateTime(Self);
end;

function TColorHelper.Red: Byte;
begin
  Result := Colors.RedValue(Self);
end;

function TColorHelper.Green: Byte;
begin
  Result := Colors.GreenValue(Self);
end;

function TColorHelper.Blue: Byte;
begin
  Result := Colors.BlueValue(Self);
end;

function TColorHelper.ToGrayscale: TColor;
var
  v: Byte;
begin
  v := Math.Round(Red * 0.56 + Green * 0.33 + Blue * 0.11);
  Result := Colors.RGB(v, v, v);
end;

end.
)";

}  // namespace vesk::QelRecordSources
