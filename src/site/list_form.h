#pragma once
#include <string>

#include "site/site.h"

namespace site {

// A record as shown in the listing: ['field', 'field', ...], each field quoted
// and escaped so that unprintable characters show as escapes.
std::string list_form(const shu& record);

}  // namespace site
