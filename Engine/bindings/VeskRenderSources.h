/*
 * Holds two interface texts of the "Vesk.System.Render" unit as UTF-16 raw string constants.
 * Shaders declares shader defines, shader objects with name-indexed uniform access, a shader
 * library and typed shader properties. EventHandlers declares a render event handler and a library
 * of handlers. Every member is marked external, so its body comes from native routines bound
 * elsewhere, and both implementation sections are empty. The raw string delimiters keep the Pascal
 * text byte for byte, so any edit here changes what scripts see of the unit.
 */
#pragma once
// Interface texts of "Vesk.System.Render": text 1 (unit orders 0 to 17) the
// shader classes, text 2 (order 18) the render event handlers. A script
// compiler reads them; nothing in this program does.
#include <string_view>

namespace vesk::VeskRenderSources {

// TVEShader is the only class in this text with a constructor, so a script can create shaders but
// gets defines, libraries and properties from elsewhere. TVEShaderSource adds nothing to
// TStringList. The uniform properties and the library's Items take a name as index, while
// ItemByIndex takes a position. Both Delete overloads of the library report their result as a
// Boolean. Names such as UnitformCount stay exactly as written here, because they are the names
// scripts compile against.
inline constexpr std::u16string_view Shaders = uR"(unit Vesk.System.Render;

interface

uses
  System.Collections, Vesk.System.Types;

type
  TVEShaderSource = class(TStringList)
  end;

  TVEShaderDefines = class(TExternalObject)
  public
    procedure Clear; external;
    procedure Add(const Line: string); external;
    function Delete(Index: Integer): Boolean; external;
    function ToShaderSource: string; external;
    property Items[Index: Integer]: string read; external;
    property Count: Integer read; external;
  end;

  TVEShaderObject = class(TExternalObject)
  public
    procedure ClearShader; virtual; external;
    function CompileShader(Defines: TVEShaderDefines): Boolean; external;
    function GetInfoLog: string; external;
    function GetVertexInfoLog: string; external;
    function GetFragmentInfoLog: string; external;
    function GetProgramInfoLog: string; external;
    procedure Bind; virtual; external;
    procedure Unbind; virtual; external;
    property Name: string read; write; external;
    property Active: Boolean read; external;
    property OnActivated: TNotifyEvent read; write; external;
    property OnDeactivated: TNotifyEvent read; write; external;
  end;

  TVEShaderAccess = class(TVEShaderObject)
  public
    property Uniform1i[const Name: string]: Integer read; write; external;
    property Uniform1f[const Name: string]: Single read; write; external;
    property Uniform2f[const Name: string]: TVector2 read; write; external;
    property Uniform3f[const Name: string]: TVector3 read; write; external;
    property Uniform4f[const Name: string]: TVector4 read; write; external;
    property UnitformCount: Integer read; external;
  end;

  TVEShader = class(TVEShaderAccess)
  public
    constructor Create; external;
  end;

  TVEShaderLib = class(TExternalObject)
  public
    procedure BuildDefines; external;
    function CompileShaders: Boolean; external;
    procedure LoadShaders; external;
    procedure Clear; external;
    procedure Add(Shader: TVEShader); external;
    function Delete(Index: Integer): Boolean; overload; external;
    function Delete(const Name: string): Boolean; overload; external;
    function IndexOf(Shader: TVEShader): Integer; external;
    property ShaderDefines: TVEShaderDefines read; external;
    property Items[const Name: string]: TVEShader read; external;
    property ItemByIndex[Index: Integer]: TVEShader read; external;
    property Count: Integer read; external;
    property Active: TVEShader read; external;
    property Quality: Integer read; write; external;
  end;

  TVEShaderProperty = class(TExternalObject)
  public
    property VariableName: string read; write; external;
  end;

  TVEShaderFloat = class(TVEShaderProperty)
  public
    property Value: Single read; write; external;
  end;

  TVEShaderInt = class(TVEShaderProperty)
  public
    property Value: Integer read; write; external;
  end;

  TVEShaderVec2 = class(TVEShaderProperty)
  public
    property Value: TVector2 read; write; external;
  end;

  TVEShaderVec3 = class(TVEShaderProperty)
  public
    property Value: TVector3 read; write; external;
  end;

  TVEShaderVec4 = class(TVEShaderProperty)
  public
    property Value: TVector4 read; write; external;
  end;

  TVEShaderProperties = class(TExternalObject)
  public
    procedure Clear; external;
    function Delete(Index: Integer): Boolean; external;
    function IndexOf(const Name: string): Integer; overload; external;
    function IndexOf(Prop: TVEShaderProperty): Integer; overload; external;
    property Items[const Name: string]: TVEShaderProperty read; external;
    property ItemByIndex[Index: Integer]: TVEShaderProperty read; external;
    property Count: Integer read; external;
  end;

implementation

end.
)";

// TVERenderEventHandlerLib is the only class here with a constructor, so a script can create a
// library but not a bare handler. The handler's Render and Process are virtual, so a script class
// derived from it can override them. The library's Render and Process take the same arguments as
// the handler's. Handlers leave a library either by index through Delete or by object through
// Remove, and Add and IndexOf both answer with an Integer position.
inline constexpr std::u16string_view EventHandlers = uR"(unit Vesk.System.Render;

interface

uses
  Vesk.System.Types;

type
  TVERenderEventHandler = class(TExternalObject)
  public
    procedure Render(PerfTimer: TVEPerfTimer; RenderInfo: TVERenderInfo); virtual; external;
    procedure Process; virtual; external;
    property Enabled: Boolean read; write; external;
  end;

  TVERenderEventHandlerLib = class(TExternalObject)
  public
    constructor Create; external;
    procedure Clear; external;
    function Add(Handler: TVERenderEventHandler): Integer; external;
    procedure Delete(Index: Integer); external;
    procedure Remove(Handler: TVERenderEventHandler); external;
    function IndexOf(Handler: TVERenderEventHandler): Integer; external;
    procedure Render(PerfTimer: TVEPerfTimer; RenderInfo: TVERenderInfo); external;
    procedure Process; external;
    property Items[Index: Integer]: TVERenderEventHandler read; external;
    property Count: Integer read; external;
  end;

implementation

end.
)";

}  // namespace vesk::VeskRenderSources
