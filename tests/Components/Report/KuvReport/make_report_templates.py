# The report tests' committed templates: python3 make_report_templates.py [folder]
#   split-marker.docx    markers an editor split over runs (the second run bold, a
#                        three-run one with an italic middle), an unknown split
#                        marker, and a marker in the page header
#   inline-strings.xlsx  a workbook whose texts are inline strings (no shared-strings part)
import os, sys, zipfile

import docx
import openpyxl

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), 'templates')
os.makedirs(out, exist_ok=True)

d = docx.Document()
d.sections[0].header.paragraphs[0].text = 'Шапка &Давл/&'
p = d.add_paragraph('Давление: ')
p.add_run('&Да')
p.add_run('вл/&').bold = True
p.add_run(' кПа')
p = d.add_paragraph('Температура: ')
p.add_run('&Те')
p.add_run('м').italic = True
p.add_run('п/&')
p = d.add_paragraph('Нет: ')
p.add_run('&Не')
p.add_run('т/&').bold = True
d.save(os.path.join(out, 'split-marker.docx'))

# openpyxl writes its texts as inline strings: the package has no shared-strings part.
path = os.path.join(out, 'inline-strings.xlsx')
wb = openpyxl.Workbook()
wb.active['A1'] = '&T/&'
wb.active['A2'] = 5
wb.save(path)
with zipfile.ZipFile(path) as z:
    assert 'xl/sharedStrings.xml' not in z.namelist()
    assert b'inlineStr' in z.read('xl/worksheets/sheet1.xml')
