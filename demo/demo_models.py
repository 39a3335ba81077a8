"""Models and textures of the demo installation, made with struct only.

An aircraft model here is a small blocky airplane (or a cockpit): one box per
part, one material per surface kind, each material naming real texture files
that the demo writes beside the model: DXT1 and uncompressed DDS images with
their mipmaps, and 24-bit BMP images.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fixtures", "model"))
import make_models as mm  # noqa: E402

# ---- textures

def _rgb565(c):
    r, g, b = c[:3]
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


def _mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def _levels(width, height):
    levels = []
    while True:
        levels.append((width, height))
        if width == 1 and height == 1:
            return levels
        width, height = max(1, width // 2), max(1, height // 2)


def dxt1(width, height, pattern, light, dark):
    """A DXT1 DDS with every mip level; pattern(u, v) gives 0 (light) .. 3 (dark)."""
    c0, c1 = _rgb565(light), _rgb565(dark)
    # Four-colour blocks need c0 > c1. Index order: 0 = c0, 1 = c1,
    # 2 = 2/3 c0 + 1/3 c1, 3 = 1/3 c0 + 2/3 c1.
    code = {0: 0, 1: 2, 2: 3, 3: 1}
    if c0 == c1:
        c0, c1 = (c0 + 1, c1) if c0 < 0xFFFF else (c0, c1 - 1)
    elif c0 < c1:
        c0, c1 = c1, c0
        code = {0: 1, 1: 3, 2: 2, 3: 0}
    data = b""
    for w, h in _levels(width, height):
        for by in range(0, max(h, 4), 4):
            for bx in range(0, max(w, 4), 4):
                bits = 0
                for y in range(4):
                    for x in range(4):
                        u = min(bx + x, w - 1) / w
                        v = min(by + y, h - 1) / h
                        bits |= code[pattern(u, v)] << (2 * (y * 4 + x))
                data += struct.pack("<HHI", c0, c1, bits)
    top = max(1, (width + 3) // 4) * max(1, (height + 3) // 4) * 8
    return _dds_header(width, height, len(_levels(width, height)), top, fourcc=b"DXT1") + data


def argb_dds(width, height, colour):
    """An uncompressed 32-bit DDS with alpha and every mip level, darker towards one corner."""
    data = b""
    for w, h in _levels(width, height):
        for y in range(h):
            for x in range(w):
                r, g, b, a = _mix(colour, (colour[0] // 2, colour[1] // 2, colour[2] // 2, colour[3]),
                                  (x + y) / max(1, w + h - 2))
                data += bytes([b, g, r, a])
    return _dds_header(width, height, len(_levels(width, height)), width * 4, masks=True) + data


def _dds_header(width, height, mips, pitch, fourcc=None, masks=False):
    flags = 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000  # caps, height, width, pixel format, mipmap count
    flags |= 0x80000 if fourcc else 0x8        # linear size or pitch
    if fourcc:
        pixel_format = struct.pack("<2I4s5I", 32, 0x4, fourcc, 0, 0, 0, 0, 0)
    else:
        pixel_format = struct.pack("<8I", 32, 0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    caps = 0x1000 | (0x400008 if mips > 1 else 0)
    header = struct.pack("<7I", 124, flags, height, width, pitch, 0, mips) + b"\0" * 44
    return b"DDS " + header + pixel_format + struct.pack("<5I", caps, 0, 0, 0, 0)


def bmp(width, height, pattern, light, dark):
    """A 24-bit bottom-up BMP; pattern(u, v) gives 0 (light) .. 3 (dark)."""
    stride = (width * 3 + 3) & ~3
    rows = b""
    for y in reversed(range(height)):
        row = b""
        for x in range(width):
            r, g, b = _mix(light, dark, pattern(x / width, y / height) / 3.0)
            row += bytes([b, g, r])
        rows += row + b"\0" * (stride - len(row))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(rows), 0, 0, 14 + len(info)) + info + rows


# Patterns: panel lines, a stripe, rivet rows, a speckle.
def panels(u, v):
    if (u * 8) % 1 < 0.06 or (v * 4) % 1 < 0.06:
        return 3
    return 1 if 0.45 < v < 0.55 else 0


def stripe(u, v):
    return 2 if 0.3 < v < 0.42 else (1 if v > 0.8 else 0)


def rivets(u, v):
    return 3 if (u * 16) % 1 < 0.2 and (v * 16) % 1 < 0.2 else 0


def speckle(u, v):
    return (int(u * 37) * 7 + int(v * 41) * 13) % 4 // 2


# ---- models

def box(cx, cy, cz, sx, sy, sz):
    """24 vertices (four per face, with normals and texture coordinates) and 36 indices."""
    faces = [((1, 0, 0), (0, 0, 1), (0, 1, 0)), ((-1, 0, 0), (0, 0, -1), (0, 1, 0)),
             ((0, 1, 0), (1, 0, 0), (0, 0, 1)), ((0, -1, 0), (1, 0, 0), (0, 0, -1)),
             ((0, 0, 1), (-1, 0, 0), (0, 1, 0)), ((0, 0, -1), (1, 0, 0), (0, 1, 0))]
    half = (sx / 2, sy / 2, sz / 2)
    vertices, indices = [], []
    for n, a, b in faces:
        base = len(vertices)
        for du, dv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            p = [c + half[i] * (n[i] + a[i] * du + b[i] * dv) for i, c in enumerate((cx, cy, cz))]
            vertices.append((p[0], p[1], p[2], float(n[0]), float(n[1]), float(n[2]), (du + 1) / 2, (1 - dv) / 2))
        # Clockwise seen from outside, as the simulator's models are wound.
        indices += [base, base + 2, base + 1, base, base + 3, base + 2]
    return vertices, indices


def material(textures, diffuse, specular=None, bump=None, power=32.0, reflectivity=0.5, glossiness=0.0,
             flags1=0, mat3=False):
    """A material record naming its textures by their place in the list."""
    w = mm.words(count=29 if mat3 else 28)
    w[0] = textures.index(diffuse)
    flags = 0x2 | flags1
    if bump:
        w[2] = textures.index(bump)
        flags |= 0x4
    if specular:
        w[3] = textures.index(specular)
        flags |= 0x8
    w[15] = mm.f32bits(power)
    w[18] = mm.f32bits(reflectivity)
    w[19] = mm.f32bits(glossiness)
    return dict(flags1=flags, flags2=0, words=w)


def model(textures, materials, parts, form="MDLX"):
    """parts: (material index, [boxes]); every box becomes one part record."""
    vertices, indices, records = [], [], []
    for mat, boxes in parts:
        for b in boxes:
            v, i = box(*b)
            records.append(mm.part_record(1, 0, mat, 0, len(vertices), len(indices), len(i)))
            vertices += v
            indices += i
    mat3 = len(materials[0]["words"]) == 29
    sections = [mm.Container("MDLD", [
        mm.text_section(textures),
        mm.mate_section(materials, mat3=mat3),
        mm.Leaf("INDE", struct.pack("<%dH" % len(indices), *indices)),
        mm.Leaf("VERT", mm.vert_body(vertices)),
        mm.Container("LODT", [mm.Leaf("LODE", mm.u32(100) + b"".join(records))]),
    ])]
    return mm.riff(form, sections)


def airplane_boxes():
    """Fuselage, wings, tail surfaces, windshield and propeller of a small airplane (metres, y up, z forward)."""
    return dict(
        fuselage=[(0, 0, 0, 1.2, 1.3, 7.0), (0, -0.1, 3.8, 0.9, 0.9, 0.8)],
        wings=[(0, 0.3, 0.6, 10.5, 0.18, 1.6)],
        tail=[(0, 0.2, -3.6, 3.6, 0.12, 1.0), (0, 1.0, -3.6, 0.12, 1.6, 1.1)],
        glass=[(0, 0.75, 1.6, 1.0, 0.35, 1.2)],
        prop=[(0, -0.1, 4.3, 2.0, 0.2, 0.06)],
    )


EXTERIOR_TEXTURES = ["vexa_fuselage_t.dds", "vexa_fuselage_s.dds", "vexa_wings_t.dds", "vexa_wings_b.dds",
                     "vexa_tail_t.bmp", "vexa_glass_t.dds", "vexa_prop_t.bmp"]
COCKPIT_TEXTURES = ["vexa_panel_t.dds", "vexa_seats_t.bmp", "vexa_glass_t.dds"]


def exterior(edited=None, form="MDLX"):
    """The airplane; edited maps a material index to (Flags1 bits to add, R, Q), as the editor stores them."""
    t = EXTERIOR_TEXTURES
    mat3 = form == "PV20"
    mats = [material(t, "vexa_fuselage_t.dds", specular="vexa_fuselage_s.dds", power=48.0, mat3=mat3),
            material(t, "vexa_wings_t.dds", bump="vexa_wings_b.dds", power=24.0, mat3=mat3),
            material(t, "vexa_tail_t.bmp", power=16.0, mat3=mat3),
            material(t, "vexa_glass_t.dds", power=96.0, reflectivity=0.9, mat3=mat3),
            material(t, "vexa_prop_t.bmp", power=8.0, reflectivity=0.1, mat3=mat3)]
    for index, (bits, r, q) in (edited or {}).items():
        mats[index]["flags1"] |= bits
        mats[index]["words"][18] = mm.f32bits(r)
        mats[index]["words"][19] = mm.f32bits(q)
    b = airplane_boxes()
    return model(t, mats, [(0, b["fuselage"]), (1, b["wings"]), (2, b["tail"]), (3, b["glass"]), (4, b["prop"])],
                 form)


def cockpit():
    t = COCKPIT_TEXTURES
    mats = [material(t, "vexa_panel_t.dds", power=12.0),
            material(t, "vexa_seats_t.bmp", power=4.0, reflectivity=0.0),
            material(t, "vexa_glass_t.dds", power=96.0, reflectivity=0.9)]
    panel = [(0, 0.3, 1.2, 1.1, 0.5, 0.1), (0, 0.05, 1.0, 0.4, 0.1, 0.4)]
    seats = [(-0.3, -0.3, 0.0, 0.45, 0.1, 0.5), (-0.3, 0.05, -0.25, 0.45, 0.7, 0.1),
             (0.3, -0.3, 0.0, 0.45, 0.1, 0.5), (0.3, 0.05, -0.25, 0.45, 0.7, 0.1)]
    glass = [(0, 0.75, 1.6, 1.0, 0.35, 0.02)]
    return model(t, mats, [(0, panel), (1, seats), (2, glass)])


def exterior_texture_files(fuselage=(236, 236, 240), stripe_colour=(30, 70, 160)):
    grey = (170, 172, 176)
    return {
        "vexa_fuselage_t.dds": dxt1(64, 64, stripe, fuselage, stripe_colour),
        "vexa_fuselage_s.dds": dxt1(32, 32, panels, (200, 200, 200), (40, 40, 40)),
        "vexa_wings_t.dds": dxt1(64, 32, panels, fuselage, grey),
        "vexa_wings_b.dds": dxt1(32, 16, rivets, (128, 128, 255), (100, 100, 230)),
        "vexa_tail_t.bmp": bmp(32, 32, stripe, fuselage, stripe_colour),
        "vexa_glass_t.dds": argb_dds(16, 16, (60, 80, 100, 90)),
        "vexa_prop_t.bmp": bmp(16, 16, speckle, (40, 40, 40), (10, 10, 10)),
    }


def cockpit_texture_files():
    return {
        "vexa_panel_t.dds": dxt1(64, 32, rivets, (60, 62, 66), (20, 20, 22)),
        "vexa_seats_t.bmp": bmp(32, 32, speckle, (90, 70, 50), (50, 38, 26)),
    }
