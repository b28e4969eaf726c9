#!/usr/bin/env python3
"""Writes the form templates of tests/docgen/fixtures: forms-word.docx by hand
in the structures Word writes (legacy form fields with their bookmarks,
content controls of every kind, same-named and hidden bookmarks, a bookmark
around a long paragraph), and from it, with LibreOffice's own filters, what
LibreOffice makes of them: forms-word.odt, .rtf and .doc. forms-header.docx (and
its .odt) has them in a header and a footer. forms-wordrtf.rtf is
the same kind of form written by hand as Word writes RTF (its form fields
with their names, states, lists and binary data, a field in the header).

  scripts/docgen-forms-fixtures.py [--no-office]
"""
import os
import re
import subprocess
import sys
import tempfile
import zipfile

import runpy
import types

# The shared writers of scripts/docgen-fixtures.py (its name has a dash, so it is run, not imported).
fixtures = types.SimpleNamespace(**runpy.run_path(
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "docgen-fixtures.py")))

out = fixtures.out
W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
W14 = 'xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml"'
MC = 'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"'

LONG = ("Настоящим я подтверждаю, что все сведения, указанные в этом заявлении, достоверны и полны, "
        "что я ознакомлен с порядком рассмотрения заявления и сроками, установленными законом, и что "
        "я согласен на обработку моих персональных данных в объёме, необходимом для рассмотрения заявления.")
assert len(LONG) > 255


def t(text):
    return '<w:r><w:t xml:space="preserve">%s</w:t></w:r>' % fixtures.escape(text)


def p(*items):
    return "<w:p>" + "".join(items) + "</w:p>"


def bm(i, name):
    return '<w:bookmarkStart w:id="%d" w:name="%s"/>' % (i, name)


def be(i):
    return '<w:bookmarkEnd w:id="%d"/>' % i


def legacy(i, name, kind, data, result=None):
    """A legacy form field as Word writes it, inside its own bookmark."""
    x = bm(i, name)
    x += ('<w:r><w:fldChar w:fldCharType="begin"><w:ffData><w:name w:val="%s"/><w:enabled/>'
          '<w:calcOnExit w:val="0"/>%s</w:ffData></w:fldChar></w:r>' % (name, data))
    x += '<w:r><w:instrText xml:space="preserve"> %s </w:instrText></w:r>' % kind
    if result is not None:
        x += '<w:r><w:fldChar w:fldCharType="separate"/></w:r>'
        if result:
            x += '<w:r><w:rPr><w:noProof/></w:rPr><w:t xml:space="preserve">%s</w:t></w:r>' % result
    x += '<w:r><w:fldChar w:fldCharType="end"/></w:r>' + be(i)
    return x


def sdt(props, content):
    return "<w:sdt><w:sdtPr>%s</w:sdtPr><w:sdtContent>%s</w:sdtContent></w:sdt>" % (props, content)


