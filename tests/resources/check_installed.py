#!/usr/bin/env python3
"""The real program's installation, in a scratch prefix.

  check_installed.py install CMAKE BUILD_DIR PREFIX
      Installs the build into PREFIX (emptied first), as a packager does.

  check_installed.py check PREFIX DESKTOP_FILE_VALIDATE APPSTREAMCLI GROFF
      The installed tree has the programs, the launcher, the desktop entry,
      the AppStream metadata, the icons (the scalable one too), the manual
      pages and the licence; the desktop entry and the metadata pass their
      validators without a remark; the entry's command, icon and window class
      and the metadata's launchable, binaries, licence and version agree with
      what is installed (the version with velmora-newdb --version and the
      manual pages' headings); the manual pages format without a warning and
      velmora-newdb(1) documents every option its --help lists.

Only the standard library is used. Every failed check is printed; the exit
status is 1 if any failed.
"""

import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

APP_ID = "io.github.velmora.velmora"
ICON = "velmora"
ICON_SIZES = [16, 24, 32, 48, 128, 256]
PROGRAMS = ["velmora", "velmora-newdb", "velmora-import", "velmora-launcher"]
MAN_PAGES = ["velmora.1", "velmora-newdb.1", "velmora-import.1", "velmora-launcher.1"]
# A sentence each licence's text must hold, by its SPDX identifier.
LICENCE_TEXTS = {
    "MIT": ["MIT License",
            "Permission is hereby granted, free of charge, to any person obtaining a copy"],
}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(command, what, **kwargs):
    try:
        result = subprocess.run(command, capture_output=True, text=True, timeout=120, **kwargs)
    except OSError as e:
        check(False, "%s: cannot run %s: %s" % (what, command[0], e.strerror))
        return subprocess.CompletedProcess(command, 127, "", "")
    return result


def install(cmake, build, prefix):
    shutil.rmtree(prefix, ignore_errors=True)
    result = run([cmake, "--install", build, "--prefix", prefix], "cmake --install")
    if not check(result.returncode == 0, "installing failed (%d):\n%s%s"
                 % (result.returncode, result.stdout, result.stderr)):
        return


def desktop_keys(path):
    """The keys of the [Desktop Entry] group."""
    keys, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                keys[key] = value
    return keys


def check_tree(prefix):
    share = os.path.join(prefix, "share")
    paths = {
        "desktop": os.path.join(share, "applications", APP_ID + ".desktop"),
        "metainfo": os.path.join(share, "metainfo", APP_ID + ".metainfo.xml"),
        "licence": os.path.join(share, "doc", "velmora", "LICENSE"),
        "scalable": os.path.join(share, "icons", "hicolor", "scalable", "apps", ICON + ".svg"),
    }
    for program in PROGRAMS:
        path = os.path.join(prefix, "bin", program)
        check(os.path.isfile(path) and os.access(path, os.X_OK), "not installed as a program: " + path)
    for size in ICON_SIZES:
        path = os.path.join(share, "icons", "hicolor", "%dx%d" % (size, size), "apps", ICON + ".png")
        check(os.path.isfile(path), "not installed: " + path)
    for page in MAN_PAGES:
        path = os.path.join(share, "man", "man1", page)
        check(os.path.isfile(path), "not installed: " + path)
    for path in paths.values():
        check(os.path.isfile(path), "not installed: " + path)
    if os.path.isfile(paths["scalable"]):
        try:
            root = ET.parse(paths["scalable"]).getroot()
            check(root.tag == "{http://www.w3.org/2000/svg}svg",
                  "the scalable icon is not an SVG drawing (root %s)" % root.tag)
        except ET.ParseError as e:
            check(False, "the scalable icon is not well-formed XML: %s" % e)
    return paths


def check_validators(prefix, paths, desktop_file_validate, appstreamcli):
    result = run([desktop_file_validate, paths["desktop"]], "desktop-file-validate")
    check(result.returncode == 0 and not (result.stdout + result.stderr).strip(),
          "desktop-file-validate has remarks:\n" + result.stdout + result.stderr)
    result = run([appstreamcli, "validate", "--no-net", "--pedantic", paths["metainfo"]],
                 "appstreamcli validate")
    remarks = [line for line in result.stdout.splitlines() if re.match(r"^[EWIP]: ", line)]
    check(result.returncode == 0 and not remarks,
          "appstreamcli validate --pedantic has remarks:\n" + result.stdout + result.stderr)
    result = run([appstreamcli, "validate-tree", "--no-net", "--pedantic", prefix],
                 "appstreamcli validate-tree")
    check(result.returncode == 0 and "Validation was successful" in result.stdout,
          "appstreamcli validate-tree has remarks:\n" + result.stdout + result.stderr)


