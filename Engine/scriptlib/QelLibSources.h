/*
 * Holds the script source of several library units as UTF-16 string constants, each handed whole
 * to the script compiler. Three constants open with "unit System", and two others both open with
 * "unit System.Threading.Tasks". The exception texts build one class tree from EException, and the
 * threading texts raise and catch those classes. The class helpers reach runtime data through
 * external routines, each passed ScriptRunTime.Instance. Tasks, thread pools and asynchronous
 * stream requests all run as TExecutionContext objects on TThread. Shared lists and streams are
 * guarded by a TCriticalSection that is entered and left in try/finally.
 */
#pragma once
// Interface texts of the library modules built so far: script source
// (UTF-16) handed to the compiler by each unit's source callback.
#include <string_view>

namespace vesk::QelLibSources {

// The root of the script exception classes (uQelIncExceptions).
inline constexpr std::u16string_view Exceptions = uR"(unit System;

interface

type
  /// Base of every exception a script raises or catches.
  EException = class(TObject)
  private
    FMessage: string;
    FCallStack: string;
  public
    constructor Create(const Message: string); virtual;
    function ToString: string; override;
    /// Takes message and call stack from another exception.
    procedure Assign(Source: TObject); virtual;
    property Message: string read FMessage write FMessage;
    property CallStack: string read FCallStack;
  end;

  /// A failure raised by host code.
  EExternalException = class(EException)
  public
    constructor Create(const Message: string); override;
  end;

  /// A host failure no script class stands for; names the host class.
  EUnknownException = class sealed(EExternalException)
  private
    FExceptionClassName: string;
  public
    constructor Create(const Message: string); override;
    function ToString: string; override;
    property ExceptionClassName: string read FExceptionClassName;
  end;

implementation

constructor EException.Create(const Message: string);
begin
  inherited Create;
  FMessage := Message;
end;

function EException.ToString: string;
begin
  Result := '[' + ClassName + '] ' + FMessage + ' ' + #13#10 + FCallStack;
end;

procedure EException.Assign(Source: TObject);
begin
  if Source is EException then
  begin
    FMessage := EException(Source).FMessage;
    FCallStack := EException(Source).FCallStack;
  end;
end;

constructor EExternalException.Create(const Message: string);
begin
  inherited Create(Message);
end;

constructor EUnknownException.Create(const Message: string);
begin
  inherited Create(Message);
end;

function EUnknownException.ToString: string;
begin
  Result := '[' + ClassName + '] ' + FExceptionClassName + ': ' + Message + ' ' + #13#10 + CallStack;
end;

end.
)";

// The script classes of the host's own failures (uQelIncScriptExceptions).
inline constexpr std::u16string_view ScriptExceptions = uR"(unit System;

interface

type
  /// Memory exhausted.
  EOutOfMemory = class(EExternalException) public constructor Create(const Message: string); override; end;
  /// Base of integer arithmetic failures.
  EIntError = class(EExternalException) public constructor Create(const Message: string); override; end;
  EDivisionByZero = class(EIntError) public constructor Create(const Message: string); override; end;
  ERangeError = class(EIntError) public constructor Create(const Message: string); override; end;
  EIntOverflow = class(EIntError) public constructor Create(const Message: string); override; end;
  /// Base of floating-point failures; raised only where the host unmasks them.
  EMathError = class(EExternalException) public constructor Create(const Message: string); override; end;
  EInvalidOp = class(EMathError) public constructor Create(const Message: string); override; end;
  EZeroDivision = class(EMathError) public constructor Create(const Message: string); override; end;
  EOverflow = class(EMathError) public constructor Create(const Message: string); override; end;
  EUnderflow = class(EMathError) public constructor Create(const Message: string); override; end;
  /// Ends the work quietly.
  EAbort = class(EException) public constructor Create(const Message: string); override; end;
  EInvalidPointer = class(EExternalException) public constructor Create(const Message: string); override; end;
  /// A text or value that does not convert.
  EConvertError = class(EExternalException) public constructor Create(const Message: string); override; end;
  EAccessViolation = class(EExternalException) public constructor Create(const Message: string); override; end;
  /// A nil object where one is needed.
  ENullReference = class(EExternalException) public constructor Create(const Message: string); override; end;
  /// An external routine no native was bound to.
  EMethodNotAssigned = class(ENullReference) public constructor Create(const Message: string); override; end;
  EStackOverflow = class(EExternalException) public constructor Create(const Message: string); override; end;
  EInvalidCast = class(EExternalException) public constructor Create(const Message: string); override; end;

implementation