def document():
    body = [
        p(t("Заявление")),
        p(t("Фамилия: "), legacy(1, "SURNAME", "FORMTEXT", "<w:textInput><w:maxLength w:val=\"40\"/></w:textInput>",
                                 "\u2002\u2002\u2002\u2002\u2002"), t(" (полностью).")),
        p(t("Согласен: "), legacy(2, "AGREE", "FORMCHECKBOX",
                                  '<w:checkBox><w:sizeAuto/><w:default w:val="0"/></w:checkBox>'), t(" да.")),
        p(t("Цвет: "), legacy(3, "COLOR", "FORMDROPDOWN",
                              '<w:ddList><w:listEntry w:val="Красный"/><w:listEntry w:val="Green"/>'
                              '<w:listEntry w:val="Синий"/></w:ddList>', ""), t(" выбран.")),
        p(t("Город: "), sdt('<w:alias w:val="Город"/><w:tag w:val="CITY"/><w:id w:val="101"/><w:showingPlcHdr/><w:text/>',
                            '<w:r><w:rPr><w:rStyle w:val="PlaceholderText"/></w:rPr>'
                            '<w:t>Click here to enter text.</w:t></w:r>'), t(".")),
        sdt('<w:alias w:val="NOTE"/><w:id w:val="102"/>',
            p(t("Первая строка примечания.")) + p(t("Вторая строка примечания."))),
        p(t("Дата: "), sdt('<w:tag w:val="DATE"/><w:id w:val="103"/><w:date w:fullDate="2024-01-01T00:00:00Z">'
                           '<w:dateFormat w:val="dd.MM.yyyy"/><w:lid w:val="ru-RU"/>'
                           '<w:storeMappedDataAs w:val="dateTime"/><w:calendar w:val="gregorian"/></w:date>',
                           t("01.01.2024")), t(" г.")),
        p(t("Размер: "), sdt('<w:tag w:val="SIZE"/><w:id w:val="104"/><w:dropDownList>'
                             '<w:listItem w:displayText="Малый" w:value="S"/>'
                             '<w:listItem w:displayText="Средний" w:value="M"/></w:dropDownList>', t("Малый")),
          t(", вид: "), sdt('<w:tag w:val="KIND"/><w:id w:val="105"/><w:comboBox>'
                            '<w:listItem w:displayText="Первичное" w:value="1"/>'
                            '<w:listItem w:displayText="Повторное" w:value="2"/></w:comboBox>', t("Первичное")),
          t(".")),
        p(t("Оплачено: "), sdt('<w:tag w:val="PAID"/><w:id w:val="106"/><w14:checkbox><w14:checked w14:val="0"/>'
                               '<w14:checkedState w14:val="2612" w14:font="MS Gothic"/>'
                               '<w14:uncheckedState w14:val="2610" w14:font="MS Gothic"/></w14:checkbox>',
                               '<w:r><w:rPr><w:rFonts w:ascii="MS Gothic" w:hAnsi="MS Gothic"/></w:rPr>'
                               '<w:t>\u2610</w:t></w:r>'), t(" квитанция.")),
        # As LibreOffice saves a bookmark it split: a start never ended, then the whole one.
        p(t("Заявитель: "), bm(20, "FIO"), bm(21, "FIO"), t("Иванов"), be(21), t(", подпись.")),
        p(bm(22, "_Toc1"), t("Раздел 1"), be(22), bm(23, "_GoBack"), be(23)),
        p(bm(24, "TEXT"), t(LONG), be(24)),
        p(t("Хвост документа один.")),
        p(t("Хвост документа два. Конец.")),
    ]
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<w:document %s %s %s mc:Ignorable="w14"><w:body>%s<w:sectPr/></w:body></w:document>'
            % (W, W14, MC, "".join(body)))


