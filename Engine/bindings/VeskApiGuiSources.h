/*
 * Holds the Gui unit's interface texts as UTF-16 raw string constants. Each is a complete unit
 * text that opens with unit Vesk.System.Gui, declares classes, records and event types in its
 * interface part, and leaves its implementation part empty. Every routine and property is marked
 * external, and properties give only read and write, with no field or method names. Later texts
 * use types that only earlier ones declare: Faces takes colours from Colors, the controls derive
 * from TVEGUIItem in Items, and list box rows derive from TVEGUIPanel in Controls. Editing a text
 * changes only the script interface, not any C++ type.
 */
#pragma once
// Interface texts of "Vesk.System.Gui", one per unit (orders 0 to 5): colour
// functions, faces, items and the manager, input and rendering, the basic
// controls, list boxes. A script compiler reads them; nothing in this
// program does.
#include <string_view>

namespace vesk::VeskApiGuiSources {

// Each literal uses the empty raw delimiter, so a text may not contain a closing parenthesis
// followed by a double quote, or the literal ends there. The colour functions descend from
// TVEGUIColorFunction, whose virtual GetColor maps a TVector3 point to a TVector4 colour.
// Duplicate returns the declared base type, and Assign copies from another function. Each concrete
// function has a parameterless constructor plus one taking its values, and the two fades add a
// third that also takes FadeLength. TVEGUIColorModifier adds only a writable Source function,
// which both fades inherit and can also receive through their constructors.
inline constexpr std::u16string_view Colors = uR"(unit Vesk.System.Gui;

interface

uses
  Vesk.System.Types;

type
  TVEGUIColorFunction = class(TExternalObject)
  public
    procedure Assign(Source: TVEGUIColorFunction); virtual; external;
    function Duplicate: TVEGUIColorFunction; external;
    function GetColor(const P: TVector3): TVector4; virtual; external;
    property ReplaceColor: Boolean read; write; external;
  end;

  TVEGUIStaticColorFunction = class(TVEGUIColorFunction)
  public
    constructor Create; overload; external;
    constructor Create(const Value: TVector4); overload; external;
  end;

  TVEGUIVerticalGradientColor = class(TVEGUIColorFunction)
  public
    constructor Create; overload; external;
    constructor Create(const FromValue, ToValue: TVector4); overload; external;
  end;

  TVEGUIHorizontalGradientColor = class(TVEGUIColorFunction)
  public
    constructor Create; overload; external;
    constructor Create(const FromValue, ToValue: TVector4); overload; external;
  end;

  TVEGUIColorModifier = class(TVEGUIColorFunction)
  public
    property Source: TVEGUIColorFunction read; write; external;
  end;

  TVEGUIHorizontalColorFade = class(TVEGUIColorModifier)
  public
    constructor Create; overload; external;
    constructor Create(Source: TVEGUIColorFunction); overload; external;
    constructor Create(Source: TVEGUIColorFunction; FadeLength: Single); overload; external;
    property FadeLength: Single read; write; external;
  end;

  TVEGUIVerticalColorFade = class(TVEGUIColorModifier)
  public
    constructor Create; overload; external;
    constructor Create(Source: TVEGUIColorFunction); overload; external;
    constructor Create(Source: TVEGUIColorFunction; FadeLength: Single); overload; external;
    property FadeLength: Single read; write; external;
  end;

implementation

end.
)";

// Faces relies on Colors for TVEGUIColorFunction. It also names TVEMaterial, which no Gui text
// declares, so that type comes from a unit in its uses list. TVEGUIFace exposes five read-only
// TVEGUIFaceState objects and one writable Renderer. A state's TexCoords is read-only too, so a
// script changes it through the object or its Assign rather than by replacing it. TVEGUIRenderFace
// declares no members and is the base type of Renderer. The round rectangle's four-radius
// constructors take corners clockwise from top left, while its properties list bottom left before
// bottom right, so argument order and property order differ.
inline constexpr std::u16string_view Faces = uR"(unit Vesk.System.Gui;

interface

uses
  Vesk.System.Render, Vesk.System.Types;

