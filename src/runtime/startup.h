#pragma once

namespace startup {

// Process-wide set-up, once, before any other thread starts.
void init();

}  // namespace startup
