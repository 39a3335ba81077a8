#!/usr/bin/env python3
"""Writes the demo simulator installation: a Wine-prefix-shaped folder that
Brelvan and Lumvex find through WINEPREFIX.

usage: make_demo.py OUTDIR

OUTDIR/wineprefix/
  system.reg, user.reg        the simulator's key ("SetupPath") and the user's
                              profile folders, fixed so any login name works
  dosdevices/c: -> ../drive_c
  drive_c/Program Files/Lockheed Martin/Prepar3D v4/
    Prepar3d.exe              version resource 4.5.14.28014
    ShadersHLSL/              the ten managed shader files of that version class
    SimObjects/Airplanes/...  two aircraft with model.cfg, models and textures
  drive_c/AddOns/VexaSeaplane one add-on package, listed in add-ons.cfg
  drive_c/users/demo/AppData/Local/Lockheed Martin/Prepar3D v4/Shaders/
                              the shader cache, a few compiled-looking files

The output is rebuilt from nothing on every run and is the same every time.
"""
import os
import shutil
import struct
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "fixtures")
sys.path.insert(0, os.path.join(FIXTURES, "platform"))
sys.path.insert(0, os.path.join(FIXTURES, "model"))
sys.path.insert(0, os.path.join(FIXTURES, "simulator"))
import make_pe  # noqa: E402
import make_models  # noqa: E402
from make_simulator import cfg, reg_escape, write  # noqa: E402

VERSION = (4, 5, 14, 28014)
VERSION_CLASS = "p3d43_0"  # the corpus folder that matches VERSION
USER = "demo"
SETUP = "C:\\Program Files\\Lockheed Martin\\Prepar3D v4\\"
CRLF = "\r\n"


def reg_file(header, keys):
    lines = ["WINE REGISTRY Version 2", ";; All keys relative to " + header, "", "#arch=win64", ""]
    for key, values in keys:
        lines.append("[%s] 1700000000" % reg_escape(key))
        for name, value in values:
            lines.append('"%s"="%s"' % (name, reg_escape(value)))
        lines.append("")
    return "\n".join(lines)