def header_docx(path):
    """Form fields and content controls in a header and a footer (Word's
    parts, referenced from the section), the body plain."""
    R = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
    header = p(t("Рег. номер: "), legacy(1, "REGNUM", "FORMTEXT", "<w:textInput/>", "\u2002\u2002\u2002"),
               t(", срочно: "), legacy(2, "URGENT", "FORMCHECKBOX",
                                       '<w:checkBox><w:sizeAuto/><w:default w:val="0"/></w:checkBox>'),
               t(", отдел: "), sdt('<w:tag w:val="DEPT"/><w:id w:val="201"/><w:text/>', t("Канцелярия")), t("."))
    footer = p(t("Экземпляр: "), legacy(3, "COPY", "FORMDROPDOWN",
                                        '<w:ddList><w:listEntry w:val="Оригинал"/><w:listEntry w:val="Копия"/>'
                                        '</w:ddList>', ""),
               t(", подписано: "), sdt('<w:tag w:val="SIGNED"/><w:id w:val="202"/><w14:checkbox>'
                                       '<w14:checked w14:val="0"/><w14:checkedState w14:val="2612"/>'
                                       '<w14:uncheckedState w14:val="2610"/></w14:checkbox>', t("\u2610")), t("."))
    body = p(t("Тело документа: "), bm(4, "FIO"), t("Иванов"), be(4), t("."))
    part = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:%s %s %s %s %s mc:Ignorable="w14">%s</w:%s>'
    doc = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<w:document %s %s %s %s mc:Ignorable="w14"><w:body>%s<w:sectPr>'
           '<w:headerReference w:type="default" r:id="rIdH"/><w:footerReference w:type="default" r:id="rIdF"/>'
           '</w:sectPr></w:body></w:document>' % (W, W14, MC, R, body))
    ct = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
          '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
          '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
          '<Default Extension="xml" ContentType="application/xml"/>'
          '<Override PartName="/word/document.xml" '
          'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
          '<Override PartName="/word/header1.xml" '
          'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"/>'
          '<Override PartName="/word/footer1.xml" '
          'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml"/></Types>')
    rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
            'officeDocument" Target="word/document.xml"/></Relationships>')
    docrels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
               '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               '<Relationship Id="rIdH" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
               'header" Target="header1.xml"/>'
               '<Relationship Id="rIdF" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
               'footer" Target="footer1.xml"/></Relationships>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", ct)
        z.writestr("_rels/.rels", rels)
        z.writestr("word/_rels/document.xml.rels", docrels)
        z.writestr("word/document.xml", doc)
        z.writestr("word/header1.xml", part % ("hdr", W, W14, MC, R, header, "hdr"))
        z.writestr("word/footer1.xml", part % ("ftr", W, W14, MC, R, footer, "ftr"))


def wtext(text):
    """Text as Word writes it into RTF: Cyrillic in the file's code page, the rest as \\u."""
    r = ""
    for ch in text:
        if ch in "\\{}":
            r += "\\" + ch
        elif ord(ch) < 128:
            r += ch
        else:
            try:
                r += "\\'%02x" % ch.encode("cp1251")[0]
            except UnicodeEncodeError:
                r += "\\u%d\\'3f" % ord(ch)
    return r


def datafield(kind, res, name):
    """Word's binary copy of a form field's data: its bits (type, result, own help
    and status), then the name as a counted string."""
    bits = kind | (res << 2) | (0x180 if kind == 0 else 0)
    raw = bytes([bits & 0xFF, bits >> 8, 0, 0, 0x14 if kind == 1 else 0, 0, 0, 0])
    raw += bytes([len(name)]) + name.encode("cp1251", "replace") + bytes(13)
    return "{\\*\\datafield %s}" % raw.hex()


def wfield(name, kind, props, result):
    """A legacy form field in its bookmark, as Word writes it into RTF."""
    inst = ["FORMTEXT", "FORMCHECKBOX", "FORMDROPDOWN"][kind]
    res = 0 if kind == 0 else 25
    m = re.search(r"\\ffres(\d+)", props)
    if m:
        res = int(m.group(1))
    return ("{\\*\\bkmkstart %s}{\\field\\flddirty{\\*\\fldinst {\\lang1049\\insrsid2 %s }"
            "{\\lang1049\\insrsid2 %s{\\*\\formfield{\\fftype%d%s{\\*\\ffname %s}%s}}}}"
            "{\\fldrslt {\\lang1024\\langfe1024\\noproof\\insrsid2 %s}}}{\\*\\bkmkend %s}"
            % (wtext(name), inst, datafield(kind, res, name), kind, props.split("|")[0], wtext(name),
               props.split("|")[1] if "|" in props else "", result, wtext(name)))


