#!/usr/bin/python3
"""Checks a settlement export (.qxt) against its workbook (.xlsx), each read
with a reader written elsewhere: Python's csv module and openpyxl.

Every cell of the workbook must equal the export's cell of the same row and
column, with the type and number format of its column: codes and names as
text, amounts, days and hours as numbers, dates as dates, an empty export
cell as no cell. The header row is bold, frozen and carries the autofilter,
totals rows are bold, every column is wide enough for what it shows.

Usage: workbook_check.py EXPORT.qxt WORKBOOK.xlsx
Prints "rows N" and exits 0 when everything matches; otherwise prints each
difference and exits 1.
"""
import csv
import datetime
import sys

import openpyxl
from openpyxl.utils import get_column_letter

TEXT, DATE = "@", "dd.mm.yyyy"
# The kind of each column, by its number (1-based); the rest are text.
KINDS = {6: DATE, 7: DATE, 10: DATE, 11: "#,##0", 12: "#,##0", 13: "#,##0",
         22: "0.000", 23: "0.00", 24: "#,##0", 25: "#,##0", 26: "#,##0",
         27: "#,##0", 28: "#,##0", 29: "#,##0"}
COLUMNS = 30


def shown(value, kind):
    """What a spreadsheet shows for a value, to check the column's width."""
    if kind == DATE:
        return value.strftime("%d.%m.%Y")
    if kind == "#,##0":
        return f"{value:,.0f}"
    if kind in ("0.000", "0.00"):
        return f"{value:.{len(kind) - 2}f}"
    return value


def main(export_path, workbook_path):
    problems = []
    with open(export_path, newline="", encoding="utf-8") as f:
        lines = list(csv.reader(f))
    for number, cells in enumerate(lines, 1):
        if not cells or cells[-1] != "":
            problems.append(f"export line {number} does not end with a comma")
        del cells[-1:]

    book = openpyxl.load_workbook(workbook_path)
    if book.sheetnames != ["Liquidaciones"]:
        problems.append(f"sheets {book.sheetnames}")
    sheet = book["Liquidaciones"]
    if sheet.max_row != len(lines):
        problems.append(f"{sheet.max_row} rows, the export has {len(lines)} lines")
    if sheet.freeze_panes != "A2":
        problems.append(f"frozen at {sheet.freeze_panes}")
    autofilter = f"A1:{get_column_letter(COLUMNS)}{len(lines)}"
    if sheet.auto_filter.ref != autofilter:
        problems.append(f"autofilter {sheet.auto_filter.ref}, not {autofilter}")

    widths = {}
    for r, cells in enumerate(lines, 1):
        header = r == 1
        totals = len(cells) == COLUMNS and not header
        for c in range(1, max(COLUMNS, len(cells)) + 1):
            want = cells[c - 1] if c <= len(cells) else ""
            cell = sheet.cell(r, c)
            where = f"{cell.coordinate} ({want!r})"
            kind = TEXT if header else KINDS.get(c, TEXT)
            if want == "":
                if cell.value is not None:
                    problems.append(f"{where}: holds {cell.value!r}")
                continue
            if cell.number_format != kind:
                problems.append(f"{where}: format {cell.number_format!r}, not {kind!r}")
            if bool(cell.font.b) != (header or totals):
                problems.append(f"{where}: bold is {cell.font.b}")
            if kind == TEXT:
                ok = cell.data_type == "s" and cell.value == want
            elif kind == DATE:
                day = datetime.datetime.strptime(want, "%d.%m.%Y")
                ok = cell.is_date and cell.value == day
            else:
                ok = cell.data_type == "n" and cell.value == float(want)
            if not ok:
                problems.append(f"{where}: holds {cell.value!r} ({cell.data_type})")
                continue
            widths[c] = max(widths.get(c, 0), len(shown(cell.value, kind)))
    for c, needed in sorted(widths.items()):
        letter = get_column_letter(c)
        width = sheet.column_dimensions[letter].width
        if width < needed:
            problems.append(f"column {letter}: width {width} for {needed} characters")

    for p in problems:
        print(p)
    if problems:
        return 1
    print(f"rows {len(lines)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
