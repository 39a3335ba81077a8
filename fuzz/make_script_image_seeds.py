#!/usr/bin/env python3
"""Seed images for the script image fuzz target, written from the format.

Usage: make_script_image_seeds.py OUTDIR
"""
import os
import struct
import sys


def utf16(text):
    data = text.encode("utf-16-le")
    return struct.pack("<i", len(data) // 2) + data


def ansi(text):
    data = text.encode("cp1252")
    return struct.pack("<i", len(data)) + data


def encoded(encoding, text):
    return ansi(text) if encoding == 0 else utf16(text)


def type_list(items):
    out = struct.pack("<Bi", 1, len(items))
    for key, value, code in items:
        out += struct.pack("<iiB", key, value, code)
    return out


def entry(version, kind, name, unit, code_pos=0, param_types=b"", external=False,
          types=(), dyn=(), library="", ext_name="", ext_index=-1, description="", encoding=1):
    out = struct.pack("<B", version)
    if version >= 3:
        out += struct.pack("<B", encoding)
    out += struct.pack("<B", kind)
    text = (lambda t: utf16(t)) if version <= 2 else (lambda t: encoded(encoding, t))
    out += text(name) + text(unit)
    out += struct.pack("<iiiBiBiBB", code_pos, 0, 0, 1, -1, 0, len(param_types), 6, 1 if external else 0)
    if version >= 6:
        out += b"\x00"
    out += struct.pack("<i", len(param_types)) + param_types
    if version >= 2:
        out += type_list(types)
    if version >= 4 and external and kind == 0:
        out += utf16(library) + utf16(ext_name) + struct.pack("<i", ext_index)
    if version == 1 and kind == 1:
        out += type_list(types)
    if kind == 1:
        out += struct.pack("<Bi", 1, len(dyn)) + b"".join(struct.pack("<i", d) for d in dyn)
    if version >= 5:
        out += encoded(encoding, description)
    return out


def image(ops, strings, metas, string_version=2, string_encoding=1):
    out = b"ONDR_PE" + struct.pack("<Biii", 1, 0, 0, len(ops) - 1 if ops else 0)
    out += struct.pack("<BHi", 2, 6, len(ops))
    for op in ops:
        out += struct.pack("<Bii", *op)
    out += struct.pack("<B", string_version)
    if string_version == 2:
        out += struct.pack("<B", string_encoding)
    out += struct.pack("<i", len(strings))
    for s in strings:
        out += utf16(s) if string_version == 1 or string_encoding == 1 else ansi(s)
    out += struct.pack("<Bi", 1, len(metas)) + b"".join(metas)
    return out


def main():
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    seeds = {
        "magic_only.bin": b"ONDR_PE",
        "empty.bin": image([], [], []),
        "full.bin": image(
            [(7, 1, 2), (31, 3, -1), (30, 0, 0), (19, 0, 3)],
            ["Hello", "W\u00f6rld", ""],
            [
                entry(6, 1, "TStream", "System.IO.Streams", types=[(4, 2, 42)], dyn=[3, -1],
                      param_types=b"System.TObject", description="A stream"),
                entry(4, 0, "TStream.Read[0]", "System.IO.Streams", code_pos=3, external=True,
                      param_types=b"\x0f\xaa\x2e", types=[(1, 0, 42)], library="lib.so", ext_name="Read"),
                entry(5, 2, "TPoint", "System.Types", encoding=0, description="Punkt"),
                entry(3, 3, "TBytes", "System"),
                entry(1, 1, "TOld", "Legacy", types=[(0, 5, 43)], dyn=[1]),
                entry(2, 4, "Counter", "Main", code_pos=2),
            ]),
        "ansi_strings.bin": image([(1, 0, 0)], ["Caf\u00e9", "\u20ac"], [], 2, 0),
        "utf16_v1_strings.bin": image([], ["\u4e16\u754c"], [entry(1, 0, "M", "U")], 1),
    }
    for name, data in seeds.items():
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