type
  TVEGUIPlaneTexCoords = class(TExternalObject)
  public
    constructor Create; external;
    procedure Assign(Source: TVEGUIPlaneTexCoords); external;
    property LeftTop: TVector2 read; write; external;
    property LeftBottom: TVector2 read; write; external;
    property RightTop: TVector2 read; write; external;
    property RightBottom: TVector2 read; write; external;
  end;

  TVEGUIRenderFace = class(TExternalObject)
  end;

  TVEGUIRenderRectangle = class(TVEGUIRenderFace)
  public
    constructor Create; external;
  end;

  TVEGUIRenderRoundRectangle = class(TVEGUIRenderRectangle)
  public
    constructor Create; overload; external;
    constructor Create(Radius: Integer); overload; external;
    constructor Create(Radius: Integer; Outline: Boolean); overload; external;
    constructor Create(TopLeft, TopRight, BottomRight, BottomLeft: Integer); overload; external;
    constructor Create(TopLeft, TopRight, BottomRight, BottomLeft: Integer; Outline: Boolean); overload; external;
    property RadiusTopLeft: Integer read; write; external;
    property RadiusTopRight: Integer read; write; external;
    property RadiusBottomLeft: Integer read; write; external;
    property RadiusBottomRight: Integer read; write; external;
  end;

  TVEGUIFaceState = class(TExternalObject)
  public
    constructor Create; external;
    property TexCoords: TVEGUIPlaneTexCoords read; external;
    property Enabled: Boolean read; write; external;
    property Material: TVEMaterial read; write; external;
    property Color: TVEGUIColorFunction read; write; external;
  end;

  TVEGUIFace = class(TExternalObject)
  public
    constructor Create; external;
    property Normal: TVEGUIFaceState read; external;
    property Hover: TVEGUIFaceState read; external;
    property Down: TVEGUIFaceState read; external;
    property Disabled: TVEGUIFaceState read; external;
    property Focused: TVEGUIFaceState read; external;
    property Renderer: TVEGUIRenderFace read; write; external;
  end;

implementation

end.
)";

// TVEGUIItem = class is a forward declaration, because TVEGUIItems and the two event types refer
// to the item class before its full declaration below them. The mouse and key records are packed
// and end in a Handled flag. The event types and the Do routines take these records as var, so a
// handler or routine can change any field, Handled included, and the caller sees the change. A
// Children list is read by name through the default Items property or by position through
// ItemByIndex. TVEGUIManager overrides the virtual item constructor. The themes sit inside braces,
// which make them a script comment, so the unit declares no theme class.
inline constexpr std::u16string_view Items = uR"(unit Vesk.System.Gui;

interface

uses
  Vesk.System.Types;

