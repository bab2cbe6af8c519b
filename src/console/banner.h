#pragma once
#include <string_view>

namespace console {

// Printed at the top of every pass: an empty first line, nine lines of
// drawing and title, and a last line of eight spaces.
inline constexpr std::string_view banner =
    "\n"
    "                                ◣   <以此怀念>  一键爬小说脚本... \n"
    "                                |\n"
    "                         __\\--__|_\n"
    "        Il========00000[/ ⭐007___|\n"
    "                   _____\\______|\\-----.\n"
    "                /____BY 2019.12.20____|\n"
    "                \\@ @ @ @ @ @ @ @ @ @ /\n"
    "                  ~~~~~~~~~~~~~~~~~~\n"
    "___________________________________________________________________  \n"
    "        ";

}  // namespace console
