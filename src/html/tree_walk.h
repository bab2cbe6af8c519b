/*
 * Reads libxml2's nodes without changing them or keeping state. Text is borrowed as views where
 * possible and copied only to join or lower it. A class test runs from find_attribute through
 * attribute_value to words and matches case exactly, while element names are compared ignoring
 * ASCII case.
 */
#pragma once
// What the page tree's files share: names and words compared as HTML compares
// them, and walks over libxml2's nodes.
#include <libxml/tree.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace html {

// A null pointer gives an empty view, so callers need no check of their own.
inline std::string_view view(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

inline bool is_text_node(const xmlNode* n) {
  return n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE;
}

inline bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

inline bool all_space(std::string_view s) { return std::all_of(s.begin(), s.end(), is_space); }

// Only ASCII letters change, so the bytes of longer UTF-8 characters pass through intact.
inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return lower(c); });
  return out;
}

inline bool same_name(const xmlNode* n, std::string_view tag) {
  std::string_view name = view(n->name);
  return name.size() == tag.size() &&
         std::equal(name.begin(), name.end(), tag.begin(),
                    [](char a, char b) { return lower(a) == lower(b); });
}

// The views point into s, which must outlive them: " a  b " gives "a" and "b", and blanks alone
// give nothing.
inline std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_space(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !is_space(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// Calls visit for each node strictly below root, in document order, until it returns true.
template <class Visit>
xmlNode* find_below(xmlNode* root, Visit visit) {
  for (xmlNode* n = root->children; n; ) {
    if (visit(n)) return n;
    if (n->children) {
      n = n->children;
      continue;
    }
    while (n != root && !n->next) n = n->parent;
    // The climb ends at root once nothing is left below it, so root's own siblings are never
    // visited.
    n = n == root ? nullptr : n->next;
  }
  return nullptr;
}

// libxml2 keeps a value as a list of child nodes, joined here; an attribute without any gives an
// empty string.
inline std::string attribute_value(const xmlAttr* attr) {
  std::string out;
  for (const xmlNode* c = attr->children; c; c = c->next) out += view(c->content);
  return out;
}

// The name must match exactly, case included, unlike in same_name.
inline const xmlAttr* find_attribute(const xmlNode* n, std::string_view name) {
  if (n->type != XML_ELEMENT_NODE) return nullptr;
  for (const xmlAttr* a = n->properties; a; a = a->next)
    if (view(a->name) == name) return a;
  return nullptr;
}

// Whether the element's class attribute holds the word among its words.
inline bool holds_class(const xmlNode* n, std::string_view word) {
  const xmlAttr* cls = find_attribute(n, "class");
  if (!cls) return false;
  // The words are views into this copy, so it has to live until the search ends.
  const std::string value = attribute_value(cls);
  const std::vector<std::string_view> ws = words(value);
  return std::find(ws.begin(), ws.end(), word) != ws.end();
}

}  // namespace html