type
  TVEGUIName = string;
  TVEAnchor = (akLeft, akTop, akRight, akBottom);
  TVEAnchors = set of TVEAnchor;

  TMouseEventData = packed record
    X, Y: Integer;
    Buttons: Byte;
    Button: Byte;
    Shift: Word;
    WheelDelta: Integer;
    Handled: Boolean;
  end;

  TKeyEventData = packed record
    Key: Word;
    Char: WideChar;
    Shift: Word;
    Handled: Boolean;
  end;

  TVEGUIItem = class;
  TVEGUIMouseEvent = procedure(Sender: TVEGUIItem; var Data: TMouseEventData) of object;
  TVEGUIKeyEvent = procedure(Sender: TVEGUIItem; var Data: TKeyEventData) of object;

  TVEGUIItems = class(TExternalObject)
  public
    constructor Create(Owner: TVEGUIItem); external;
    procedure Clear; external;
    function IndexOf(Item: TVEGUIItem): Integer; overload; external;
    function IndexOf(const Name: TVEGUIName): Integer; overload; external;
    function Move(OldIndex, NewIndex: Integer): Boolean; external;
    procedure Assign(Source: TVEGUIItems); external;
    property Items[const Name: TVEGUIName]: TVEGUIItem read; default; external;
    property ItemByIndex[Index: Integer]: TVEGUIItem read; external;
    property Count: Integer read; external;
  end;

  TVEGUIItem = class(TExternalObject)
  public
    class function FriendlyClassName: string; external;
    constructor Create(Parent: TVEGUIItem); virtual; external;
    function BoundsRect: TRect; external;
    function ClientToScreen(const P: TVector3): TVector3; external;
    function ScreenToClient(const P: TVector3): TVector3; external;
    function PointInControl(const P: TVector3): Boolean; external;
    function ControlBelowPos(const P: TVector3): TVEGUIItem; external;
    function GetFocusedCtrl: TVEGUIItem; external;
    function GetMouseCtrl: TVEGUIItem; external;
    function GetMouseFocus: TVEGUIItem; external;
    function GetRootItem: TVEGUIItem; external;
    procedure FocusNextTabStop; external;
    procedure FocusPreviousTabStop; external;
    function FindControl(const Name: TVEGUIName): TVEGUIItem; external;
    function FindItem(const Name: TVEGUIName): TVEGUIItem; external;
    procedure DoMouseMove(var Data: TMouseEventData); external;
    procedure DoMouseDown(var Data: TMouseEventData); external;
    procedure DoMouseUp(var Data: TMouseEventData); external;
    procedure DoMouseWheel(var Data: TMouseEventData); external;
    procedure DoKeyDown(var Data: TKeyEventData); external;
    procedure DoKeyUp(var Data: TKeyEventData); external;
    procedure DoKeyPress(var Data: TKeyEventData); external;
    procedure Assign(Source: TVEGUIItem); external;
    function Duplicate: TVEGUIItem; external;
    function IsChildOf(Base: TVEGUIItem): Boolean; external;
    property Children: TVEGUIItems read; external;
    property Name: TVEGUIName read; write; external;
    property Parent: TVEGUIItem read; write; external;
    property ClipContent: Boolean read; write; external;
    property MouseTransparent: Boolean read; write; external;
    property Enabled: Boolean read; write; external;
    property Visible: Boolean read; write; external;
    property Focused: Boolean read; write; external;
    property MouseIn: Boolean read; write; external;
    property MouseFocus: Boolean read; write; external;
    property MasterAlpha: Single read; write; external;
    property Position: TVector3 read; write; external;
    property Size: TVector3 read; write; external;
    property Rotation: TVector3 read; write; external;
    property RotationCenter: TVector3 read; write; external;
    property AnchorsDisabled: Boolean read; write; external;
    property Anchors: TVEAnchors read; write; external;
    property TabStop: Boolean read; write; external;
    property TabIndex: Integer read; write; external;
    property OnMouseEnter: TNotifyEvent read; write; external;
    property OnMouseLeave: TNotifyEvent read; write; external;
    property OnGetFocus: TNotifyEvent read; write; external;
    property OnLostFocus: TNotifyEvent read; write; external;
    property OnMouseMove: TVEGUIMouseEvent read; write; external;
    property OnMouseDown: TVEGUIMouseEvent read; write; external;
    property OnMouseUp: TVEGUIMouseEvent read; write; external;
    property OnMouseWheel: TVEGUIMouseEvent read; write; external;
    property OnClick: TNotifyEvent read; write; external;
    property OnRightClick: TNotifyEvent read; write; external;
    property OnKeyDown: TVEGUIKeyEvent read; write; external;
    property OnKeyUp: TVEGUIKeyEvent read; write; external;
    property OnKeyPress: TVEGUIKeyEvent read; write; external;
  end;

  TVEPopupLocation = (plStartOuter, plStartInner, plMiddle, plStopInner, plStopOuter);

  TVEGUIPopupControl = class(TVEGUIItem)
  public
    function GetPopupLocation(Sender: TVEGUIItem; Horizontal, Vertical: TVEPopupLocation): TVector3; external;
    function Popup(Sender: TVEGUIItem; const Position: TVector3): Boolean; overload; virtual; external;
    function Popup(Sender: TVEGUIItem; Horizontal, Vertical: TVEPopupLocation): Boolean; overload; external;
  end;

  TVEGUIManager = class(TVEGUIItem)
  public
    constructor Create(Parent: TVEGUIItem); override; external;
    property PopupCtrl: TVEGUIPopupControl read; write; external;
  end;

  { The themes stay with the host:
  TVEGUITheme = class(TExternalObject)
  end;
  TVEGUIThemes = class(TExternalObject)
  end; }

implementation

end.
)";

