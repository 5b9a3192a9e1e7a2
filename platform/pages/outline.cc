/*
 * Cuts an outline down to a range of pages and searches it by text. A search folds the query and
 * the titles in the same way, then goes round the list up to twice: first for an equal code, then
 * for a part of a title. Neither changes the outline, and a found entry is given as its index.
 */
#include "platform/pages/outline.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace platform {

Outline outline_of_pages(const Outline& outline, int first, int count) {
  Outline part;
  for (const OutlineEntry& entry : outline) {
    if (entry.page >= first && entry.page < first + count) {
      // With first 4 and count 3, an entry on page 5 becomes page 2.
      part.push_back(OutlineEntry{entry.page - first + 1, entry.title});
    }
  }
  return part;
}

namespace {

// Lower case without accents: ASCII letters, and the Latin letters of
// U+00C0 to U+00FF as their plain letter, so that "perez" finds "PÉREZ".
std::string folded(std::string_view text) {
  // U+00C0 .. U+00FF; '*' stays as it is.
  static const char kPlain[] =
      "aaaaaaaceeeeiiii"
      "dnooooo*ouuuuyts"
      "aaaaaaaceeeeiiii"
      "dnooooo*ouuuuyty";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0xC3 && i + 1 < text.size()) {
      const unsigned char next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0xBF) {
        // "É" is C3 89: index 9, an 'e'. The signs × and ÷ meet '*' and are copied byte by byte
        // below.
        const char plain = kPlain[next - 0x80];
        if (plain != '*') {
          out += plain;
          ++i;
          continue;
        }
      }
    }
    out += static_cast<char>(std::tolower(c));
  }
  return out;
}

// The code of an entry: its title up to the first " - ".
std::string_view code_of(const OutlineEntry& entry) {
  std::string_view title = entry.title;
  // Without a " - ", find gives npos and the whole title is the code.
  return title.substr(0, title.find(" - "));
}

}  // namespace

int find_in_outline(const Outline& outline, std::string_view query, int after) {
  const size_t begin = query.find_first_not_of(' ');
  if (begin == std::string_view::npos || outline.empty()) return -1;
  query = query.substr(begin, query.find_last_not_of(' ') - begin + 1);
  const std::string wanted = folded(query);
  const int size = static_cast<int>(outline.size());
  if (after < -1 || after >= size) after = -1;
  auto first_after = [&](const std::function<bool(const OutlineEntry&)>& matches) {
    for (int step = 1; step <= size; ++step) {
      // With 3 entries and after 2 the order is 0, 1, 2: the entry at `after` is tried last, so a
      // sole match is found again.
      const int i = (after + step) % size;
      if (matches(outline[i])) return i;
    }
    return -1;
  };
  const int by_code =
      first_after([&](const OutlineEntry& e) { return folded(code_of(e)) == wanted; });
  if (by_code >= 0) return by_code;
  return first_after(
      [&](const OutlineEntry& e) { return folded(e.title).find(wanted) != std::string::npos; });
}

}  // namespace platform