constructor EOutOfMemory.Create(const Message: string); begin inherited Create(Message); end;
constructor EIntError.Create(const Message: string); begin inherited Create(Message); end;
constructor EDivisionByZero.Create(const Message: string); begin inherited Create(Message); end;
constructor ERangeError.Create(const Message: string); begin inherited Create(Message); end;
constructor EIntOverflow.Create(const Message: string); begin inherited Create(Message); end;
constructor EMathError.Create(const Message: string); begin inherited Create(Message); end;
constructor EInvalidOp.Create(const Message: string); begin inherited Create(Message); end;
constructor EZeroDivision.Create(const Message: string); begin inherited Create(Message); end;
constructor EOverflow.Create(const Message: string); begin inherited Create(Message); end;
constructor EUnderflow.Create(const Message: string); begin inherited Create(Message); end;
constructor EAbort.Create(const Message: string); begin inherited Create(Message); end;
constructor EInvalidPointer.Create(const Message: string); begin inherited Create(Message); end;
constructor EConvertError.Create(const Message: string); begin inherited Create(Message); end;
constructor EAccessViolation.Create(const Message: string); begin inherited Create(Message); end;
constructor ENullReference.Create(const Message: string); begin inherited Create(Message); end;
constructor EMethodNotAssigned.Create(const Message: string); begin inherited Create(Message); end;
constructor EStackOverflow.Create(const Message: string); begin inherited Create(Message); end;
constructor EInvalidCast.Create(const Message: string); begin inherited Create(Message); end;

end.
)";

// The core of module "System" (uQelSystemUnit).
inline constexpr std::u16string_view SystemCore = uR"(unit System;

interface

type
  TNotifyEvent = procedure(Sender: TObject) of object;
  TActionEvent = procedure of object;

  Int8 = ShortInt;
  Int16 = SmallInt;
  Int32 = Integer;
  UInt8 = Byte;
  UInt16 = Word;
  UInt32 = Cardinal;
  Int = Int32;
  IntPtr = Int64;

  /// The running script machine, for the class queries below.
  ScriptRunTime = record
  private
    class var FInstance: Pointer;
  public
    class property Instance: Pointer read FInstance;
  end;

  TClassHelper = record helper for TClass
  private
    function _GetUnitName(ARunTime: Pointer): string; external;
    function _GetClassName(ARunTime: Pointer): string; external;
    function _GetParentClass(ARunTime: Pointer): TClass; external;
    function _GetHasParentClass(ARunTime: Pointer): Boolean; external;
    function _GetDescription(ARunTime: Pointer): string; external;
  public
    function UnitName: string;
    function ClassName: string;
    /// Module name, a point and the class name.
    function FullName: string;
    function ParentClass: TClass;
    function HasParentClass: Boolean;
    function Description: string;
  end;

  TExternalClassHelper = record helper for TExternalClass
  private
    function _GetUnitName(ARunTime: Pointer): string; external;
    function _GetClassName(ARunTime: Pointer): string; external;
    function _GetParentClass(ARunTime: Pointer): TExternalClass; external;
    function _GetHasParentClass(ARunTime: Pointer): Boolean; external;
    function _GetDescription(ARunTime: Pointer): string; external;
    function _GetNativeObject(ARunTime: Pointer): Pointer; external;
    function _GetNativeClassName(ARunTime: Pointer): string; external;
  public
    function FullName: string;
    /// The host class the script class stands for; nil when none.
    function NativeObject: Pointer;
    function NativeClassName: string;
  end;

  TExternalObjectHelper = class helper for TExternalObject
  private
    function _GetScriptClassType(ARunTime: Pointer): TClass; external;
  public
    constructor Create; external;
    /// Frees an object the script made; nothing for nil.
    procedure Free; external;
    function ClassName: string; external;
    function ClassType: Pointer; external;
    function IsClassType(AClass: Pointer): Boolean; external;
    function ScriptClassType: TClass;
    function IsInstanceOf(AClass: TExternalClass): Boolean;
  end;

  TObjectHelper = class helper for TObject
  public
    /// Walks the object's class and its parents.
    function IsInstanceOf(AClass: TClass): Boolean;
  end;

  TPersistent = class(TExternalObject)
  public
    constructor Create; external;
    procedure Assign(Source: TPersistent); external;
    function GetNamePath: string; external;
  end;

