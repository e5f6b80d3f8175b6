// Threads that work ahead for another: when both cores are busy, the thread they work for
// should get the processor first, since the whole job waits for it and not for them.
#pragma once

namespace upd::threads {

// Lowers the calling thread's priority a step below the threads started normally in this
// process (where the platform's scheduler shares the processor by weight; elsewhere it
// changes nothing).
void yieldToOthers() noexcept;

} // namespace upd::threads
