#pragma once

namespace startup {

// Process-wide set-up of the libraries, once, before any other thread starts.
void init();

}  // namespace startup
