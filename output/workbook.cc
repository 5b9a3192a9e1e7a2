#include "output/workbook.h"

#include <charconv>

#include "platform/day.h"
#include "platform/face/outcome.h"
#include "platform/face/ui.h"

namespace fmdeo {
namespace {

constexpr char kSheet[] = "Liquidaciones";

// The number format of each export picture.
std::string_view number_format(std::string_view picture) {
  if (picture == "n010.3") return "0.000";
  if (picture == "n010.2") return "0.00";
  return "#,##0";
}

const platform::CellStyle& style(bool bold, std::string_view format) {
  static const platform::CellStyle kStyles[] = {
      {false, "@"},     {true, "@"},     {false, "dd.mm.yyyy"}, {true, "dd.mm.yyyy"},
      {false, "#,##0"}, {true, "#,##0"}, {false, "0.000"},      {true, "0.000"},
      {false, "0.00"},  {true, "0.00"},
  };
  for (const platform::CellStyle& s : kStyles) {
    if (s.bold == bold && s.number_format == format) return s;
  }
  return kStyles[bold ? 1 : 0];
}

// How many characters a number shows as under its format: the export's
// zeros on the left go, the thousands separators of "#,##0" come.
size_t shown_width(std::string_view shown, bool grouped) {
  size_t sign = !shown.empty() && shown[0] == '-' ? 1 : 0;
  std::string_view digits = shown.substr(sign);
  size_t point = digits.find('.');
  std::string_view whole = digits.substr(0, point);
  size_t first = whole.find_first_not_of('0');
  size_t whole_digits = first == std::string_view::npos ? 1 : whole.size() - first;
  size_t width =
      sign + whole_digits + (point == std::string_view::npos ? 0 : digits.size() - point);
  if (grouped) width += (whole_digits - 1) / 3;
  return width;
}

void report(const platform::WorkbookWriter& workbook) {
  platform::mark_run_incomplete();
  platform::message("No se pudo escribir " + workbook.path() + ": " + workbook.error(), "Atencion",
                    platform::Icon::kExclamation);
}

}  // namespace

WorkbookRow::WorkbookRow(platform::WorkbookWriter& workbook, ExportRow kind)
    : workbook_(workbook.is_open() ? &workbook : nullptr), bold_(kind != ExportRow::kData) {
  if (workbook_) workbook_->begin_row();
}

void WorkbookRow::text(std::string_view shown) {
  if (!workbook_) return;
  if (shown.empty()) {
    workbook_->skip();
  } else {
    workbook_->text(shown, style(bold_, "@"));
  }
}

void WorkbookRow::number(std::string_view picture, std::string_view shown) {
  if (!workbook_) return;
  // The export's text of the number, read back in the C locale's notation
  // whatever the program's locale; no text (not a number) is no cell.
  double value = 0;
  auto [end, ec] = std::from_chars(shown.data(), shown.data() + shown.size(), value);
  if (shown.empty() || ec != std::errc() || end != shown.data() + shown.size()) {
    workbook_->skip();
    return;
  }
  std::string_view format = number_format(picture);
  workbook_->number(value, style(bold_, format), shown_width(shown, format == "#,##0"));
}

void WorkbookRow::date(int32_t day, std::string_view shown) {
  if (!workbook_) return;
  if (shown.empty()) {
    workbook_->skip();
    return;
  }
  platform::Ymd ymd = platform::ymd_from_day(day);
  if (ymd.year < 1900) {
    // Spreadsheet dates begin with 1900: an earlier one stays the export's text.
    workbook_->text(shown, style(bold_, "@"));
  } else {
    workbook_->date(ymd, style(bold_, "dd.mm.yyyy"), shown.size());
  }
}

void open_export_workbook(platform::WorkbookWriter& workbook, const std::string& path) {
  platform::WorkbookLayout layout;
  layout.sheet = kSheet;
  layout.header_row = true;
  if (!workbook.open(path, layout)) report(workbook);
}

bool finish_export_workbook(platform::WorkbookWriter& workbook) {
  if (!workbook.is_open()) return false;  // its opening failed, and said so
  if (workbook.finish()) return true;
  report(workbook);
  return false;
}

bool rename_export_workbook(platform::WorkbookWriter& workbook) {
  if (workbook.rename()) return true;
  report(workbook);
  return false;
}

void drop_export_workbook(platform::WorkbookWriter& workbook) {
  if (workbook.is_open() && !workbook.error().empty()) report(workbook);
  workbook.abandon();
}

}  // namespace fmdeo
