// What a document of pages says about itself besides its pages: an outline
// with one entry per settlement, pointing at the settlement's first page
// and named after it, and the document's metadata. The report builds it as
// it breaks its pages (a group's header starts an entry); the PDF writer
// writes it as the PDF's outline and information, and the preview lists it
// and searches it.
#ifndef PLATFORM_PAGES_OUTLINE_H_
#define PLATFORM_PAGES_OUTLINE_H_

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct OutlineEntry {
  int page = 0;       // the first page, from 1
  std::string title;  // UTF-8: "CODE - NAME - DD.MM.YYYY"
  bool operator==(const OutlineEntry&) const = default;
};

using Outline = std::vector<OutlineEntry>;

struct DocumentInfo {
  std::string title;
  std::string subject;
  std::string creator;
  std::string created;  // "YYYY-MM-DDTHH:MM:SS", local time; empty: none
};

// What a PDF of the pages carries besides them.
struct PdfDocument {
  DocumentInfo info;
  Outline outline;
};

// The entries whose first page lies in pages first .. first + count - 1
// (from 1), their pages counted from 1 in that range.
Outline outline_of_pages(const Outline& outline, int first, int count);

// The entry a search finds, -1 for none. `query` (its blanks around it
// left out) is an employee code, whose entry wins (the first one after
// `after`, round the list), or a part of a title, found without regard to
// case, the first after `after` round the list. An empty query finds none.
int find_in_outline(const Outline& outline, std::string_view query, int after = -1);

}  // namespace platform

#endif  // PLATFORM_PAGES_OUTLINE_H_
