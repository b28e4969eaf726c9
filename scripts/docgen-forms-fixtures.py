#!/usr/bin/env python3
"""Writes the form templates of tests/docgen/fixtures: forms-word.docx by hand
in the structures Word writes (legacy form fields with their bookmarks,
content controls of every kind, same-named and hidden bookmarks, a bookmark
around a long paragraph), and from it, with LibreOffice's own filters, what
LibreOffice makes of them: forms-word.odt, .rtf and .doc.

  scripts/docgen-forms-fixtures.py [--no-office]
"""
import os
import subprocess
import sys
import tempfile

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


def main():
    os.makedirs(out, exist_ok=True)
    path = os.path.join(out, "forms-word.docx")
    fixtures.write_docx(path, document())
    if "--no-office" in sys.argv:
        return
    with tempfile.TemporaryDirectory() as work:
        for fmt in ("odt:writer8", "rtf:Rich Text Format", "doc:MS Word 97"):
            subprocess.run(["soffice", "-env:UserInstallation=file://" + work + "/profile", "--headless",
                            "--convert-to", fmt, "--outdir", out, path], check=True, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