def word_rtf():
    par = "\\pard\\plain \\ql \\f0\\fs24\\lang1049 "
    blank = "\\u8194\\'20" * 5
    cell = "\\pard\\plain \\ql \\intbl \\f0\\fs24 "
    body = [
        par + "{\\rtlch\\insrsid2 " + wtext("Заявление") + "}\\par",
        par + "{" + wtext("Фамилия: ") + "}" + wfield("SURNAME", 0, "\\ffownhelp\\ffownstat\\fftypetxt0", blank)
        + "{" + wtext(" (полностью).") + "}\\par",
        par + "{" + wtext("Согласен: ") + "}" + wfield("AGREE", 1, "\\ffres25\\fftypetxt0\\ffhps20|\\ffdefres0", "")
        + "{" + wtext(" да; оплачено: ") + "}" + wfield("PAID", 1, "\\ffres1\\fftypetxt0\\ffhps20|\\ffdefres0", "")
        + "{.}\\par",
        par + "{" + wtext("Цвет: ") + "}" + wfield("COLOR", 2, "\\ffres25\\fftypetxt0\\ffhaslistbox|"
                                                   "{\\*\\ffl " + wtext("Красный") + "}{\\*\\ffl Green}"
                                                   "{\\*\\ffl " + wtext("Синий") + "}", "")
        + "{" + wtext(" выбран.") + "}\\par",
        "\\trowd \\trgaph108\\cellx4500\\cellx9000" + cell + "{" + wtext("Город") + "}\\cell " + cell
        + wfield("ҚАЛА", 0, "\\fftypetxt0|{\\*\\ffdeftext " + wtext("Алматы") + "}", wtext("Алматы"))
        + "\\cell \\pard\\plain \\intbl {\\trowd \\trgaph108\\cellx4500\\cellx9000\\row }",
        par + "{" + wtext("Заявитель: ") + "}{\\*\\bkmkstart FIO}{" + wtext("Иванов") + "}{\\*\\bkmkend FIO}{"
        + wtext(", страница ") + "}{\\field{\\*\\fldinst { PAGE }}{\\fldrslt {1}}}{.}\\par",
        par + "{" + wtext("Хвост документа.") + "}\\par }",
    ]
    header = ("{\\header \\pard\\plain \\ql \\f0\\fs20 {" + wtext("Рег. номер: ") + "}"
              + wfield("REGNUM", 0, "\\fftypetxt0", "\\u8194\\'20" * 3) + "\\par }")
    return ("{\\rtf1\\ansi\\ansicpg1251\\uc1\\deff0\\deflang1049\\deflangfe1049"
            "{\\fonttbl{\\f0\\froman\\fcharset204\\fprq2 Times New Roman;}}"
            "{\\colortbl;\\red0\\green0\\blue0;}"
            "{\\stylesheet{\\ql \\f0\\fs24\\lang1049 \\snext0 Normal;}}"
            "{\\*\\rsidtbl \\rsid2}{\\info{\\title " + wtext("Заявление") + "}}\r\n"
            "\\paperw11906\\paperh16838\\margl1701\\margr850\\margt1134\\margb1134"
            "\\formshade\\sectd \\pgwsxn11906\\pghsxn16838" + header + "\r\n" + "\r\n".join(body) + "\r\n")


def main():
    os.makedirs(out, exist_ok=True)
    path = os.path.join(out, "forms-word.docx")
    fixtures.write_docx(path, document())
    with open(os.path.join(out, "forms-wordrtf.rtf"), "w", encoding="ascii") as f:
        f.write(word_rtf())
    header_docx(os.path.join(out, "forms-header.docx"))
    if "--no-office" in sys.argv:
        return
    with tempfile.TemporaryDirectory() as work:
        for fmt in ("odt:writer8", "rtf:Rich Text Format", "doc:MS Word 97"):
            subprocess.run(["soffice", "-env:UserInstallation=file://" + work + "/profile", "--headless",
                            "--convert-to", fmt, "--outdir", out, path], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["soffice", "-env:UserInstallation=file://" + work + "/profile", "--headless",
                        "--convert-to", "odt:writer8", "--outdir", out, os.path.join(out, "forms-header.docx")],
                       check=True, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
