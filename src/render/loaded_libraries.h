#pragma once
// Native builds only: the web has no loaded libraries to keep.

namespace render {

// Keeps every library loaded so far (the GL driver among them) loaded until the process ends.
// Drivers such as Mesa keep some allocations for the whole run; once the driver is unloaded
// before the leak check those show as leaks in an unknown module, which no suppression can name.
void PinLoadedLibraries();

}  // namespace render