def dds(width, height, rgba):
    """Uncompressed 32-bit DDS filled with one colour."""
    flags = 0x1 | 0x2 | 0x4 | 0x1000 | 0x8  # caps, height, width, pixel format, pitch
    pixel_format = struct.pack("<8I", 32, 0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    header = struct.pack("<7I", 124, flags, height, width, width * 4, 0, 1) + b"\0" * 44
    header += pixel_format + struct.pack("<5I", 0x1000, 0, 0, 0, 0)
    r, g, b, a = rgba
    return b"DDS " + header + bytes([b, g, r, a]) * (width * height)


def models():
    """The committed model generator's output, made afresh in a scratch folder."""
    scratch = tempfile.mkdtemp(prefix="vx-demo-models-")
    try:
        make_models.full_model(scratch)
        make_models.pv20_model(scratch)
        out = {}
        for name in ("full_mdlx.mdl", "pv20_mat3.mdl"):
            with open(os.path.join(scratch, name), "rb") as f:
                out[name] = f.read()
        return out
    finally:
        shutil.rmtree(scratch)


def shader_files(target):
    corpus = os.path.join(FIXTURES, "shaders", "corpus", VERSION_CLASS)
    for folder, _, files in os.walk(corpus):
        for name in sorted(files):
            src = os.path.join(folder, name)
            dst = os.path.join(target, os.path.relpath(src, corpus))
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            shutil.copyfile(src, dst)


def aircraft(folder, cfg_text, model_cfg, model_files, textures):
    write(os.path.join(folder, "aircraft.cfg"), cfg_text)
    write(os.path.join(folder, "model", "model.cfg"), model_cfg)
    for name, data in model_files.items():
        write(os.path.join(folder, "model", name), data)
    for name, colour in textures.items():
        write(os.path.join(folder, "texture", name), dds(4, 4, colour))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    prefix = os.path.join(sys.argv[1], "wineprefix")
    if os.path.lexists(prefix):
        shutil.rmtree(prefix)
    c = os.path.join(prefix, "drive_c")
    os.makedirs(os.path.join(prefix, "dosdevices"))
    os.symlink("../drive_c", os.path.join(prefix, "dosdevices", "c:"))

    profile = "C:\\users\\" + USER
    write(os.path.join(prefix, "system.reg"), reg_file("\\\\Machine", [
        ("Software\\Lockheed Martin\\Prepar3D v4", [("SetupPath", SETUP)]),
    ]))
    write(os.path.join(prefix, "user.reg"), reg_file("\\\\User\\\\S-1-5-21-0-0-0-1000", [
        ("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", [
            ("AppData", profile + "\\AppData\\Roaming"),
            ("Local AppData", profile + "\\AppData\\Local"),
        ]),
    ]))

    root = os.path.join(c, "Program Files", "Lockheed Martin", "Prepar3D v4")
    write(os.path.join(root, "Prepar3d.exe"),
          make_pe.image(False, make_pe.resources(make_pe.version_info(VERSION, VERSION))))
    shader_files(os.path.join(root, "ShadersHLSL"))

    mdl = models()
    planes = os.path.join(root, "SimObjects", "Airplanes")
    textures = {"WING.DDS": (200, 200, 210, 255), "TAIL.DDS": (180, 30, 40, 255),
                "LEADING.DDS": (90, 90, 90, 255), "name with blanks.dds": (128, 128, 255, 255)}
    aircraft(os.path.join(planes, "Vexa Trainer"), cfg(
        "[General]",
        "atc_type=VEXA",
        "Category=airplane",
        "",
        "[fltsim.0]",
        "title=Vexa Trainer White",
        "model=",
        "texture=",
        'ui_manufacturer="Vexa"',
        'ui_type="Trainer"',
        'ui_variation="White"',
        'ui_createdby="Demo Studio"',
        "atc_id=N10VX",
        "",
        "[fltsim.1]",
        "title=Vexa Trainer Red",
        "model=",
        "texture=",
        'ui_manufacturer="Vexa"',
        'ui_type="Trainer"',
        'ui_variation="Red"',
        "atc_id=N11VX",
    ), cfg("[models]", "normal=Trainer", "interior=Trainer_VC"),
        {"Trainer.mdl": mdl["full_mdlx.mdl"], "Trainer_VC.mdl": mdl["pv20_mat3.mdl"]}, textures)
    aircraft(os.path.join(planes, "Vexa Courier"), cfg(
        "[General]",
        "Category=airplane",
        "",
        "[fltsim.0]",
        "title=Vexa Courier",
        "model=",
        "texture=",
        'ui_manufacturer="Vexa"',
        'ui_type="Courier"',
        'ui_createdby="Demo Studio"',
    ), cfg("[models]", "normal=Courier"), {"Courier.mdl": mdl["full_mdlx.mdl"]}, textures)
    os.makedirs(os.path.join(root, "SimObjects", "Rotorcraft"))

    # An add-on package with one more aircraft.
    package = os.path.join(c, "AddOns", "VexaSeaplane")
    write(os.path.join(package, "add-on.xml"), "\n".join([
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<SimBase.Document Type="AddOnXml" version="4,0" id="add-on">',
        "  <AddOn.Name>Vexa Seaplane</AddOn.Name>",
        "  <AddOn.Component><Category>SimObjects</Category><Path>SimObjects\\Airplanes</Path></AddOn.Component>",
        "</SimBase.Document>",
    ]))
    aircraft(os.path.join(package, "SimObjects", "Airplanes", "Seaplane"), cfg(
        "[fltsim.0]",
        "title=Vexa Seaplane",
        "model=",
        "texture=",
        'ui_manufacturer="Vexa"',
        'ui_type="Seaplane"',
    ), cfg("[models]", "normal=Seaplane"), {"Seaplane.mdl": mdl["pv20_mat3.mdl"]}, textures)
    write(os.path.join(c, "ProgramData", "Lockheed Martin", "Prepar3D v4", "add-ons.cfg"), cfg(
        "[Package.0]",
        "PATH=C:\\AddOns\\VexaSeaplane",
        "ACTIVE=TRUE",
    ))

    # The shader cache as the simulator leaves it: compiled files and a folder.
    cache = os.path.join(c, "users", USER, "AppData", "Local", "Lockheed Martin", "Prepar3D v4", "Shaders")
    for i, name in enumerate(("General.fx_4a1b2c3d.cso", "Cloud.fx_5e6f7a8b.cso", "HDR.hlsl_9c0d1e2f.cso")):
        write(os.path.join(cache, name), bytes((i * 37 + n) & 0xFF for n in range(256)))
    write(os.path.join(cache, "HLSL", "keep.txt"), "kept by the simulator" + CRLF)
    os.makedirs(os.path.join(c, "users", USER, "AppData", "Roaming", "Lockheed Martin", "Prepar3D v4"),
                exist_ok=True)


if __name__ == "__main__":
    main()
