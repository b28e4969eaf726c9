#!/usr/bin/python3
"""Writes tests/docgen/fixtures/forms-password.doc: forms-word.docx saved by
LibreOffice as Word 97 with a password (Word 97's own encryption), as a user
who protects a template makes one. Needs python3-uno (Debian's own python3).

  scripts/docgen-password-fixture.py
"""
import os
import subprocess
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "docgen", "fixtures")


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


def main():
    with tempfile.TemporaryDirectory() as work:
        pipe = "vornexdoc_fixture_%d" % os.getpid()
        args = ["soffice", "-env:UserInstallation=file://" + work + "/profile", "--headless", "--norestore",
                "--accept=pipe,name=%s;urp;" % pipe]
        office = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        resolver = uno.getComponentContext().ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", uno.getComponentContext())
        ctx = None
        for _ in range(300):
            if office.poll() is not None:  # a fresh profile asks for one restart
                office = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except Exception:
                time.sleep(0.2)
        if ctx is None:
            raise SystemExit("LibreOffice did not answer")
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        src = uno.systemPathToFileUrl(os.path.abspath(os.path.join(out, "forms-word.docx")))
        doc = desktop.loadComponentFromURL(src, "_blank", 0, (prop("Hidden", True),))
        dst = uno.systemPathToFileUrl(os.path.abspath(os.path.join(out, "forms-password.doc")))
        doc.storeToURL(dst, (prop("FilterName", "MS Word 97"), prop("Password", "секрет")))
        doc.close(True)
        try:
            desktop.terminate()
        except Exception:
            pass  # the bridge goes down with the office
        office.wait()


if __name__ == "__main__":
    main()
