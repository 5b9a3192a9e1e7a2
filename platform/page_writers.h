// Page writers: a page model to a Windows Metafile (placeable, 1000 units per
// inch, text in code page 1252) and a list of page models to one PDF through
// cairo (fonts found by fontconfig).
#ifndef PLATFORM_PAGE_WRITERS_H_
#define PLATFORM_PAGE_WRITERS_H_

#include <string>
#include <vector>

#include "platform/page.h"

namespace platform {

// The metafile bytes of one page.
std::string wmf_bytes(const Page& page);
Status write_wmf(const Page& page, const std::string& path);

// Writes the pages, in order, `copies` times one after the other, as one PDF.
Status write_pdf(const std::vector<const Page*>& pages, int copies, const std::string& path);

}  // namespace platform

#endif  // PLATFORM_PAGE_WRITERS_H_
