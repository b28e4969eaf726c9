#!/usr/bin/env python3
"""Writes the text-reading templates of tests/docgen/fixtures, each body made of
what word processors put around text: text-word.docx by hand in Word's
structures (sections, content control blocks, custom XML, smart tags, tracked
insertions and deletions, hyperlinks, simple and complex fields, symbols, soft
hyphens, page breaks, nested tables), text-word.rtf by hand as Word writes RTF
(sections, list labels, optional hyphens, a header after a section break), and
text-sections.odt/.docx/.rtf made by LibreOffice from text-sections.fodt
(sections, nested ones, lists, a numbered heading, a table in a section).

  scripts/docgen-text-fixtures.py [--no-office]
"""
import os
import runpy
import subprocess
import sys
import tempfile
import types

fixtures = types.SimpleNamespace(**runpy.run_path(
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "docgen-fixtures.py")))
out = fixtures.out
W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
DATE = 'w:author="Автор" w:date="2024-01-01T00:00:00Z"'


def t(text):
    return '<w:r><w:t xml:space="preserve">%s</w:t></w:r>' % fixtures.escape(text)


def p(*items):
    return "<w:p>" + "".join(items) + "</w:p>"


def sect(kind):
    """The empty paragraph Word ends a section with."""
    return ('<w:p><w:pPr><w:sectPr><w:type w:val="%s"/><w:pgSz w:w="11906" w:h="16838"/>'
            '<w:pgMar w:top="1134" w:right="850" w:bottom="1134" w:left="1701" w:header="708" w:footer="708"'
            ' w:gutter="0"/></w:sectPr></w:pPr></w:p>' % kind)


def word_docx():
    body = [
        p(t("Раздел первый.")),
        sect("nextPage"),
        p(t("Раздел второй, "), '<w:r><w:br w:type="page"/></w:r>', t("после разрыва страницы.")),
        p(t("Разрыв в конце абзаца."), '<w:r><w:br w:type="page"/></w:r>'),
        '<w:sdt><w:sdtPr><w:id w:val="7"/></w:sdtPr><w:sdtContent>' + p(t("Блок элемента управления.")) +
        p(t("Его второй абзац.")) + '</w:sdtContent></w:sdt>',
        '<w:customXml w:element="заявка">' + p(t("Абзац в customXml.")) + '</w:customXml>',
        p(t("Город "), '<w:smartTag w:element="place">' + t("Алматы") + '</w:smartTag>', t(".")),
        p(t("Исправление: "), '<w:ins w:id="1" %s>' % DATE + t("вставлено") + '</w:ins>',
          '<w:del w:id="2" %s><w:r><w:delText xml:space="preserve"> удалено</w:delText></w:r></w:del>' % DATE, t(".")),
        p(t("Ссылка: "), '<w:hyperlink w:anchor="_top">' + t("наверх") + '</w:hyperlink>', t(", поле: "),
          '<w:fldSimple w:instr=" HYPERLINK &quot;http://example.kz/&quot; ">' + t("сайт") + '</w:fldSimple>',
          t(", сложное поле: "),
          '<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> HYPERLINK '
          '&quot;http://example.kz/a&quot; </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>',
          t("адрес"), '<w:r><w:fldChar w:fldCharType="end"/></w:r>', t(".")),
        p(t("Знак "), '<w:r><w:sym w:font="Wingdings" w:char="F0FC"/></w:r>', t(" и перенос"),
          '<w:r><w:softHyphen/></w:r>', t("слова.")),
        p('<w:r><w:t>Табуляция</w:t><w:tab/><w:t xml:space="preserve"> и пробел после неё.</w:t></w:r>'),
        sect("continuous"),
        '<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid><w:gridCol w:w="4000"/></w:tblGrid>'
        '<w:tr><w:tc><w:tcPr><w:tcW w:w="4000" w:type="dxa"/></w:tcPr>' + p(t("Ячейка")) +
        '<w:tbl><w:tblGrid><w:gridCol w:w="3000"/></w:tblGrid><w:tr><w:tc>' + p(t("Вложенная ячейка")) +
        '</w:tc></w:tr></w:tbl>' + p() + '</w:tc></w:tr></w:tbl>',
        p(t("Раздел третий, конец.")),
    ]
    fixtures.write_docx(os.path.join(out, "text-word.docx"),
                        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:document %s><w:body>%s'
                        '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr></w:body></w:document>'
                        % (W, "".join(body)))


# Text as Word writes it into RTF, the same encoder as the form fixtures'.
rtf = runpy.run_path(os.path.join(os.path.dirname(os.path.abspath(__file__)), "docgen-forms-fixtures.py"))["wtext"]


def word_rtf():
    par = "\\pard\\plain \\ql \\f0\\fs24\\lang1049 "
    item = "\\pard\\plain \\ql \\fi-360\\li720\\ls1\\ilvl0 \\f0\\fs24 {\\listtext\\pard\\plain \\f1 \\'b7\\tab}"
    body = [
        par + "{" + rtf("Раздел первый.") + "}\\par",
        "\\sect \\sectd \\sbknone{\\header \\pard\\plain \\ql \\f0\\fs20 {" + rtf("Колонтитул второго раздела.")
        + "}\\par }",
        par + "{" + rtf("Раздел второй.") + "}\\par",
        item + "{" + rtf("Первый пункт") + "}\\par",
        item + "{" + rtf("Второй пункт") + "}\\par",
        par + "{\\pntext\\pard\\plain 1.\\tab}{\\*\\pn \\pnlvlbody\\pndec\\pnstart1{\\pntxta .}}{"
        + rtf("Старая нумерация") + "}\\par",
        par + "{" + rtf("Пере") + "\\-" + rtf("нос и ") + "\\~" + rtf("неразрывный пробел.") + "}\\par",
        par + "{" + rtf("Конец второго раздела") + "}\\sect \\sectd \\sbkpage",
        par + "{" + rtf("Раздел третий.") + "}\\par",
        "\\trowd \\trgaph108\\cellx4500\\cellx9000\\pard\\plain \\intbl \\f0\\fs24 {" + rtf("Ячейка 1")
        + "}\\cell \\pard\\plain \\intbl {" + rtf("Ячейка 2") + "}\\cell \\pard\\plain \\intbl "
        "{\\trowd \\trgaph108\\cellx4500\\cellx9000\\row }",
        par + "{" + rtf("Конец.") + "}\\par }",
    ]
    doc = ("{\\rtf1\\ansi\\ansicpg1251\\uc1\\deff0\\deflang1049{\\fonttbl{\\f0\\froman\\fcharset204 Times New Roman;}"
           "{\\f1\\fnil\\fcharset2 Symbol;}}{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23"
           "\\leveljc0\\levelfollow0\\levelstartat1{\\leveltext\\'01\\u-3913 ?;}{\\levelnumbers;}\\f1\\fi-360\\li720}"
           "\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}"
           "\\paperw11906\\paperh16838\\sectd \\pgwsxn11906\\pghsxn16838\r\n" + "\r\n".join(body) + "\r\n")
    with open(os.path.join(out, "text-word.rtf"), "w", encoding="ascii") as f:
        f.write(doc)


def main():
    word_docx()
    word_rtf()
    if "--no-office" in sys.argv:
        return
    src = os.path.join(out, "text-sections.fodt")
    with tempfile.TemporaryDirectory() as work:
        for fmt in ("odt:writer8", "docx:MS Word 2007 XML", "rtf:Rich Text Format"):
            subprocess.run(["soffice", "-env:UserInstallation=file://" + work + "/profile", "--headless",
                            "--convert-to", fmt, "--outdir", out, src], check=True, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
