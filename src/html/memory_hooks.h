#pragma once
// libxml2's allocator on this thread's page memory (page_memory.h): the hooks
// take a block from the arena current on the thread, else from the heap.
#include <cstddef>

namespace html {

// Sets up libxml2 once for the process, with the hooks as its allocator;
// every use of libxml2 comes after it.
void init_libxml2();

// Whether the block lives in this thread's current arena, which gives it back
// with everything else at once: walking a tree or a parser context only to
// free it would be wasted, and freeing their dictionaries takes a lock that
// all threads share.
bool in_current_arena(const void* block);

// How many of this thread's allocations for libxml2 have failed so far.
std::size_t failed_allocations();

// Called before libxml2 grows a block: the parse on this thread stops when
// the block is a start tag's attributes grown past their limit
// (parse_context.cc).
void before_reallocate(const void* block, std::size_t size) noexcept;

}  // namespace html
