/*
 * Registers two units of module "System" that have no natives. Each unit carries an exception
 * table that pairs host classes with script class names; RegisterExceptions binds that table,
 * while BindMethods binds the table's empty method list. The root classes register with order
 * number 1 and the run-time failures with order number 100.
 */
#include "Engine/scriptlib/QelIncExceptions.h"

#include "Engine/scriptlib/QelLibSources.h"

namespace vesk {

namespace {
constexpr std::u16string_view kSystem = u"System";
}  // namespace

namespace uQelIncExceptions {

namespace {
// The root row comes first and is then overwritten by the host's own
// EExternalException: what is left is the catch-all of the third row.
constexpr TQelClassRow kExceptions[] = {
    {&QelHostClasses::Object, u"EExternalException"},
    {&QelHostClasses::ExternalException, u"EExternalException"},
    {&QelHostClasses::Object, u"EUnknownException"},
};
}  // namespace

// Apart from the module name, only the exception rows are given.
const TQelModuleTable Table{kSystem, {}, {}, kExceptions};

std::u16string_view GetScriptSource() { return QelLibSources::Exceptions; }
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
void RegisterExceptions(TQelRunAccess& access) { QelBindExceptionTable(access, Table); }

void RegisterScriptUnit() {
  // Order number 1, with RegisterExceptions passed as the exception binder.
  QelRegisterUnit({kSystem, 1, GetScriptSource(), BindMethods, RegisterExceptions, nullptr});
}

}  // namespace uQelIncExceptions

namespace uQelIncScriptExceptions {

namespace {
namespace C = QelHostClasses;
// Script names need not echo the host class. DivByZero reaches scripts as EDivisionByZero and
// ZeroDivide as EZeroDivision, two distinct classes; UnassignedMethod becomes EMethodNotAssigned
// and NullReferenceError becomes ENullReference.
constexpr TQelClassRow kExceptions[] = {
    {&C::OutOfMemory, u"EOutOfMemory"},
    {&C::IntError, u"EIntError"},
    {&C::DivByZero, u"EDivisionByZero"},
    {&C::RangeError, u"ERangeError"},
    {&C::IntOverflow, u"EIntOverflow"},
    {&C::MathError, u"EMathError"},
    {&C::InvalidOp, u"EInvalidOp"},
    {&C::ZeroDivide, u"EZeroDivision"},
    {&C::Overflow, u"EOverflow"},
    {&C::Underflow, u"EUnderflow"},
    {&C::Abort, u"EAbort"},
    {&C::InvalidPointer, u"EInvalidPointer"},
    {&C::ConvertError, u"EConvertError"},
    {&C::AccessViolation, u"EAccessViolation"},
    {&C::NullReferenceError, u"ENullReference"},
    {&C::UnassignedMethod, u"EMethodNotAssigned"},
    {&C::StackOverflow, u"EStackOverflow"},
    {&C::InvalidCast, u"EInvalidCast"},
};
}  // namespace

const TQelModuleTable Table{kSystem, {}, {}, kExceptions};

std::u16string_view GetScriptSource() { return QelLibSources::ScriptExceptions; }
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
void RegisterExceptions(TQelRunAccess& access) { QelBindExceptionTable(access, Table); }

void RegisterScriptUnit() {
  // Order number 100, against 1 for the root classes.
  QelRegisterUnit({kSystem, 100, GetScriptSource(), BindMethods, RegisterExceptions, nullptr});
}

}  // namespace uQelIncScriptExceptions

}  // namespace vesk
