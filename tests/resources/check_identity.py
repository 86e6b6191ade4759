#!/usr/bin/env python3
"""Checks of the executable's identity files (src/app/resources).

  check_identity.py icons RESOURCES_DIR
      The PNG renders are square 8-bit RGBA images of their sizes with a
      transparent corner, and velmora.ico holds exactly the five program icon
      PNGs, byte for byte.

  check_identity.py rc WINDRES OBJDUMP PREPROCESSOR RESOURCES_DIR INCLUDE_DIR
                       VERSION WORK_DIR
      velmora.rc compiles (velmora/Version.h found in INCLUDE_DIR) to a COFF
      object with a .rsrc section, and its compiled resources hold the
      MAINICON group of five 32-bit images, the version information of
      VERSION (major.minor.patch.tweak) and the manifest.

  check_identity.py install CMAKE GENERATOR CXX QT6_DIR APPSTREAMCLI
                            PROBE_DIR RESOURCES_DIR VERSION WORK_DIR
      A small program of VERSION built with velmora_add_identity() finds
      :/icons/velmora-window.png, and its installation puts the desktop entry,
      the AppStream metadata and the hicolor icons where desktops look.

Only the standard library is used. Every failed check is printed; the exit
status is 1 if any failed.
"""

import os
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
import zlib

APP_ID = "io.github.velmora.velmora"
PROGRAM_ICON_SIZES = [16, 24, 32, 48, 256]
WINDOW_ICON = "velmora-window-128.png"

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def read(path):
    with open(path, "rb") as f:
        return f.read()


# ---------------------------------------------------------------- PNG and ICO

