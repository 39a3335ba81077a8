/*
 * Declares the script class objects for the Newton physics host types and ties each host type to
 * its class, along with the entry points of the physics module's script unit.
 */
#pragma once
// "Vesk.System.Physics" (veskScriptApiPhysics): the physics world, its
// collision shapes and bodies for scripts (joints are not published). One
// method unit, order 0.
#include <string_view>

#include "Engine/scriptlib/QelLibFrame.h"

namespace vesk {

// Forward declarations are enough here, because the specializations below only name these types
// and never need their layout.
class TVENewtonBody;
class TVENewtonCollision;
class TVENewtonCollisionBox;
class TVENewtonCollisionCylinder;
class TVENewtonCollisionHull;
class TVENewtonCollisionSphere;
class TVENewtonCollisionStatic;
class TVENewtonCollisionTree;
class TVENewtonWorld;

namespace VeskApiClasses {
// These are declared extern, so one definition serves every file that includes this header; the
// specializations below return references to these objects.
extern const TQelNativeClass NewtonWorld;
extern const TQelNativeClass NewtonCollision;
extern const TQelNativeClass NewtonCollisionBox;
extern const TQelNativeClass NewtonCollisionCylinder;
extern const TQelNativeClass NewtonCollisionSphere;
extern const TQelNativeClass NewtonCollisionStatic;
extern const TQelNativeClass NewtonCollisionHull;
extern const TQelNativeClass NewtonCollisionTree;
extern const TQelNativeClass NewtonBody;
}  // namespace VeskApiClasses

// Specializes TQelHostType so that TQelHostType<T>::Class() yields the class object C from
// VeskApiClasses. The macro is undefined right after its uses so other files can reuse the name.
#define VX_HOST_TYPE(T, C)                                          \
  template <>                                                       \
  struct TQelHostType<T> {                                          \
    static const TQelNativeClass& Class() { return VeskApiClasses::C; } \
  };
VX_HOST_TYPE(TVENewtonWorld, NewtonWorld)
VX_HOST_TYPE(TVENewtonCollision, NewtonCollision)
VX_HOST_TYPE(TVENewtonCollisionBox, NewtonCollisionBox)
VX_HOST_TYPE(TVENewtonCollisionCylinder, NewtonCollisionCylinder)
VX_HOST_TYPE(TVENewtonCollisionSphere, NewtonCollisionSphere)
VX_HOST_TYPE(TVENewtonCollisionStatic, NewtonCollisionStatic)
VX_HOST_TYPE(TVENewtonCollisionHull, NewtonCollisionHull)
VX_HOST_TYPE(TVENewtonCollisionTree, NewtonCollisionTree)
VX_HOST_TYPE(TVENewtonBody, NewtonBody)
#undef VX_HOST_TYPE

namespace veskScriptApiPhysics {
// A view of a string literal, so it stays valid for the whole run.
inline constexpr std::u16string_view kModule = u"Vesk.System.Physics";
void RegisterScriptUnit();
std::u16string_view GetScriptSource();
void BindMethods(TQelRunAccess& access);
void BindClasses(TQelRunAccess& access);
extern const TQelModuleTable Table;
}  // namespace veskScriptApiPhysics

}  // namespace vesk
