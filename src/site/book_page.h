#pragma once
// Preparing a chosen book: its chapter list and a fresh book folder.
#include "site/site.h"
#include "state.h"

namespace site {

// Enters the download root, records the title and prepares the book.
void hand_over(State& state, const shu& select_book);

// Reads the book page into zjs_list, replaces any old book folder with an
// empty one, enters it, reports the chapter count and sets sp.
void get_book(State& state, const shu& select_book);

}  // namespace site
