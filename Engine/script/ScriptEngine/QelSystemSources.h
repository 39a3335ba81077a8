/*
 * Holds the source texts of two script units as UTF-16 raw string constants. Because they are
 * inline constexpr string_views, they refer to static storage and need no copying or
 * initialisation order. The texts are in the script language itself, so changes to them must keep
 * to its syntax.
 */
#pragma once
// Interface texts of the smaller "System" units: the environment and the
// Windows interop module (uQelIncEnvironment, uQelIncSystemInteropWindows).
#include <string_view>

namespace vesk::QelSystemSources {

// Each getter of the sealed, partial Environment class is marked external and has no body in this
// text, and the implementation section is empty. The class properties only read those getters.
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

// TDynamicLinkLibrary declares kernel32's LoadLibraryW, FreeLibrary and two GetProcAddress
// overloads, one by name and one by ordinal, as stdcall externals. Create stores the loaded
// handle, and Destroy frees it only when it is nonzero. The one-argument FindMethod overloads
// return nil for handle 0. The ThrowIfNil overloads call GetProcAddress even for handle 0 and
// raise EMethodNotAssigned, naming the method or index and the handle in eight hex digits, only
// when the result is nil and ThrowIfNil is true.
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

}  // namespace vesk::QelSystemSources
