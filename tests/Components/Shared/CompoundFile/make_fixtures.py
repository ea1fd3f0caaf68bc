#!/usr/bin/python3
"""Writes the .xls templates of the workbook tests with xlwt (Debian's python3-xlwt).

  make_fixtures.py FOLDER    writes template.xls and long_strings.xls into FOLDER, and
                             calc_template.xls: long_strings.xls saved again by LibreOffice Calc,
                             which adds the EXTSST index and the INDEX and DBCELL records
"""
import os
import shutil
import subprocess
import sys
import tempfile

import xlwt


def template(path):
    wb = xlwt.Workbook(encoding="utf-8")
    money = xlwt.easyxf(num_format_str="0.00")
    bold = xlwt.easyxf("font: bold on; align: horiz center")
    dates = xlwt.easyxf(num_format_str="DD.MM.YYYY")
    s = wb.add_sheet("Отчёт")
    s.write(0, 0, "Температура: &temp/& °C", bold)
    s.write(0, 1, 3.25, money)
    s.write(1, 0, "A &x/& B")
    s.write(1, 1, 42)
    s.write(2, 0, "a&&b &temp/&")
    s.write(2, 1, 45000.5, dates)
    s.write(3, 0, "&name/&")
    s.write(3, 1, xlwt.Formula("B1*2"))
    s.write(4, 0, "&temp/&&temp/& и &name/&")
    s.write(5, 3, "без маркеров")
    s.write(6, 0, "&gone/&")
    s.col(0).width = 9000
    d = wb.add_sheet("Data")
    d.write(0, 0, "&name/& / &temp/&")
    d.write(1, 0, -17.125)
    d.write(1, 1, "&temp/&", money)
    d.write(10, 5, "край &x/&")
    wb.save(path)


def long_strings(path):
    # More shared text than one record holds: the table goes on in CONTINUE records.
    wb = xlwt.Workbook(encoding="utf-8")
    s = wb.add_sheet("Long")
    for i in range(400):
        filler = ("Строка %03d " % i) * 4
        s.write(i, 0, filler + "&v%d/&" % (i % 7) + " end")
        s.write(i, 1, float(i) + 0.5)
    wb.save(path)


def calc_copy(source, path):
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + tmp + "/profile", "--headless",
                        "--convert-to", "xls:MS Excel 97", "--outdir", tmp, source], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copy(os.path.join(tmp, os.path.basename(source)), path)


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    template(os.path.join(folder, "template.xls"))
    long_strings(os.path.join(folder, "long_strings.xls"))
    calc_copy(os.path.join(folder, "long_strings.xls"), os.path.join(folder, "calc_template.xls"))
