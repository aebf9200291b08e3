#pragma once
// Memory freed by the program goes back to the system. The allocator keeps
// the pages of freed blocks for reuse; after many sessions have come and gone
// they would stay resident for good, the holes between live blocks too.

namespace platform {

// Gives the pages of free heap memory back to the system, in every arena of
// the allocator. Costs a walk of the free lists: call it once after a burst
// of frees, not per free. Does nothing where the allocator cannot do it.
void releaseFreeMemory();

} // namespace platform
