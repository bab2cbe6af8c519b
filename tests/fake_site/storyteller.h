#pragma once
// Generated Chinese prose for books of any length: readable sentences put
// together from a small stock of people, places, things and deeds. The same
// seed always tells the same story.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fake_site/novel_site.h"

namespace fake {

class Storyteller {
 public:
  explicit Storyteller(std::uint32_t seed = 20191220) : engine_(seed) {}

  std::string sentence();
  // About `characters` characters of sentences, in paragraphs of two to five.
  std::vector<std::string> paragraphs(int characters);
  // A short chapter or book title, such as "夜宿渡口".
  std::string title();

 private:
  const std::string& pick(const std::vector<std::string>& stock);

  std::mt19937 engine_;
};

// A book of `chapters` chapters named "第N章 ..." with about `characters`
// characters each; its word count is the site's "NK".
FakeBook written_book(Storyteller& teller, int number, std::string title, std::string author, int chapters,
                      int characters);

}  // namespace fake
