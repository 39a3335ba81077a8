#pragma once
// Interface texts A to F of the level's script modules. Every one is a unit
// "Vesk.System.Map.Objects", whichever module's units hand it out: the level
// objects, their lights, triggers, animation carriers and navigation mesh.
// A script compiler reads them; nothing in this program does.
#include <string_view>

namespace vesk::VeskLevelSources {

// A: the level object base class. FindChild by class is script code that
// hands the class's native class to the private external.
inline constexpr std::u16string_view A = uR"(unit Vesk.System.Map.Objects;

interface

uses
  System.IO.Streams, Vesk.System.Render, Vesk.System.Types, Vesk.System.Context;

type
  TVEMoveEvent = procedure(Sender: TObject; const x, y, z: Single) of object;

  TVELObjectBoundingSphere = packed record
    Base: TVector4;
    Current: TVector4;
    Prev: TVector4;
  end;

  TVELObject = class;
  TVELObjectClass = class of TVELObject;

  TVELObject = class(TExternalObject)
  private
    function InternalFindChild(AClass: TClass): TVELObject; external;
  public
    constructor Create(EngineData: TVEEngineData); virtual; external;
    function IsInFrustum(Frustum: TVEFrustum): Boolean; virtual; external;
    procedure CalculateBoundingSphere(var Target: TVector4; UseFinal: Boolean); overload; virtual; external;
    procedure CalculateBoundingSphere; overload; external;
    procedure CheckMaterial; virtual; external;
    procedure ClearBasicPrimitives; virtual; external;
    procedure Assign(Source: TVELObject); virtual; external;
    procedure RenderSelection; virtual; external;
    procedure Apply(KeepVertices, UpdateVertices: Boolean); virtual; external;
    procedure Changed; virtual; external;
    procedure MatRotate(const Centre: TVector3; x, y, z: Single); virtual; external;
    procedure MatTranslate(x, y, z: Single); virtual; external;
    procedure MatReset; virtual; external;
    procedure MatMultiply(const Matrix: TMatrix4); virtual; external;
    function GetNearestIntersection(const StartPoint, EndPoint: TVector3): TVELObject; external;
    function GetAbsoluteName: string; external;
    function FindItem(const Path: string): TVELObject; external;
    function IsChildOfObj(Obj: TVELObject): Boolean; external;
    function Duplicate: TVELObject; external;
    procedure RaiseChildListChanged; external;
    procedure SetMaterial(Material: TVEMaterial); overload; external;
    procedure SetMaterial(Material: TVEMaterial; Recursive: Boolean); overload; external;
    procedure InvertVerticeOrder; external;
    procedure Mirror(x, y, z: Boolean); external;
    function CurrentPosition: TVector3; external;
    function CurrentDirectionX: TVector3; external;
    function CurrentDirectionY: TVector3; external;
    function CurrentDirectionZ: TVector3; external;
    procedure TransformApply(const Matrix: TMatrix4); external;
    function FindChild(AClass: TVELObjectClass): TVELObject; overload;
    function FindChild(const Name: string): TVELObject; overload; external;
    class function FromStream(Stream: TStream; EngineData: TVEEngineData; Level: TObject): TVELObject; overload; external;
    class function FromStream(Stream: TStream; EngineData: TVEEngineData; Level: TObject; SkipBasic: Boolean): TVELObject; overload; external;
    class function FromNode(const URL: TVEURL; EngineData: TVEEngineData; Level: TObject): TVELObject; overload; external;
    class function FromNode(const URL: string; EngineData: TVEEngineData; Level: TObject): TVELObject; overload; external;
    procedure ToNode(const URL: TVEURL); overload; external;
    procedure ToNode(const URL: string); overload; external;
    procedure Clear; external;
    function Add(Child: TVELObject): Integer; external;
    procedure Delete(Index: Integer); external;
    function IndexOf(Child: TVELObject): Integer; overload; external;
    function IndexOf(const Name: string): Integer; overload; external;
    function GetUnusedName(const BaseName: string): string; external;
    property Attributes: TVEAttributeList read; external;
    property CollisionEntry: TObject read; write; external;
    property HasChanged: Boolean read; write; external;
    property EngineData: TVEEngineData read; external;
    property OwnsChildren: Boolean read; write; external;
    property Parent: TVELObject read; write; external;
    property Vertice: TObject read; external;
    property Count: Integer read; external;
    property UseSeperateVBO: Boolean read; write; external;
    property Visible: Boolean read; write; external;
    property StaticGeometry: Boolean read; write; external;
    property RunTimeMatrixReference: Pointer read; external;
    property Items[Index: Integer]: TVELObject read; default; external;
    property BoundingSphere: TVELObjectBoundingSphere read; write; external;
    property RunTimeMatrix: TMatrix4 read; write; external;
    property Center: TVector3 read; external;
  end;

