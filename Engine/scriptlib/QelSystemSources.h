/*
 * Holds the script-language interface texts of small System-side units as UTF-16 raw string
 * constants, each a complete unit with interface and implementation sections. Members marked
 * plainly external have no script body and are supplied from outside the script. The kernel32
 * members in InteropWindows name their library and entry point instead. Members without the mark
 * get their bodies in the implementation section of the same text. Environment, Console, Info,
 * ScriptInfo and MultiCast all declare unit System, while InteropWindows declares its own unit and
 * imports System for EException. Being constexpr views of string literals, the texts live for the
 * whole program.
 */
#pragma once
// Interface texts of the smaller "System" units: the environment, the
// Windows interop module, the console (uQelIncEnvironment,
// uQelIncSystemInteropWindows, uQelIncConsole, uQelIncInfo, uQelIncScriptInfo,
// uQelIncMultiCast).
#include <string_view>

namespace vesk::QelSystemSources {

// Every member is external and the implementation section is empty, so all four values come from
// outside the script. The class is sealed partial and in unit System, so other declarations of
// Environment may add members. Its public class properties only route reads to the private getters
// and have no write side, so scripts cannot assign them.
inline constexpr std::u16string_view Environment = uR"(unit System;

interface

type
  /// The process and the machine it runs on.
  Environment = class sealed partial
  private
    class function GetCommandLine: WideString; static; external;
    class function GetNewLine: string; static; external;
    class function GetProcessorCount: Integer; static; external;
    class function GetTickCount: Int64; static; external;
  public
    class property CommandLine: WideString read GetCommandLine;
    class property NewLine: string read GetNewLine;
    class property ProcessorCount: Integer read GetProcessorCount;
    /// Milliseconds since the system started; wraps to 0 after 2^32.
    class property TickCount: Int64 read GetTickCount;
  end;

implementation

end.
)";

// Wraps the kernel32 loader: Create stores whatever LoadLibraryW returns, 0 on failure, and
// Destroy calls FreeLibrary only for a nonzero handle. The one-argument FindMethod overloads
// return nil at once for a 0 handle. The ThrowIfNil overloads call GetProcAddress with the handle
// as it is and raise EMethodNotAssigned only when ThrowIfNil is True and the result is nil. The
// message shows the handle as at least eight hex digits, e.g. 0x0000ABCD for $ABCD. The ordinal
// overloads widen a Word, so the high word is zero, as GetProcAddress requires for an ordinal.
inline constexpr std::u16string_view InteropWindows = uR"(unit System.Interop.Windows;

interface

uses
  System;

type
  EMethodNotAssigned = class(EException);

  /// A library of the operating system, loaded by name; Handle is 0 when it
  /// did not load.
  TDynamicLinkLibrary = class
  private
    FHandle: NativeUInt;
    class function LoadLibraryW(lpLibFileName: PWideChar): NativeUInt; stdcall;
      external 'kernel32.dll' name 'LoadLibraryW';
    class function GetProcAddress(hModule: NativeUInt; lpProcName: PAnsiChar): Pointer; overload; stdcall;
      external 'kernel32.dll' name 'GetProcAddress';
    class function GetProcAddress(hModule: NativeUInt; Ordinal: NativeUInt): Pointer; overload; stdcall;
      external 'kernel32.dll' name 'GetProcAddress';
    class function FreeLibrary(hLibModule: NativeUInt): LongBool; stdcall;
      external 'kernel32.dll' name 'FreeLibrary';
  public
    constructor Create(const LibraryName: WideString);
    destructor Destroy; override;
    function FindMethod(const MethodName: AnsiString): Pointer; overload;
    function FindMethod(index: Word): Pointer; overload;
    function FindMethod(const MethodName: AnsiString; ThrowIfNil: Boolean): Pointer; overload;
    function FindMethod(index: Word; ThrowIfNil: Boolean): Pointer; overload;
    property Handle: NativeUInt read FHandle;
  end;

implementation

constructor TDynamicLinkLibrary.Create(const LibraryName: WideString);
begin
  inherited Create;
  FHandle := LoadLibraryW(PWideChar(LibraryName));
end;

destructor TDynamicLinkLibrary.Destroy;
begin
  if FHandle <> 0 then
    FreeLibrary(FHandle);
  inherited;
end;

function TDynamicLinkLibrary.FindMethod(const MethodName: AnsiString): Pointer;
begin
  if FHandle = 0 then
    Exit(nil);
  Result := GetProcAddress(FHandle, PAnsiChar(MethodName));
end;

function TDynamicLinkLibrary.FindMethod(index: Word): Pointer;
begin
  if FHandle = 0 then
    Exit(nil);
  Result := GetProcAddress(FHandle, NativeUInt(index));
end;

