#!/usr/bin/env python3
"""Writes the test templates of tests/docgen/fixtures by hand, so every byte
of their structure is known: the same text and bookmarks as .docx, .odt and
.rtf, and a .doc made from the .docx by LibreOffice when it is installed.

Layout (bookmarks in brackets):
  Доверитель: [FIO]Иванов[/FIO], копия: [FIO_2]Иванов[/FIO_2].
  Подпись [fio_copy]И. (bold) Иванов[/fio_copy] и [FIOX]чужое[/FIOX] и [ФИО_1]кириллица[/ФИО_1].
  Город: [CITY]Алматы[/CITY][DATE/][NUM]12[/NUM] год.
  [ADDR]ул. Абая,
  д. 1[/ADDR]
  | Сумма | [SUM]100[/SUM] |
  Конец.
"""
import os
import subprocess
import sys
import zipfile
from xml.sax.saxutils import escape

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "..", "tests", "docgen", "fixtures")

# Each paragraph is a list of items: ("t", text, bold) | ("s", name) | ("e", name) | ("c", name)
PARAS = [
    [("t", "Доверитель: ", False), ("s", "FIO"), ("t", "Иванов", False), ("e", "FIO"),
     ("t", ", копия: ", False), ("s", "FIO_2"), ("t", "Иванов", False), ("e", "FIO_2"), ("t", ".", False)],
    [("t", "Подпись ", False), ("s", "fio_copy"), ("t", "И. ", True), ("t", "Иванов", False), ("e", "fio_copy"),
     ("t", " и ", False), ("s", "FIOX"), ("t", "чужое", False), ("e", "FIOX"),
     ("t", " и ", False), ("s", "ФИО_1"), ("t", "кириллица", False), ("e", "ФИО_1"), ("t", ".", False)],
    [("t", "Город: ", False), ("s", "CITY"), ("t", "Алматы", False), ("e", "CITY"), ("c", "DATE"),
     ("s", "NUM"), ("t", "12", False), ("e", "NUM"), ("t", " год.", False)],
    [("s", "ADDR"), ("t", "ул. Абая,", False)],
    [("t", "д. 1", False), ("e", "ADDR")],
    "TABLE",
    [("t", "Конец.", False)],
]


def docx(paras, path):
    ids = {}
    body = []

    def para(items):
        x = "<w:p>"
        for it in items:
            if it[0] == "t":
                rpr = "<w:rPr><w:b/></w:rPr>" if it[2] else ""
                x += '<w:r>%s<w:t xml:space="preserve">%s</w:t></w:r>' % (rpr, escape(it[1]))
            elif it[0] == "s":
                ids[it[1]] = len(ids)
                x += '<w:bookmarkStart w:id="%d" w:name="%s"/>' % (ids[it[1]], escape(it[1]))
            elif it[0] == "e":
                x += '<w:bookmarkEnd w:id="%d"/>' % ids[it[1]]
            elif it[0] == "c":
                ids[it[1]] = len(ids)
                x += '<w:bookmarkStart w:id="%d" w:name="%s"/><w:bookmarkEnd w:id="%d"/>' % (
                    ids[it[1]], escape(it[1]), ids[it[1]])
        return x + "</w:p>"

    for p in paras:
        if p == "TABLE":
            body.append('<w:tbl><w:tblPr><w:tblW w:w="5000" w:type="pct"/></w:tblPr>'
                        '<w:tblGrid><w:gridCol w:w="4000"/><w:gridCol w:w="4000"/></w:tblGrid><w:tr>'
                        '<w:tc><w:tcPr><w:tcW w:w="4000" w:type="dxa"/></w:tcPr>' + para([("t", "Сумма", False)]) + '</w:tc>'
                        '<w:tc><w:tcPr><w:tcW w:w="4000" w:type="dxa"/></w:tcPr>' +
                        para([("s", "SUM"), ("t", "100", False), ("e", "SUM")]) + '</w:tc></w:tr></w:tbl>')
        else:
            body.append(para(p))
    doc = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
           '<w:body>' + "".join(body) + '<w:sectPr/></w:body></w:document>')
    write_docx(path, doc)


def write_docx(path, document_xml):
    ct = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
          '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
          '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
          '<Default Extension="xml" ContentType="application/xml"/>'
          '<Override PartName="/word/document.xml" '
          'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
    rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
            'officeDocument" Target="word/document.xml"/></Relationships>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", ct)
        z.writestr("_rels/.rels", rels)
        z.writestr("word/document.xml", document_xml)


