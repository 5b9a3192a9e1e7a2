// The check a finished workbook file passes before it takes its name: the
// file is read back as a reader would find it, so that a workbook that an
// unnoticed failure cut short (a full disk while the library assembled it)
// never replaces a good one.
//
// What is checked: the zip's end of central directory and the directory
// itself (every entry where it says, its local header agreeing with it,
// entries one after the other and before the directory), the entries a
// workbook must have, and the sheet: inflated whole, its size and CRC-32 as
// the directory gives them, its rows between <sheetData> and </sheetData>
// exactly as many bytes and rows as were written, and its closing tag at the
// end. The sheet is inflated from its first byte to its last: a deflate
// stream has no point to enter it in the middle (each block is found by
// decoding the one before, and refers back into the 32 KiB before it), so
// its end can be read only this way. It costs about 1 s a GiB of sheet.
#ifndef PLATFORM_PAGES_WORKBOOK_VERIFY_H_
#define PLATFORM_PAGES_WORKBOOK_VERIFY_H_

#include <cstdint>
#include <string>

#include "platform/status.h"

namespace platform {

// What the sheet must hold, as its writer counted it.
struct ExpectedSheet {
  std::string entry = "xl/worksheets/sheet1.xml";
  int64_t rows = 0;        // <row> elements
  int64_t row_bytes = -1;  // bytes of the rows together; -1 when not known
};

// Ok when the file at `path` is a whole workbook holding `sheet`; otherwise
// an io failure whose text says what is wrong ("the finished file is not
// whole: ...") or why it could not be read.
Status verify_workbook_file(const std::string& path, const ExpectedSheet& sheet);

}  // namespace platform

#endif  // PLATFORM_PAGES_WORKBOOK_VERIFY_H_
