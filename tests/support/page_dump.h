// A text dump of page pictures for golden comparisons: every text a Windows
// Metafile page draws, with its place, alignment, clip box and font, read
// record by record from the file itself (with the layout of
// platform/pages/wmf_records.h, but nothing of the platform's writer), one
// line a text in the order drawn.
//
// Format, one page:
//   page 11000 x 11000
//     x=  417 y= 1261 center Arial 8pt w400 #000000 "CONSTRUCTORA ANDINA S.A."
//     x= 4240 y= 3479 right  Arial 8pt w400 #000000 clip(3229,3479)-(3750,3656) " 30.00"
// x and y are the reference point of the text (left edge, right edge or
// middle, by the alignment; top of the line). Text is code page 1252 shown
// as UTF-8 for the bytes 0x20-0x7E and 0xA0-0xFF, as \xNN otherwise. A
// record the reader cannot follow ends the dump with a line "damaged: ...".
#ifndef TESTS_SUPPORT_PAGE_DUMP_H_
#define TESTS_SUPPORT_PAGE_DUMP_H_

#include <string>
#include <vector>

namespace testing_support {

// The dump of one page picture (the bytes of a .wmf file).
std::string dump_wmf(const std::string& picture);

// The dumps of page files in order, each headed by "== NAME" with the file's
// name without its folder.
std::string dump_page_files(const std::vector<std::string>& paths);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_PAGE_DUMP_H_
