#include "platform/thread_priority.h"

namespace upd::threads {

// Windows runs the ready thread of the highest priority first: a worker lowered there would
// wait behind every busy thread of any other program at normal priority, not only behind
// ours, so the workers keep the normal priority.
void yieldToOthers() noexcept {}

} // namespace upd::threads