procedure Inc(var X: Byte); overload;
procedure Inc(var X: Byte; N: Byte); overload;
procedure Inc(var X: ShortInt); overload;
procedure Inc(var X: ShortInt; N: ShortInt); overload;
procedure Inc(var X: Word); overload;
procedure Inc(var X: Word; N: Word); overload;
procedure Inc(var X: SmallInt); overload;
procedure Inc(var X: SmallInt; N: SmallInt); overload;
procedure Inc(var X: Cardinal); overload;
procedure Inc(var X: Cardinal; N: Cardinal); overload;
procedure Inc(var X: Integer); overload;
procedure Inc(var X: Integer; N: Integer); overload;
procedure Inc(var X: UInt64); overload;
procedure Inc(var X: UInt64; N: UInt64); overload;
procedure Inc(var X: Int64); overload;
procedure Inc(var X: Int64; N: Int64); overload;
procedure Dec(var X: Byte); overload;
procedure Dec(var X: Byte; N: Byte); overload;
procedure Dec(var X: ShortInt); overload;
procedure Dec(var X: ShortInt; N: ShortInt); overload;
procedure Dec(var X: Word); overload;
procedure Dec(var X: Word; N: Word); overload;
procedure Dec(var X: SmallInt); overload;
procedure Dec(var X: SmallInt; N: SmallInt); overload;
procedure Dec(var X: Cardinal); overload;
procedure Dec(var X: Cardinal; N: Cardinal); overload;
procedure Dec(var X: Integer); overload;
procedure Dec(var X: Integer; N: Integer); overload;
procedure Dec(var X: UInt64); overload;
procedure Dec(var X: UInt64; N: UInt64); overload;
procedure Dec(var X: Int64); overload;
procedure Dec(var X: Int64; N: Int64); overload;

implementation

function TClassHelper.UnitName: string; begin Result := Self._GetUnitName(ScriptRunTime.Instance); end;
function TClassHelper.ClassName: string; begin Result := Self._GetClassName(ScriptRunTime.Instance); end;
function TClassHelper.FullName: string; begin Result := UnitName + '.' + ClassName; end;
function TClassHelper.ParentClass: TClass; begin Result := Self._GetParentClass(ScriptRunTime.Instance); end;
function TClassHelper.HasParentClass: Boolean; begin Result := Self._GetHasParentClass(ScriptRunTime.Instance); end;
function TClassHelper.Description: string; begin Result := Self._GetDescription(ScriptRunTime.Instance); end;

function TExternalClassHelper.FullName: string;
begin
  Result := Self._GetUnitName(ScriptRunTime.Instance) + '.' + Self._GetClassName(ScriptRunTime.Instance);
end;
function TExternalClassHelper.NativeObject: Pointer; begin Result := Self._GetNativeObject(ScriptRunTime.Instance); end;
function TExternalClassHelper.NativeClassName: string; begin Result := Self._GetNativeClassName(ScriptRunTime.Instance); end;

function TExternalObjectHelper.ScriptClassType: TClass; begin Result := Self._GetScriptClassType(ScriptRunTime.Instance); end;
function TExternalObjectHelper.IsInstanceOf(AClass: TExternalClass): Boolean;
begin
  Result := IsClassType(AClass.NativeObject);
end;

function TObjectHelper.IsInstanceOf(AClass: TClass): Boolean;
var
  C: TClass;
begin
  C := ClassType;
  while True do
  begin
    if C = AClass then Exit(True);
    if not C.HasParentClass then Exit(False);
    C := C.ParentClass;
  end;
end;

procedure Inc(var X: Byte); begin X := X + 1; end;
procedure Inc(var X: Byte; N: Byte); begin X := X + N; end;
procedure Inc(var X: ShortInt); begin X := X + 1; end;
procedure Inc(var X: ShortInt; N: ShortInt); begin X := X + N; end;
procedure Inc(var X: Word); begin X := X + 1; end;
procedure Inc(var X: Word; N: Word); begin X := X + N; end;
procedure Inc(var X: SmallInt); begin X := X + 1; end;
procedure Inc(var X: SmallInt; N: SmallInt); begin X := X + N; end;
procedure Inc(var X: Cardinal); begin X := X + 1; end;
procedure Inc(var X: Cardinal; N: Cardinal); begin X := X + N; end;
procedure Inc(var X: Integer); begin X := X + 1; end;
procedure Inc(var X: Integer; N: Integer); begin X := X + N; end;
procedure Inc(var X: UInt64); begin X := X + 1; end;
procedure Inc(var X: UInt64; N: UInt64); begin X := X + N; end;
procedure Inc(var X: Int64); begin X := X + 1; end;
procedure Inc(var X: Int64; N: Int64); begin X := X + N; end;
procedure Dec(var X: Byte); begin X := X - 1; end;
procedure Dec(var X: Byte; N: Byte); begin X := X - N; end;
procedure Dec(var X: ShortInt); begin X := X - 1; end;
procedure Dec(var X: ShortInt; N: ShortInt); begin X := X - N; end;
procedure Dec(var X: Word); begin X := X - 1; end;
procedure Dec(var X: Word; N: Word); begin X := X - N; end;
procedure Dec(var X: SmallInt); begin X := X - 1; end;
procedure Dec(var X: SmallInt; N: SmallInt); begin X := X - N; end;
procedure Dec(var X: Cardinal); begin X := X - 1; end;
procedure Dec(var X: Cardinal; N: Cardinal); begin X := X - N; end;
procedure Dec(var X: Integer); begin X := X - 1; end;
procedure Dec(var X: Integer; N: Integer); begin X := X - N; end;
procedure Dec(var X: UInt64); begin X := X - 1; end;
procedure Dec(var X: UInt64; N: UInt64); begin X := X - N; end;
procedure Dec(var X: Int64); begin X := X - 1; end;
procedure Dec(var X: Int64; N: Int64); begin X := X - N; end;