  TVELSkipObject = class(TVELObject)
  public
    constructor Create(EngineData: TVEEngineData); override; external;
  end;

  TVELNullObject = class(TVELObject)
  public
    constructor Create(EngineData: TVEEngineData); override; external;
  end;

implementation

function TVELObject.FindChild(AClass: TVELObjectClass): TVELObject;
begin
  if AClass = nil then
    Result := nil
  else
    Result := InternalFindChild(AClass.NativeClass);
end;

end.
)";

// B: level lights.
inline constexpr std::u16string_view B = uR"(unit Vesk.System.Map.Objects;

interface

uses
  Vesk.System.Types, Vesk.System.Render, Vesk.System.Context;

type
  TVELLight = class(TVELObject)
  public
    property Light: TVELight read; external;
  end;

  TVELSpotLight = class(TVELLight)
  public
    constructor Create(EngineData: TVEEngineData); override; external;
    property Light: TVEDynamicSpotLight read; external;
  end;

  TVELPointLight = class(TVELLight)
  public
    constructor Create(EngineData: TVEEngineData); override; external;
    property Light: TVEDynamicPointLight read; external;
  end;

implementation

end.
)";

// C: trigger objects.
inline constexpr std::u16string_view C = uR"(unit Vesk.System.Map.Objects;

interface

uses
  Vesk.System.Render, Vesk.System.Context;

type
  TVELTrigger = class(TVELObject)
  public
    constructor Create(EngineData: TVEEngineData); override; external;
  end;

implementation

end.
)";

// D: the object that carries an animation.
inline constexpr std::u16string_view D = uR"(unit Vesk.System.Map.Objects;

interface

uses
  Vesk.System.Context, Vesk.System.Map.Animation;

type
  TVELObjectAnimation = class(TVELObject)
  public
    constructor Create(EngineData: TVEEngineData); override; external;
    property Animation: TVEMapObjectAnimation read; external;
  end;

implementation

end.
)";

// E: the object that places an animation sequence.
inline constexpr std::u16string_view E = uR"(unit Vesk.System.Map.Objects;

interface

uses
  Vesk.System.Context, Vesk.System.Map.Animation;

type
  // Events sent to the components of the object, each with the sequence:
  //   OnAnimationPlay(Sequence: TVEMapAnimationSequence)
  //   OnAnimationStop(Sequence: TVEMapAnimationSequence)
  //   OnAnimationFinished(Sequence: TVEMapAnimationSequence)
  //   OnAnimationReset(Sequence: TVEMapAnimationSequence)
  TVELObjectAnimationSequence = class(TVELObject)
  public
    constructor Create(EngineData: TVEEngineData); override; external;
    property Sequence: TVEMapAnimationSequence read; external;
  end;

implementation

end.
)";

// F: the navigation mesh object.
inline constexpr std::u16string_view F = uR"(unit Vesk.System.Map.Objects;

interface

uses
  Vesk.System.Types, Vesk.System.Context;

type
  TVELNavMesh = class(TVELObject)
  public
    constructor Create(EngineData: TVEEngineData); override; external;
    procedure CalculateNavMesh; external;
    property NavMesh: TVENavMesh read; external;
  end;

implementation

end.
)";

}  // namespace vesk::VeskLevelSources