def check_agreement(prefix, paths):
    keys = desktop_keys(paths["desktop"])
    command = keys.get("Exec", "").split()
    if check(command, "the desktop entry has no Exec"):
        program = os.path.join(prefix, "bin", command[0])
        check(os.path.isfile(program) and os.access(program, os.X_OK),
              "the desktop entry runs %r, which is not installed in bin" % command[0])
        check(command[0] == "velmora-launcher",
              "the desktop entry runs %r, not the launcher that finds the database" % command[0])
    check(keys.get("Icon") == ICON, "the desktop entry names icon %r" % keys.get("Icon"))
    check(keys.get("StartupWMClass") == APP_ID,
          "the desktop entry's window class is %r, not %s" % (keys.get("StartupWMClass"), APP_ID))

    root = ET.parse(paths["metainfo"]).getroot()
    check(root.findtext("id") == APP_ID, "the metadata's id is %r" % root.findtext("id"))
    check(root.findtext("launchable") == APP_ID + ".desktop",
          "the metadata launches %r" % root.findtext("launchable"))
    for binary in root.iterfind("provides/binary"):
        path = os.path.join(prefix, "bin", binary.text)
        check(os.path.isfile(path), "the metadata provides %s, not installed" % binary.text)

    licence = root.findtext("project_license")
    wanted = LICENCE_TEXTS.get(licence)
    if check(wanted is not None, "no known text for the metadata's licence %r" % licence) \
            and os.path.isfile(paths["licence"]):
        with open(paths["licence"], encoding="utf-8") as f:
            text = f.read()
        for sentence in wanted:
            check(sentence in text, "the licence file is not the %s licence: lacks %r"
                  % (licence, sentence))

    newdb = os.path.join(prefix, "bin", "velmora-newdb")
    result = run([newdb, "--version"], "velmora-newdb --version")
    release = root.find("releases/release")
    version = release.get("version") if release is not None else None
    check(result.returncode == 0 and result.stdout == "velmora-newdb %s\n" % version,
          "velmora-newdb --version printed %r (status %d), expected the release %s"
          % (result.stdout, result.returncode, version))
    for page in ("velmora.1", "velmora-newdb.1"):
        path = os.path.join(prefix, "share", "man", "man1", page)
        if os.path.isfile(path):
            with open(path, encoding="utf-8") as f:
                heading = f.readline().strip()
            check('"velmora %s"' % version in heading,
                  "%s is headed %r, not with the release %s" % (page, heading, version))


def check_manuals(prefix, groff):
    man1 = os.path.abspath(os.path.join(prefix, "share", "man", "man1"))
    for page in MAN_PAGES:
        path = os.path.join(man1, page)
        if not os.path.isfile(path):
            continue
        # -ww: every warning; -z: format, print nothing; .so resolved from man1's parent;
        # -k -Tutf8: UTF-8 text (velmora-import(1)'s Russian captions) as man(1) shows it.
        result = run([groff, "-k", "-Tutf8", "-man", "-ww", "-z", "-I", os.path.dirname(man1),
                      path],
                     "groff " + page, cwd=os.path.dirname(man1))
        check(result.returncode == 0 and not result.stderr.strip(),
              "%s formats with warnings:\n%s" % (page, result.stderr))

    with open(os.path.join(man1, "velmora-newdb.1"), encoding="utf-8") as f:
        manual = f.read().replace("\\-", "-")
    result = run([os.path.join(prefix, "bin", "velmora-newdb"), "--help"], "velmora-newdb --help")
    options = sorted(set(re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", result.stdout)))
    check(options, "velmora-newdb --help lists no options")
    for option in options:
        check(option in manual, "velmora-newdb(1) does not document %s" % option)
    with open(os.path.join(man1, "velmora.1"), encoding="utf-8") as f:
        manual = f.read().replace("\\-", "-")
    for needed in ("velmora-launcher", "XDG_DATA_HOME", ".local/share/velmora", "velmora.mdb"):
        check(needed in manual, "velmora(1) does not mention %s" % needed)
    with open(os.path.join(man1, "velmora-launcher.1"), encoding="utf-8") as f:
        check(f.read().strip() == ".so man1/velmora.1",
              "velmora-launcher(1) is not the page of velmora(1)")


def main(argv):
    if len(argv) == 5 and argv[1] == "install":
        install(*argv[2:])
    elif len(argv) == 6 and argv[1] == "check":
        prefix, desktop_file_validate, appstreamcli, groff = argv[2:]
        paths = check_tree(prefix)
        if not failures:
            check_validators(prefix, paths, desktop_file_validate, appstreamcli)
            check_agreement(prefix, paths)
            check_manuals(prefix, groff)
    else:
        sys.stderr.write(__doc__)
        return 2
    for message in failures:
        print("FAIL: %s" % message)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
