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
    SimObjects/Airplanes/...  two aircraft with model.cfg, models and textures:
                              the trainer in two liveries with a virtual
                              cockpit, the courier already modified by Lumvex
  drive_c/AddOns/VexaSeaplane one add-on package, listed in add-ons.cfg
  drive_c/users/demo/AppData/Local/Lockheed Martin/Prepar3D v4/Shaders/
                              the shader cache, a few compiled-looking files

The output is rebuilt from nothing on every run and is the same every time.
"""
import os
import shutil
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "fixtures")
sys.path.insert(0, os.path.join(FIXTURES, "platform"))
sys.path.insert(0, os.path.join(FIXTURES, "model"))
sys.path.insert(0, os.path.join(FIXTURES, "simulator"))
import make_pe  # noqa: E402
import demo_models  # noqa: E402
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


def f32(value):
    """The value as the model file stores it (a Single)."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def reflectivity(scale, factor, pbr=False, smoothing=0):
    """The editor's reflection choices as the material stores them."""
    r = factor if scale == 0 else f32(-((scale - 1) * 10 + factor))
    if pbr:
        r = f32(r - 10000 * (1 + smoothing))
    return r


def glossiness(mode, factor, invert=False, gamma=0):
    q = f32(mode * 10 + factor)
    magnitude = abs(q) + 10000 * gamma
    return f32(-magnitude if invert else magnitude)


def shader_files(target):
    corpus = os.path.join(FIXTURES, "shaders", "corpus", VERSION_CLASS)
    for folder, _, files in os.walk(corpus):
        for name in sorted(files):
            src = os.path.join(folder, name)
            dst = os.path.join(target, os.path.relpath(src, corpus))
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            shutil.copyfile(src, dst)


def aircraft(folder, cfg_text, model_cfg, model_files, textures, texture_folder="texture"):
    write(os.path.join(folder, "aircraft.cfg"), cfg_text)
    write(os.path.join(folder, "model", "model.cfg"), model_cfg)
    for name, data in model_files.items():
        write(os.path.join(folder, "model", name), data)
    for name, data in textures.items():
        write(os.path.join(folder, texture_folder, name), data)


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

    planes = os.path.join(root, "SimObjects", "Airplanes")
    trainer = os.path.join(planes, "Vexa Trainer")
    aircraft(trainer, cfg(
        "[General]",
        "atc_type=VEXA",
        "Category=airplane",
        "",
        "[fltsim.0]",
        "title=Vexa Trainer White",
        "sim=Vexa_Trainer",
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
        "sim=Vexa_Trainer",
        "model=",
        "texture=Red",
        'ui_manufacturer="Vexa"',
        'ui_type="Trainer"',
        'ui_variation="Red"',
        "atc_id=N11VX",
    ), cfg("[models]", "normal=Trainer", "interior=Trainer_VC"),
        {"Trainer.mdl": demo_models.exterior(), "Trainer_VC.mdl": demo_models.cockpit()},
        dict(demo_models.exterior_texture_files(), **demo_models.cockpit_texture_files()))
    # The red livery brings its own fuselage and falls back to the white one for the rest.
    red = demo_models.exterior_texture_files(fuselage=(190, 30, 40), stripe_colour=(240, 240, 240))
    write(os.path.join(trainer, "texture.Red", "vexa_fuselage_t.dds"), red["vexa_fuselage_t.dds"])
    write(os.path.join(trainer, "texture.Red", "texture.cfg"), cfg("[fltsim]", "fallback.1=..\\texture"))

    # The courier's model.cfg already names the copy Lumvex saved: dynamic
    # reflections on the fuselage (a PBR material with one smoothing step) and
    # refractions on the windshield.
    edits = {0: (0x40, reflectivity(3, 0.8, pbr=True, smoothing=1), glossiness(6, 0.6, gamma=1)),
             3: (0x40 | 0x1000, reflectivity(1, 0.9), glossiness(6, 0.9))}
    aircraft(os.path.join(planes, "Vexa Courier"), cfg(
        "[General]",
        "Category=airplane",
        "",
        "[fltsim.0]",
        "title=Vexa Courier",
        "sim=Vexa_Courier",
        "model=",
        "texture=",
        'ui_manufacturer="Vexa"',
        'ui_type="Courier"',
        'ui_createdby="Demo Studio"',
    ), cfg("[models]", "normal=Courier_modified", "normal_backup=Courier"),
        {"Courier.mdl": demo_models.exterior(), "Courier_modified.mdl": demo_models.exterior(edits)},
        demo_models.exterior_texture_files(fuselage=(250, 214, 60), stripe_colour=(40, 40, 40)))
    os.makedirs(os.path.join(root, "SimObjects", "Rotorcraft"))

    # An add-on package with one more aircraft, its model in the newer form.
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
        "sim=Vexa_Seaplane",
        "model=",
        "texture=",
        'ui_manufacturer="Vexa"',
        'ui_type="Seaplane"',
    ), cfg("[models]", "normal=Seaplane"), {"Seaplane.mdl": demo_models.exterior(form="PV20")},
        demo_models.exterior_texture_files(fuselage=(230, 240, 250), stripe_colour=(200, 60, 20)))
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
