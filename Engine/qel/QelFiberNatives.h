#pragma once
// The native unit of module "System": the routines of class Fiber under the
// script class TFiber, bound only to images that use the module.
namespace vesk {

// Registers the unit with the unit manager; later calls do nothing.
void QelRegisterFiberUnit();

}  // namespace vesk