end.
)";

// Source-only threading units: declared for the compiler, bound by nothing.
inline constexpr std::u16string_view Tasks = uR"(unit System.Threading.Tasks;

interface

uses System.Threading;

type
  EOperationCanceled = class(EException);

  /// Asks work to stop: set once by any thread, read by the work itself,
  /// which decides where it may stop.
  TCancellationToken = class
  private
    FCanceled: Integer;
    function GetIsCancellationRequested: Boolean;
  public
    procedure Cancel;
    /// Raises EOperationCanceled once Cancel was called.
    procedure ThrowIfCancellationRequested;
    property IsCancellationRequested: Boolean read GetIsCancellationRequested;
  end;

  TTaskStatus = (tsCreated, tsRunning, tsCompleted, tsFaulted, tsCanceled);

  TTaskProc = procedure of object;

  /// A piece of work run on a script thread of its own.
  TTask = class(TExecutionContext)
  private
    FProc: TTaskProc;
    FStatus: TTaskStatus;
    FThread: TThread;
    FError: string;
    FToken: TCancellationToken;
  public
    constructor Create(AProc: TTaskProc); overload;
    /// The task does not start once the token is canceled; the work may read it too.
    constructor Create(AProc: TTaskProc; AToken: TCancellationToken); overload;
    procedure Execute; override;
    procedure Start;
    procedure Cancel;
    function Wait: Boolean;
    property Status: TTaskStatus read FStatus;
    property Error: string read FError;
    property Token: TCancellationToken read FToken;
  end;

implementation

procedure TCancellationToken.Cancel;
begin
  Interlocked.Exchange(FCanceled, 1);
end;

function TCancellationToken.GetIsCancellationRequested: Boolean;
begin
  Result := Interlocked.CompareExchange(FCanceled, 0, 0) <> 0;
end;

procedure TCancellationToken.ThrowIfCancellationRequested;
begin
  if IsCancellationRequested then raise EOperationCanceled.Create('The operation was canceled.');
end;

constructor TTask.Create(AProc: TTaskProc);
begin
  inherited Create;
  FProc := AProc;
  FStatus := tsCreated;
end;

constructor TTask.Create(AProc: TTaskProc; AToken: TCancellationToken);
begin
  Create(AProc);
  FToken := AToken;
end;

procedure TTask.Execute;
begin
  try
    if Assigned(FProc) then FProc;
    if FStatus = tsRunning then FStatus := tsCompleted;
  except
    on E: EOperationCanceled do
      FStatus := tsCanceled;
    on E: EException do
    begin
      FError := E.Message;
      FStatus := tsFaulted;
    end;
  end;
end;

procedure TTask.Start;
begin
  if FStatus <> tsCreated then Exit;
  if (FToken <> nil) and FToken.IsCancellationRequested then
  begin
    FStatus := tsCanceled;
    Exit;
  end;
  FStatus := tsRunning;
  FThread := TThread.Create(Self, False);
  FThread.Start;
end;

procedure TTask.Cancel;
begin
  if FStatus = tsCreated then FStatus := tsCanceled;
end;

function TTask.Wait: Boolean;
begin
  if FThread <> nil then FThread.WaitFor;
  Result := FStatus = tsCompleted;
end;

end.
)";

// Helpers on the event types (order 5), and the queue of contexts scripts
// used before ThreadPool.
inline constexpr std::u16string_view ThreadingHelpers = uR"(unit System.Threading;

interface

