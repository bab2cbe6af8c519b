#pragma once
// The process heap.

namespace heap {

// Hands the heap's free memory back to the system, so that what a large
// piece of work freed does not stay resident for the rest of the run.
void give_back_free_memory();

}  // namespace heap
