#pragma once
// The start-up call of the world services: level object kinds and the
// factories that code below the scene's library uses to make items needing
// level objects or the collision tree. Programs call it after the scene's own
// registration; it runs once per process.
namespace vesk {

void RegisterWorldServices();

}  // namespace vesk