type
  /// Hands a notify event to the main thread, at once or after a delay.
  TNotifyEventHelper = record helper for TNotifyEvent
  public
    /// Waits until the main thread has called the event.
    procedure InvokeInMainThread(Sender: TObject);
    procedure InvokeAfterDelay(Sender: TObject; ADelay: TDateTime);
  end;

  /// The same for a method without parameters.
  TActionEventHelper = record helper for TActionEvent
  public
    procedure InvokeInMainThread;
    procedure InvokeAfterDelay(ADelay: TDateTime);
  end;

  /// Runs queued contexts on a fixed number of script threads.
  TThreadPool = class
  private
    FQueue: array of TExecutionContext;
    FLock: TCriticalSection;
    FThreads: array of TThread;
  public
    constructor Create(ACount: Integer);
    destructor Destroy; override;
    procedure Queue(AContext: TExecutionContext);
    function Take: TExecutionContext;
  end;

implementation

procedure TNotifyEventHelper.InvokeInMainThread(Sender: TObject);
begin
  TInvokationManager.InvokeInMainThread(TNotifyInvokation.Create(Self, Sender));
end;

procedure TNotifyEventHelper.InvokeAfterDelay(Sender: TObject; ADelay: TDateTime);
begin
  TInvokationManager.InvokeAfterDelay(TNotifyInvokation.Create(Self, Sender), ADelay);
end;

procedure TActionEventHelper.InvokeInMainThread;
begin
  TInvokationManager.InvokeInMainThread(TActionInvokation.Create(Self));
end;

procedure TActionEventHelper.InvokeAfterDelay(ADelay: TDateTime);
begin
  TInvokationManager.InvokeAfterDelay(TActionInvokation.Create(Self), ADelay);
end;

constructor TThreadPool.Create(ACount: Integer);
begin
  inherited Create;
  FLock := TCriticalSection.Create;
  SetLength(FThreads, ACount);
end;

destructor TThreadPool.Destroy;
begin
  FLock.Free;
  inherited;
end;

procedure TThreadPool.Queue(AContext: TExecutionContext);
begin
  FLock.Enter;
  try
    SetLength(FQueue, Length(FQueue) + 1);
    FQueue[High(FQueue)] := AContext;
  finally
    FLock.Leave;
  end;
end;

function TThreadPool.Take: TExecutionContext;
var
  I: Integer;
begin
  Result := nil;
  FLock.Enter;
  try
    if Length(FQueue) = 0 then Exit;
    Result := FQueue[0];
    for I := 1 to High(FQueue) do FQueue[I - 1] := FQueue[I];
    SetLength(FQueue, Length(FQueue) - 1);
  finally
    FLock.Leave;
  end;
end;

end.
)";

// The constructor calls the abstract CreateList, so each subclass picks the list behind it:
// TConcurrentQueue builds a TQueue and TConcurrentStack builds a TStack. TryPop checks Count and
// pops while holding the same lock, so no other thread can empty the list between the check and
// the Pop. On an empty list it returns False and sets AItem to nil. The enumerator's MoveNext is
// just TryPop into FCurrent. A for-in loop over a stack holding A and B therefore yields B, then
// A, and stops on the third call with FCurrent nil and the list empty. TConcurrentObjectQueue only
// casts between TObject and Pointer around the inherited calls.
inline constexpr std::u16string_view ConcurrentCollections = uR"(unit System.Collections.Concurrent;

interface

uses System.Threading, System.Collections;

type
  /// A list whose every operation holds its lock.
  TConcurrentList = class
  private
    FItems: TList;
    FLock: TCriticalSection;
  public
    constructor Create;
    destructor Destroy; override;
    procedure Add(AItem: TObject);
    procedure Remove(AItem: TObject);
    function Count: Integer;
  end;

  TConcurrentOrderedListEnumerator = class;

  /// An ordered list (queue or stack) whose every operation holds its lock.
  TConcurrentOrderedList = class
  private
    FList: TOrderedList;
    FLock: TCriticalSection;
  protected
    function CreateList: TOrderedList; virtual; abstract;
  public
    constructor Create;
    destructor Destroy; override;
    function Count: Integer;
    function Push(AItem: Pointer): Pointer;
    /// Takes the next item when there is one; False on an empty list.
    function TryPop(out AItem: Pointer): Boolean;
    function GetEnumerator: TConcurrentOrderedListEnumerator;
  end;

  /// Takes as it goes: enumerating empties the list, each step under its lock,
  /// so items pushed meanwhile are taken too.
  TConcurrentOrderedListEnumerator = class
  private
    FList: TConcurrentOrderedList;
    FCurrent: Pointer;
  public
    constructor Create(AList: TConcurrentOrderedList);
    function MoveNext: Boolean;
    property Current: Pointer read FCurrent;
  end;

  /// First in, first out.
  TConcurrentQueue = class(TConcurrentOrderedList)
  protected
    function CreateList: TOrderedList; override;
  end;

  /// Last in, first out.
  TConcurrentStack = class(TConcurrentOrderedList)
  protected
    function CreateList: TOrderedList; override;
  end;

  TConcurrentObjectQueue = class(TConcurrentQueue)
  public
    function Push(AObject: TObject): TObject;
    function TryPop(out AObject: TObject): Boolean;
  end;

