#!/usr/bin/env python3
"""Writes the binary inputs of the scaling tests: for each size N, files whose
content grows linearly with N, built with the helpers of the fixture
generators (struct and zlib only, independent of the C++ code).

  make_scaled.py OUTDIR N...
  make_scaled.py OUTDIR --shared MATERIALS TEXTURES

model_N.mdl      N textures, N materials, N parts, 24 N vertices
bgl_N.bgl        N embedded models in N subsections
profile_N.profile  N material deltas
pack_N.pack      N files in N/8 folders
pe_N.exe         the version resource image followed by 256 N bytes of overlay
string_N.bin     one stream string of 256 N UTF-16 units
props_N.bin      a property list of 14 N entries, every kind N times
prefabs_N.bin    a prefab list of 20 N prefabs, each with every property kind
animation_N.bin  an object animation of 10 N key frames
sequence_N.bin   an animation sequence of 10 N entities

--shared writes shared.mdl, a model whose second half of textures repeats the
first half's names in lower case and whose second half of materials repeats
the first half through those names (every eighth pair dynamic), one part per
material; shared.summary holds its expected summary and shared.parts the
material index of every part after the usage optimisation.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "fixtures")
for sub in ("model", "assetpack", "platform", "scene"):
    sys.path.insert(0, os.path.join(FIXTURES, sub))

import make_bgl  # noqa: E402
import make_models as mm  # noqa: E402
import make_pack  # noqa: E402
import make_pe  # noqa: E402
import make_profiles  # noqa: E402
import make_prefabs  # noqa: E402
import make_properties  # noqa: E402
import make_level_objects as mlo  # noqa: E402
import make_animation_records as mar  # noqa: E402
import zlib  # noqa: E402


def model(n):
    textures = ["T%05d.DDS" % i for i in range(n)]
    materials = [dict(flags1=0x2, flags2=0, words=mm.words((i,) * 7, float(i))) for i in range(n)]
    vertices = [(float(i % 97), float(i % 89), float(i % 83), 0.0, 0.0, 1.0, 0.5, 0.5) for i in range(24 * n)]
    indices = []
    parts = []
    for p in range(n):
        base = 24 * p
        parts.append((1, 0, p, 0, 0, len(indices), 30))
        for t in range(10):
            indices += [base + t, base + t + 1, base + t + 2]
    sections = [mm.Container("MDLD", [
        mm.text_section(textures),
        mm.mate_section(materials),
        mm.Leaf("INDX", struct.pack("<%di" % len(indices), *indices)),
        mm.Leaf("VERT", mm.vert_body(vertices)),
        mm.Leaf("TRAN", mm.matrix_body([mm.translate(0, 0, 0)])),
        mm.Leaf("AMAP", b"\0" * 4 + struct.pack("<i", 0)),
        mm.Leaf("SCEN", struct.pack("<hh", -1, -1) + b"\0" * 4),
        mm.Container("LODT", [mm.Leaf("LODE", mm.u32(0) + b"".join(mm.part_record(*p) for p in parts))]),
    ])]
    return mm.riff("MDLX", sections)


def bgl(n):
    b = make_bgl.Bgl()
    subs = []
    for i in range(n):
        data, _ = make_bgl.model_file("M%d" % i, 2, 2)
        subs.append([(make_bgl.guid(i), data)])
    b.sections = [(make_bgl.MODEL_DATA, subs)]
    return b.build()


def profile(n):
    deltas = []
    for i in range(n):
        words = [(i * 7 + k) & 0xFFFFFFFF for k in range(make_profiles.WORDS)]
        find = dict(index=i, diffuse="d%d.dds" % i, specular="s%d.dds" % i, environment="", bump="b.dds",
                    diffuse_color=words[7:11], specular_color=words[11:15], flags1=0x22, flags2=0)
        for k in make_profiles.FIND_INTS:
            find[k] = i
        change = dict(changed_flags1=True, changed_flags2=False, flags1=0x22, flags2=0,
                      changed=[k % 3 == 0 for k in range(make_profiles.WORDS)], buffer=words)
        deltas.append(dict(find=find, change=change))
    return make_profiles.profile_bytes(3, "model.mdl", "0" * 40, deltas)


def pack(n):
    tree = {}
    for i in range(n):
        folder = tree.setdefault("folder%03d" % (i // 8), {})
        folder["file%05d.txt" % i] = (make_pack.sample(64, i), make_pack.PASS, 2)
    return make_pack.pack_bytes(tree)


def pe(n):
    image = make_pe.image(False, make_pe.resources(make_pe.version_info((4, 5, 14, 28014), (4, 5, 14, 28014))))
    return image + bytes(i & 0xFF for i in range(256 * n))


def string(n):
    units = "".join(chr(0x41 + i % 26) if i % 5 else "\u00e9" for i in range(256 * n))
    return struct.pack("<i", len(units)) + units.encode("utf-16-le")


def shared(materials, textures):
    half_t, half_m = textures // 2, materials // 2
    names = ["TEX%05d.DDS" % t for t in range(half_t)] + ["tex%05d.dds" % t for t in range(textures - half_t)]
    body = b"".join(n.encode("ascii") + b"\0" * (64 - len(n)) for n in names)
    dynamic = lambda k: k % 8 == 0
    records = []
    for i in range(materials):
        k = i % half_m
        diffuse = k % half_t + (half_t if i >= half_m else 0)  # the same name in the other case
        records.append(dict(flags1=0x2, flags2=0x10 if dynamic(k) else 0,
                            words=mm.words((diffuse, 0, 0, 0, 0, 0, 0), float(k))))
    parts = [(1, 0, i, 0, 0, 0, 0) for i in range(materials)]
    model = mm.riff("MDLX", [mm.Container("MDLD", [
        mm.Leaf("TEXT", body),
        mm.mate_section(records),
        mm.Leaf("VERT", mm.vert_body([(0.0,) * 8])),
        mm.Leaf("TRAN", mm.matrix_body([mm.translate(0, 0, 0)])),
        mm.Leaf("AMAP", b"\0" * 4 + struct.pack("<i", 0)),
        mm.Leaf("SCEN", struct.pack("<hh", -1, -1) + b"\0" * 4),
        mm.Container("LODT", [mm.Leaf("LODE", mm.u32(0) + b"".join(mm.part_record(*p) for p in parts))]),
    ])])
    # Unique: a dynamic material always, any other only as the last of its pair.
    unique = sum(1 for i in range(materials) if dynamic(i % half_m) or i >= half_m)
    summary = ("%d textures defined\r\n%d UNIQUE textures defined\r\n%d materials defined - %d in use\r\n"
               "%d UNIQUE materials defined - %d in use\r\n%d model parts defined"
               % (textures, half_t, materials, materials, unique, unique, materials))
    optimized = [i if dynamic(i % half_m) else i % half_m for i in range(materials)]
    return model, summary, " ".join(str(i) for i in optimized)


def props(n):
    return make_properties.plist([e for i in range(n) for e in make_properties.every_kind(str(i))])


def lobjects(n):
    """A root with 10 n children of one triangle each."""
    return mlo.lobject(name="root", children=[mlo.lobject(name="c%d" % i, geometry=mlo.vertex_list(10))
                                              for i in range(10 * n)])


def posteffects(n):
    """A root with 10 n children, light glows and lens flares in turn."""
    children = []
    for i in range(10 * n):
        if i % 2:
            children.append(mlo.lobject("TVELPostEffectLensflare", name="f%d" % i,
                                        tail=mlo.effect_element() + mlo.flare_tail(resolution=64)))
        else:
            children.append(mlo.lobject("TVELPostEffectLightGlow", name="g%d" % i,
                                        tail=mlo.effect_element() + mlo.glow_tail()))
    return mlo.lobject(name="root", children=children)


def level(n):
    """A level stream of version 5: the root with 10 n children, then the settings."""
    return struct.pack("<B", 5) + lobjects(n) + mlo.ansi(mlo.settings_xml(""))


def lobjectfile(n):
    return zlib.compress(lobjects(n))


def ctree(n):
    # A collision tree of 10 * n leaves over the small collision test level.
    sys.path.insert(0, os.path.join(FIXTURES, "collision"))
    import make_collision_trees as mct
    leaves = [mct.node((i % 5 - 2, 0, i // 5 % 5 - 2), 0.5, [mct.list_by_name("floor", mct.runs(6))])
              for i in range(10 * n)]
    return mct.tree(mct.node((0, 0, 0), 5, children=leaves))


def octree(n):
    # A sector octree record of 10 * n nodes in chains of 10, each naming the
    # test level's floor by GUID-less name with one triangle.
    sys.path.insert(0, os.path.join(FIXTURES, "collision"))
    import make_collision_trees as mct
    chains = []
    for _ in range(n):
        node = mct.octree_node(entities=[("floor", [0, 1, 2])], content_version=1)
        for _ in range(9):
            node = mct.octree_node(entities=[("floor", [0, 1, 2])], content_version=1,
                                   children=(node,) + (None,) * 7)
        chains.append(node)
    # Eight chains per level of a spine, so nesting grows slowly with n.
    root = mct.octree_node()
    while chains:
        group, chains = chains[:7], chains[7:]
        root = mct.octree_node(children=tuple(group) + (root,) + (None,) * (7 - len(group)))
    return mct.octree(root)


def animation(n):
    """An object animation of 10 n key frames."""
    return mar.animation([mar.key_frame(float(i % 3), curve=i % 18) for i in range(10 * n)])


def sequence(n):
    """A sequence of 10 n entities: inline animations and events, every fifth a dummy."""
    entities = []
    for i in range(10 * n):
        if i % 5 == 4:
            entities.append(mar.dummy(float(i)))
        elif i % 2:
            entities.append(mar.event_entity(None, ["On%d" % i, "", "Tick", ""], start=float(i)))
        else:
            entities.append(mar.inline_entity(None, [mar.key_frame(0.0), mar.key_frame(1.0)], start=float(i)))
    return mar.sequence(entities)


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    if argv[2] == "--shared":
        shared_model, summary, parts = shared(int(argv[3]), int(argv[4]))
        for name, data in (("shared.mdl", shared_model), ("shared.summary", summary.encode()),
                           ("shared.parts", parts.encode())):
            with open(os.path.join(out, name), "wb") as f:
                f.write(data)
        return
    for n in (int(a) for a in argv[2:]):
        for name, ext, make in (("model", "mdl", model), ("bgl", "bgl", bgl), ("profile", "profile", profile),
                                ("pack", "pack", pack), ("pe", "exe", pe), ("string", "bin", string),
                                ("props", "bin", props), ("prefabs", "bin", make_prefabs.many_prefabs),
                                ("lobjects", "bin", lobjects), ("lobjectfile", "vobj", lobjectfile),
                                ("level", "bin", level)):
            with open(os.path.join(out, "%s_%d.%s" % (name, n, ext)), "wb") as f:
                f.write(make(n))
    for n in (int(a) for a in argv[2:]):
        with open(os.path.join(out, "ctree_%d.dat" % n), "wb") as f:
            f.write(ctree(n))
        with open(os.path.join(out, "octree_%d.dat" % n), "wb") as f:
            f.write(octree(n))
        for name, make in (("animation", animation), ("sequence", sequence)):
            with open(os.path.join(out, "%s_%d.bin" % (name, n)), "wb") as f:
                f.write(make(n))


    for n in (int(a) for a in argv[2:]):
        with open(os.path.join(out, "posteffects_%d.bin" % n), "wb") as f:
            f.write(posteffects(n))


if __name__ == "__main__":
    main(sys.argv)
