/*
 * Builds the sample books and the names worth typing from fixed titles, authors and chapter
 * counts, with one storyteller writing the text of all of them. The suggestions are made last,
 * since they quote the finished first book and the size of the series.
 */
#include "sample_site/catalogue.h"

#include "fake_site/storyteller.h"

namespace sample {
namespace {

struct Entry {
  const char* title;
  const char* author;
  int chapters;
};

// Every title here holds "剑", and no other title does.
constexpr Entry sword_series[] = {
    {"剑起青萍", "沈墨", 12},   {"听雪剑", "顾长风", 20},   {"孤城剑影", "叶知秋", 6},     {"剑渡江南", "温如玉", 40},
    {"一剑照山河", "秦川", 3}, {"剑冢少年", "陆小舟", 15}, {"问剑白云间", "白露", 60},
};

// Rounds up, so a part-filled page counts: 7 books at 5 a page give (7 + 4) / 5 = 2 pages.
std::string pages_of(size_t books) {
  const size_t pages = (books + results_per_page - 1) / results_per_page;
  return std::to_string(books) + " books over " + std::to_string(pages) + " result pages";
}

}  // namespace

Catalogue catalogue(int long_book_chapters) {
  fake::Storyteller teller;
  Catalogue out;
  out.books.push_back(fake::written_book(teller, 1001, "青石镇纪事", "林语溪", 8, 1200));
  out.books.push_back(fake::written_book(teller, 1002, "星河长歌", "苏北辰", long_book_chapters, 800));
  // The series takes 2001 to 2007, clear of the two numbers used above.
  int number = 2001;
  for (const Entry& entry : sword_series) {
    out.books.push_back(fake::written_book(teller, number++, entry.title, entry.author, entry.chapters, 1000));
  }
  out.suggestions = {
      {"青石镇", "one book, found alone, " + std::to_string(out.books[0].chapters.size()) + " chapters"},
      {"星河", "one book of " + std::to_string(long_book_chapters) + " chapters"},
      {"剑", pages_of(std::size(sword_series))},
  };
  return out;
}

}  // namespace sample
