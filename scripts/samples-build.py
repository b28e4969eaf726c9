#!/usr/bin/env python3
"""Builds the sample templates in data/firstrun/samples from their readable sources
in data/firstrun/samples/src (one .txt per template) and writes fields.tsv.

Source format, one paragraph per line:
  "# text"   a centred bold heading
  "> text"   a right-aligned line (addressee block)
  otherwise  a justified paragraph; a tab jumps to the right margin
  {NAME:example}  a bookmark named NAME; its text is the field's name (NAME up to
                  its first "_"), so field detection finds exactly the template's
                  fields; the example goes to fields.tsv
Every template becomes .docx; the leave application (RU) also .doc and the
contract (RU) also .rtf, converted by LibreOffice (soffice must be installed).
"""
import csv
import os
import re
import subprocess
import sys
import tempfile
import zipfile
from xml.sax.saxutils import escape, quoteattr

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "firstrun", "samples")
src = os.path.join(root, "src")
MARK = re.compile(r"\{([A-Za-z0-9_]+):([^}]*)\}")
EXTRA = {"Заявление на ежегодный отпуск (РУС)": "doc", "Договор возмездного оказания услуг (РУС)": "rtf"}


LANG = ["ru-RU"]


def run(text, bold=False, size=24):
    rpr = '<w:rPr><w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman" w:cs="Times New Roman"/>'
    rpr += ("<w:b/>" if bold else "") + '<w:sz w:val="%d"/><w:lang w:val="%s"/></w:rPr>' % (size, LANG[0])
    parts = text.split("\t")
    out = ""
    for i, p in enumerate(parts):
        if i:
            out += "<w:r>%s<w:tab/></w:r>" % rpr
        if p:
            out += '<w:r>%s<w:t xml:space="preserve">%s</w:t></w:r>' % (rpr, escape(p))
    return out


def paragraph(line, ids, fields):
    kind = "body"
    if line.startswith("# "):
        kind, line = "head", line[2:]
    elif line.startswith("> "):
        kind, line = "right", line[2:]
    jc = {"head": "center", "right": "right", "body": "both"}[kind]
    ppr = '<w:pPr><w:tabs><w:tab w:val="right" w:pos="9350"/></w:tabs><w:spacing w:after="%d"/><w:jc w:val="%s"/>' % (
        120 if kind != "right" else 0, jc)
    ppr += "" if kind != "body" or "\t" in line else '<w:ind w:firstLine="709"/>'
    ppr += "</w:pPr>"
    bold, size = kind == "head", 28 if kind == "head" else 24
    x, pos = "<w:p>" + ppr, 0
    for m in MARK.finditer(line):
        x += run(line[pos:m.start()], bold, size)
        name, example = m.group(1), m.group(2)
        i = len(ids)
        ids.append(name)
        fields.append((name, example))
        x += '<w:bookmarkStart w:id="%d" w:name=%s/>' % (i, quoteattr(name))
        x += run(name.split("_")[0], bold, size)
        x += '<w:bookmarkEnd w:id="%d"/>' % i
        pos = m.end()
    x += run(line[pos:], bold, size)
    return x + "</w:p>"


def docx(lines, path):
    ids, fields = [], []
    body = "".join(paragraph(l, ids, fields) for l in lines)
    doc = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
           '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>' + body +
           '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1134" w:right="850" w:bottom="1134" '
           'w:left="1701" w:header="708" w:footer="708" w:gutter="0"/></w:sectPr></w:body></w:document>')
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
    # Fixed timestamps keep the files identical from one build to the next.
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in (("[Content_Types].xml", ct), ("_rels/.rels", rels), ("word/document.xml", doc)):
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    return fields


def main():
    # Each field is described in the language of the template it belongs to.
    desc = {1: {}, 2: {}}
    with open(os.path.join(src, "descriptions.tsv"), encoding="utf-8") as f:
        for row in csv.DictReader(f, delimiter="\t"):
            desc[1][row["FIELD_NAME"]] = row["FIELD_NAME_TEXT"]
            desc[2][row["FIELD_NAME"]] = row["FIELD_NAME_TEXT_KAZ"]
    rows = []
    for name in sorted(os.listdir(src)):
        if not name.endswith(".txt"):
            continue
        stem = name[:-4]
        with open(os.path.join(src, name), encoding="utf-8") as f:
            lines = [l.rstrip("\n") for l in f if l.strip()]
        files = [stem + ".docx"]
        LANG[0] = "kk-KZ" if stem.endswith("(КАЗ)") else "ru-RU"
        fields = docx(lines, os.path.join(root, stem + ".docx"))
        if stem in EXTRA:
            ext = EXTRA[stem]
            with tempfile.TemporaryDirectory() as profile:
                subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                                "--convert-to", ext, "--outdir", root, os.path.join(root, stem + ".docx")],
                               check=True, stdout=subprocess.DEVNULL)
            files.append(stem + "." + ext)
        lang = 2 if stem.endswith("(КАЗ)") else 1
        seen = set()
        for field, example in fields:
            # A bookmark designates the field named by its name up to the
            # first "_", so field names themselves never hold one.
            fname = field.split("_")[0]
            if fname not in desc[lang]:
                sys.exit("no description for field %s in %s" % (field, name))
            if fname in seen:
                continue
            seen.add(fname)
            for fl in files:
                rows.append((fl, stem, lang, fname, desc[lang][fname], example))
    with open(os.path.join(root, "fields.tsv"), "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f, delimiter="\t", lineterminator="\n")
        w.writerow(["FILE", "TEMPLATE_NAME", "DOC_LANG", "FIELD_NAME", "FIELD_NAME_TEXT", "FIELD_TEXT_PRIMER"])
        w.writerows(rows)


if __name__ == "__main__":
    main()
