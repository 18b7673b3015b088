#pragma once

#include <functional>

namespace morvane {

// Runs `block` on the main thread at a later turn of the event loop, never inline.
// Blocks submitted from one thread run in submission order.
void mainQueueAsync(std::function<void()> block);

} // namespace morvane
