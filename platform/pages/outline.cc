#include "platform/pages/outline.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace platform {

Outline outline_of_pages(const Outline& outline, int first, int count) {
  Outline part;
  for (const OutlineEntry& entry : outline) {
    if (entry.page >= first && entry.page < first + count) {
      part.push_back(OutlineEntry{entry.page - first + 1, entry.title});
    }
  }
  return part;
}

namespace {

std::string folded(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The code of an entry: its title up to the first " - ".
std::string_view code_of(const OutlineEntry& entry) {
  std::string_view title = entry.title;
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
