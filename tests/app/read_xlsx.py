#!/usr/bin/env python3
"""Reads an .xlsx workbook with openpyxl, a reader independent of the one
that wrote it, and prints what a spreadsheet user sees of it as JSON:

{"sheets": [{"name": ..., "freeze": "A2", "filter": "A1:I9",
             "bold": [true, ...],        # the first row's cells
             "widths": [12.0, ...],      # by column, None where not set
             "rows": [["s:Ёлкин", "n:1", "d:01.09.2020", ""], ...]}]}

Each cell is its type and value: "s:" text, "n:" a number, "d:" a date
shown in the Russian form its format gives ("dd.mm.yyyy", with "hh:mm" or
"hh:mm:ss"), "d?:" a date in any other format (with the format), "" empty.
"""

import datetime
import json
import sys

import openpyxl
from openpyxl.utils import get_column_letter
from openpyxl.utils.escape import unescape

RUSSIAN_DATES = {
    "dd.mm.yyyy": "%d.%m.%Y",
    "dd.mm.yyyy hh:mm": "%d.%m.%Y %H:%M",
    "dd.mm.yyyy hh:mm:ss": "%d.%m.%Y %H:%M:%S",
}


def token(cell):
    value = cell.value
    if value is None:
        return ""
    if isinstance(value, datetime.datetime):
        shown = RUSSIAN_DATES.get(cell.number_format)
        if shown is None:
            return "d?:%s %s" % (value.isoformat(), cell.number_format)
        return "d:" + value.strftime(shown)
    if isinstance(value, str):
        # A carriage return is stored escaped ("_x000D_"), as XML would make
        # it a line feed; openpyxl undoes that in shared strings but not in
        # strings kept in the cell, as Excel and LibreOffice do.
        return "s:" + unescape(value)
    if isinstance(value, bool):
        return "b:%s" % value
    if isinstance(value, (int, float)):
        number = int(value) if float(value).is_integer() else value
        return "n:%s" % number
    return "?:%r" % (value,)


def sheet(ws):
    rows = [[token(c) for c in row] for row in ws.iter_rows()]
    width = max((len(r) for r in rows), default=0)
    widths = []
    for c in range(1, width + 1):
        dim = ws.column_dimensions.get(get_column_letter(c))
        widths.append(dim.width if dim is not None and dim.customWidth else None)
    first = next(ws.iter_rows(min_row=1, max_row=1), ())
    return {
        "name": ws.title,
        "freeze": ws.freeze_panes,
        "filter": ws.auto_filter.ref,
        "bold": [bool(c.font and c.font.b) for c in first],
        "widths": widths,
        "rows": rows,
    }


def main():
    book = openpyxl.load_workbook(sys.argv[1])
    json.dump({"sheets": [sheet(ws) for ws in book.worksheets]}, sys.stdout,
              ensure_ascii=False)


if __name__ == "__main__":
    main()
