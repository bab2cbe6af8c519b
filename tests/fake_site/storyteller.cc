/*
 * Makes up Chinese prose by filling fixed sentence patterns from lists of stock phrases. Sentences
 * are gathered into paragraphs, and a book takes a title and paragraphs for each chapter in turn.
 * Each choice draws on the teller's one random engine, so the text depends on the seed and on
 * every draw made before it.
 */
#include "fake_site/storyteller.h"

#include "text/utf8.h"

namespace fake {
namespace {

// Adding, removing or reordering entries in these lists changes what a given seed tells.
const std::vector<std::string> people = {"林远", "苏晴", "老周", "陈三郎", "小石头", "白衣少女", "客栈掌柜", "李先生",
                                         "赵大娘", "师兄"};
const std::vector<std::string> places = {"青石镇", "后山", "渡口", "书院", "城门口", "老槐树下", "江边", "集市",
                                         "客栈", "竹林"};
const std::vector<std::string> things = {"那封旧信", "一把木剑", "半块干粮", "一盏油灯", "师父留下的书", "一张地图",
                                         "一只竹篮", "一枚铜钱"};
const std::vector<std::string> times = {"清晨", "傍晚", "雨停之后", "第二天一早", "夜深的时候", "过了许久", "不多时",
                                        "午后"};
const std::vector<std::string> feelings = {"心里忽然安静下来", "觉得这一路并不容易", "想起了很多年前的事",
                                           "忍不住笑了起来", "轻轻叹了一口气", "半晌没有说话"};
// These carry their own full stop, as the scenery does, so the patterns using them add none.
const std::vector<std::string> sayings = {"天快黑了，我们得赶路。", "这件事没有那么简单。", "你先回去，我随后就到。",
                                          "明天再说吧。", "路还长，慢慢走。", "我一直记得你说过的话。",
                                          "等雨停了再走也不迟。"};
const std::vector<std::string> scenery = {"风从江面上吹来，带着一点凉意。", "远处传来几声狗叫。",
                                          "天边的云慢慢散开了。", "街上的人渐渐少了。", "油灯的光在墙上轻轻晃动。",
                                          "竹叶沙沙作响，像有人在低声说话。", "月亮升起来，照得路面一片发白。"};
const std::vector<std::string> title_heads = {"夜宿", "初到", "重回", "雨过", "别了"};
const std::vector<std::string> title_tails = {"旧事", "夜话", "风波", "之约"};

}  // namespace

// The stock must not be empty, or size() - 1 would wrap round. The reference points into the stock
// itself.
const std::string& Storyteller::pick(const std::vector<std::string>& stock) {
  return stock[std::uniform_int_distribution<size_t>(0, stock.size() - 1)(engine_)];
}

std::string Storyteller::sentence() {
  const std::string who = pick(people);
  const std::string where = pick(places);
  const std::string what = pick(things);
  switch (std::uniform_int_distribution<int>(0, 5)(engine_)) {
    case 0: return pick(times) + "，" + who + "走到了" + where + "。";
    case 1: return who + "拿起了" + what + "，" + pick(feelings) + "。";
    case 2: return pick(scenery);
    case 3: {
      // Redrawn until the listener differs from the speaker, which needs at least two different
      // names in the list.
      std::string other = pick(people);
      while (other == who) other = pick(people);
      return who + "看着" + other + "，说道：“" + pick(sayings) + "”";
    }
    case 4: return who + "想了想，独自坐在" + where + "，" + pick(feelings) + "。";
    default: return pick(times) + "，" + who + "在" + where + "找到了" + what + "。";
  }
}

std::vector<std::string> Storyteller::paragraphs(int characters) {
  std::vector<std::string> out;
  std::size_t told = 0;
  // The last paragraph is finished whole, so the total may overshoot; a target of 0 gives no
  // paragraphs.
  while (told < static_cast<std::size_t>(characters)) {
    std::string paragraph;
    for (int count = std::uniform_int_distribution<int>(2, 5)(engine_); count > 0; --count) paragraph += sentence();
    told += utf8::length(paragraph);
    out.push_back(std::move(paragraph));
  }
  return out;
}

std::string Storyteller::title() {
  const std::string& where = pick(places);
  // A 1 puts a head before the place, a 0 puts a tail after it, as in "渡口风波".
  return std::uniform_int_distribution<int>(0, 1)(engine_) ? pick(title_heads) + where : where + pick(title_tails);
}

FakeBook written_book(Storyteller& teller, int number, std::string title, std::string author, int chapters,
                      int characters) {
  FakeBook book{number, std::move(title), std::move(author), "", {}};
  book.chapters.reserve(static_cast<std::size_t>(chapters));
  std::size_t told = 0;
  for (int c = 1; c <= chapters; ++c) {
    // Braced initialisers run left to right, so the title is always drawn before the paragraphs.
    FakeChapter chapter{"第" + std::to_string(c) + "章 " + teller.title(), teller.paragraphs(characters), ""};
    for (const std::string& paragraph : chapter.paragraphs) told += utf8::length(paragraph);
    book.chapters.push_back(std::move(chapter));
  }
  // Rounded up to whole thousands, chapter titles not counted: 2000 gives "2K", 2001 gives "3K".
  book.words = std::to_string((told + 999) / 1000) + "K";
  return book;
}

}  // namespace fake
