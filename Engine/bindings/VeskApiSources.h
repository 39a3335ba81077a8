/*
 * Holds three UTF-16 raw string constants, each the source text of a unit named Vesk.System.Types,
 * declared inline constexpr so every file that includes the header shares one definition. Types
 * declares the vector records and gives bodies for their methods. Navigation and DebugDraw declare
 * classes derived from TExternalObject whose members are all marked external, and their
 * implementation sections are empty. Those two texts use TVector2, TVector3 and TVector4 without
 * declaring them. Each literal ends at the first )" pair, so an edit must never put those two
 * characters next to each other.
 */
#pragma once
// Interface texts of "Vesk.System.Types": the vector records (unit orders 0
// to 22), the navigation classes (23) and the debug draw manager (24). A
// script compiler reads them; nothing in this program does.
#include <string_view>

namespace vesk::VeskApiSources {

// Every method here has a body except TVector3.Rotate, which is external. Normalize returns a
// zero-length vector unchanged rather than dividing by zero. Slerp adds direction scaled by delta,
// so (1,0).Slerp((0,2), 0.5) gives (1,1). SingleClamp takes the max with lo and then the min with
// hi, so when lo is above hi the result is hi. Reflect normalizes Self first, so only its
// direction matters: (0,-3,0) with normal (0,1,0) gives (0,-1,0) minus (0,-2,0), which is (0,1,0).
// ToString joins fields formatted with '0.000', as in x=1.000 y=2.000.
inline constexpr std::u16string_view Types = uR"(unit Vesk.System.Types;

interface

type
  TVEVectorOrder = (orderXYZ, orderXZY, orderYXZ, orderYZX, orderZXY, orderZYX);

  TVector2 = record
  public
    x, y: Single;
    class function Vec2(ax, ay: Single): TVector2; overload; static;
    class function Vec2(v: Single): TVector2; overload; static;
    function Add(const v: TVector2): TVector2; overload;
    function Add(ax, ay: Single): TVector2; overload;
    function Sub(const v: TVector2): TVector2; overload;
    function Sub(ax, ay: Single): TVector2; overload;
    function Scale(s: Single): TVector2; overload;
    function Scale(const v: TVector2): TVector2; overload;
    function Length: Single;
    function Normalize: TVector2;
    function DistanceTo(const v: TVector2): Single;
    function Cross(const v: TVector2): TVector2;
    function Dot(const v: TVector2): Single;
    function ToString: string;
    function Slerp(const direction: TVector2; delta: Single): TVector2;
    function Invert: TVector2;
    function Abs: TVector2;
    function Max(const v: TVector2): TVector2;
    function Min(const v: TVector2): TVector2;
    function Clamp(const AMin, AMax: TVector2): TVector2;
  end;

  TVector3 = record
  public
    x, y, z: Single;
    class function Vec3(ax, ay, az: Single): TVector3; overload; static;
    class function Vec3(v: Single): TVector3; overload; static;
    function Add(const v: TVector3): TVector3;
    function Sub(const v: TVector3): TVector3;
    function Scale(s: Single): TVector3; overload;
    function Scale(const v: TVector3): TVector3; overload;
    function Length: Single;
    function Normalize: TVector3;
    function DistanceTo(const v: TVector3): Single;
    function Cross(const v: TVector3): TVector3;
    function Dot(const v: TVector3): Single;
    function ToString: string;
    function Slerp(const direction: TVector3; delta: Single): TVector3;
    function Invert: TVector3;
    function Abs: TVector3;
    function Max(const v: TVector3): TVector3;
    function Min(const v: TVector3): TVector3;
    function Clamp(const AMin, AMax: TVector3): TVector3;
    function Reflect(const normal: TVector3): TVector3;
    function Rotate(const Center, Rotation: TVector3; Reverse: Boolean): TVector3; external;
  end;