function TDynamicLinkLibrary.FindMethod(const MethodName: AnsiString; ThrowIfNil: Boolean): Pointer;
begin
  Result := GetProcAddress(FHandle, PAnsiChar(MethodName));
  if (Result = nil) and ThrowIfNil then
    raise EMethodNotAssigned.Create('The method ' + string(MethodName) +
      ' could not be found in library 0x' + IntToHex(FHandle, 8));
end;

function TDynamicLinkLibrary.FindMethod(index: Word; ThrowIfNil: Boolean): Pointer;
begin
  Result := GetProcAddress(FHandle, NativeUInt(index));
  if (Result = nil) and ThrowIfNil then
    raise EMethodNotAssigned.Create('The method could not be found at index ' + IntToStr(index) +
      ' in library 0x' + IntToHex(FHandle, 8));
end;

end.
)";

// Declares the console almost wholly as externals. The only bodies are Write(TObject) and
// WriteLine(TObject), which send nil to the Pointer overload and any other object through its
// ToString to the string overload, so an object prints as its ToString returns. Because TColor
// keeps red in the low byte, Colors has Red as $0000FF and Blue as $FF0000. Silver and LightGray
// hold the same value, as do Gray and DarkGray.
inline constexpr std::u16string_view Console = uR"(unit System;

interface

type
  /// A colour as $00BBGGRR: red in the low byte.
  TColor = Cardinal;

  /// The host's text console; without one, output is dropped and input is empty.
  Console = class sealed partial(TExternalObject)
  protected
    class function GetForegroundColor: TColor; static; external;
    class procedure SetForegroundColor(Value: TColor); static; external;
    class function GetBackgroundColor: TColor; static; external;
    class procedure SetBackgroundColor(Value: TColor); static; external;
    class function GetLine(Index: Integer): string; static; external;
    class procedure SetLine(Index: Integer; const Value: string); static; external;
  public
    class procedure Clear; static; external;
    class procedure ClearLine; static; external;
    class procedure CursorTo(X, Y: Integer); static; external;
    class procedure ScrollTo(X, Y: Integer); static; external;
    class procedure Write(Value: Byte); overload; static; external;
    class procedure Write(Value: ShortInt); overload; static; external;
    class procedure Write(Value: Word); overload; static; external;
    class procedure Write(Value: SmallInt); overload; static; external;
    class procedure Write(Value: Cardinal); overload; static; external;
    class procedure Write(Value: Integer); overload; static; external;
    class procedure Write(Value: Int64); overload; static; external;
    class procedure Write(Value: UInt64); overload; static; external;
    class procedure Write(Value: Single); overload; static; external;
    class procedure Write(Value: Double); overload; static; external;
    class procedure Write(Value: Currency); overload; static; external;
    class procedure Write(Value: Boolean); overload; static; external;
    class procedure Write(Value: Pointer); overload; static; external;
    class procedure Write(Value: string); overload; static; external;
    class procedure Write(Value: UTF8String); overload; static; external;
    class procedure Write(Value: WideString); overload; static; external;
    class procedure Write(Value: PChar); overload; static; external;
    class procedure Write(Value: AnsiString); overload; static; external;
    class procedure Write(Value: PAnsiChar); overload; static; external;
    class procedure Write(Value: PWideChar); overload; static; external;
    class procedure Write(Value: TObject); overload; static;
    class procedure WriteLine(Value: Byte); overload; static; external;
    class procedure WriteLine(Value: ShortInt); overload; static; external;
    class procedure WriteLine(Value: Word); overload; static; external;
    class procedure WriteLine(Value: SmallInt); overload; static; external;
    class procedure WriteLine(Value: Cardinal); overload; static; external;
    class procedure WriteLine(Value: Integer); overload; static; external;
    class procedure WriteLine(Value: Int64); overload; static; external;
    class procedure WriteLine(Value: UInt64); overload; static; external;
    class procedure WriteLine(Value: Single); overload; static; external;
    class procedure WriteLine(Value: Double); overload; static; external;
    class procedure WriteLine(Value: Currency); overload; static; external;
    class procedure WriteLine(Value: Boolean); overload; static; external;
    class procedure WriteLine(Value: Pointer); overload; static; external;
    class procedure WriteLine(Value: string); overload; static; external;
    class procedure WriteLine(Value: UTF8String); overload; static; external;
    class procedure WriteLine(Value: WideString); overload; static; external;
    class procedure WriteLine(Value: PChar); overload; static; external;
    class procedure WriteLine(Value: AnsiString); overload; static; external;
    class procedure WriteLine(Value: PAnsiChar); overload; static; external;
    class procedure WriteLine(Value: PWideChar); overload; static; external;
    class procedure WriteLine(Value: TObject); overload; static;
    class procedure WriteLine; overload; static; external;
    class function KeyPressed: Boolean; static; external;
    class function ReadLine: string; static; external;
    class function ReadKey: string; static; external;
    /// 0 when the line is no integer.
    class function ReadInt: Int64; static; external;
    /// 0 when the line is no number.
    class function ReadFloat: Double; static; external;
    class property ForegroundColor: TColor read GetForegroundColor write SetForegroundColor;
    class property BackgroundColor: TColor read GetBackgroundColor write SetBackgroundColor;
    class property Lines[Index: Integer]: string read GetLine write SetLine;
  end;

  Colors = record
  public
    const Black: TColor = $000000;
    const Maroon: TColor = $000080;
    const Green: TColor = $008000;
    const Olive: TColor = $008080;
    const Navy: TColor = $800000;
    const Purple: TColor = $800080;
    const Teal: TColor = $808000;
    const Gray: TColor = $808080;
    const Silver: TColor = $C0C0C0;
    const Red: TColor = $0000FF;
    const Lime: TColor = $00FF00;
    const Yellow: TColor = $00FFFF;
    const Blue: TColor = $FF0000;
    const Fuchsia: TColor = $FF00FF;
    const Aqua: TColor = $FFFF00;
    const LightGray: TColor = $C0C0C0;
    const DarkGray: TColor = $808080;
    const White: TColor = $FFFFFF;
    const MoneyGreen: TColor = $C0DCC0;
    const SkyBlue: TColor = $F0CAA6;
    const Cream: TColor = $F0FBFF;
    const MediumGray: TColor = $A4A0A0;
    class function RGB(Red, Green, Blue: Byte): TColor; static; external;
    class function RedValue(Color: TColor): Byte; static; external;
    class function GreenValue(Color: TColor): Byte; static; external;
    class function BlueValue(Color: TColor): Byte; static; external;
  end;

