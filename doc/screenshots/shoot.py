#!/usr/bin/env python3
"""Drives the real velmora on a demo database through the README's first
steps and grabs the windows it shows there, into --out:

  main.png     the main window, the first student on "О студенте";
  addstud.png  the add-student dialog: a student typed, one parent staged
               in the grid with "Добавить ", a second one typed;
  reports.png  the reports window showing the class list's first page;
  events.png   the events dialog with a new event typed;
  import.png   the import window over a class list saved by Russian Excel,
               one row without a name marked, before anything is written.

Each step is checked in the file before the next picture, so a picture never
shows what the program did not do. It reuses the end-to-end tests' display
and input helpers (tests/app/e2e.py); it is not a test. Started by make.sh.
"""

import argparse
import contextlib
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "app"))
from e2e import (WAIT, Display, Failure, click, log_in, no_error_box, press,  # noqa: E402
                 press_keys, type_text, wait_for_any, wait_gone, window_size)

TAHOMA = ("/usr/share/wine/fonts/tahoma.ttf", "/usr/share/fonts/truetype/wine/tahoma.ttf")

# Points in the windows' client areas, from their layouts (src/app/*.ui); the
# main window's lie below its menu bar.
MAIN_BB_ADD = (50, 13)
MAIN_BB_EVENT = (436, 13)
MAIN_BB_REPORTS = (690, 13)
MAIN_TAB_STUDENT = (245, 43)
ADD_SURNAME_S = (206, 36)
ADD_SURNAME_P = (436, 36)
ADD_STATUS = (690, 111)
ADD_BB_ADD_P = (727, 154)         # "Добавить " under the parent's boxes
ADD_BIT_BTN1 = (639, 389)         # "Добавить": saves the student
ADD_BIT_BTN2 = (739, 389)         # "Отмена": hides the dialog
EVENT_TITLE = (164, 18)
EVENT_BB_ADD = (52, 211)
REPORTS_FIRST = (60, 14)          # "Список класса" in the list of reports
REPORTS_PREVIEW = (103, 118)

STUDENT = ["Новиков", "Никита", "Николаевич", "+7 900 111-22-33", "4,8", "Школа № 12",
           "г. Тверь, ул. Лесная, 5", "Полная", "Не женат", "01.09.2026"]
PARENTS = [["Новикова", "Нина", "Петровна", "+7 900 222-33-44", "Работает до 19:00", "1"],
           ["Новиков", "Николай", "Иванович", "+7 900 333-44-55", "", "2"]]
EVENT = ["Экскурсия в музей", "20.05.2026", "Краеведческий музей", "Отзывы собраны"]
MAIN_MENU_FILE = (18, 10)         # "Файл" in the menu bar
# A class list as the school office hands it out, in Windows-1251.
CLASS_SHEET = [
    "ФИО;Дата зачисления;Телефон;ФИО матери;Телефон матери;ФИО отца",
    "Белова Вера Андреевна;01.09.2026;+7 900 400-00-01;Белова Ирина Олеговна;"
    "+7 900 500-00-01;Белов Андрей Петрович",
    "Гусев Артём Ильич;01.09.2026;+7 900 400-00-02;Гусева Анна Сергеевна;+7 900 500-00-02;",
    "Дроздова;01.09.2026;;Дроздова Нина Павловна;+7 900 500-00-03;",
    "Ершов Лев Маркович;01.09.2026;+7 900 400-00-04;;;Ершов Марк Львович",
]


def count(database, sql, *args):
    with contextlib.closing(sqlite3.connect("file:%s?mode=ro" % database, uri=True)) as db:
        return db.execute(sql, args).fetchone()[0]


def wait_until(what, condition):
    deadline = time.monotonic() + WAIT
    while not condition():
        if time.monotonic() > deadline:
            raise Failure("not done within %.0f s: %s" % (WAIT, what))
        time.sleep(0.1)


def type_fields(display, values):
    """Types the values into the focused box and the ones Tab leads to."""
    for n, value in enumerate(values):
        if n:
            press_keys(display, "Tab")
        if value:
            type_text(display, value)


def raise_window(display, wid):
    """Puts the window above the others: there is no window manager to keep
    their order, and a click goes to whichever window is on top."""
    subprocess.run(["xdotool", "windowraise", wid], env=display.env(), check=True,
                   timeout=WAIT)
    time.sleep(0.7)  # the raise exposes the window: let its repaint land


class Camera:
    def __init__(self, display, out):
        self.display, self.out = display, out

    def grab(self, wid, name):
        """The window as it is on the screen, raised first, made small."""
        raise_window(self.display, wid)
        path = os.path.join(self.out, name)
        subprocess.run(["import", "-window", wid, path], env=self.display.env(), check=True,
                       capture_output=True, timeout=WAIT)
        subprocess.run(["pngquant", "--force", "--strip", "--speed", "1", "--quality", "60-90",
                        "--output", path, path], check=True, timeout=WAIT)
        print("%s: %d bytes" % (path, os.path.getsize(path)))