// Input uses TVEGUIManager from Items as the renderer's GUIRoot, which is why this text comes
// after Items in the order. TVEGUIEventHandler is a list of items indexed by position. Items is
// its default property, so a script may write Handler[I] for Handler.Items[I]. Its Delete returns
// a Boolean, unlike the list box list's Delete, which is a procedure. The renderer's Width and
// Height are Integers, while an item's Size is a TVector3.
inline constexpr std::u16string_view Input = uR"(unit Vesk.System.Gui;

interface

uses
  Vesk.System.Render, Vesk.System.Types;

type
  TVEGUIEventHandler = class(TExternalObject)
  public
    constructor Create; external;
    procedure Clear; external;
    procedure Add(Item: TVEGUIItem); external;
    function Delete(Index: Integer): Boolean; external;
    function IndexOf(Item: TVEGUIItem): Integer; external;
    property Items[Index: Integer]: TVEGUIItem read; default; external;
    property Count: Integer read; external;
  end;

  TVEGUIRenderer = class(TExternalObject)
  public
    constructor Create; external;
    property Culling: Boolean read; write; external;
    property Perspective: Boolean read; write; external;
    property GUIRoot: TVEGUIManager read; write; external;
    property Width: Integer read; write; external;
    property Height: Integer read; write; external;
  end;

implementation

end.
)";

// TVEGUIPopupMenu and TVEGUIPopupMenuItemList are declared ahead as bare class forwards, because
// TVEGUIButton and TVEGUIPopupMenuItem refer to them before their full declarations. Those full
// declarations must then follow in this same type section. TVEGUIEdit derives from TVEGUIPanel,
// not TVEGUILabel, so it declares its own TextOut, Text and colour properties. The progress bar's
// index specifiers pass a number to shared accessors: MinPosition is 0, MaxPosition 1, Progress 2
// and TrackDist 3, so changing a number changes which value a property reaches. TVETextOut is
// declared in no Gui text and comes from a unit in uses.
inline constexpr std::u16string_view Controls = uR"(unit Vesk.System.Gui;

interface

uses
  Vesk.System.Types, Vesk.System.Render;

type
  TVEGUIPanel = class(TVEGUIItem)
  public
    constructor Create(Parent: TVEGUIItem); override; external;
    property Face: TVEGUIFace read; external;
  end;

  TVEGUILabel = class(TVEGUIPanel)
  public
    constructor Create(Parent: TVEGUIItem); override; external;
    property TextOut: TVETextOut read; external;
    property WordWrap: Boolean read; write; external;
    property Text: string read; write; external;
    property Color: TVector4 read; write; external;
    property Hover: TVector4 read; write; external;
    property Focus: TVector4 read; write; external;
    property Disabled: TVector4 read; write; external;
    property TextBorder: TVector4 read; write; external;
  end;

  TVEGUIPopupMenu = class;

  TVEGUIButton = class(TVEGUILabel)
  public
    property PopupMenu: TVEGUIPopupMenu read; write; external;
    property PopupHorizont: TVEPopupLocation read; write; external;
    property PopupVertical: TVEPopupLocation read; write; external;
  end;

  TVEGUIPopupMenuItemList = class;

  TVEGUIPopupMenuItem = class(TExternalObject)
  public
    constructor Create(Owner: TVEGUIPopupMenuItemList); external;
    property Children: TVEGUIPopupMenuItemList read; external;
    property Text: string read; write; external;
    property Enabled: Boolean read; write; external;
    property Checked: Boolean read; write; external;
    property Visible: Boolean read; write; external;
    property Tag: Integer read; write; external;
    property OnClick: TNotifyEvent read; write; external;
  end;

  TVEGUIPopupMenuItemList = class(TExternalObject)
  public
    constructor Create; external;
    procedure Clear; external;
    function Add(const Text: string): TVEGUIPopupMenuItem; external;
    function Delete(Index: Integer): Boolean; external;
    property Items[Index: Integer]: TVEGUIPopupMenuItem read; default; external;
    property Count: Integer read; external;
  end;

  TVEGUIPopupMenu = class(TVEGUIPopupControl)
  public
    constructor Create(Parent: TVEGUIItem); override; external;
    property ItemTemplate: TVEGUIButton read; external;
    property DisabledItemTemplate: TVEGUIButton read; external;
    property Background: TVEGUIPanel read; external;
    property Menu: TVEGUIPopupMenuItemList read; external;
  end;

  TVEGUIProgressBar = class(TVEGUIPanel)
  public
    constructor Create(Parent: TVEGUIItem); override; external;
    procedure RefreshProgressBar; external;
    property PercentDone: Single read; external;
    property TrackTemplate: TVEGUIPanel read; external;
    property TrackDist: Single index 3 read; write; external;
    property Border: TVector4 read; write; external;
    property MinPosition: Single index 0 read; write; external;
    property MaxPosition: Single index 1 read; write; external;
    property Progress: Single index 2 read; write; external;
    property NumItems: Integer read; write; external;
  end;

  TVEGUIEdit = class(TVEGUIPanel)
  public
    constructor Create(Parent: TVEGUIItem); override; external;
    procedure CopyToClipboard; external;
    procedure PasteFromClipboard; external;
    procedure SelectAll; external;
    property TextOut: TVETextOut read; external;
    property HintTextOut: TVETextOut read; external;
    property PopupMenu: TVEGUIPopupMenu read; write; external;
    property PopupHorizont: TVEPopupLocation read; write; external;
    property PopupVertical: TVEPopupLocation read; write; external;
    property Text: string read; write; external;
    property Color: TVector4 read; write; external;
    property Hover: TVector4 read; write; external;
    property Focus: TVector4 read; write; external;
    property Disabled: TVector4 read; write; external;
    property HintText: string read; write; external;
    property HintColor: TVector4 read; write; external;
    property CursorPos: Integer read; write; external;
    property SelStart: Integer read; write; external;
    property SelLength: Integer read; write; external;
    property ReadOnly: Boolean read; write; external;
    property PasswordChar: string read; write; external;
    property OnChanged: TNotifyEvent read; write; external;
  end;