implementation

constructor TConcurrentOrderedList.Create;
begin
  inherited Create;
  FList := CreateList;
  FLock := TCriticalSection.Create;
end;

destructor TConcurrentOrderedList.Destroy;
begin
  FList.Free;
  FLock.Free;
  inherited;
end;

function TConcurrentOrderedList.Count: Integer;
begin
  FLock.Enter;
  try Result := FList.Count; finally FLock.Leave; end;
end;

function TConcurrentOrderedList.Push(AItem: Pointer): Pointer;
begin
  FLock.Enter;
  try Result := FList.Push(AItem); finally FLock.Leave; end;
end;

function TConcurrentOrderedList.TryPop(out AItem: Pointer): Boolean;
begin
  FLock.Enter;
  try
    Result := FList.Count > 0;
    if Result then AItem := FList.Pop else AItem := nil;
  finally
    FLock.Leave;
  end;
end;

function TConcurrentOrderedList.GetEnumerator: TConcurrentOrderedListEnumerator;
begin
  Result := TConcurrentOrderedListEnumerator.Create(Self);
end;

constructor TConcurrentOrderedListEnumerator.Create(AList: TConcurrentOrderedList);
begin
  FList := AList;
end;

function TConcurrentOrderedListEnumerator.MoveNext: Boolean;
begin
  Result := FList.TryPop(FCurrent);
end;

function TConcurrentQueue.CreateList: TOrderedList; begin Result := TQueue.Create; end;
function TConcurrentStack.CreateList: TOrderedList; begin Result := TStack.Create; end;

function TConcurrentObjectQueue.Push(AObject: TObject): TObject;
begin
  inherited Push(Pointer(AObject));
  Result := AObject;
end;

function TConcurrentObjectQueue.TryPop(out AObject: TObject): Boolean;
var
  P: Pointer;
begin
  Result := inherited TryPop(P);
  AObject := TObject(P);
end;

constructor TConcurrentList.Create;
begin
  inherited Create;
  FItems := TList.Create;
  FLock := TCriticalSection.Create;
end;

destructor TConcurrentList.Destroy;
begin
  FItems.Free;
  FLock.Free;
  inherited;
end;

procedure TConcurrentList.Add(AItem: TObject);
begin
  FLock.Enter;
  try FItems.Add(AItem); finally FLock.Leave; end;
end;

procedure TConcurrentList.Remove(AItem: TObject);
begin
  FLock.Enter;
  try FItems.Remove(AItem); finally FLock.Leave; end;
end;

function TConcurrentList.Count: Integer;
begin
  FLock.Enter;
  try Result := FItems.Count; finally FLock.Leave; end;
end;

end.
)";

// BeginRead passes a nil buffer and the asked count. The request's Execute then sizes the buffer
// to that count and calls FStream.Read, which is the locked TConcurrentStream.Read. BeginWrite
// passes Length(Buffer), so writing a 3-byte array asks for a count of 3. The done event gets the
// count that Read or Write returned, and it runs on the request's own thread. Each request gets a
// fresh TThread, which is kept in FPending. The lock keeps each single read or write whole, but
// this code does not fix which of two begun requests runs first. Destroy calls WaitFor before
// inherited, so every thread has finished before the lock is freed.
inline constexpr std::u16string_view ConcurrentStreams = uR"(unit System.IO.Streams.Concurrent;

interface

uses System.Threading, System.IO.Streams;

