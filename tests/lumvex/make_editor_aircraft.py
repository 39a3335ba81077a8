#!/usr/bin/env python3
"""Adds two aircraft to a demo installation for the material editor's tests.

usage: make_editor_aircraft.py WINEPREFIX

  SimObjects/Airplanes/Vexa Panel     a model whose materials cover the panel's
                                      cases (shared textures, no diffuse texture,
                                      unused, refractions without dynamic
                                      reflections, prelit, already dynamic)
  SimObjects/Airplanes/Vexa Trainer II  model.cfg names "Trainer" too, but its
                                      file is another version: the trainer's
                                      materials in reverse order

Built with struct only, independent of the C++ code under test.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "demo"))
sys.path.insert(0, os.path.join(ROOT, "tests", "fixtures", "simulator"))
import demo_models  # noqa: E402
from demo_models import mm  # noqa: E402
from make_simulator import cfg, write  # noqa: E402

AIRPLANES = os.path.join("drive_c", "Program Files", "Lockheed Martin", "Prepar3D v4", "SimObjects", "Airplanes")

PANEL_TEXTURES = ["panel_a_t.dds", "panel_a_s.dds", "panel_b_t.bmp", "panel_c_t.bmp", "panel_env.dds"]


def panel_material(diffuse=None, r=0.5, q=0.0, power=32.0, flags1=0, specular=None, reflection=False):
    w = mm.words(count=28)
    w[0] = PANEL_TEXTURES.index(diffuse) if diffuse else 0
    flags = flags1 | (0x2 if diffuse else 0)
    if specular:
        w[3] = PANEL_TEXTURES.index(specular)
        flags |= 0x8
    if reflection:
        w[5] = PANEL_TEXTURES.index("panel_env.dds")
        flags |= 0x20
    w[15] = mm.f32bits(power)
    w[18] = mm.f32bits(r)
    w[19] = mm.f32bits(q)
    return dict(flags1=flags, flags2=0, words=w)


# Index: what the tests rely on.
PANEL_MATERIALS = [
    # 0: texture A, environment texture, R = 2.0, power 51 (the environment action's example)
    panel_material("panel_a_t.dds", r=2.0, q=0.3, power=51.0, specular="panel_a_s.dds", reflection=True),
    # 1: texture A, dynamic, k = 4, F = 2, PBR, two smoothing steps; Q equals material 0's
    panel_material("panel_a_t.dds", r=-30032.0, q=0.3, power=24.0, flags1=0x40),
    # 2: texture A, no environment; R equals material 0's
    panel_material("panel_a_t.dds", r=2.0, q=0.7, power=16.0),
    # 3: no diffuse texture, used
    panel_material(None, r=0.1, q=0.0, power=8.0),
    # 4: no diffuse texture, used by no part
    panel_material(None, r=0.2, q=0.0, power=8.0),
    # 5: texture B, refractions without dynamic reflections
    panel_material("panel_b_t.bmp", r=0.5, q=0.0, power=96.0, flags1=0x1000),
    # 6: texture B, prelit with an environment texture
    panel_material("panel_b_t.bmp", r=0.8, q=0.0, power=10.0, flags1=0x80000000, reflection=True),
    # 7: texture C, used by no part
    panel_material("panel_c_t.bmp", r=0.5, q=0.0, power=12.0),
]


def panel_model():
    b = demo_models.airplane_boxes()
    parts = [(0, b["fuselage"]), (1, b["wings"]), (2, b["tail"]), (3, b["glass"]), (5, b["prop"]),
             (6, [(0, -1.0, 0, 0.5, 0.5, 0.5)])]
    return demo_models.model(PANEL_TEXTURES, PANEL_MATERIALS, parts)


def reversed_trainer():
    """The trainer's model with its materials (and the parts' indices) in reverse order."""
    t = demo_models.EXTERIOR_TEXTURES
    mats = [demo_models.material(t, "vexa_fuselage_t.dds", specular="vexa_fuselage_s.dds", power=48.0),
            demo_models.material(t, "vexa_wings_t.dds", bump="vexa_wings_b.dds", power=24.0),
            demo_models.material(t, "vexa_tail_t.bmp", power=16.0),
            demo_models.material(t, "vexa_glass_t.dds", power=96.0, reflectivity=0.9),
            demo_models.material(t, "vexa_prop_t.bmp", power=8.0, reflectivity=0.1)]
    b = demo_models.airplane_boxes()
    parts = [(4, b["fuselage"]), (3, b["wings"]), (2, b["tail"]), (1, b["glass"]), (0, b["prop"])]
    return demo_models.model(t, list(reversed(mats)), parts)


def aircraft(folder, title, sim, ui_type, model_files, textures, model_cfg):
    write(os.path.join(folder, "aircraft.cfg"), cfg(
        "[fltsim.0]", "title=" + title, "sim=" + sim, "model=", "texture=",
        'ui_manufacturer="Vexa"', 'ui_type="%s"' % ui_type))
    write(os.path.join(folder, "model", "model.cfg"), model_cfg)
    for name, data in model_files.items():
        write(os.path.join(folder, "model", name), data)
    for name, data in textures.items():
        write(os.path.join(folder, "texture", name), data)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    planes = os.path.join(sys.argv[1], AIRPLANES)
    panel_textures = {
        "panel_a_t.dds": demo_models.dxt1(16, 16, demo_models.panels, (200, 200, 200), (40, 40, 40)),
        "panel_a_s.dds": demo_models.dxt1(16, 16, demo_models.rivets, (90, 90, 90), (10, 10, 10)),
        "panel_b_t.bmp": demo_models.bmp(8, 8, demo_models.speckle, (90, 70, 50), (50, 38, 26)),
        "panel_c_t.bmp": demo_models.bmp(8, 8, demo_models.stripe, (10, 70, 50), (50, 38, 26)),
        "panel_env.dds": demo_models.dxt1(8, 8, demo_models.panels, (10, 10, 200), (40, 40, 40)),
        # Not an image: the texture menu must never open it.
        "panel_run.sh": "#!/bin/sh\necho ran\n",
    }
    aircraft(os.path.join(planes, "Vexa Panel"), "Vexa Panel", "Vexa_Panel", "Panel",
             {"Panel.mdl": panel_model()}, panel_textures, cfg("[models]", "normal=Panel"))
    aircraft(os.path.join(planes, "Vexa Trainer II"), "Vexa Trainer II", "Vexa_Trainer", "Trainer II",
             {"Trainer.mdl": reversed_trainer()}, demo_models.exterior_texture_files(),
             cfg("[models]", "normal=Trainer"))


if __name__ == "__main__":
    main()