  TVector4 = record
  public
    x, y, z, w: Single;
    class function Vec4(ax, ay, az, aw: Single): TVector4; overload; static;
    class function Vec4(v: Single): TVector4; overload; static;
    function Add(const v: TVector4): TVector4;
    function Sub(const v: TVector4): TVector4;
    function Scale(s: Single): TVector4; overload;
    function Scale(const v: TVector4): TVector4; overload;
    function Length: Single;
    function Normalize: TVector4;
    function DistanceTo(const v: TVector4): Single;
    function Cross(const v: TVector4): TVector4;
    function Dot(const v: TVector4): Single;
    function ToString: string;
    function Slerp(const direction: TVector4; delta: Single): TVector4;
    function Invert: TVector4;
    function Abs: TVector4;
    function Max(const v: TVector4): TVector4;
    function Min(const v: TVector4): TVector4;
    function Clamp(const AMin, AMax: TVector4): TVector4;
  end;

  TVector2Helper = record helper for TVector2
    function ToVector3(az: Single): TVector3;
    function ToVector4(az, aw: Single): TVector4;
  end;

  TVector3Helper = record helper for TVector3
    function ToVector2: TVector2;
    function ToVector4(aw: Single): TVector4;
  end;

  TVector4Helper = record helper for TVector4
    function ToVector2: TVector2;
    function ToVector3: TVector3;
  end;

implementation

function SingleMax(a, b: Single): Single; begin if a < b then Result := b else Result := a; end;
function SingleMin(a, b: Single): Single; begin if b < a then Result := b else Result := a; end;
function SingleClamp(v, lo, hi: Single): Single; begin Result := SingleMin(SingleMax(v, lo), hi); end;
function Fmt(const name: string; v: Single): string; begin Result := name + '=' + FormatFloat('0.000', v); end;

{ TVector2 }

class function TVector2.Vec2(ax, ay: Single): TVector2; begin Result.x := ax; Result.y := ay; end;
class function TVector2.Vec2(v: Single): TVector2; begin Result.x := v; Result.y := v; end;
function TVector2.Add(const v: TVector2): TVector2; begin Result.x := x + v.x; Result.y := y + v.y; end;
function TVector2.Add(ax, ay: Single): TVector2; begin Result.x := x + ax; Result.y := y + ay; end;
function TVector2.Sub(const v: TVector2): TVector2; begin Result.x := x - v.x; Result.y := y - v.y; end;
function TVector2.Sub(ax, ay: Single): TVector2; begin Result.x := x - ax; Result.y := y - ay; end;
function TVector2.Scale(s: Single): TVector2; begin Result.x := x * s; Result.y := y * s; end;
function TVector2.Scale(const v: TVector2): TVector2; begin Result.x := x * v.x; Result.y := y * v.y; end;
function TVector2.Length: Single; begin Result := Sqrt(x * x + y * y); end;
function TVector2.Normalize: TVector2;
var l: Single;
begin
  l := Length;
  if l = 0 then Result := Self else Result := Scale(1 / l);
end;
function TVector2.DistanceTo(const v: TVector2): Single; begin Result := Sub(v).Length; end;
function TVector2.Cross(const v: TVector2): TVector2;
begin
  Result.x := y * v.x - v.y * x;
  Result.y := x * v.y - v.x * y;
end;
function TVector2.Dot(const v: TVector2): Single; begin Result := x * v.x + y * v.y; end;
function TVector2.ToString: string; begin Result := Fmt('x', x) + ' ' + Fmt('y', y); end;
function TVector2.Slerp(const direction: TVector2; delta: Single): TVector2; begin Result := Add(direction.Scale(delta)); end;
function TVector2.Invert: TVector2; begin Result.x := -x; Result.y := -y; end;
function TVector2.Abs: TVector2; begin Result.x := System.Abs(x); Result.y := System.Abs(y); end;
function TVector2.Max(const v: TVector2): TVector2; begin Result.x := SingleMax(x, v.x); Result.y := SingleMax(y, v.y); end;
function TVector2.Min(const v: TVector2): TVector2; begin Result.x := SingleMin(x, v.x); Result.y := SingleMin(y, v.y); end;
function TVector2.Clamp(const AMin, AMax: TVector2): TVector2;
begin
  Result.x := SingleClamp(x, AMin.x, AMax.x);
  Result.y := SingleClamp(y, AMin.y, AMax.y);
end;

{ TVector3 }

class function TVector3.Vec3(ax, ay, az: Single): TVector3; begin Result.x := ax; Result.y := ay; Result.z := az; end;
class function TVector3.Vec3(v: Single): TVector3; begin Result.x := v; Result.y := v; Result.z := v; end;
function TVector3.Add(const v: TVector3): TVector3; begin Result := Vec3(x + v.x, y + v.y, z + v.z); end;
function TVector3.Sub(const v: TVector3): TVector3; begin Result := Vec3(x - v.x, y - v.y, z - v.z); end;
function TVector3.Scale(s: Single): TVector3; begin Result := Vec3(x * s, y * s, z * s); end;
function TVector3.Scale(const v: TVector3): TVector3; begin Result := Vec3(x * v.x, y * v.y, z * v.z); end;
function TVector3.Length: Single; begin Result := Sqrt(x * x + y * y + z * z); end;
function TVector3.Normalize: TVector3;
var l: Single;
begin
  l := Length;
  if l = 0 then Result := Self else Result := Scale(1 / l);
end;
function TVector3.DistanceTo(const v: TVector3): Single; begin Result := Sub(v).Length; end;
function TVector3.Cross(const v: TVector3): TVector3;
begin
  Result := Vec3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
end;
function TVector3.Dot(const v: TVector3): Single; begin Result := x * v.x + y * v.y + z * v.z; end;
function TVector3.ToString: string; begin Result := Fmt('x', x) + ' ' + Fmt('y', y) + ' ' + Fmt('z', z); end;
function TVector3.Slerp(const direction: TVector3; delta: Single): TVector3; begin Result := Add(direction.Scale(delta)); end;
function TVector3.Invert: TVector3; begin Result := Vec3(-x, -y, -z); end;
function TVector3.Abs: TVector3; begin Result := Vec3(System.Abs(x), System.Abs(y), System.Abs(z)); end;
function TVector3.Max(const v: TVector3): TVector3; begin Result := Vec3(SingleMax(x, v.x), SingleMax(y, v.y), SingleMax(z, v.z)); end;
function TVector3.Min(const v: TVector3): TVector3; begin Result := Vec3(SingleMin(x, v.x), SingleMin(y, v.y), SingleMin(z, v.z)); end;
function TVector3.Clamp(const AMin, AMax: TVector3): TVector3;
begin
  Result := Vec3(SingleClamp(x, AMin.x, AMax.x), SingleClamp(y, AMin.y, AMax.y), SingleClamp(z, AMin.z, AMax.z));
end;
function TVector3.Reflect(const normal: TVector3): TVector3;
var v: TVector3;
begin
  v := Normalize;
  Result := v.Sub(normal.Scale(2 * v.Dot(normal)));
end;

{ TVector4 }

class function TVector4.Vec4(ax, ay, az, aw: Single): TVector4; begin Result.x := ax; Result.y := ay; Result.z := az; Result.w := aw; end;
class function TVector4.Vec4(v: Single): TVector4; begin Result := Vec4(v, v, v, v); end;
function TVector4.Add(const v: TVector4): TVector4; begin Result := Vec4(x + v.x, y + v.y, z + v.z, w + v.w); end;
function TVector4.Sub(const v: TVector4): TVector4; begin Result := Vec4(x - v.x, y - v.y, z - v.z, w - v.w); end;
function TVector4.Scale(s: Single): TVector4; begin Result := Vec4(x * s, y * s, z * s, w * s); end;
function TVector4.Scale(const v: TVector4): TVector4; begin Result := Vec4(x * v.x, y * v.y, z * v.z, w * v.w); end;
function TVector4.Length: Single; begin Result := Sqrt(x * x + y * y + z * z + w * w); end;
function TVector4.Normalize: TVector4;
var l: Single;
begin
  l := Length;
  if l = 0 then Result := Self else Result := Scale(1 / l);
end;
function TVector4.DistanceTo(const v: TVector4): Single; begin Result := Sub(v).Length; end;
function TVector4.Cross(const v: TVector4): TVector4;
begin
  Result := Vec4(y * v.z - v.y * z, z * v.w - v.z * w, w * v.x - v.w * x, x * v.y - v.x * y);
end;
function TVector4.Dot(const v: TVector4): Single; begin Result := x * v.x + y * v.y + z * v.z + w * v.w; end;
function TVector4.ToString: string;
begin
  Result := Fmt('x', x) + ' ' + Fmt('y', y) + ' ' + Fmt('z', z) + ' ' + Fmt('w', w);
end;
function TVector4.Slerp(const direction: TVector4; delta: Single): TVector4; begin Result := Add(direction.Scale(delta)); end;
function TVector4.Invert: TVector4; begin Result := Vec4(-x, -y, -z, -w); end;
function TVector4.Abs: TVector4; begin Result := Vec4(System.Abs(x), System.Abs(y), System.Abs(z), System.Abs(w)); end;
function TVector4.Max(const v: TVector4): TVector4;
begin
  Result := Vec4(SingleMax(x, v.x), SingleMax(y, v.y), SingleMax(z, v.z), SingleMax(w, v.w));
end;
function TVector4.Min(const v: TVector4): TVector4;
begin
  Result := Vec4(SingleMin(x, v.x), SingleMin(y, v.y), SingleMin(z, v.z), SingleMin(w, v.w));
end;
function TVector4.Clamp(const AMin, AMax: TVector4): TVector4;
begin
  Result := Vec4(SingleClamp(x, AMin.x, AMax.x), SingleClamp(y, AMin.y, AMax.y), SingleClamp(z, AMin.z, AMax.z),
    SingleClamp(w, AMin.w, AMax.w));
end;

{ helpers }

function TVector2Helper.ToVector3(az: Single): TVector3; begin Result := TVector3.Vec3(x, y, az); end;
function TVector2Helper.ToVector4(az, aw: Single): TVector4; begin Result := TVector4.Vec4(x, y, az, aw); end;
function TVector3Helper.ToVector2: TVector2; begin Result := TVector2.Vec2(x, y); end;
function TVector3Helper.ToVector4(aw: Single): TVector4; begin Result := TVector4.Vec4(x, y, z, aw); end;
function TVector4Helper.ToVector2: TVector2; begin Result := TVector2.Vec2(x, y); end;
function TVector4Helper.ToVector3: TVector3; begin Result := TVector3.Vec3(x, y, z); end;

end.
)";

