// The export as a workbook: with "Archivo" and the host's --workbook, every
// line of the comma-separated export is also a row of the sheet
// "Liquidaciones" in T.xlsx, in the same order and column for column, its
// cells typed so that a spreadsheet in any locale reads them right: codes
// and names as text (leading zeros kept), amounts, days and hours as numbers
// ("#,##0", "0.000", "0.00"), dates as dates (dd.mm.yyyy; no date, no cell).
// The header row is bold, frozen and carries an autofilter; a settlement's
// totals row is bold.
#ifndef OUTPUT_WORKBOOK_H_
#define OUTPUT_WORKBOOK_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pages/workbook_writer.h"
#include "procedure/destination.h"

namespace fmdeo {

// One row, filled cell by cell while its export line is composed. Each call
// takes the cell's text as the export writes it (before any quoting).
class WorkbookRow {
 public:
  // Begins the next row; when the workbook is not open the row does nothing.
  WorkbookRow(platform::WorkbookWriter& workbook, ExportRow kind);

  void text(std::string_view shown);
  // `shown` is the number formatted with the export's picture ("n015",
  // "n010.3", "n010.2"): the cell holds the value shown, not more decimals.
  void number(std::string_view picture, std::string_view shown);
  void date(int32_t day, std::string_view shown);

 private:
  platform::WorkbookWriter* workbook_;
  bool bold_;
};

// Opens the workbook at `path`, replacing any file of that name; a failure
// is reported with a message naming the file and the reason.
void open_export_workbook(platform::WorkbookWriter& workbook, const std::string& path);
// Assembles the open workbook under its temporary name, flushed and
// verified whole; a failure since it opened is reported the same way. True
// when a workbook was open and is now finished.
bool finish_export_workbook(platform::WorkbookWriter& workbook);
// Gives the finished workbook its name; a failure is reported. True when
// it has its name.
bool rename_export_workbook(platform::WorkbookWriter& workbook);
// Removes the workbook when its export failed: a failure of its own since
// it opened is still reported, once; nothing else is said.
void drop_export_workbook(platform::WorkbookWriter& workbook);

}  // namespace fmdeo

#endif  // OUTPUT_WORKBOOK_H_
