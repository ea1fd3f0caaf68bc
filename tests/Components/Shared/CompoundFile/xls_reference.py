#!/usr/bin/python3
"""Reads a .xls workbook with xlrd (Debian's python3-xlrd) for the workbook tests.

  xls_reference.py dump FILE   every sheet's cells as JSON:
                               {"sheets": [{"name", "cells": {"r,c": [kind, value, number format]}}]}
"""
import json
import sys

import xlrd

KINDS = {xlrd.XL_CELL_EMPTY: "empty", xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number",
         xlrd.XL_CELL_DATE: "date", xlrd.XL_CELL_BOOLEAN: "bool", xlrd.XL_CELL_ERROR: "error",
         xlrd.XL_CELL_BLANK: "blank"}


def dump(path):
    book = xlrd.open_workbook(path, formatting_info=True)
    out = {"sheets": []}
    for sheet in book.sheets():
        cells = {}
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_EMPTY,):
                    continue
                xf = book.xf_list[cell.xf_index]
                fmt = book.format_map[xf.format_key].format_str
                cells["%d,%d" % (r, c)] = [KINDS[cell.ctype], cell.value, fmt]
        out["sheets"].append({"name": sheet.name, "cells": cells})
    print(json.dumps(out, ensure_ascii=False))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "dump":
        dump(sys.argv[2])
    else:
        sys.exit(__doc__)
