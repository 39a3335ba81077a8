#pragma once
// Interface texts of the threading modules, as the compiler reads them from
// each native unit: script source (UTF-16) that declares the module's types
// and its external methods, which the units bind by key.
#include <string_view>

namespace vesk::QelThreadingSources {

// Threads (order 0).
inline constexpr std::u16string_view Threads = uR"(unit System.Threading;

interface

type
  ThreadState = (tsWaiting, tsExecuting, tsSuspended, tsFinished);
  ThreadPriority = (tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest);
  ThreadAffinity = Cardinal;

  EThreadException = class(EException);
  EThreadTerminate = class(EThreadException);

  TThread = class;

  TExecutionContext = class
  private
    FThread: TThread;
    procedure __SetThread(AThread: TThread);
  public
    procedure Execute; virtual; abstract;
    property Thread: TThread read FThread;
  end;

  TThreadDoneEvent = procedure(Sender: TExecutionContext) of object;

  TThread = class
  private
    class function CreateInstance(ARunTime: Pointer; AContext: TExecutionContext; AAutoFree: Boolean): TThread; external;
    function GetThreadState: ThreadState; external;
    function GetDestroyContext: Boolean; external;
    procedure SetDestroyContext(AValue: Boolean); external;
    function GetContext: TExecutionContext; external;
    procedure SetContext(AValue: TExecutionContext); external;
    function GetOnDone: TThreadDoneEvent; external;
    procedure SetOnDone(AValue: TThreadDoneEvent); external;
    function GetPriority: ThreadPriority; external;
    procedure SetPriority(AValue: ThreadPriority); external;
    function GetAffinity: ThreadAffinity; external;
    procedure SetAffinity(AValue: ThreadAffinity); external;
  public
    /// A new thread running AContext.Execute once started; AAutoFree frees
    /// the thread when it ends.
    class function Create(AContext: TExecutionContext; AAutoFree: Boolean): TThread;
    procedure Start; external;
    procedure Suspend; external;
    procedure Resume; external;
    function Terminate: TThread; external;
    function WaitFor: Cardinal; external;
    class function CurrentThreadId: Cardinal; external;
    class procedure Sleep(AMilliseconds: Integer); external;
    class procedure Delay(AMilliseconds: Integer); external;
    property State: ThreadState read GetThreadState;
    property DestroyContext: Boolean read GetDestroyContext write SetDestroyContext;
    property Context: TExecutionContext read GetContext write SetContext;
    property OnDone: TThreadDoneEvent read GetOnDone write SetOnDone;
    property Priority: ThreadPriority read GetPriority write SetPriority;
    property Affinity: ThreadAffinity read GetAffinity write SetAffinity;
  end;

implementation

procedure TExecutionContext.__SetThread(AThread: TThread);
begin
  FThread := AThread;
end;

class function TThread.Create(AContext: TExecutionContext; AAutoFree: Boolean): TThread;
begin
  // The host hands the thread to AContext.__SetThread as it makes it.
  Result := TThread.CreateInstance(ScriptRunTime.Instance, AContext, AAutoFree);
end;

end.
)";

// Locks, events and monitors (default order).
inline constexpr std::u16string_view Synchronisation = uR"(unit System.Threading;

interface