def shoot(display, program, database, camera):
    main = log_in(display, program)
    _, height = window_size(display, main)
    menu = height - 438  # the main window's client area lies below its menu bar

    def on_main(x, y):
        return x, menu + y

    time.sleep(0.5)
    click(display, main, *on_main(*MAIN_TAB_STUDENT))
    camera.grab(main, "main.png")

    # A student with two parents: the first staged with "Добавить ", the
    # second still in the parent's boxes, which "Добавить" saves too.
    students = count(database, "SELECT count(*) FROM Student")
    click(display, main, *on_main(*MAIN_BB_ADD))
    _, dialog = wait_for_any(display, program, ["fAddStud"])
    click(display, dialog, *ADD_SURNAME_S)
    type_fields(display, STUDENT)
    for n, parent in enumerate(PARENTS):
        click(display, dialog, *ADD_SURNAME_P)
        type_fields(display, parent[:5])
        click(display, dialog, *ADD_STATUS)
        type_text(display, parent[5])
        press_keys(display, "End")  # takes the completed status
        if n == 0:
            click(display, dialog, *ADD_BB_ADD_P)
    no_error_box(display, "typing a student")
    camera.grab(dialog, "addstud.png")
    click(display, dialog, *ADD_BIT_BTN1)
    wait_until("the student saved",
               lambda: count(database, "SELECT count(*) FROM Student") == students + 1)
    wait_until("both parents saved",
               lambda: count(database, "SELECT count(*) FROM Parents WHERE ID_stud = "
                                       "(SELECT max(ID) FROM Student)") == 2)
    no_error_box(display, "saving the student")
    click(display, dialog, *ADD_BIT_BTN2)
    wait_gone(display, "fAddStud", dialog)

    # The class list, with the new student among the others. Shown before
    # the event is entered: the events dialog then holds a new empty event,
    # which the reports window names among the rows not yet saved.
    click(display, main, *on_main(*MAIN_BB_REPORTS))
    _, reports = wait_for_any(display, program, ["Отчеты"])
    click(display, reports, *REPORTS_FIRST)
    click(display, reports, *REPORTS_PREVIEW)
    time.sleep(1.5)
    no_error_box(display, "the preview")
    camera.grab(reports, "reports.png")

    # An event: its title, date, description and result typed, the second
    # status chosen with Down on the closed box.
    raise_window(display, main)
    click(display, main, *on_main(*MAIN_BB_EVENT))
    _, events = wait_for_any(display, program, ["Мероприятия"])
    click(display, events, *EVENT_TITLE)
    type_fields(display, EVENT)
    press_keys(display, "Tab", "Down", "Down")
    camera.grab(events, "events.png")
    click(display, events, *EVENT_BB_ADD)
    wait_gone(display, "Мероприятия", events)
    wait_until("the event saved",
               lambda: count(database, "SELECT count(*) FROM Event WHERE Title = ?", EVENT[0]))
    no_error_box(display, "saving the event")

    # The import window over a class list, nothing written yet.
    sheet = os.path.join(os.path.dirname(database), "7Б.csv")
    with open(sheet, "wb") as f:
        f.write(("\r\n".join(CLASS_SHEET) + "\r\n").encode("cp1251"))
    raise_window(display, main)
    click(display, main, *MAIN_MENU_FILE)
    time.sleep(0.3)
    press_keys(display, "Down", "Return")
    _, window = wait_for_any(display, program, ["Импорт из таблицы"])
    press(display, window, "space")
    _, dialog = wait_for_any(display, program, ["Выбрать таблицу"])
    press(display, dialog, "ctrl+a")
    type_text(display, sheet)
    press(display, dialog, "Return")
    wait_gone(display, "Выбрать таблицу", dialog)
    time.sleep(1)
    no_error_box(display, "reading the class list")
    camera.grab(window, "import.png")

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--velmora", required=True)
    parser.add_argument("--newdb", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    args.velmora, args.newdb = os.path.abspath(args.velmora), os.path.abspath(args.newdb)
    for tool in ("Xvfb", "xdotool", "import", "pngquant"):
        if not shutil.which(tool):
            print("%s is not installed (scripts/deps.sh installs it)" % tool, file=sys.stderr)
            return 1
    # The program takes Tahoma from Wine's fonts when the system has none;
    # without it the pictures would show a substitute.
    if not any(os.path.exists(path) for path in TAHOMA):
        print("Tahoma is missing: install fonts-wine (scripts/deps.sh does)", file=sys.stderr)
        return 1
    os.makedirs(args.out, exist_ok=True)

    folder = tempfile.mkdtemp(prefix="velmora-screenshots-")
    database = os.path.join(folder, "velmora.mdb")
    display = program = None
    try:
        subprocess.run([args.newdb, database, "--demo"], check=True, timeout=120,
                       capture_output=True)
        display = Display()  # a fixed 1280 x 1024 screen
        env = display.env()
        env.update(LANG="ru_RU.UTF-8", LC_ALL="ru_RU.UTF-8", QT_FONT_DPI="96")
        for name in ("QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_STYLE_OVERRIDE"):
            env.pop(name, None)
        with open(os.path.join(folder, "velmora.log"), "ab") as log:
            program = subprocess.Popen([args.velmora], cwd=folder, env=env,
                                       stdin=subprocess.DEVNULL, stdout=log,
                                       stderr=subprocess.STDOUT)
        shoot(display, program, database, Camera(display, args.out))
        return 0
    except (Failure, subprocess.SubprocessError, OSError) as failure:
        print("screenshots failed: %s" % failure, file=sys.stderr)
        return 1
    finally:
        if program is not None and program.poll() is None:
            program.kill()
            program.wait()
        if display is not None:
            display.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
