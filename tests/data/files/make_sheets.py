#!/usr/bin/python3
"""Makes the spreadsheets that tst_sheet reads, in this folder.

Two independent writers make the workbooks: python3-openpyxl, and LibreOffice
(soffice --headless, from the Debian package libreoffice-calc-nogui), which
converts openpyxl's workbook into its own .xlsx and .ods and writes a CSV in
Windows-1251. The CSV files of each encoding and delimiter, and the damaged
and foreign files, are written byte by byte here. The files made are
committed; neither writer is needed to build or run the tests.

Run from anywhere: /usr/bin/python3 tests/data/files/make_sheets.py
"""

import datetime
import io
import re
import os
import shutil
import subprocess
import tempfile
import zipfile

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904

HERE = os.path.dirname(os.path.abspath(__file__))


def path(name):
    return os.path.join(HERE, name)


# The class sheet every workbook holds as its second sheet, "Класс 5А".
HEADER = ["Фамилия", "Имя", "Отчество", "Дата рождения", "Телефон", "Средний балл", "Адрес"]
CLASS = [
    ["Иванов", "Пётр", "Сергеевич", datetime.date(2013, 9, 1), "+7 916 123-45-67", 4.5,
     "г. Москва,\nул. Ленина, д. 1"],
    ["Смирнова", "Анна", None, datetime.date(2014, 2, 28), 79161234567, 5, None],
]
# Then an empty row, then three equal rows (LibreOffice writes them once
# with a count) whose last cells are equal too, then a row with a gap.
EQUAL_ROW = ["Ёлкин", "Олег", "Олегович", None, "нет", "нет", "нет"]


def make_openpyxl(name, epoch=None):
    book = openpyxl.Workbook()
    if epoch is not None:
        book.epoch = epoch
    notes = book.active
    notes.title = "Пояснения"
    notes.append(["Список класса на 1 сентября"])
    sheet = book.create_sheet("Класс 5А")
    sheet.append(HEADER)
    for row in CLASS:
        sheet.append(row)
    sheet.append([])
    for _ in range(3):
        sheet.append(EQUAL_ROW)
    sheet.append(["Яковлев", None, None, None, None, None, "д. 7,  кв. 2"])
    # One date in the built-in format 14, one in a format of the file's own.
    sheet["D2"].number_format = "mm-dd-yy"
    sheet["D3"].number_format = "DD.MM.YYYY"
    book.save(path(name))


def libreoffice(source, target_name, filter_name):
    """Converts `source` with LibreOffice into `target_name` in this folder."""
    with tempfile.TemporaryDirectory() as out, tempfile.TemporaryDirectory() as profile:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                        "--convert-to", filter_name, "--outdir", out, source],
                       check=True, stdout=subprocess.DEVNULL, timeout=300)
        made = os.path.join(out, os.listdir(out)[0])
        shutil.move(made, path(target_name))


def collapse_equal_rows(source, target_name):
    """Writes `source` with its equal neighbouring rows as one row with a
    count (table:number-rows-repeated), as LibreOffice writes rows that are
    equal in their styles too."""
    with zipfile.ZipFile(source) as z:
        parts = [(info, z.read(info)) for info in z.infolist()]
    with zipfile.ZipFile(path(target_name), "w") as out:
        for info, data in parts:
            if info.filename == "content.xml":
                text = data.decode("utf-8")
                rows = re.findall(r"<table:table-row[^>]*>.*?</table:table-row>", text)
                for row in rows:
                    if text.count(row) == 3 and "Ёлкин" in row:
                        repeated = row.replace("<table:table-row ",
                                               '<table:table-row table:number-rows-repeated="3" ', 1)
                        text = text.replace(row * 3, repeated)
                data = text.encode("utf-8")
            out.writestr(info, data)


def write(name, data):
    with open(path(name), "wb") as f:
        f.write(data)


def zip_of(parts, compression=zipfile.ZIP_DEFLATED):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", compression) as z:
        for part, data in parts:
            z.writestr(part, data)
    return buffer.getvalue()


def main():
    make_openpyxl("openpyxl.xlsx")
    make_openpyxl("openpyxl-1904.xlsx", CALENDAR_MAC_1904)
    libreoffice(path("openpyxl.xlsx"), "libreoffice.xlsx", "xlsx:Calc MS Excel 2007 XML")
    libreoffice(path("openpyxl.xlsx"), "libreoffice.ods", "ods")
    collapse_equal_rows(path("libreoffice.ods"), "repeated-rows.ods")

    # CSV: the same rows in each encoding and with each delimiter.
    rows = [["Фамилия", "Имя", "Адрес"],
            ["Иванов", "Пётр", "г. Москва,\r\nул. \"Ленина\""],
            ["", "", ""],
            ["Смирнова", "Анна", "4,5"]]

    def csv(delimiter, line_end="\r\n"):
        def cell(text):
            if any(c in text for c in (delimiter, "\"", "\r", "\n")):
                return "\"" + text.replace("\"", "\"\"") + "\""
            return text
        return "".join(delimiter.join(cell(c) for c in row) + line_end for row in rows)

    write("utf8-bom-semicolon.csv", b"\xef\xbb\xbf" + csv(";").encode("utf-8"))
    write("utf8-comma.csv", csv(",", "\n").encode("utf-8"))
    write("utf8-tab.csv", csv("\t").encode("utf-8"))
    write("cp1251-semicolon.csv", csv(";").encode("cp1251"))
    libreoffice(path("openpyxl.xlsx"), "libreoffice-cp1251.csv",
                "csv:Text - txt - csv (StarCalc):59,34,34,1,,0,false,true,false,false,false,2")
    write("unclosed-quote.csv", "Фамилия;Имя\nИванов;\"Пётр\n".encode("utf-8"))

    # Files that are damaged or no spreadsheet.
    good = open(path("libreoffice.xlsx"), "rb").read()
    write("truncated.xlsx", good[: len(good) // 2])
    write("empty.xlsx", b"")
    damaged = bytearray(good)
    with zipfile.ZipFile(io.BytesIO(good)) as z:
        info = z.getinfo("xl/worksheets/sheet2.xml")
    # Into the middle of the sheet's packed data, past its local header.
    offset = info.header_offset
    start = offset + 30 + int.from_bytes(good[offset + 26:offset + 28], "little") \
        + int.from_bytes(good[offset + 28:offset + 30], "little")
    for i in range(start + 20, start + 60):
        damaged[i] ^= 0x5A
    write("damaged.xlsx", bytes(damaged))
    write("no-workbook.xlsx", zip_of([("readme.txt", "Не таблица".encode("utf-8"))]))
    write("not-well-formed.xlsx", zip_of([("xl/workbook.xml", b"<workbook><sheets><sheet")]))
    # A part that unpacks to 300 MB, packed into a few hundred bytes.
    bomb = io.BytesIO()
    with zipfile.ZipFile(bomb, "w", zipfile.ZIP_BZIP2) as z:
        z.writestr("xl/workbook.xml",
                   '<workbook xmlns:r="urn:r"><sheets><sheet name="Лист1" r:id="rId1"/>'
                   '</sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<Relationships><Relationship Id="rId1" Type="urn:r/worksheet" '
                   'Target="worksheets/sheet1.xml"/></Relationships>')
        with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as part:
            chunk = b" " * (1 << 20)
            for _ in range(300):
                part.write(chunk)
    write("bomb.xlsx", bomb.getvalue())
    libreoffice(path("utf8-comma.csv"), "document.pdf", "pdf")
    os.replace(path("document.pdf"), path("pdf-renamed.xlsx"))


if __name__ == "__main__":
    main()
