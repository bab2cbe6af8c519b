#pragma once
// The page tree: its nodes, the parse of a page, and the memory pages are parsed in.
#include "html/document.h"
#include "html/node.h"
#include "html/page_memory.h"