type
  /// A stream whose reads and writes hold one lock.
  TConcurrentStream = class
  private
    FStream: TStream;
    FLock: TCriticalSection;
  public
    constructor Create(AStream: TStream);
    destructor Destroy; override;
    function Read(var Buffer: TBytes; Count: Integer): Integer;
    function Write(const Buffer: TBytes; Count: Integer): Integer;
  end;

  TAsyncStream = class;

  /// Heard on the stream's worker thread when an operation has ended:
  /// the bytes read or written and their count.
  TAsyncStreamEvent = procedure(Sender: TAsyncStream; const Buffer: TBytes; Count: Integer) of object;

  TAsyncStreamOperation = (aoRead, aoWrite);

  /// One pending read or write of an asynchronous stream.
  TAsyncStreamRequest = class(TExecutionContext)
  private
    FStream: TAsyncStream;
    FOperation: TAsyncStreamOperation;
    FBuffer: TBytes;
    FCount: Integer;
    FDone: TAsyncStreamEvent;
  public
    constructor Create(AStream: TAsyncStream; AOperation: TAsyncStreamOperation; const ABuffer: TBytes;
      ACount: Integer; ADone: TAsyncStreamEvent);
    procedure Execute; override;
  end;

  /// A concurrent stream whose reads and writes run on script threads; the
  /// calls return at once and the done event hears the outcome.
  TAsyncStream = class(TConcurrentStream)
  private
    FPending: array of TThread;
    procedure StartRequest(ARequest: TAsyncStreamRequest);
  public
    destructor Destroy; override;
    procedure BeginRead(Count: Integer; ADone: TAsyncStreamEvent);
    procedure BeginWrite(const Buffer: TBytes; ADone: TAsyncStreamEvent);
    /// Waits for every operation begun so far.
    procedure WaitFor;
  end;

implementation

constructor TAsyncStreamRequest.Create(AStream: TAsyncStream; AOperation: TAsyncStreamOperation;
  const ABuffer: TBytes; ACount: Integer; ADone: TAsyncStreamEvent);
begin
  inherited Create;
  FStream := AStream;
  FOperation := AOperation;
  FBuffer := ABuffer;
  FCount := ACount;
  FDone := ADone;
end;

procedure TAsyncStreamRequest.Execute;
var
  N: Integer;
begin
  if FOperation = aoRead then
  begin
    SetLength(FBuffer, FCount);
    N := FStream.Read(FBuffer, FCount);
  end
  else
    N := FStream.Write(FBuffer, FCount);
  if Assigned(FDone) then FDone(FStream, FBuffer, N);
end;

destructor TAsyncStream.Destroy;
begin
  WaitFor;
  inherited;
end;

procedure TAsyncStream.StartRequest(ARequest: TAsyncStreamRequest);
var
  T: TThread;
begin
  T := TThread.Create(ARequest, False);
  T.DestroyContext := True;
  SetLength(FPending, Length(FPending) + 1);
  FPending[High(FPending)] := T;
  T.Start;
end;

procedure TAsyncStream.BeginRead(Count: Integer; ADone: TAsyncStreamEvent);
begin
  StartRequest(TAsyncStreamRequest.Create(Self, aoRead, nil, Count, ADone));
end;

procedure TAsyncStream.BeginWrite(const Buffer: TBytes; ADone: TAsyncStreamEvent);
begin
  StartRequest(TAsyncStreamRequest.Create(Self, aoWrite, Buffer, Length(Buffer), ADone));
end;

procedure TAsyncStream.WaitFor;
var
  I: Integer;
begin
  for I := 0 to High(FPending) do
  begin
    FPending[I].WaitFor;
    FPending[I].Free;
  end;
  SetLength(FPending, 0);
end;

constructor TConcurrentStream.Create(AStream: TStream);
begin
  inherited Create;
  FStream := AStream;
  FLock := TCriticalSection.Create;
end;

destructor TConcurrentStream.Destroy;
begin
  FLock.Free;
  inherited;
end;

function TConcurrentStream.Read(var Buffer: TBytes; Count: Integer): Integer;
begin
  FLock.Enter;
  try Result := FStream.Read(Buffer, Count); finally FLock.Leave; end;
end;

function TConcurrentStream.Write(const Buffer: TBytes; Count: Integer): Integer;
begin
  FLock.Enter;
  try Result := FStream.Write(Buffer, Count); finally FLock.Leave; end;
end;

end.
)";

// TThreadOrderedList frees the list handed to Create in its destructor, so the caller must not
// free that list as well. Each LockList enters the critical section and must be matched by exactly
// one UnlockList; until then, every other thread blocks in Count, Push and Pop. Pop reads Count
// and pops while holding the lock, and it returns nil on an empty list. A pushed nil item
// therefore looks the same as an empty list to the caller. TLockedAccess.Leave clears FLock after
// leaving, so a second Leave does nothing, and so does Leave on a record that Enter never filled.
inline constexpr std::u16string_view LockedCollections = uR"(unit System.Collections;

