#!/usr/bin/python3
"""Independent readers and writers for the workbook tests (Debian's python3 with openpyxl).

  dump FILE            cells of every sheet as JSON: {"sheets": [{"name", "cells": {"A1": [type, value]}}]}
  details FILE         what a workbook written over an openpyxl one must keep (JSON)
  make FILE            writes a workbook with styles, widths, merged cells and formulas
  zip64 FILE           writes a zip with ZIP64 records and data descriptors
  sharing FILE         the fileSharing settings of a workbook as openpyxl parses them (JSON)
  hash PASSWORD SALT_B64 SPIN   the iterated SHA-512 of the sharing password (base64)
  legacy PASSWORD      the old 16-bit password hash (hex)
"""
import base64
import hashlib
import json
import sys
import zipfile


def kind(value):
    if value is None:
        return "empty"
    if isinstance(value, bool):
        return "bool"
    if isinstance(value, int):
        return "int"
    if isinstance(value, float):
        return "float"
    return "str"


def dump(path):
    import openpyxl
    wb = openpyxl.load_workbook(path)
    out = {"sheets": []}
    for ws in wb.worksheets:
        cells = {}
        for c in ws._cells.values():  # the stored cells only (a sheet may reach XFD1048576)
            if c.value is None:
                continue
            v = c.value
            t = "error" if c.data_type == "e" else kind(v)
            cells[c.coordinate] = [t, v if not isinstance(v, float) else repr(v)]
        out["sheets"].append({"name": ws.title, "cells": cells})
    print(json.dumps(out, ensure_ascii=False))


def make(path):
    import openpyxl
    from openpyxl.styles import Font
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Данные"
    ws["A1"] = "Заголовок"
    ws["A1"].font = Font(bold=True)
    ws["A2"] = 10
    ws["A3"] = 2.5
    ws["A4"] = "=A2*A3"
    ws["B1"] = True
    ws.column_dimensions["A"].width = 33
    ws.merge_cells("C1:D2")
    ws.row_dimensions[2].height = 40
    second = wb.create_sheet("Second")
    second["B3"] = "x"
    wb.save(path)


def details(path):
    import openpyxl
    wb = openpyxl.load_workbook(path)
    ws = wb["Данные"]
    print(json.dumps({
        "bold": bool(ws["A1"].font.b),
        "width": ws.column_dimensions["A"].width,
        "merged": [str(r) for r in ws.merged_cells.ranges],
        "height": ws.row_dimensions[2].height,
        "formula": ws["A4"].value,
        "sheets": wb.sheetnames,
    }, ensure_ascii=False))


def zip64(path):
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED) as z:
        with z.open("big.txt", "w", force_zip64=True) as f:
            f.write(b"0123456789" * 1000)
        z.writestr("small/Привет.txt", "мир".encode("utf-8"))
        z.writestr(zipfile.ZipInfo("stored.bin"), bytes(range(256)), compress_type=zipfile.ZIP_STORED)


def sharing(path):
    from openpyxl.packaging.workbook import WorkbookPackage
    from openpyxl.xml.functions import fromstring
    with zipfile.ZipFile(path) as z:
        node = fromstring(z.read("xl/workbook.xml"))
    fs = WorkbookPackage.from_tree(node).fileSharing
    print(json.dumps(None if fs is None else {
        "algorithmName": fs.algorithmName, "hashValue": fs.hashValue, "saltValue": fs.saltValue,
        "spinCount": fs.spinCount, "readOnlyRecommended": fs.readOnlyRecommended,
    }))


def sharing_hash(password, salt_b64, spin):
    h = hashlib.sha512(base64.b64decode(salt_b64) + password.encode("utf-16-le")).digest()
    for i in range(int(spin)):
        h = hashlib.sha512(h + i.to_bytes(4, "little")).digest()
    print(base64.b64encode(h).decode())


def legacy(password):
    from openpyxl.utils.protection import hash_password
    print(hash_password(password))


if __name__ == "__main__":
    cmd, args = sys.argv[1], sys.argv[2:]
    {"dump": dump, "make": make, "details": details, "zip64": zip64, "sharing": sharing,
     "hash": sharing_hash, "legacy": legacy}[cmd](*args)