// The navigation classes: declarations of the bound keys.
inline constexpr std::u16string_view Navigation = uR"(unit Vesk.System.Types;

interface

type
  TVECellPathResult = (prNoRelationship, prEndingCell, prExitingCell);
  TVELine2DPointSide = (psOnLine, psLeft, psRight);
  TVELineIntersect = (liCoLinear, liLinesIntersect, liSegmentsIntersect, liABisectsB, liBBisectsA, liParallel);

  TVENavMeshLine2D = class;
  TVENavMeshCell = class;
  TVENavMesh = class;
  TVENavMeshPath = class;
  TVENavMeshPathFinder = class;

  TVENavMeshCellClassify = record
    Result: TVECellPathResult;
    Side: Integer;
    Cell: TVENavMeshCell;
    Intersection: TVector2;
  end;

  TVENavMeshPathLocation = record
    Position: TVector2;
    Position3d: TVector3;
    Cell: TVENavMeshCell;
  end;

  TVENavMeshTriangle = array[0..2] of TVector3;
  TVENavMeshWalls = array[0..2] of TVENavMeshLine2D;
  TVENavMeshWallMidpoints = array[0..2] of TVector3;

  TVENavMeshLine2D = class(TExternalObject)
  public
    constructor Create(const PointA, PointB: TVector2); external;
    class function IsLeft(const A, B, C: TVector2): Boolean; external;
    procedure Translate(const Delta: TVector2); external;
    function SignedDistance(const Point: TVector2): Single; external;
    function GetSide(const Point: TVector2; Epsilon: Single): TVELine2DPointSide; overload; external;
    function GetSide(const Point: TVector2; Epsilon, NormalMove: Single): TVELine2DPointSide; overload; external;
    function Intersect(Other: TVENavMeshLine2D; var IntersectionPoint: TVector2): TVELineIntersect; overload; external;
    function Intersect(Other: TVENavMeshLine2D; NormalMove, OtherNormalMove: Single;
      var IntersectionPoint: TVector2): TVELineIntersect; overload; external;
    function DistanceToPoint(const Point: TVector2): Single; external;
    property PointA: TVector2 read; write; external;
    property PointB: TVector2 read; write; external;
    property Normal: TVector2 read; external;
    property Length: Single read; external;
    property Direction: TVector2 read; external;
  end;

  TVENavMeshCell = class(TExternalObject)
  public
    constructor Create; overload; external;
    constructor Create(const PointA, PointB, PointC: TVector3); overload; external;
    procedure Initialize(const PointA, PointB, PointC: TVector3); external;
    class function IsLeft(const A, B, C: TVector3): Boolean; external;
    function HeightOnCell(const Point: TVector3): Single; external;
    procedure ComputeHeightOnCell(var Point: TVector3); external;
    function Contains(const Point: TVector2): Boolean; overload; external;
    function Contains(const Point: TVector3): Boolean; overload; external;
    function ClassifyPathToCell(MotionPath: TVENavMeshLine2D; Epsilon: Single): TVENavMeshCellClassify; overload; external;
    function ClassifyPathToCell(MotionPath: TVENavMeshLine2D; Epsilon, NormalMove: Single): TVENavMeshCellClassify; overload; external;
    function GetRandomPoint: TVector3; external;
    property Center: TVector3 read; external;
    property Walls: TVENavMeshWalls read; external;
    property WallMidpoints: TVENavMeshWallMidpoints read; external;
    property ArrivalCost: Single read; external;
    property Heuristic: Single read; external;
    property TotalCost: Single read; external;
    property ArrivalWall: Integer read; external;
    property SessionId: Integer read; write; external;
  end;

  TVENavMeshWaypoint = class(TExternalObject)
  public
    constructor Create; overload; external;
    constructor Create(const Position: TVector3; Cell: TVENavMeshCell); overload; external;
    property Position: TVector3 read; write; external;
    property Cell: TVENavMeshCell read; write; external;
  end;

  TVENavMeshDebugInfo = class(TExternalObject)
  end;

  TVENavMeshPath = class(TExternalObject)
  public
    constructor Create; overload; external;
    constructor Create(Mesh: TVENavMesh; const StartPoint: TVector3; StartCell: TVENavMeshCell;
      const EndPoint: TVector3; EndCell: TVENavMeshCell); overload; external;
    procedure Initialize(Mesh: TVENavMesh; const StartPoint: TVector3; StartCell: TVENavMeshCell;
      const EndPoint: TVector3; EndCell: TVENavMeshCell); external;
    procedure Clear; external;
    function Add(const Point: TVector3; Cell: TVENavMeshCell): TVENavMeshWaypoint; external;
    procedure FinishPath; external;
    function FurthestVisibleWayPoint(VantagePoint: TVENavMeshWaypoint; Epsilon: Single): TVENavMeshWaypoint; overload; external;
    function FurthestVisibleWayPoint(VantagePoint: TVENavMeshWaypoint; Epsilon: Single;
      DebugInfo: TVENavMeshDebugInfo): TVENavMeshWaypoint; overload; external;
    function FurthestVisibleWayPoint(VantagePoint: TVENavMeshWaypoint; Epsilon, EntityRadius: Single;
      DebugInfo: TVENavMeshDebugInfo): TVENavMeshWaypoint; overload; external;
    class function IsLeft(const A, B, C: TVector3): Boolean; external;
    property First: TVENavMeshWaypoint read; external;
    property Last: TVENavMeshWaypoint read; external;
    property Waypoint[Index: Integer]: TVENavMeshWaypoint read; external;
    property Count: Integer read; external;
    property Owner: TVENavMesh read; external;
    property StartPoint: TVENavMeshWaypoint read; external;
    property EndPoint: TVENavMeshWaypoint read; external;
  end;

  TVENavMesh = class(TExternalObject)
  public
    constructor Create; external;
    procedure Clear; external;
    function AddCell(const PointA, PointB, PointC: TVector3): TVENavMeshCell; external;
    function AddFace(const VertA, VertB, VertC: TVector3): TVENavMeshCell; external;
    procedure LinkCells; external;
    function GetRandomPoint: TVector3; external;
    function AdjustPositionForEntitySize(const Position: TVector3; Radius: Single): TVector3; external;
    function SnapPointToCell(Cell: TVENavMeshCell; Epsilon: Single; var Point: TVector3): TVector3; external;
    function SnapPointToMesh(Epsilon: Single; var Point: TVector3): TVector3; external;
    function FindClosestCell(const Point: TVector3): TVENavMeshCell; external;
    property Cells[Index: Integer]: TVENavMeshCell read; external;
    property Count: Integer read; external;
  end;

  TVENavMeshNode = class(TExternalObject)
  public
    constructor Create; overload; external;
    constructor Create(Cell: TVENavMeshCell; Cost: Single); overload; external;
    function CompareTo(Node: TVENavMeshNode): Integer; external;
    property Cell: TVENavMeshCell read; write; external;
    property Cost: Single read; write; external;
  end;

  TVENavMeshPathFinder = class(TExternalObject)
  public
    constructor Create(Mesh: TVENavMesh); external;
    procedure Clear; external;
    function Warp(const NewPosition: TVector3; Epsilon: Single): TVector3; external;
    function WarpInside(Epsilon: Single; var Position: TVector3): TVector3; external;
    function ComputePath(const Goal: TVector3): Boolean; overload; external;
    function ComputePath(const Goal: TVector3; DebugInfo: TVENavMeshDebugInfo): Boolean; overload; external;
    procedure GotoNextWaypoint; external;
    procedure AdjustWaypoints(Radius: Single); external;
    procedure OptimizePath(EntityRadius: Single); external;
    property IsAtGoalWaypoint: Boolean read; external;
    property WaypointPosition: TVector3 read; external;
    property DirectionToWaypoint: TVector3 read; external;
    property DistanceToWaypoint: Single read; external;
    property Position: TVector3 read; write; external;
    property NextWaypoint: TVENavMeshWaypoint read; external;
    property Path: TVENavMeshPath read; external;
    property EntityRadius: Single read; write; external;
    property AutoOptimize: Boolean read; write; external;
  end;

  TVENavMeshHeap = class(TExternalObject)
  public
    constructor Create; external;
    procedure Clear; external;
    procedure Initialize(SessionId: Integer; const Goal: TVector3); external;
    procedure AddCell(Cell: TVENavMeshCell); external;
    procedure AdjustCell(Cell: TVENavMeshCell); external;
    property SessionId: Integer read; external;
    property Goal: TVector3 read; external;
    property Top: TVENavMeshNode read; external;
    property IsEmpty: Boolean read; external;
  end;

  TVENavMeshAgent = class(TExternalObject)
  public
    constructor Create(Mesh: TVENavMesh); external;
    function ComputePath(const Target: TVector3): Boolean; external;
    procedure StartNavigation; external;
    function Move(const Delta: TVector3): TVector3; overload; external;
    function Move(const Delta: TVector3; ArrivalEpsilon: Single): TVector3; overload; external;
    function Update(const NewPosition: TVector3; ArrivalEpsilon: Single): Boolean; external;
    property Direction: TVector3 read; write; external;
    property WaypointDirection: TVector3 read; external;
    property CurrentWaypoint: TVENavMeshWaypoint read; external;
    property IsActive: Boolean read; external;
    property HasPath: Boolean read; external;
    property EntityRadius: Single read; write; external;
    property NavMesh: TVENavMesh read; external;
    property PathFinder: TVENavMeshPathFinder read; external;
    property TargetPosition: TVector3 read; external;
    property Position: TVector3 read; write; external;
  end;

