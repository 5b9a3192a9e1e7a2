// Page writers: a page model to a Windows Metafile (placeable, 1000 units per
// inch, text in code page 1252) and a list of page models to one PDF through
// cairo (fonts found by fontconfig).
#ifndef PLATFORM_PAGES_PAGE_WRITERS_H_
#define PLATFORM_PAGES_PAGE_WRITERS_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/new_file.h"
#include "platform/pages/outline.h"
#include "platform/pages/page.h"

namespace platform {

// The metafile bytes of one page.
std::string wmf_bytes(const Page& page);
Status write_wmf(const Page& page, const std::string& path);

// Gives page `index` (0 to count - 1) into *page; a failure ends the PDF.
using PageSource = std::function<Status(int index, Page* page)>;

// Writes `count` pages, asked of `source` in order, `copies` times one after
// the other, as one PDF. Only one page is held at a time: each copy asks for
// every page again. A failure (the source's, or the file's) leaves the file
// as it was. The PDF carries `document`'s metadata (what is set of it) and
// its outline: the entries whose page is one of the `count`, pointing at
// that page of the first copy, in the outline's order.
Status write_pdf(int count, const PageSource& source, int copies, const std::string& path,
                 const PdfDocument& document = PdfDocument());
// One copy of the pages into `file`, created and left uncommitted for the
// caller to finish and rename; a failure discards it.
Status write_pdf_into(NewFile* file, int count, const PageSource& source,
                      const PdfDocument& document);

// Draws PDFs one after the other, each as write_pdf_into() writes it, with
// one font setup for the whole series: the faces are matched and each text
// laid out once for all of them instead of once a PDF, which is much of
// what a PDF of a page or two costs. The PDFs are byte for byte those of
// write_pdf_into(). One thread at a time.
class PdfSeries {
 public:
  PdfSeries();
  ~PdfSeries();
  PdfSeries(const PdfSeries&) = delete;
  PdfSeries& operator=(const PdfSeries&) = delete;

  // The bytes of one PDF of `count` pages into *bytes (emptied first, and
  // after a failure); `path` is the file that failures name.
  Status write(int count, const PageSource& source, const PdfDocument& document,
               const std::string& path, std::string* bytes);

 private:
  struct Fonts;
  std::unique_ptr<Fonts> fonts_;
};

// The same for pages in memory.
Status write_pdf(const std::vector<const Page*>& pages, int copies, const std::string& path,
                 const PdfDocument& document = PdfDocument());

}  // namespace platform

#endif  // PLATFORM_PAGES_PAGE_WRITERS_H_
