#pragma once

namespace memory {

// Hands memory that was freed back to the system, so that the tree of a big
// page does not stay in the program's footprint for the rest of the download.
void give_back_free_memory();

}  // namespace memory