implementation

end.
)";

// Written last because TVEGUIListBoxRow derives from TVEGUIPanel, which Controls declares. A list
// box carries two read-only TVEGUIListBoxList objects, Templates and Items, and AddItem takes a
// template index and returns a row. Delete here is a procedure, so a script gets no result telling
// whether the index was in range, and Exchange takes two indexes. Scroll takes both deltas at
// once, alongside the single-axis ScrollVertical and ScrollHorizontal. ScrollOffset reads and
// writes both axes as one TVector2.
inline constexpr std::u16string_view ListBoxes = uR"(unit Vesk.System.Gui;

interface

uses
  Vesk.System.Render, Vesk.System.Types;

type
  TVEGUIListBoxRow = class(TVEGUIPanel)
  public
    constructor Create(Parent: TVEGUIItem); override; external;
  end;

  TVEGUIListBoxList = class(TExternalObject)
  public
    constructor Create(Parent: TVEGUIItem); external;
    procedure Clear; external;
    procedure Add(Row: TVEGUIListBoxRow); external;
    procedure Delete(Index: Integer); external;
    procedure Exchange(Index1, Index2: Integer); external;
    procedure BeginUpdate; external;
    procedure EndUpdate; external;
    property Items[Index: Integer]: TVEGUIListBoxRow read; default; external;
    property Count: Integer read; external;
  end;

  TVEGUIListBox = class(TVEGUIPanel)
  public
    constructor Create(Parent: TVEGUIItem); override; external;
    function AddItem(TemplateIndex: Integer): TVEGUIListBoxRow; external;
    procedure ScrollVertical(Delta: Single); external;
    procedure ScrollHorizontal(Delta: Single); external;
    procedure Scroll(DeltaX, DeltaY: Single); external;
    procedure BeginUpdate; external;
    procedure EndUpdate; external;
    property SelectionIndex: Integer read; external;
    property ContentWidth: Single read; external;
    property ContentHeight: Single read; external;
    property Templates: TVEGUIListBoxList read; external;
    property Items: TVEGUIListBoxList read; external;
    property ScrollDelta: Single read; write; external;
    property HorizontalScroll: Boolean read; write; external;
    property ScrollOffset: TVector2 read; write; external;
    property OnSelectionChanged: TNotifyEvent read; write; external;
  end;

implementation

end.
)";

}  // namespace vesk::VeskApiGuiSources