implementation

end.
)";

// The debug draw manager.
inline constexpr std::u16string_view DebugDraw = uR"(unit Vesk.System.Types;

interface

type
  TVEDebugDrawManager = class(TExternalObject)
  public
    class procedure AddLine(const AStart, AEnd: TVector3; const Color: TVector4); overload; external;
    class procedure AddLine(const AStart, AEnd: TVector3; const Color: TVector4; LineWidth: Single); overload; external;
    class procedure AddLine(const AStart, AEnd: TVector3; const Color: TVector4; LineWidth, Duration: Single); overload; external;
    class procedure AddLine(const AStart, AEnd: TVector3; const Color: TVector4; LineWidth, Duration: Single; DepthEnabled: Boolean); overload; external;
    class procedure AddCross(const Position: TVector3; const Color: TVector4); overload; external;
    class procedure AddCross(const Position: TVector3; const Color: TVector4; Size: Single); overload; external;
    class procedure AddCross(const Position: TVector3; const Color: TVector4; Size, Duration: Single); overload; external;
    class procedure AddCross(const Position: TVector3; const Color: TVector4; Size, Duration: Single; DepthEnabled: Boolean); overload; external;
    class procedure AddSphere(const Position: TVector3; const Color: TVector4); overload; external;
    class procedure AddSphere(const Position: TVector3; const Color: TVector4; Radius: Single); overload; external;
    class procedure AddSphere(const Position: TVector3; const Color: TVector4; Radius, Duration: Single); overload; external;
    class procedure AddSphere(const Position: TVector3; const Color: TVector4; Radius, Duration: Single; DepthEnabled: Boolean); overload; external;
    class procedure AddTriangle(const A, B, C: TVector3; const Color: TVector4); overload; external;
    class procedure AddTriangle(const A, B, C: TVector3; const Color: TVector4; LineWidth: Single); overload; external;
    class procedure AddTriangle(const A, B, C: TVector3; const Color: TVector4; LineWidth, Duration: Single); overload; external;
    class procedure AddTriangle(const A, B, C: TVector3; const Color: TVector4; LineWidth, Duration: Single; DepthEnabled: Boolean); overload; external;
    class procedure AddAABB(const AMin, AMax: TVector3; const Color: TVector4); overload; external;
    class procedure AddAABB(const AMin, AMax: TVector3; const Color: TVector4; LineWidth: Single); overload; external;
    class procedure AddAABB(const AMin, AMax: TVector3; const Color: TVector4; LineWidth, Duration: Single); overload; external;
    class procedure AddAABB(const AMin, AMax: TVector3; const Color: TVector4; LineWidth, Duration: Single; DepthEnabled: Boolean); overload; external;
    class property Enabled: Boolean read; write; external;
    class property Locked: Boolean read; write; external;
  end;

implementation

end.
)";

}  // namespace vesk::VeskApiSources
