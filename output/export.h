// The comma-separated export's lines (output/export.cc), composed for
// "Archivo", which adds them to the export file.
#ifndef OUTPUT_EXPORT_H_
#define OUTPUT_EXPORT_H_

#include <string>

#include "platform/pages/workbook_writer.h"
#include "procedure/destination.h"

namespace fmdeo {

// Composes the line of `row` in *text (replacing what it held) from the
// shown values (none for the header), and the same cells as a row of
// `workbook` when it is open.
void compose_export_line(ExportRow row, const ShownValues* shown, std::string* text,
                         platform::WorkbookWriter& workbook);

}  // namespace fmdeo

#endif  // OUTPUT_EXPORT_H_
