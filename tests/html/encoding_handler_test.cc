// libxml2 opens an iconv converter for an encoding it has no table of. In
// page memory a parser context is given back whole, never freed, so a
// converter opened for a page would stay open after it: the parse must open
// none, whatever the page's first bytes.
#include <malloc.h>

#include <gtest/gtest.h>

#include <string>

#include "html/document.h"
#include "html/page_memory.h"

namespace {

TEST(HtmlEncodingHandler, PagesThatLookLikeUcs4LeaveNothingOnTheHeap) {
  using namespace std::string_literals;
  html::PageMemory memory;
  for (const std::string& start : {"\0\0\0<"s, "<\0\0\0"s, "\0\0<\0"s, "\0<\0\0"s}) {
    SCOPED_TRACE(testing::PrintToString(start));
    const auto read_pages = [&] {
      for (int i = 0; i < 1000; ++i) {
        const html::PageMemory::Scope scope(memory);
        html::Document::parse(html::text_source(start + "p>x</p>"));
      }
    };
    read_pages();  // what libxml2 sets up once for the thread comes first
    const size_t before = mallinfo2().uordblks;
    read_pages();
    EXPECT_LT(mallinfo2().uordblks - before, 64u << 10);  // a converter takes more than a kilobyte
  }
}

}  // namespace
