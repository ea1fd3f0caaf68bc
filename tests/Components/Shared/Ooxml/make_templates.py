#!/usr/bin/python3
# Makes the template fixtures of the document filler tests (run by hand, the
# output is committed): a .docx with markers and a picture, written by
# python-docx; a .xlsx with markers in shared strings and a picture in a
# drawing, written by openpyxl (the drawing added by hand: openpyxl's pictures
# need PIL); the two replacement pictures.
import io, os, re, struct, subprocess, sys, zipfile, zlib

import docx
import openpyxl

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "templates")
os.makedirs(out, exist_ok=True)


def png(w, h, rgb):
    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(rgb) * w for _ in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


red = png(4, 4, (255, 0, 0))
with open(os.path.join(out, "blue.png"), "wb") as f:
    f.write(png(6, 6, (0, 0, 255)))
subprocess.run(["convert", "-size", "5x5", "xc:green", os.path.join(out, "green.jpg")], check=True)

d = docx.Document()
d.add_paragraph("Name: &Name/&")
d.add_paragraph("Twice: &Name/& and &Name/&")
d.add_paragraph("Special: &Special/&")
d.add_paragraph("Self: &Self/&")
d.add_paragraph("Left: &Unknown/& end")
d.add_paragraph("Tom & Jerry")
p = d.add_paragraph("Split: ")
p.add_run("&Sp")
p.add_run("lit/&").bold = True
d.add_picture(io.BytesIO(red))
d.core_properties.author = "KuvView"
d.save(os.path.join(out, "template.docx"))

wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Report"
ws["A1"] = "&Name/&"
ws["A2"] = "&Num/&"
ws["B2"] = "&Num/&"
ws["A3"] = "007"
ws["A4"] = "keep me"
ws["B4"] = "&Special/&"
ws["A5"] = "Tom & Jerry"
ws["A6"] = "&Unknown/&"
ws["C1"] = 42
ws2 = wb.create_sheet("Second")
ws2["A1"] = "keep me"
ws2["A2"] = "&Num/&"
buf = io.BytesIO()
wb.save(buf)

# openpyxl writes inline strings; Excel keeps them shared: one table for both sheets.
src = zipfile.ZipFile(io.BytesIO(buf.getvalue()))
table, uses = [], [0]


def share(m):
    text = m.group(2)
    if text not in table:
        table.append(text)
    uses[0] += 1
    return b'<c r="%s" t="s"><v>%d</v></c>' % (m.group(1), table.index(text))


sheets = {}
for name in ("xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"):
    sheets[name] = re.sub(rb'<c r="([A-Z0-9]+)" t="inlineStr"><is><t>([^<]*)</t></is></c>', share, src.read(name))
shared = (b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
          b'<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">'
          % (uses[0], len(table)) + b"".join(b"<si><t>%s</t></si>" % t for t in table) + b"</sst>")

# The picture: a drawing of one image on the first sheet.
drawing = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" '
           'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
           'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
           '<xdr:oneCellAnchor><xdr:from><xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>'
           '<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx="381000" cy="381000"/><xdr:pic><xdr:nvPicPr>'
           '<xdr:cNvPr id="1" name="Picture 1"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill>'
           '<a:blip r:embed="rId1"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr>'
           '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/>'
           '</xdr:oneCellAnchor></xdr:wsDr>')
rel = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
       '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s</Relationships>')
drawing_rels = rel % ('<Relationship Id="rId1" '
                      'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" '
                      'Target="../media/image1.png"/>')
sheet_rels = rel % ('<Relationship Id="rIdD1" '
                    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing" '
                    'Target="../drawings/drawing1.xml"/>')
with zipfile.ZipFile(os.path.join(out, "template.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
    for info in src.infolist():
        data = sheets.get(info.filename, src.read(info.filename))
        if info.filename == "xl/_rels/workbook.xml.rels":
            data = data.replace(b"</Relationships>",
                                b'<Relationship Id="rIdS1" Type="http://schemas.openxmlformats.org/officeDocument/'
                                b'2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>')
        if info.filename == "[Content_Types].xml":
            data = data.replace(b"</Types>",
                                b'<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
                                b'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
            data = data.replace(b"</Types>",
                                b'<Default Extension="png" ContentType="image/png"/>'
                                b'<Override PartName="/xl/drawings/drawing1.xml" '
                                b'ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/></Types>')
        if info.filename == "xl/worksheets/sheet1.xml":
            data = data.replace(b"</worksheet>", b'<drawing r:id="rIdD1"/></worksheet>')
            if b"xmlns:r=" not in data:
                data = data.replace(b"<worksheet ", b'<worksheet xmlns:r="http://schemas.openxmlformats.org/'
                                                    b'officeDocument/2006/relationships" ', 1)
        z.writestr(info, data)
    z.writestr("xl/sharedStrings.xml", shared)
    z.writestr("xl/worksheets/_rels/sheet1.xml.rels", sheet_rels)
    z.writestr("xl/drawings/drawing1.xml", drawing)
    z.writestr("xl/drawings/_rels/drawing1.xml.rels", drawing_rels)
    z.writestr("xl/media/image1.png", red)
print("templates written to", out)

# The same templates as LibreOffice saves them (its zip writer puts a data
# descriptor behind every member).
import shutil, tempfile
with tempfile.TemporaryDirectory() as tmp:
    for name, filt in (("template.docx", "docx:MS Word 2007 XML"), ("template.xlsx", "xlsx:Calc MS Excel 2007 XML")):
        subprocess.run(["soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + tmp + "/profile",
                        "--convert-to", filt, "--outdir", tmp + "/out", os.path.join(out, name)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        base, ext = os.path.splitext(name)
        shutil.copy(os.path.join(tmp, "out", name), os.path.join(out, base + "-lo" + ext))
print("LibreOffice copies written")