implementation

class procedure Console.Write(Value: TObject);
begin
  if Value = nil then
    Write(Pointer(nil))
  else
    Write(Value.ToString);
end;

class procedure Console.WriteLine(Value: TObject);
begin
  if Value = nil then
    WriteLine(Pointer(nil))
  else
    WriteLine(Value.ToString);
end;

end.
)";

// Two records of static, external-only functions with an empty implementation section and no
// fields, so they are called on the type itself. BuildDate appears in both and returns a
// TDateTime; every other member returns a string.
inline constexpr std::u16string_view Info = uR"(unit System;

interface

type
  /// The script engine that runs the script.
  ScriptEngineInfo = record
  public
    class function Name: string; static; external;
    class function Author: string; static; external;
    class function Version: string; static; external;
    class function BuildDate: TDateTime; static; external;
    class function Copyright: string; static; external;
  end;

  ScriptEngineAdditionalInfo = record
  public
    class function Authors: string; static; external;
    class function Revision: string; static; external;
    class function BuildDate: TDateTime; static; external;
    class function Copyright: string; static; external;
    class function ChangeLog: string; static; external;
  end;

implementation

end.
)";

// The placeholders are filled each time the text is requested.
inline constexpr std::u16string_view ScriptInfo = uR"(unit System;

interface

type
  /// What the script was compiled with, fixed when it was compiled.
  ScriptInfo = class(TObject)
  public
    /// The moment the script was compiled.
    const BuiltDate: TDateTime = {%SCRIPT_DATE%};
    /// The engine version the script was compiled against.
    const CompilerVersion: string = '{%COMP_VERSION%}';
    /// The build date of that engine.
    const CompilerDate: TDateTime = {%COMP_DATE%};
    const UnicodeCompiler: Boolean = {%COMP_UNICODE%};
  end;

implementation

end.
)";

// TBroadcastEvent is an of-object method type, so each listener is a method tied to an instance
// and is called with the sender and the event arguments. Every member of TMulticastEvent is
// external, including its constructor and the Count getter, and the class descends from
// TExternalObject, so the listener list lives outside the script. TEventArgs is an empty class
// that event-specific arguments can extend.
inline constexpr std::u16string_view MultiCast = uR"(unit System;

interface

type
  /// The base of event arguments.
  TEventArgs = class
  end;

  TBroadcastEvent = procedure(Sender: TObject; EventArgs: TEventArgs) of object;

  /// Calls every subscribed handler in the order of subscription.
  TMulticastEvent = class(TExternalObject)
  private
    function GetCount: Integer; external;
  public
    constructor Create; external;
    procedure Clear; external;
    procedure AddListener(Handler: TBroadcastEvent); external;
    procedure RemoveListener(Handler: TBroadcastEvent); external;
    procedure Notify(Sender: TObject; EventArgs: TEventArgs); overload; external;
    procedure Notify(Sender: TObject; EventArgs: TEventArgs; index: Integer); overload; external;
    property Count: Integer read GetCount;
  end;

implementation

end.
)";

}  // namespace vesk::QelSystemSources