def odt(paras, path):
    body = []

    def para(items):
        x = "<text:p>"
        for it in items:
            if it[0] == "t":
                t = escape(it[1])
                x += '<text:span text:style-name="B">%s</text:span>' % t if it[2] else t
            elif it[0] == "s":
                x += '<text:bookmark-start text:name="%s"/>' % escape(it[1])
            elif it[0] == "e":
                x += '<text:bookmark-end text:name="%s"/>' % escape(it[1])
            elif it[0] == "c":
                x += '<text:bookmark text:name="%s"/>' % escape(it[1])
        return x + "</text:p>"

    for p in paras:
        if p == "TABLE":
            body.append('<table:table table:name="T1"><table:table-column table:number-columns-repeated="2"/>'
                        '<table:table-row><table:table-cell office:value-type="string">' +
                        para([("t", "Сумма", False)]) + '</table:table-cell>'
                        '<table:table-cell office:value-type="string">' +
                        para([("s", "SUM"), ("t", "100", False), ("e", "SUM")]) +
                        '</table:table-cell></table:table-row></table:table>')
        else:
            body.append(para(p))
    write_odt(path, "".join(body))


def write_odt(path, body_xml, extra_styles=""):
    content = ('<?xml version="1.0" encoding="UTF-8"?>\n'
               '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
               'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
               'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
               'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
               'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2">'
               '<office:automatic-styles><style:style style:name="B" style:family="text">'
               '<style:text-properties fo:font-weight="bold"/></style:style>' + extra_styles +
               '</office:automatic-styles><office:body><office:text>' + body_xml +
               '</office:text></office:body></office:document-content>')
    manifest = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" '
                'manifest:version="1.2"><manifest:file-entry manifest:full-path="/" manifest:version="1.2" '
                'manifest:media-type="application/vnd.oasis.opendocument.text"/>'
                '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
                '</manifest:manifest>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.text", zipfile.ZIP_STORED)
        z.writestr("META-INF/manifest.xml", manifest)
        z.writestr("content.xml", content)


def rtf_text(s):
    r = ""
    for ch in s:
        o = ord(ch)
        if ch in "\\{}":
            r += "\\" + ch
        elif o < 128:
            r += ch
        else:
            r += "\\u%d?" % (o if o < 32768 else o - 65536)
    return r


def rtf(paras, path):
    x = ("{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Liberation Sans;}}"
         "{\\*\\generator vornexdoc fixtures;}\\uc1\\pard\\plain\\f0\\fs24 ")
    for i, p in enumerate(paras):
        if p == "TABLE":
            x += ("\\trowd\\cellx4000\\cellx8000\\pard\\intbl " + rtf_text("Сумма") + "\\cell "
                  "{\\*\\bkmkstart SUM}100{\\*\\bkmkend SUM}\\cell \\row\\pard ")
            continue
        for it in p:
            if it[0] == "t":
                x += ("{\\b " + rtf_text(it[1]) + "}") if it[2] else rtf_text(it[1])
            elif it[0] == "s":
                x += "{\\*\\bkmkstart " + rtf_text(it[1]) + "}"
            elif it[0] == "e":
                x += "{\\*\\bkmkend " + rtf_text(it[1]) + "}"
            elif it[0] == "c":
                x += "{\\*\\bkmkstart %s}{\\*\\bkmkend %s}" % (rtf_text(it[1]), rtf_text(it[1]))
        x += "\\par\n" if i + 1 < len(paras) else ""
    x += "}\n"
    with open(path, "w", encoding="ascii") as f:
        f.write(x)


def main():
    os.makedirs(out, exist_ok=True)
    docx(PARAS, os.path.join(out, "edge.docx"))
    odt(PARAS, os.path.join(out, "edge.odt"))
    rtf(PARAS, os.path.join(out, "edge.rtf"))
    docx([[("t", "Шаблон без закладок.", False)], [("t", "Вторая строка.", False)]],
         os.path.join(out, "plain.docx"))
    if "--no-doc" not in sys.argv:
        subprocess.run(["soffice", "--headless", "--convert-to", "doc", "--outdir", out,
                        os.path.join(out, "edge.docx")], check=True, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