type
  TWaitResult = (wrSignaled, wrTimeout, wrAbandoned, wrError);

  TSynchronizeObject = class
  public
    procedure Acquire; external;
    procedure Release; external;
  end;

  TEvent = class(TSynchronizeObject)
  public
    constructor Create(const AName: string; AManualReset, AInitialState: Boolean); overload; external;
    constructor Create(const AName: string); overload; external;
    constructor Create; overload; external;
    function WaitFor(ATimeout: Integer): TWaitResult; external;
    procedure SetEvent; external;
    procedure ResetEvent; external;
  end;

  TCriticalSection = class(TSynchronizeObject)
  public
    constructor Create; external;
    procedure Enter; external;
    procedure Leave; external;
  end;

  TMutex = class(TSynchronizeObject)
  public
    constructor Create; external;
  end;

  Monitor = class
  private
    class procedure PEnter(ARunTime: Pointer; AObject: TObject); overload; external;
    class function PEnter(ARunTime: Pointer; AObject: TObject; ATimeout: Integer): Boolean; overload; external;
    class procedure PLeave(ARunTime: Pointer; AObject: TObject); external;
    class function PTryEnter(ARunTime: Pointer; AObject: TObject): Boolean; external;
    class function PWait(ARunTime: Pointer; AObject: TObject; ATimeout: Integer): Boolean; external;
    class procedure PPulse(ARunTime: Pointer; AObject: TObject); external;
    class procedure PPulseAll(ARunTime: Pointer; AObject: TObject); external;
  public
    class procedure Enter(AObject: TObject); overload;
    class function Enter(AObject: TObject; ATimeout: Integer): Boolean; overload;
    class procedure Leave(AObject: TObject);
    class function TryEnter(AObject: TObject): Boolean;
    class function Wait(AObject: TObject; ATimeout: Integer): Boolean;
    class procedure Pulse(AObject: TObject);
    class procedure PulseAll(AObject: TObject);
  end;

implementation

// The monitors belong to the run time: every call names it.

class procedure Monitor.Enter(AObject: TObject);
begin
  Monitor.PEnter(ScriptRunTime.Instance, AObject);
end;

class function Monitor.Enter(AObject: TObject; ATimeout: Integer): Boolean;
begin
  Result := Monitor.PEnter(ScriptRunTime.Instance, AObject, ATimeout);
end;

class procedure Monitor.Leave(AObject: TObject);
begin
  Monitor.PLeave(ScriptRunTime.Instance, AObject);
end;

class function Monitor.TryEnter(AObject: TObject): Boolean;
begin
  Result := Monitor.PTryEnter(ScriptRunTime.Instance, AObject);
end;

class function Monitor.Wait(AObject: TObject; ATimeout: Integer): Boolean;
begin
  Result := Monitor.PWait(ScriptRunTime.Instance, AObject, ATimeout);
end;

class procedure Monitor.Pulse(AObject: TObject);
begin
  Monitor.PPulse(ScriptRunTime.Instance, AObject);
end;

class procedure Monitor.PulseAll(AObject: TObject);
begin
  Monitor.PPulseAll(ScriptRunTime.Instance, AObject);
end;

end.
)";

// Atomic operations (order 3).
inline constexpr std::u16string_view Interlocked = uR"(unit System.Threading;

interface

type
  Interlocked = class
  public
    class function Exchange(var ATarget: TObject; AValue: TObject): TObject; overload; external;
    class function Exchange(var ATarget: Integer; AValue: Integer): Integer; overload; external;
    class function Exchange(var ATarget: Single; AValue: Single): Single; overload; external;
    class function Exchange(var ATarget: Pointer; AValue: Pointer): Pointer; overload; external;
    class function Exchange(var ATarget: IInterface; AValue: IInterface): IInterface; overload; external;
    class function CompareExchange(var ATarget: TObject; AValue, AComparand: TObject): TObject; overload; external;
    class function CompareExchange(var ATarget: Integer; AValue, AComparand: Integer): Integer; overload; external;
    class function CompareExchange(var ATarget: Single; AValue, AComparand: Single): Single; overload; external;
    class function CompareExchange(var ATarget: Pointer; AValue, AComparand: Pointer): Pointer; overload; external;
    class function CompareExchange(var ATarget: IInterface; AValue, AComparand: IInterface): IInterface; overload; external;
    class function Increment(var ATarget: Integer): Integer; external;
    class function Decrement(var ATarget: Integer): Integer; external;
    class function ExchangeAdd(var ATarget: Integer; AValue: Integer): Integer; external;
    /// Adds AValue; returns the new value.
    class function Add(var ATarget: Integer; AValue: Integer): Integer;
  end;

