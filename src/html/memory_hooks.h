#pragma once
// libxml2's allocator on this thread's page memory (page_memory.h): the hooks
// take a block from the arena current on the thread, else from the heap.

namespace html {

// Sets up libxml2 once for the process, with the hooks as its allocator;
// every use of libxml2 comes after it.
void init_libxml2();

// Whether the block lives in this thread's current arena, which gives it back
// with everything else at once: walking a tree or a parser context only to
// free it would be wasted, and freeing their dictionaries takes a lock that
// all threads share.
bool in_current_arena(const void* block);

}  // namespace html
