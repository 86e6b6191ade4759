#!/usr/bin/env python3
"""The reports window of the real velmora executable on a private Xvfb
display, driven as a user would with xdotool.

Cases:
  preview   a demo database: "Отчеты" opened from the main window, the class
            list previewed with "Просмотр" (the page is drawn: the preview
            turns from grey to a white page), then saved with "Сохранить в
            PDF…" and "Сохранить в CSV…", the path typed into the save
            dialog each time. The PDF holds the title and every student's
            surname; the CSV reads back with one row per student under the
            column titles. The program then ends cleanly.
"""

import contextlib
import csv
import os
import shutil
import sqlite3
import subprocess
import sys
import time

from e2e import (ERROR_BOX, WAIT, Failure, click, close_main_and_expect_exit, log_in, main,
                 press, run, type_text, visible_windows, wait_for_any, wait_gone, window_size)

REPORTS = "Отчеты"
SAVE_PDF = "Сохранить отчёт в PDF"
SAVE_CSV = "Сохранить отчёт в CSV"

# Positions from the windows' layouts, in pixels of the client areas.
MAIN_REPORTS = (690, 13)        # BBreports (637, 1, 107 x 25), below the menu bar
PREVIEW_BUTTON = (103, 118)     # BBPreview (8, 106, 190 x 25)
PDF_BUTTON = (103, 180)         # BBPdf (8, 168, 190 x 25)
CSV_BUTTON = (103, 211)         # BBCsv (8, 199, 190 x 25)
PREVIEW_AREA = (206, 39, 746, 633)  # Preview1


def mean_brightness(display, wid, area, folder):
    """The mean brightness (0 to 1) of an area of a window, by ImageMagick."""
    x, y, w, h = area
    shot = os.path.join(folder, "window.png")
    result = run(display, "import", "-window", wid, shot)
    if result.returncode != 0:
        raise Failure("import could not take the window: %s" % result.stderr)
    result = run(display, "convert", shot, "-crop", "%dx%d+%d+%d" % (w, h, x, y),
                 "-colorspace", "Gray", "-format", "%[fx:mean]", "info:")
    if result.returncode != 0:
        raise Failure("convert failed: %s" % result.stderr)
    return float(result.stdout)


def students(database):
    with contextlib.closing(sqlite3.connect("file:%s?mode=ro" % database, uri=True)) as db:
        return [row for row in db.execute("SELECT Surnames, NameST FROM Student")]


def save_through_dialog(session, program, window, button, title, path):
    """Presses `button`, types `path` into the save dialog titled `title` and
    waits until the file is there and the dialog gone."""
    display = session.display
    click(display, window, *button)
    found, dialog = wait_for_any(display, program, [title, ERROR_BOX])
    if found != title:
        raise Failure("an error box came instead of the save dialog")
    # The name box has the focus with the suggested name in it.
    press(display, dialog, "ctrl+a")
    type_text(display, path)
    press(display, dialog, "Return")
    wait_gone(display, title, dialog)
    deadline = time.monotonic() + WAIT
    while not os.path.exists(path):
        if visible_windows(display, ERROR_BOX):
            raise Failure("an error box is open after saving %s" % path)
        if time.monotonic() > deadline:
            raise Failure("%s was not written within %.0f s" % (path, WAIT))
        time.sleep(0.1)


def case_preview(session, program):
    display, args = session.display, session.args
    for tool in ("pdftotext", "import", "convert"):
        if not shutil.which(tool):
            raise Failure("%s is not installed (scripts/deps.sh installs it)" % tool)
    group = students(session.database)

    main_window = log_in(display, program)
    width, height = window_size(display, main_window)
    menu = height - 438
    click(display, main_window, MAIN_REPORTS[0], menu + MAIN_REPORTS[1])
    title, reports = wait_for_any(display, program, [REPORTS, ERROR_BOX])
    if title != REPORTS:
        raise Failure("an error box came instead of the reports window")
    time.sleep(0.5)
    before = mean_brightness(display, reports, PREVIEW_AREA, session.folder)

    # The class list is the report chosen when the window opens.
    click(display, reports, *PREVIEW_BUTTON)
    deadline = time.monotonic() + WAIT
    while True:
        after = mean_brightness(display, reports, PREVIEW_AREA, session.folder)
        if after > before + 0.15:
            break
        if visible_windows(display, ERROR_BOX):
            raise Failure("an error box came instead of the preview")
        if time.monotonic() > deadline:
            raise Failure("the preview shows no page (brightness %.2f, before %.2f)"
                          % (after, before))
        time.sleep(0.2)

    pdf = os.path.join(session.folder, "class-list.pdf")
    save_through_dialog(session, program, reports, PDF_BUTTON, SAVE_PDF, pdf)
    text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True,
                          timeout=WAIT).stdout.decode()
    if "Список класса" not in text:
        raise Failure("the PDF does not hold the report's title")
    missing = [surname for surname, _ in group if surname not in text]
    if missing:
        raise Failure("the PDF lacks the students %s" % ", ".join(missing))

    table = os.path.join(session.folder, "class-list.csv")
    save_through_dialog(session, program, reports, CSV_BUTTON, SAVE_CSV, table)
    with open(table, "rb") as f:
        raw = f.read()
    if not raw.startswith(b"\xef\xbb\xbf"):
        raise Failure("the CSV has no byte order mark")
    rows = list(csv.reader(raw.decode("utf-8-sig").splitlines(True)))
    if rows[0][:4] != ["№", "Фамилия", "Имя", "Отчество"]:
        raise Failure("the CSV's titles are %s" % rows[0])
    if sorted((r[1], r[2]) for r in rows[1:]) != sorted(group):
        raise Failure("the CSV's students differ from the database's")
    if [r[0] for r in rows[1:]] != [str(n) for n in range(1, len(group) + 1)]:
        raise Failure("the CSV's rows are not numbered in order")

    close_main_and_expect_exit(display, program, args.xclose)


CASES = {"preview": case_preview}


if __name__ == "__main__":
    sys.exit(main(CASES))