def png_info(data):
    """Returns (width, height, bit depth, colour type, alpha of pixel 0,0)
    or None if data is not a PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    idat = b""
    pos = 8
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    # Whatever the row filter, the first pixel of the first row is stored as
    # is (every predictor is zero there), so no unfiltering is needed.
    raw = zlib.decompressobj().decompress(idat, 8)
    corner_alpha = raw[4] if depth == 8 and colour == 6 and len(raw) >= 5 else None
    return width, height, depth, colour, corner_alpha


def check_png(path, size):
    name = os.path.basename(path)
    info = png_info(read(path))
    if not check(info is not None, f"{name}: not a PNG file"):
        return
    width, height, depth, colour, corner_alpha = info
    check((width, height) == (size, size), f"{name}: {width}x{height}, expected {size}x{size}")
    check(depth == 8 and colour == 6,
          f"{name}: bit depth {depth}, colour type {colour}; expected 8-bit RGBA (6)")
    check(corner_alpha == 0, f"{name}: top left pixel is not transparent (alpha {corner_alpha})")


def check_icons(resources):
    icons = os.path.join(resources, "icons")
    pngs = {size: os.path.join(icons, f"velmora-{size}.png") for size in PROGRAM_ICON_SIZES}
    for size, path in pngs.items():
        check_png(path, size)
    check_png(os.path.join(icons, WINDOW_ICON), 128)

    ico = read(os.path.join(icons, "velmora.ico"))
    reserved, kind, count = struct.unpack("<HHH", ico[:6])
    check(reserved == 0 and kind == 1, "velmora.ico: not an icon file")
    if not check(count == len(PROGRAM_ICON_SIZES),
                 f"velmora.ico: {count} images, expected {len(PROGRAM_ICON_SIZES)}"):
        return
    sizes = []
    for i in range(count):
        w, h, _, _, planes, bits, length, offset = struct.unpack(
            "<BBBBHHII", ico[6 + 16 * i:22 + 16 * i])
        size = w or 256
        sizes.append(size)
        check(w == h, f"velmora.ico: image {i} is {w}x{h}")
        check(planes == 1 and bits == 32,
              f"velmora.ico: image {i} has {planes} planes of {bits} bits, expected 1 of 32")
        image = ico[offset:offset + length]
        check(len(image) == length, f"velmora.ico: image {i} runs past the end of the file")
        if size in pngs:
            check(image == read(pngs[size]),
                  f"velmora.ico: the {size} px image differs from velmora-{size}.png; "
                  "run icons/render-icons.sh")
    check(sorted(sizes) == PROGRAM_ICON_SIZES,
          f"velmora.ico: sizes {sorted(sizes)}, expected {PROGRAM_ICON_SIZES}")


# ------------------------------------------------------------ Windows resources

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def align4(n):
    return (n + 3) & ~3


def res_id(data, pos):
    """Reads a type or name field of a .res header: an ordinal or a string."""
    if struct.unpack("<H", data[pos:pos + 2])[0] == 0xFFFF:
        return struct.unpack("<H", data[pos + 2:pos + 4])[0], pos + 4
    end = pos
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[pos:end].decode("utf-16-le"), end + 2


def read_res(data):
    """Returns {(type, name): bytes} of a .res file (types and names are
    ordinals or upper-case strings)."""
    resources = {}
    pos = 0
    while pos + 8 <= len(data):
        size, header = struct.unpack("<II", data[pos:pos + 8])
        kind, p = res_id(data, pos + 8)
        name, p = res_id(data, p)
        if isinstance(name, str):
            name = name.upper()
        if size:  # the file starts with an empty entry
            resources[(kind, name)] = data[pos + header:pos + header + size]
        pos = align4(pos + header + size)
    return resources


def version_node(data, pos):
    """Parses one VS_VERSIONINFO node: returns (key, value bytes, children)."""
    length, value_length, text = struct.unpack("<HHH", data[pos:pos + 6])
    end = pos + length
    key_end = pos + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[pos + 6:key_end].decode("utf-16-le")
    value_pos = align4(key_end + 2)
    value_size = value_length * 2 if text else value_length
    value = data[value_pos:min(value_pos + value_size, end)]
    children = []
    child = align4(value_pos + value_size)
    while child < end:
        children.append(version_node(data, child))
        child = align4(child + struct.unpack("<H", data[child:child + 2])[0])
    return key, value, children


def version_numbers(version):
    """The two 32-bit halves of a VERSIONINFO version: major.minor, patch.tweak."""
    parts = [int(p) for p in version.split(".")] + [0, 0, 0]
    return (parts[0] << 16 | parts[1], parts[2] << 16 | parts[3])


def check_version(data, version):
    key, fixed, children = version_node(data, 0)
    check(key == "VS_VERSION_INFO", f"version: root key {key!r}")
    if check(len(fixed) == 52, "version: no fixed file information"):
        (signature, _, file_ms, file_ls, product_ms, product_ls, flags_mask, flags,
         os_, file_type, _, _, _) = struct.unpack("<13I", fixed)
        check(signature == 0xFEEF04BD, "version: bad fixed file information signature")
        check((file_ms, file_ls) == version_numbers(version),
              f"version: file version is {file_ms:#x}, {file_ls:#x}, not {version}")
        check((product_ms, product_ls) == version_numbers(version),
              f"version: product version is {product_ms:#x}, {product_ls:#x}, not {version}")
        check(flags_mask == 0x3F and flags == 0,
              f"version: flags {flags:#x} under mask {flags_mask:#x}, expected 0 under 0x3f")
        check(os_ == 0x4, f"version: file OS {os_:#x}, expected VOS__WINDOWS32 (0x4)")
        check(file_type == 0x1, f"version: file type {file_type:#x}, expected VFT_APP (0x1)")

    blocks = {k: c for k, _, c in children}
    tables = {k.upper(): c for k, _, c in blocks.get("StringFileInfo", [])}
    strings = {k: v.decode("utf-16-le").rstrip("\0") for k, v, _ in tables.get("040904E4", [])}
    check("040904E4" in tables, f"version: no string table 040904E4, found {sorted(tables)}")
    for name, expected in [("FileDescription", "velmora"), ("ProductName", "velmora"),
                           ("FileVersion", version), ("ProductVersion", version)]:
        check(strings.get(name) == expected,
              f"version: {name} is {strings.get(name)!r}, expected {expected!r}")
    translation = {k: v for k, v, _ in blocks.get("VarFileInfo", [])}.get("Translation")
    check(translation == struct.pack("<HH", 0x409, 1252),
          f"version: Translation is {translation!r}, expected 0x409, 1252")


def check_manifest(data, expected):
    check(data == expected, "manifest: the embedded manifest differs from velmora.manifest")
    try:
        root = ET.fromstring(data)
    except ET.ParseError as e:
        check(False, f"manifest: not well-formed XML: {e}")
        return
    v1, v3 = "{urn:schemas-microsoft-com:asm.v1}", "{urn:schemas-microsoft-com:asm.v3}"
    level = root.find(f"{v3}trustInfo/{v3}security/{v3}requestedPrivileges/{v3}requestedExecutionLevel")
    check(level is not None and level.get("level") == "asInvoker" and level.get("uiAccess") == "false",
          "manifest: execution level is not asInvoker without UI access")
    identity = root.find(f"{v1}dependency/{v1}dependentAssembly/{v1}assemblyIdentity")
    common_controls = {"type": "win32", "name": "Microsoft.Windows.Common-Controls",
                       "version": "6.0.0.0", "processorArchitecture": "*",
                       "publicKeyToken": "6595b64144ccf1df", "language": "*"}
    check(identity is not None and dict(identity.attrib) == common_controls,
          "manifest: no dependency on Common Controls 6.0.0.0")
    dpi = root.find(f"{v3}application/{v3}windowsSettings/"
                    "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware")
    check(dpi is not None and dpi.text == "True/PM", "manifest: dpiAware is not True/PM")
    compat = "{urn:schemas-microsoft-com:compatibility.v1}"
    ids = {e.get("Id") for e in root.iter(f"{compat}supportedOS")}
    check(ids == {"{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
                  "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                  "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"},
          f"manifest: supported systems {sorted(ids)}, expected Vista, 7, 8, 8.1 and 10")


def run(command, what, **kwargs):
    try:
        result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    except OSError as e:
        check(False, f"{what}: cannot run {command[0]}: {e.strerror}")
        return subprocess.CompletedProcess(command, 127, "", "")
    if not check(result.returncode == 0, f"{what} failed ({result.returncode}): {' '.join(command)}"):
        sys.stderr.write(result.stdout + result.stderr)
    return result


def check_rc(windres, objdump, preprocessor, resources, include, version, work):
    os.makedirs(work, exist_ok=True)
    rc = os.path.join(resources, "velmora.rc")
    # Started from elsewhere, windres must find the icon and manifest beside the script.
    compile_rc = [windres, f"--preprocessor={preprocessor}", "--preprocessor-arg=-E",
                  "--preprocessor-arg=-xc", "--preprocessor-arg=-DRC_INVOKED",
                  f"--include-dir={include}", "-i", rc]
    obj, res = os.path.join(work, "velmora.rc.obj"), os.path.join(work, "velmora.res")
    if run(compile_rc + ["-O", "coff", "-o", obj], "windres -O coff", cwd=work).returncode == 0:
        sections = run([objdump, "-h", obj], "objdump").stdout
        check(".rsrc" in sections, "the COFF object has no .rsrc section")
    if run(compile_rc + ["-O", "res", "-o", res], "windres -O res", cwd=work).returncode:
        return
    resources_found = read_res(read(res))

    group = resources_found.get((RT_GROUP_ICON, "MAINICON"))
    if check(group is not None, "no icon group MAINICON"):
        _, _, count = struct.unpack("<HHH", group[:6])
        sizes = []
        for i in range(count):
            w, _, _, _, _, bits, _, icon_id = struct.unpack("<BBBBHHIH", group[6 + 14 * i:20 + 14 * i])
            sizes.append(w or 256)
            check(bits == 32, f"MAINICON: the {w or 256} px image has {bits} bits per pixel")
            image = resources_found.get((RT_ICON, icon_id))
            info = png_info(image) if image else None
            check(info is not None and info[0] == (w or 256),
                  f"MAINICON: icon {icon_id} is missing or not a {w or 256} px PNG")
        check(sorted(sizes) == PROGRAM_ICON_SIZES,
              f"MAINICON: sizes {sorted(sizes)}, expected {PROGRAM_ICON_SIZES}")

    version_info = resources_found.get((RT_VERSION, 1))
    if check(version_info is not None, "no version information (VERSIONINFO 1)"):
        check_version(version_info, version)

    manifest = resources_found.get((RT_MANIFEST, 1))
    if check(manifest is not None, "no manifest (RT_MANIFEST 1)"):
        check_manifest(manifest, read(os.path.join(resources, "velmora.manifest")))


# ------------------------------------------------------------------ installation

def check_install(cmake, generator, cxx, qt6_dir, appstreamcli, probe, resources, version,
                  release_date, work):
    build, prefix = os.path.join(work, "build"), os.path.join(work, "prefix")
    shutil.rmtree(prefix, ignore_errors=True)
    steps = [
        ([cmake, "-S", probe, "-B", build, "-G", generator, f"-DCMAKE_CXX_COMPILER={cxx}",
          f"-DQt6_DIR={qt6_dir}", f"-DVELMORA_RESOURCES_DIR={resources}",
          f"-DVELMORA_VERSION={version}", f"-DVELMORA_RELEASE_DATE={release_date}",
          "-DCMAKE_INSTALL_PREFIX=/usr"], "configuring the probe"),
        ([cmake, "--build", build], "building the probe"),
        ([os.path.join(build, "identity_probe")], "the probe"),
        ([cmake, "--install", build, "--prefix", prefix], "installing the probe"),
    ]
    for command, what in steps:
        if run(command, what).returncode:
            return

    data = os.path.join(prefix, "share")
    desktop = os.path.join(data, "applications", f"{APP_ID}.desktop")
    metainfo = os.path.join(data, "metainfo", f"{APP_ID}.metainfo.xml")
    check(os.path.isfile(desktop), f"not installed: {desktop}")
    check(os.path.isfile(metainfo), f"not installed: {metainfo}")
    for size in PROGRAM_ICON_SIZES + [128]:
        icon = os.path.join(data, "icons", "hicolor", f"{size}x{size}", "apps", "velmora.png")
        if check(os.path.isfile(icon), f"not installed: {icon}"):
            info = png_info(read(icon))
            check(info is not None and info[0] == size, f"{icon}: not a {size} px PNG")
    if not failures:
        # Cross-checks the installed metadata: the launchable must name the
        # installed desktop entry.
        result = run([appstreamcli, "validate-tree", "--no-net", "--pedantic", prefix],
                     "appstreamcli validate-tree")
        check("Validation was successful" in result.stdout,
              "appstreamcli validate-tree reported issues:\n" + result.stdout)
        with open(desktop, encoding="utf-8") as f:
            keys = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        # validate-tree does not look up the desktop entry's icon.
        check(keys.get("Icon") == "velmora", f"the desktop entry names icon {keys.get('Icon')!r}")


def main(argv):
    commands = {"icons": (check_icons, 1), "rc": (check_rc, 7), "install": (check_install, 10)}
    if len(argv) < 2 or argv[1] not in commands or len(argv) - 2 != commands[argv[1]][1]:
        sys.stderr.write(__doc__)
        return 2
    function, _ = commands[argv[1]]
    function(*argv[2:])
    for message in failures:
        print(f"FAIL: {message}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
