/*
 * Trims the C runtime's heap, then compacts the process heap; both results are ignored.
 */
#include "runtime/heap.h"

#include <malloc.h>
#include <windows.h>

namespace heap {

void give_back_free_memory() {
  _heapmin();
  HeapCompact(GetProcessHeap(), 0);
}

}  // namespace heap