interface

uses System.Threading;

type
  /// An ordered list behind a lock: single operations take it themselves,
  /// LockList holds it across several.
  TThreadOrderedList = class
  private
    FList: TOrderedList;
    FLock: TCriticalSection;
  public
    /// Owns the list it is given.
    constructor Create(AList: TOrderedList);
    destructor Destroy; override;
    function LockList: TOrderedList;
    procedure UnlockList;
    function Count: Integer;
    function Push(AItem: Pointer): Pointer;
    /// Takes the next item; nil on an empty list.
    function Pop: Pointer;
  end;

  /// Holds a lock for the length of a with-block over a collection.
  TLockedAccess = record
  private
    FLock: TCriticalSection;
  public
    class function Enter(ALock: TCriticalSection): TLockedAccess; static;
    procedure Leave;
  end;

implementation

constructor TThreadOrderedList.Create(AList: TOrderedList);
begin
  inherited Create;
  FList := AList;
  FLock := TCriticalSection.Create;
end;

destructor TThreadOrderedList.Destroy;
begin
  FList.Free;
  FLock.Free;
  inherited;
end;

function TThreadOrderedList.LockList: TOrderedList;
begin
  FLock.Enter;
  Result := FList;
end;

procedure TThreadOrderedList.UnlockList;
begin
  FLock.Leave;
end;

function TThreadOrderedList.Count: Integer;
begin
  Result := LockList.Count;
  UnlockList;
end;

function TThreadOrderedList.Push(AItem: Pointer): Pointer;
begin
  try Result := LockList.Push(AItem); finally UnlockList; end;
end;

function TThreadOrderedList.Pop: Pointer;
begin
  Result := nil;
  try
    if LockList.Count > 0 then Result := FList.Pop;
  finally
    UnlockList;
  end;
end;

class function TLockedAccess.Enter(ALock: TCriticalSection): TLockedAccess;
begin
  ALock.Enter;
  Result.FLock := ALock;
end;

procedure TLockedAccess.Leave;
begin
  if FLock <> nil then FLock.Leave;
  FLock := nil;
end;

end.
)";

// QueueWorkItem builds a TTask and starts it at once. If the token is already canceled, Start sets
// the status to tsCanceled and creates no thread, so Wait returns False without blocking.
// ContinueWith runs a TTaskContinuation on its own TThread, and its Execute blocks in AFirst.Wait.
// Wait is True only for tsCompleted, so when AFirst faults or is canceled, ANext stays tsCreated
// and ANext.Wait returns False at once. ANext must not have been started already, because Start
// exits on any status other than tsCreated. Returning ANext lets calls chain: with
// ContinueWith(ContinueWith(A, B), C), C starts only after B has completed.
inline constexpr std::u16string_view TaskContinuations = uR"(unit System.Threading.Tasks;

interface

type
  /// Runs work items as tasks, each on a script thread of its own.
  ThreadPool = class sealed
  public
    class function QueueWorkItem(AProc: TTaskProc): TTask; overload;
    /// Not started when the token is canceled already (the task's status says so).
    class function QueueWorkItem(AProc: TTaskProc; AToken: TCancellationToken): TTask; overload;
    /// Starts ANext once AFirst has completed; the continuation runs on a thread of its own.
    class function ContinueWith(AFirst, ANext: TTask): TTask;
  end;

  /// Starts a second task when the first one has completed.
  TTaskContinuation = class(TExecutionContext)
  private
    FFirst, FNext: TTask;
  public
    constructor Create(AFirst, ANext: TTask);
    procedure Execute; override;
  end;

implementation

class function ThreadPool.QueueWorkItem(AProc: TTaskProc): TTask;
begin
  Result := TTask.Create(AProc);
  Result.Start;
end;

class function ThreadPool.QueueWorkItem(AProc: TTaskProc; AToken: TCancellationToken): TTask;
begin
  Result := TTask.Create(AProc, AToken);
  Result.Start;
end;

class function ThreadPool.ContinueWith(AFirst, ANext: TTask): TTask;
var
  T: TThread;
begin
  T := TThread.Create(TTaskContinuation.Create(AFirst, ANext), True);
  T.DestroyContext := True;
  T.Start;
  Result := ANext;
end;

constructor TTaskContinuation.Create(AFirst, ANext: TTask);
begin
  inherited Create;
  FFirst := AFirst;
  FNext := ANext;
end;

procedure TTaskContinuation.Execute;
begin
  if FFirst.Wait then FNext.Start;
end;

end.
)";

}  // namespace vesk::QelLibSources