implementation

class function Interlocked.Add(var ATarget: Integer; AValue: Integer): Integer;
begin
  Result := Interlocked.ExchangeAdd(ATarget, AValue) + AValue;
end;

end.
)";

// Main-thread invocation (order 4).
inline constexpr std::u16string_view Invokations = uR"(unit System.Threading;

interface

type
  EInvokationException = class(EException);

  TInvokation = class
  public
    procedure Invoke; virtual; abstract;
  end;

  TNotifyInvokation = class(TInvokation)
  private
    FEvent: TNotifyEvent;
    FSender: TObject;
  public
    constructor Create(AEvent: TNotifyEvent; ASender: TObject);
    procedure Invoke; override;
  end;

  TAction = reference to procedure;

  TActionInvokation = class(TInvokation)
  private
    FAction: TAction;
  public
    constructor Create(AAction: TAction);
    procedure Invoke; override;
  end;

  TInvokationManager = class
  private
    class var FInstance: TInvokationManager;
    /// The run time's manager, made on first use.
    class function Instance: TInvokationManager; static;
    class function _GetInstance(ARunTime: Pointer): TInvokationManager; external;
    procedure _InvokeInMainThread(AInvokation: TInvokation); external;
    procedure _InvokeAfterDelay(AInvokation: TInvokation; ADelay: Double); external;
    procedure _CancelDelayedInvoke(AInvokation: TInvokation); external;
    procedure Finalize; external;
  public
    class procedure InvokeInMainThread(AInvokation: TInvokation);
    class procedure InvokeAfterDelay(AInvokation: TInvokation; ADelay: TDateTime);
    class procedure CancelDelayedInvoke(AInvokation: TInvokation);
  end;

  TThreadExtension = class helper for TThread
  public
    class procedure Synchronize(AAction: TAction);
    class procedure Queue(AAction: TAction; ADelay: TDateTime);
  end;

implementation

constructor TNotifyInvokation.Create(AEvent: TNotifyEvent; ASender: TObject);
begin
  inherited Create;
  FEvent := AEvent;
  FSender := ASender;
end;

procedure TNotifyInvokation.Invoke;
begin
  if Assigned(FEvent) then FEvent(FSender);
end;

constructor TActionInvokation.Create(AAction: TAction);
begin
  inherited Create;
  FAction := AAction;
end;

procedure TActionInvokation.Invoke;
begin
  if Assigned(FAction) then FAction();
end;

class function TInvokationManager.Instance: TInvokationManager;
var
  Made: TInvokationManager;
begin
  if FInstance = nil then
  begin
    // Threads may ask first at once: one manager stays, the others go.
    Made := TInvokationManager._GetInstance(ScriptRunTime.Instance);
    if Interlocked.CompareExchange(TObject(FInstance), Made, nil) <> nil then Made.Finalize;
  end;
  Result := FInstance;
end;

class procedure TInvokationManager.InvokeInMainThread(AInvokation: TInvokation);
begin
  Instance._InvokeInMainThread(AInvokation);
end;

class procedure TInvokationManager.InvokeAfterDelay(AInvokation: TInvokation; ADelay: TDateTime);
begin
  Instance._InvokeAfterDelay(AInvokation, ADelay);
end;

class procedure TInvokationManager.CancelDelayedInvoke(AInvokation: TInvokation);
begin
  Instance._CancelDelayedInvoke(AInvokation);
end;

class procedure TThreadExtension.Synchronize(AAction: TAction);
begin
  TInvokationManager.InvokeInMainThread(TActionInvokation.Create(AAction));
end;

class procedure TThreadExtension.Queue(AAction: TAction; ADelay: TDateTime);
begin
  TInvokationManager.InvokeAfterDelay(TActionInvokation.Create(AAction), ADelay);
end;

end.
)";

}  // namespace vesk::QelThreadingSources
