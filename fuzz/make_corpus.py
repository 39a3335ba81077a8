#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/<target>/.

Usage: make_corpus.py [OUTDIR]   (default: corpus/ beside this script)

Binary seeds come from the fixture generators of tests/fixtures (independent
of the C++ code); text seeds from the committed text fixtures and a few
written here. The output is the same on every run; it is committed, so CI
replays it without running this script. Inputs in regressions/<target>/
(faults found by fuzzing, now mended) are added as they are.
"""
import base64
import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "fixtures")


def put(out, target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def generate(script, folder, *args):
    subprocess.run([sys.executable, os.path.join(FIXTURES, script), folder, *args], check=True,
                   stdout=subprocess.DEVNULL)


def copy_matching(out, target, pattern, limit=64 * 1024):
    for path in sorted(glob.glob(pattern)):
        data = read(path)
        if len(data) <= limit:
            put(out, target, os.path.basename(path), data)


def pack_directory(pack):
    """The uncompressed directory record of a pack made by make_pack.py."""
    if len(pack) < 16:
        return None
    (n,) = struct.unpack_from("<q", pack, 8)
    try:
        return zlib.decompress(pack[16:16 + n])
    except zlib.error:
        return None


def main(argv):
    out = argv[1] if len(argv) > 1 else os.path.join(HERE, "corpus")
    shutil.rmtree(out, ignore_errors=True)
    tmp = tempfile.mkdtemp(prefix="vx_corpus_")
    try:
        models = os.path.join(FIXTURES, "model", "*.mdl")
        copy_matching(out, "model_reader", models)
        copy_matching(out, "model_rewrite", models)

        generate("model/make_bgl.py", os.path.join(tmp, "bgl"))
        copy_matching(out, "bgl_reader", os.path.join(tmp, "bgl", "*.bgl"))

        generate("model/make_profiles.py", os.path.join(tmp, "profiles"))
        copy_matching(out, "material_profile", os.path.join(tmp, "profiles", "*.profile"))

        generate("assetpack/make_pack.py", os.path.join(tmp, "packs"))
        for path in sorted(glob.glob(os.path.join(tmp, "packs", "*.pack"))):
            if os.path.basename(path) == "main2.pack":
                continue  # the same as main.pack
            data = read(path)
            if len(data) > 256 * 1024:
                continue  # large packs repeat what the small ones hold, and replay slowly
            put(out, "asset_pack", os.path.basename(path), data)
            directory = pack_directory(data)
            if directory is not None:
                put(out, "asset_pack_directory", os.path.basename(path), directory)

        subprocess.run([sys.executable, os.path.join(HERE, "make_script_image_seeds.py"),
                        os.path.join(out, "script_image")], check=True)

        generate("platform/make_pe.py", os.path.join(tmp, "pe"))
        copy_matching(out, "pe_version", os.path.join(tmp, "pe", "*.exe"))

        generate("simulator/make_simulator.py", os.path.join(tmp, "sim"))
        copy_matching(out, "wine_registry", os.path.join(tmp, "sim", "*.reg"))
        put(out, "wine_registry", "links.reg",
            "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n"
            "[Software\\\\Classes\\\\Link] 1\n#link\n"
            "\"SymbolicLinkValue\"=hex(6):5c,00,52,00,65,00,67,00,69,00,73,00,74,00,72,00,79,00,5c,00,\\\n"
            "  4d,00,61,00,63,00,68,00,69,00,6e,00,65,00,5c,00,61,00\n\n"
            "[a\\\\b\\\\c] 1\n@=\"default\"\n\"Str\"=str(2):\"%SystemRoot%\\\\x\\x41\\101\"\n"
            "\"Multi\"=str(7):\"one\\0two\\0\"\n\"D\"=dword:0000002a\n"
            "\"Bin\"=hex:01,02,\\\n  03\n\n[Software\\\\Wow6432Node\\\\x] 1\n\"a\"=\"b\"\n")

        ini_sources = sorted(glob.glob(os.path.join(FIXTURES, "shaders", "presets", "*.ini")))
        for path in ini_sources:
            put(out, "ini_document", os.path.basename(path), read(path))
            put(out, "preset", os.path.basename(path), read(path))
        cfgs = sorted(glob.glob(os.path.join(tmp, "sim", "**", "*.cfg"), recursive=True))
        for i, path in enumerate(cfgs[::max(1, len(cfgs) // 12)]):
            put(out, "ini_document", "%02d_%s" % (i, os.path.basename(path)), read(path))
        put(out, "ini_document", "shapes.ini",
            "\xef\xbb\xbfIndex=1\r\n; comment\r\n[A]\rkey = \"quoted\" \r[a]\nkey=second\n[B\n=x\n[ C ]\nk=v")
        put(out, "preset", "utf8.ini", b"\xef\xbb\xbf[KSV VERSION]\r\nPreset format=2\r\n[Comment]\r\nText=\xc3\xa9\r\n")
        put(out, "preset", "utf16.ini", b"\xff\xfe" + "[KSV VERSION]\r\nPreset format=2\r\n".encode("utf-16-le"))

        for i, text in enumerate([
                "file:///data/models/a.mdl", "file:////home/user/x.txt?mode=1", "vfs://assets/pack.pack:0/shaders/a.glsl",
                "resource:///data/*", "relative://../textures/b.png\0../c/./d.txt", "http://host:8080/a/b/c?x=1&y=2\0y",
                "C:\\Program Files\\Sim\\a.cfg", "file://C:/x/y\0..\\..\\z", "://", "a?b?c"]):
            put(out, "url", "url%02d" % i, text)

        for i, text in enumerate(["0", "-0.5", "1.25", "3.14159265358979", "1e16", "-2.5E-7", " 42 ", "1,5",
                                  "123456789012345678", "9.999999999999999E22", "0.000000005", "+7."]):
            put(out, "xml_number", "n%02d" % i, text)

        for i, text in enumerate(["$FF", "0x10", " 12", "12 ", "-2147483648", "4294967295", "-$1", "X7fffffffffffffff",
                                  "18446744073709551615", "300", "1.5", "1,5", "-2.5E-7", "1,234,567.25", "1.234.567,25",
                                  "TRUE", "false", "922337203685477.5807", "1e400", "1e-400", ".5", "5.", "e5"]):
            put(out, "script_convert", "c%02d" % i, text)
        put(out, "script_convert", "double_bits", struct.pack("<d", 0.1) + b"!")

        # Date and time texts and formats; the first 8 bytes also stand for a value written and read back.
        for i, text in enumerate(["07.03.2019 14:05:09,045", "3/7/2019 2:05:09 PM", "7.3.19", "3/7", "pm 2:05",
                                  "12:30 AM", "29.2.2019", " 07 . 03 . 2019. ", "yyyy-mm-dd hh:nn:ss.zzz",
                                  "c ddddd dddddd t tt", "'quoted' \"text\" am/pm a/p ampm aaaa g e", "'open",
                                  "2:05 PM x", "12/29/1899 6:00", "99999/1/1", "1.1.1 24:00:00"]):
            put(out, "script_datetime", "d%02d" % i, text)
        put(out, "script_datetime", "value_bits", struct.pack("<d", 43532.58691) + b" 1/2/2019")
        put(out, "script_datetime", "negative_bits", struct.pack("<d", -1.25))

        # Script text readers and string lists: the first two bytes pick the
        # delimiter and quote character of the second parse.
        for i, seed in enumerate([
                b'a\r\nb\rc', b'', b',"plain,"a,b","say ""hi""", lead,\t,"",x,', b';\'a;\'b;c\'\';\'\'\';',
                b'x\n\ny\n', b'a' * 1023 + b'\r\nb', b'z' * 1024, b'b' * 1024 + b'\r', b'\x80\xe9\x81 "\x01" ,,',
                b'"unclosed,quote', b'|||a|b||', b'\x00']):
            put(out, "script_text", "t%02d" % i, seed)

        # JSON as UTF-16LE text, the tokenizer's input.
        for i, text in enumerate([
                '[1, 2]', '{"a" :true,"b":false , "c":null}', '42', '1e+5 ', '-0.5e-3 ', '+5 ', '01 ', 'True nul',
                '"a\\nb\\rc\\t\\u00e9\\ud83d\\ude00\\udc00\\x"', '"caf\u00e9 \U0001F600"', '"\\u12G4"',
                '"\\u12', '"abc\\', '{"k":[1.5,"v",{"x":[]}],}', '\x0b[1]\x01', '[' * 40 + ']' * 40]):
            put(out, "json_tokenizer", "j%02d" % i, text.encode("utf-16-le", "surrogatepass"))
        put(out, "json_tokenizer", "lone_surrogate", b'"\x00a\x00\x3d\xd8"\x00')

        # Regular expressions: options byte, then pattern, subject and
        # replacement as UTF-16LE separated by a zero unit.
        def regex(options, pattern, subject, replacement=""):
            return bytes([options]) + "\0".join([pattern, subject, replacement]).encode("utf-16-le", "surrogatepass")
        for i, seed in enumerate([
                (0, r"\d+", "a1b22c333", "<$0>"), (1, "abc", "xABCabc", "$&$$"), (2, "^b$", "a\nb\r\nb", "\\0"),
                (4, "a.b", "a\nb", "${1}"), (0, "(?<y>\\d{4})-(\\d\\d)|(never)", "on 2024-05 ok", "${y}/$2/$3/$12"),
                (0, "x*", "ab", "-"), (0, ",", "a,b,,c", ""), (0, "(\\d)", "a1b2c", "\\1"), (0x80, ".", "a\U0001F600b", "$0"),
                (0x80 | 8, "a b # note", "ab", "$9"), (32, "a+", "aaa", ""), (0, "(a+)+b", "a" * 64 + "cb", ""),
                (0, "a(", "a", ""), (0, "", "a", ""), (0, "\ud800", "\ud800", ""), (0, ".", "\udc00x", "\\")]):
            put(out, "regex", "r%02d" % i, regex(*seed))
        def units(s):
            return struct.pack("<i", len(s)) + s.encode("utf-16-le")
        put(out, "stream_values", "strings", b"\x00" + units("model.mdl") + b"\x01" + struct.pack("<i", 3) + b"abc" +
            b"\x02" + struct.pack("<i", 2) + "ok".encode("utf-16-le"))
        put(out, "stream_values", "values", b"\x03\x01\x04" + struct.pack("<i", -7) + b"\x05" + struct.pack("<I", 7) +
            b"\x06" + struct.pack("<f", 1.5) + b"\x08" + struct.pack("<3f", 1, 2, 3) + b"\x0a" + struct.pack("<16f", *range(16)))
        put(out, "stream_values", "surrogates", b"\x00" + struct.pack("<i", 3) + b"\x00\xd8\x41\x00\x00\xdc")

        sys.path.insert(0, os.path.join(FIXTURES, "scene"))
        import make_properties
        for name, data in sorted(make_properties.samples().items()):
            put(out, "property_list", name, data)
        put(out, "property_list", "every_kind.txt",
            base64.b64encode(make_properties.plist(make_properties.every_kind())).rstrip(b"="))

        import make_prefabs
        for name, data in sorted(make_prefabs.samples().items()):
            put(out, "component_prefab", name, data)

        import make_level_objects
        for name, data in sorted(make_level_objects.object_samples().items()):
            put(out, "level_object_file" if name.endswith(".vobj") else "level_object", name, data)
        for name, data in sorted(make_level_objects.sector_samples().items()):
            put(out, "level_object", name, data)
        for name, data in sorted({**make_level_objects.service_samples(), **make_level_objects.nav_samples()}.items()):
            put(out, "level_object", name, data)
        put(out, "level_object_file", "skip.vobj",
            zlib.compress(make_level_objects.object_samples()["skip_with_children.bin"]))
        put(out, "level_object_file", "truncated.vobj", zlib.compress(make_level_objects.tree())[:-9])

        # The first byte picks the record: 0 key frame, 1 object animation, 2 sequence.
        import make_animation_records
        for name, data in sorted(make_animation_records.samples().items()):
            if name == "level_tree.vobj":
                continue
            if name == "level_stream.bin":
                put(out, "level_stream", "animation_" + name, data)
                continue
            if name == "level_tree.bin" or name.startswith("sequence_object"):
                put(out, "level_object", "animation_" + name, data)
            else:
                kind = 0 if name == "keyframe.bin" else 2 if name.startswith("sequence") else 1
                put(out, "animation_records", name, bytes([kind]) + data)
        put(out, "level_object_file", "animation_tree.vobj", zlib.compress(make_animation_records.level_tree()))

        for name, data in sorted(make_level_objects.level_samples().items()):
            put(out, "level_stream", name, data)
        put(out, "level_settings", "full.xml", make_level_objects.FULL_SETTINGS.encode("latin-1"))
        put(out, "level_settings", "partial.xml",
            make_level_objects.settings_xml('<CameraRange x="1"/><WorldScale value="x"/><BaseGravity y="2"/>'))

        project = ('<?xml version="1.0" encoding="utf-8"?>\n<project><info><name>Level</name><output>out.run</output>'
                   '</info><program><file>unit.pas</file></program><units>'
                   '<unit><name>U</name><file>unit.pas</file></unit><unit><name>S</name><file>sub\\unit.pas</file></unit>'
                   '<unit><name>Gone</name><file>gone/x.pas</file></unit><unit><name>Out</name><file>../outside.pas</file></unit>'
                   '<unit><name>Link</name><file>link/outside.pas</file></unit><unit><name>Abs</name><file>C:\\x.pas</file></unit>'
                   '</units><references><ref value="System"/></references></project>')
        put(out, "script_project", "project_utf8", project + "\n--unit--\n\ufeffunit U; // caf\u00e9")
        put(out, "script_project", "project_ansi",
            project.replace("utf-8", "windows-1252").encode("utf-8") + b"\n--unit--\nunit U; // caf\xe9 \x80")
        put(out, "script_project", "project_utf16", b"\xff\xfe" + project.replace("utf-8", "utf-16").encode("utf-16-le"))
        put(out, "script_project", "not_xml", "unit x;\n--unit--\n")

        put(out, "text_reader", "ansi_crlf", b"first line\r\nsecond \xe9\r\n\r\nlast")
        put(out, "text_reader", "utf8_lf", b"\xef\xbb\xbfone\ntwo \xc3\xa9\n\xf0\x9f\x98\x80\n")
        put(out, "text_reader", "utf16le", b"\xff\xfe" + "a\rb\r\nc\n".encode("utf-16-le"))
        put(out, "text_reader", "utf16be", b"\xfe\xff" + "x\r\ny".encode("utf-16-be"))
        put(out, "text_reader", "broken_utf8", b"\xef\xbb\xbf\xc3\n\xff\xfe")

        shader = read(os.path.join(FIXTURES, "shaders", "corpus", "p3d43_0", "Stars.fx"))
        lines = shader.replace(b"\r\n", b"\n").split(b"\n")
        block = b"\n".join(lines[10:13])
        put(out, "shader_lines", "stars_block", shader + b"\0" + block + b"\0float fuzz = 1.0;\nfloat fuzz2 = 2.0;")
        put(out, "shader_lines", "spaced_anchor", b"a\n  float   x = 1;\nb\n\0float x = 1;\nb\0c")
        put(out, "shader_lines", "restart", b"a\na\na\nb\n\0a\na\nb\0x")

        # Navigation meshes: a byte of query count, 8-byte queries, 9-byte triangles
        # on a grid of quarter units (see nav_mesh.cpp).
        def nav_input(queries, squares, flip=False, flags=0):
            out = bytes([len(queries) | flags])
            for q in queries:
                out += struct.pack("8b", *q)
            for (x, z) in squares:
                a, b, c, d = (x, 0, z), (x + 4, 0, z), (x + 4, 0, z + 4), (x, 0, z + 4)
                for t in ((a, b, c), (a, c, d)):
                    if flip:
                        t = (t[0], t[2], t[1])
                    out += struct.pack("9b", *(v for corner in t for v in corner))
            return out
        grid = [(x, z) for x in range(-16, 16, 4) for z in range(-16, 16, 4) if (x, z) not in ((0, 0), (4, 0), (0, 4))]
        searches = [(-14, 0, -14, 14, 0, 14, kind << 4 | 3, 0) for kind in range(6)]
        put(out, "nav_mesh", "grid_queries", nav_input(searches, grid))
        put(out, "nav_mesh", "grid_flipped", nav_input(searches[:3], grid, flip=True, flags=0x80))
        put(out, "nav_mesh", "rebuilt_under_finder",
            nav_input([(-14, 0, -14, 14, 0, 14, 0x02, 0), (-14, 0, -14, 14, 0, 14, 0x60, 0),
                       (-10, 0, -10, 10, 0, 10, 0x30, 0), (1, 0, 1, 2, 0, 2, 0x70, 0)], grid))
        put(out, "nav_mesh", "spoiled_corner", nav_input([(-14, 0, -14, 14, 0, 14, 0x00, 5)], grid))
        put(out, "nav_mesh", "empty", nav_input([(0, 0, 0, 4, 0, 4, 0x00, 0)], []))

        # Inputs that once found a fault stay in the corpus.
        for path in sorted(glob.glob(os.path.join(HERE, "regressions", "*", "*"))):
            put(out, os.path.basename(os.path.dirname(path)), "regression_" + os.path.basename(path), read(path))
        generate("images/make_images.py", os.path.join(tmp, "images"))
        for kind, ext in (("png", "png"), ("jpeg", "jpg"), ("bmp", "bmp"), ("tga", "tga"), ("dds", "dds")):
            copy_matching(out, "image_" + kind, os.path.join(tmp, "images", "*." + ext))
        put(out, "shader_text", "includes",
            b'#version 120\r\n#include "a.glsl"\r\n// #include lib/b.glsl\r\n#include ../c.glsl\r\n#include\r\n'
            b'#begindef M(x)\r\nx * 2 // twice\r\n#enddef\r\n[Vertex]\r\nvoid main(){}\r\n[Fragment]\r\nf\r\n'
            b'\0#include lib/b.glsl\nfloat a;\n\0#include ../a.glsl\n#include ../../c.glsl\n\0#include s/a.glsl\n')
        put(out, "shader_text", "cycle", b"#include a.glsl\0#include a.glsl\0\0")
        put(out, "shader_text", "formed", b"#in#include a.glsl\0clude a.glsl\0\0")
        put(out, "render_documents", "passes",
            b'<RenderPasses><Items><Pass Type="Fuzz" Name="Main" Enabled="true" Stereo="true">'
            b'<RenderElements>particles , decals, unknown</RenderElements><VBOBinds>Normal,Vertex</VBOBinds>'
            b'<ColorMask x="1" y="0"/><DepthMask>false</DepthMask><DepthFunc DepthTest="false">Greater</DepthFunc>'
            b'<PolygonOffset Enabled="true" Factor="1.5" Units="2"/><GlobalAmbient overwrite="true" x="0.1" y="0.2" z="0.3"/>'
            b'<ShadowCaster RenderShadowCaster="false"/></Pass><Pass Type="Fuzz" Name="Main"/><Pass Type="Other"/>'
            b'</Items></RenderPasses>')
        put(out, "render_documents", "materials",
            b'<Lib><Materials><Material Name="a" Shader="rock" PolyOffset="Enable"><Settings IsDecal="true">'
            b'<DecalOffset Enabled="true" Layer="3" x="1" y="2"/></Settings><Blending Source="SourceAlpha" '
            b'Dest="OneMinusSourceAlpha"/><Face UseLighting="true" Shininess="300"><Color x="1" y="0" z="0" w="1"/>'
            b'</Face><Textures><T>a.tex</T></Textures></Material><Material Name="a"/><Other/></Materials>'
            b'<Items><Set Name="rock" Depth="depth"/></Items></Lib>')
        put(out, "render_documents", "materials_own_shaders",
            b'<Lib><Materials><Material Name="m"><CustomShaders><Depth><![CDATA[[Vertex]\nvoid main(){}\n'
            b'[Fragment]\nvoid main(){}\n]]></Depth><Proxy>[Vertex]</Proxy><Ambient/></CustomShaders>'
            b'<Attributes><attr name="k" value="v"/></Attributes><Actors><Instance>door</Instance><Prefab/>'
            b'</Actors></Material></Materials></Lib>')
        put(out, "render_documents", "sets",
            b'<MaterialShaders><Items><Set Name="rock" Depth="depth" ColorNoLight="ambient" ColorOneLight="light" '
            b'VolumetricLight="missing"/><Set Name="rock"/></Items></MaterialShaders>')
        gui_themes = (b'<themes><theme Name="dark"><ColorOverlay><Normal x="0.5" Replace="1"/></ColorOverlay>'
                      b'<Materials><Hover Value="mh"/></Materials><Sounds Click="c"/><Font Face="Mono">'
                      b'<Normal x="1" w="1"/><Hover y="1" w="1"/></Font></theme><theme/></themes>')
        put(out, "gui_xml", "controls",
            b'<gui>' + gui_themes + b'<root Name="r" Theme="dark"><Children>'
            b'<item Type="TVEGUIPanel" Name="p" Enabled="0" Visible="" TabStop="1" TabIndex="3" MouseTransparent="true" '
            b'MasterAlpha="0.5" ClipContent="-1"><Anchors Left="0" Right="1" Enabled="0"/><sounds Click="c"/>'
            b'<Position x="1" y="2" z="3"/><Size x="40" y="5,5"/><Events OnClick="Go" OnKeyDown="Key"/></item>'
            b'<item Type="TVEGUILabel" Name="l"><TextOut Align="Right" WordWrap="0"/><Text>Hello</Text>'
            b'<TextColor><Hover x="1" w="1"/></TextColor><TextBorder x="1" y="2" z="3" w="4"/></item>'
            b'<item Type="TVEGUIPopupMenu" Name="menu"><Template.Item Type="TVEGUIButton"><Size x="60" y="10"/>'
            b'</Template.Item><Template.Item.Separator><Size x="60" y="2"/></Template.Item.Separator>'
            b'<Background Name="bg"/><Entries><Item Value="Open" OnClick="DoOpen"/><Item Value="-"/>'
            b'<Item Value="Quit" Enabled="0" Checked="1" Visible="true"/></Entries></item>'
            b'<item Type="TVEGUIButton" Name="b"><PopupMenu Horizontal="Middle" Vertical="StopInner">menu</PopupMenu></item>'
            b'<item Type="TVEGUIProgressBar" Name="bar"><Size x="100" y="10"/><Progress Tracks="3" Min="1" Max="50" '
            b'Progress="20"/><Template.Track Theme="none"><Size x="1" y="1"/></Template.Track>'
            b'<Border x="1" y="2" z="3" w="4" Distance="2"/></item>'
            b'<link ref="relative:///1.xml" Type="TVEGUIPanel" Prefix="a_" Postfix="_1"/>'
            b'<link ref="relative:///../x.xml" Type="TVEGUILabel"/><other/></Children></root></gui>'
            b'\n====\n<gui><root Name="linked"><Children><link ref="relative:///0.xml" Type="TVEGUIPanel"/>'
            b'<link ref="relative:///2.xml" Type="TVEGUIButton"/></Children></root></gui>'
            b'\n====\n<gui><root Name="second"><Children><link ref="relative:///1.xml" Type="TVEGUIPanel"/>'
            b'</Children></root></gui>')
        put(out, "gui_xml", "lists",
            b'<gui><root Name="r"><Children>'
            b'<item Type="TVEGUIPopupMenu" Name="menu"><Entries><Item Value="Cut"/></Entries></item>'
            b'<item Type="TVEGUIEdit" Name="e" TabIndex="2"><Size x="40" y="20"/><TextOut Align="Left"/>'
            b'<TextOut.Hint Vertical="Bottom"/><Text PasswordChar="*">se cret</Text><Text.Hint>hint</Text.Hint>'
            b'<TextColor><Normal x="1" w="1"/><Hint z="1" w="0.5"/></TextColor><Selection y="1" w="1"/>'
            b'<PopupMenu Horizontal="StopInner" Vertical="Middle">menu</PopupMenu>'
            b'<Events OnChanged="Typed" OnKeyDown="Key"/></item>'
            b'<item Type="TVEGUIListBox" Name="l" ScrollDelta="2.5"><Size x="100" y="50"/>'
            b'<Template.Item Name="t0"><Size x="30" y="20"/></Template.Item>'
            b'<Template.Item Name="t1"><Size x="40" y="30"/><Children><item Type="TVEGUILabel"><Text>x</Text>'
            b'</item></Children></Template.Item>'
            b'<Items><Item TemplateIndex="1"/><Item/><Item TemplateIndex="7"/><Item TemplateIndex="-1"/></Items>'
            b'<Events OnSelectionChanged="Picked"/><Children><item Type="TVEGUIPanel" Name="o"/></Children></item>'
            b'<item Type="TVEGUIStackPanel" Name="s" Alignment=" Horizontal "><Size x="200" y="40"/>'
            b'<panels><panel><size Value="0.5" IsPercent="1"/><min Value="10"/><max Value="90" IsPercent="0"/>'
            b'<border Left="1" Top="2" Right="3" Bottom="4"/></panel><panel/></panels>'
            b'<Children><item Type="TVEGUIPanel"/><item Type="TVEGUIListBoxRow"/></Children></item>'
            b'</Children></root></gui>')
        put(out, "gui_xml", "deep", b'<gui><root><Children>' + b'<item Type="TVEGUIPanel"><Children>' * 70 +
            b'</Children></item>' * 70 + b'</Children></root></gui>')
        put(out, "gui_xml", "broken", b'<gui><root Name="x"></gui>')
        def guid(n):
            return b'{%08X-0000-0000-0000-000000000000}' % n
        put(out, "flow_graph", "events",
            b'<graph id="' + guid(1) + b'" name="Level Flows\\door.flow"><nodes>'
            b'<node type="TVEF_ClassConstructor" id="' + guid(2) + b'" designer="10;20;176" title="c">'
            b'<out id="' + guid(3) + b'" dataType="0" single="true"/></node>'
            b'<node type="TVEF_CustomEvent" id="' + guid(4) + b'" designer="0;0;176" title="" name="Open" '
            b'public="true" messageListener="true"><out id="' + guid(5) + b'" dataType="0" single="true"/>'
            b'<out id="' + guid(6) + b'" dataType="51" name="Reference"/></node>'
            b'<node type="TVEF_EventDefinition" id="' + guid(7) + b'" name="Closed" public="false">'
            b'<out id="' + guid(8) + b'" dataType="52" name="Reference"/></node>'
            b'<node type="TVEF_TestValue" id="' + guid(9) + b'" value="3"><out id="' + guid(10) + b'" dataType="2" '
            b'name="Value"/></node>'
            b'<node type="TVEF_TestCounter" id="' + guid(11) + b'" title="n"><in id="' + guid(12) + b'" dataType="0"/>'
            b'<in id="' + guid(13) + b'" dataType="2" single="true" name="Amount"/>'
            b'<out id="' + guid(14) + b'" dataType="0" single="true"/></node>'
            b'<node type="tvef_testdelay" id="' + guid(15) + b'" seconds="0.25"><in id="' + guid(16) + b'" dataType="0"/>'
            b'<out id="' + guid(17) + b'" dataType="0" single="true"/></node>'
            b'<node type="TVEF_LevelStartEvent"/><comment/></nodes><connections>'
            b'<connection from="' + guid(3) + b'" to="' + guid(12) + b'"/>'
            b'<connection from="' + guid(10) + b'" to="' + guid(13) + b'"/>'
            b'<connection from="' + guid(14) + b'" to="' + guid(16) + b'"/>'
            b'<connection from="' + guid(17) + b'" to="' + guid(12) + b'"/>'
            b'<connection from="' + guid(5) + b'" to="' + guid(16) + b'"/></connections></graph>')
        put(out, "flow_graph", "odd_links",
            b'<graph><connections><c from="' + guid(2) + b'" to="' + guid(1) + b'"/>'
            b'<c from="' + guid(2) + b'" to="' + guid(1) + b'"/></connections><nodes>'
            b'<node type="TVEF_TestCounter" designer="x;;-5"><in id="' + guid(1) + b'" dataType="zz"/>'
            b'<out id="' + guid(2) + b'" single="1"/><out id="' + guid(2) + b'"/></node></nodes></graph>')
        put(out, "flow_graph", "unknown_type",
            b'<graph><nodes><node type="TVEF_TestValue"/><node type="TVEF_MathAdd"/></nodes></graph>')
        # One node of every engine kind, a division by zero and a loop that logs.
        kinds = [k + "Variable" for k in ("Bool", "Int", "Float", "String", "Vec2", "Vec3", "Vec4", "Object",
                                          "Material", "Sound", "Shader", "Class")]
        kinds += ["GetVariable", "SetVariable"]
        kinds += [k + "Constant" for k in ("Bool", "Int", "Float", "String", "Vec2", "Vec3", "Vec4", "ClassDef",
                                           "Object", "Material", "Sound", "Shader")]
        kinds += ["Math" + k for k in ("Add", "Sub", "Mul", "Div", "Power", "Sqare", "Sqareroot", "Random", "Lerp",
                                       "Min", "Max", "Clamp", "Sin", "Cos", "Abs", "Sign", "InRange", "VecDot",
                                       "VecCross", "VecLength", "VecNormalize", "VecDistance", "VecScaleUniform")]
        kinds += ["Compare", "Equal", "Assigned", "ConditionValue", "Not", "And", "Or", "If", "Branch",
                  "FlowCompare", "Delay", "Sequence", "FlowWhile", "FlowRepeat", "ForLoopAscending",
                  "ForLoopDescending", "ConvertToBool", "ConvertToInt", "ConvertToFloat", "ConvertToVec2",
                  "ConvertToVec3", "ConvertToVec4", "SplitVec2", "SplitVec3", "SplitVec4"]
        kinds += ["Object" + k for k in ("GetVisible", "SetVisible", "ToggleVisible", "GetPosition", "GetDirection",
                                         "GetFlow", "ResetTranslate", "Translate", "GetName", "GetMaterial",
                                         "SetMaterial", "SendEvent", "BroadcastEvent", "GetShaderPropertyActive",
                                         "SetShaderPropertyActive", "ToggleShaderPropertyActive")]
        kinds += ["StateGetTime", "StateGetTimeScale", "StateGetSelf", "StateOwnerObject", "ClassConstructor",
                  "LevelStartEvent", "EventBind", "EventUnbind", "EventUnbindAll", "EventCall", "MacroDefinition",
                  "MacroResult", "DebugOutput", "EventDefinition", "CustomEvent", "FlowClass",
                  "CreateFlowClassInstance"]
        assert len(kinds) == 107
        attrs = {"IntVariable": b' dataType="2" name="n" public="true" readonly="false"',
                 "IntConstant": b' dataType="2" value="0"', "FloatConstant": b' dataType="3" value="0.5"',
                 "ObjectConstant": b' dataType="10" value="' + guid(99) + b'"',
                 "ObjectSendEvent": b' message="Ring"', "CustomEvent": b' name="Ring" messageListener="true"'}
        every = b'<graph id="' + guid(1) + b'"><nodes>'
        for i, kind in enumerate(kinds):
            every += (b'<node type="TVEF_' + kind.encode() + b'" id="' + guid(1000 + i) + b'"' +
                      attrs.get(kind, b' dataType="0"') + b'/>')
        # 7 / 0 into Set Variable, and a loop from 1 to 3 whose body logs its index.
        every += (b'<node type="TVEF_IntConstant" dataType="2" value="7"><out id="' + guid(20) + b'" dataType="2"/>'
                  b'</node><node type="TVEF_IntConstant" dataType="2" value="0"><out id="' + guid(21) +
                  b'" dataType="2"/></node><node type="TVEF_MathDiv"><in id="' + guid(22) + b'" dataType="2" '
                  b'single="true"/><in id="' + guid(23) + b'" dataType="2" single="true"/><out id="' + guid(24) +
                  b'" dataType="2"/></node><node type="TVEF_SetVariable"><in id="' + guid(25) + b'" dataType="0"/>'
                  b'<in id="' + guid(26) + b'" dataType="2" single="true"/><in id="' + guid(27) + b'" dataType="40" '
                  b'single="true"/><out id="' + guid(28) + b'" dataType="0" single="true"/></node>'
                  b'<node type="TVEF_IntVariable" dataType="2"><out id="' + guid(29) + b'" dataType="40"/>'
                  b'<in id="' + guid(30) + b'" dataType="2" single="true"/></node>'
                  b'<node type="TVEF_ForLoopAscending"><in id="' + guid(31) + b'" dataType="0"/><in id="' + guid(32) +
                  b'" dataType="2" single="true"/><in id="' + guid(33) + b'" dataType="2" single="true"/><in id="' +
                  guid(34) + b'" dataType="2" single="true"/><out id="' + guid(35) + b'" dataType="0" single="true"/>'
                  b'<out id="' + guid(36) + b'" dataType="0" single="true"/><out id="' + guid(37) + b'" dataType="2"/>'
                  b'</node><node type="TVEF_DebugOutput"><in id="' + guid(38) + b'" dataType="0"/><in id="' +
                  guid(39) + b'" dataType="-2" single="true"/><out id="' + guid(40) + b'" dataType="0" '
                  b'single="true"/></node></nodes><connections>'
                  b'<connection from="' + guid(20) + b'" to="' + guid(22) + b'"/>'
                  b'<connection from="' + guid(21) + b'" to="' + guid(23) + b'"/>'
                  b'<connection from="' + guid(24) + b'" to="' + guid(26) + b'"/>'
                  b'<connection from="' + guid(29) + b'" to="' + guid(27) + b'"/>'
                  b'<connection from="' + guid(20) + b'" to="' + guid(33) + b'"/>'
                  b'<connection from="' + guid(36) + b'" to="' + guid(38) + b'"/>'
                  b'<connection from="' + guid(37) + b'" to="' + guid(39) + b'"/>'
                  b'</connections></graph>')
        put(out, "flow_graph", "every_kind", every)
        put(out, "flow_graph", "missing_point",
            b'<graph><nodes><node type="TVEF_TestValue"><out id="' + guid(1) + b'"/></node></nodes>'
            b'<connections><connection from="' + guid(1) + b'" to="nothing"/></connections></graph>')

        # Model import configurations.
        put(out, "model_import_config", "full",
            '\ufeff<config><type value="human"/><render><timescale value="2.5"/></render>'
            '<import><human skin="a"/><vertice invert="1"><scale x="2" y="2" z="2"/><shear x="1"/>'
            '<rotate x="0" y="90" z="0"/><translate x="1" y="0" z="0"/></vertice></import></config>')
        put(out, "model_import_config", "utf16",
            '<config><type value="md3"/><render><timescale value="fast"/></render></config>'.encode("utf-16"))
        put(out, "model_import_config", "broken", '<config><type value="human"')
        put(out, "model_import_config", "empty", b"")
        sys.path.insert(0, os.path.join(FIXTURES, "collision"))
        import make_collision_trees as mct
        for name, data in sorted(mct.samples().items()):
            put(out, "collision_tree", name, data)
        # Selector byte: even, a sector octree record; odd, a level object
        # record (zone, sector with octree, portal).
        for name, data in sorted(mct.octree_samples().items()):
            put(out, "level_sector_records", name, b"\x00" + data)
        import make_level_objects as mlo
        for name, data in sorted(mlo.sector_samples().items()):
            put(out, "level_sector_records", name, b"\x01" + data)
        put(out, "level_sector_records", "sphere_zone", b"\x01" + mlo.lobject("TVELSphereZone", tail=b"\x01"))
        put(out, "level_sector_records", "cube_zone", b"\x01" + mlo.lobject("TVELCubeZone", tail=b"\x01"))
        put(out, "level_sector_records", "zone_v2", b"\x01" + mlo.lobject("TVELCubeZone", tail=b"\x02"))
        # Packed records: the selector byte (even: query, odd: hit record),
        # then the record; handles 1 to 4 are live in the target's table
        # (one per kind), 5 is stale.
        query = struct.pack("<6fBIfBB", 0, 4, 0, 0, -1, 0, 1, 4, 0.5, 1, 0)
        put(out, "collision_records", "query", b"\x00" + query)
        put(out, "collision_records", "query_nil", b"\x00" + struct.pack("<6fBIfBB", 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1))
        put(out, "collision_records", "info", b"\x01" + struct.pack("<6f3I", 1, 2, 3, 0, 1, 0, 1, 2, 3))
        put(out, "collision_records", "info_stale", b"\x01" + struct.pack("<6f3I", 1, 2, 3, 0, 1, 0, 5, 2, 3))
        put(out, "collision_records", "info_wrong_kind", b"\x01" + struct.pack("<6f3I", 1, 2, 3, 0, 1, 0, 2, 1, 3))
        import make_model_files
        for name, data in sorted(make_model_files.vsk_samples().items()):
            put(out, "vskmodel", name, data)
        put(out, "vskmodel", "truncated.vskmodel", make_model_files.vsk_samples()["tangents.vskmodel"][:-7])
        for name, (obj, libs, _) in sorted(make_model_files.obj_samples().items()):
            lib = "".join(libs.values())
            put(out, "obj_model", name, (obj + "\n%%mtl\n" + lib).encode("cp1252"))
            for lib_name, text in sorted(libs.items()):
                put(out, "mtl_library", lib_name, text.encode("cp1252"))
        put(out, "obj_model", "refused.obj",
            "mtllib ../x.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 0 1 2\nf -1 -2 -3 4\nf /1 2 3\n"
            "usemtl A\nf 1 2 3\n%%mtl\nnewmtl a\nmap_Kd /x.png\nmap_bump b.png\nNs 1e9\n")
        put(out, "mtl_library", "aliases.mtl",
            "newmtl a\nKd 1 0 0\nnewmtl b\nKd 1 0 0\nnewmtl c\nkd 1 0 0.0000001\nmap_Kd x.png\n")
        # Volumetric grids: the selector byte (even: one grid, odd: a
        # colour and normal pair behind its own version byte), then the stream.
        def grid(w, h, d, cells=None, count=None, version=1):
            cells = cells if cells is not None else [(i / 8.0, 0.5, -0.25, 1.0) for i in range(w * h * d)]
            count = len(cells) if count is None else count
            body = struct.pack("<Bi", version, count) + b"".join(struct.pack("<4f", *c) for c in cells)
            return body + struct.pack("<3iBff", w, h, d, 1, 0.0, 1.0)
        put(out, "volumetric_data", "grid", b"\x00" + grid(2, 2, 2))
        put(out, "volumetric_data", "empty_grid", b"\x00" + grid(0, 0, 0))
        put(out, "volumetric_data", "pair", b"\x01\x01" + grid(2, 1, 3) + grid(2, 1, 3))
        put(out, "volumetric_data", "pair_of_sizes", b"\x01\x01" + grid(1, 1, 1) + grid(2, 1, 1))
        put(out, "volumetric_data", "count_differs", b"\x00" + grid(2, 2, 2, count=7))
        put(out, "volumetric_data", "negative", b"\x00" + grid(-1, -1, 1, cells=[(0, 0, 0, 1)]))
        put(out, "volumetric_data", "truncated", b"\x01\x01" + grid(2, 2, 2)[:50])
        put(out, "volumetric_data", "version", b"\x00" + grid(1, 1, 1, version=2))
        # Light elements; the target's libraries hold the shader "spot", the
        # material "flare" and the indirect layer "cellar".
        cell = grid(1, 1, 1)
        light_data = (b"\x01" + cell + cell).hex().upper()
        put(out, "light_xml", "full.xml",
            '<Light Type="Light" Name="lamp" Enabled="true" NeedLightPass="true" OrthoShadow="true" '
            'Intensity="1.50000000" Shader="spot" MinLightDistance="0.250"><Position x="1" y="2" z="3"/>'
            '<LightSettings NormalFactor="0.5000"><Spot Exponent="4" Cutoff="120"/>'
            '<Ambient x="0.1" y="0.1" z="0.1" w="1"/><Diffuse x="1" y="0.5" z="0" w="1"/>'
            '<Direction x="0" y="-1" z="0"/><Attenuation Const="1" Linear="8" Quad="0.01"/>'
            '<IndirectLight Attenuation="3" ColorScale="2" Probes="8" IndirectVolume="cellar">'
            '<ProbeScale x="2" y="2"/><LightData>' + light_data + '</LightData></IndirectLight>'
            '</LightSettings><Glow Enabled="true" Material="flare" DistScale="2" InstensitySpeed="3" '
            'MaxGlowAlpha="45"><SizeScale x="2" y="2" z="1"/></Glow>'
            '<DepthMapMode UsePolyOffset="true"><PolyOffset x="2" y="1"/></DepthMapMode></Light>')
        put(out, "light_xml", "defaults.xml", '<Light><LightSettings><Attenuation/></LightSettings></Light>')
        put(out, "light_xml", "unknown_names.xml",
            '<Light Shader="none"><LightSettings><IndirectLight IndirectVolume="none"/></LightSettings>'
            '<Glow Enabled="true" Material="none"/></Light>')
        put(out, "light_xml", "bad_data.xml",
            '<Light><LightSettings><IndirectLight><LightData>0A1</LightData></IndirectLight>'
            '</LightSettings></Light>')
        put(out, "light_xml", "comma.xml", '<Light Intensity="2,5"><Glow DistScale="NAN"/></Light>')
        # Shadow-mapped lights; the texture library holds "noise".
        put(out, "light_xml", "spot.xml",
            '<Light Type="SpotLight" Name="torch" DepthTexSize="1024" ShadowFilter="2" MaxTexSize="512" '
            'MinTexSize="64"><Position x="0" y="3" z="0"/><LightSettings><Direction x="0" y="-1" z="0"/>'
            '</LightSettings><Texture DepthFOV="60" TextureFOV="50" TexScale="0.25" SpotTexture="flare"/>'
            '<LightShaft Enabled="true" Intensity="0.75" Length="8" StartLength="1" Shader="spot" Noise="noise" '
            'Quality="20"><lod Scale="2"/><Scale x="2" y="0.5"/></LightShaft><Scale x="1.5" y="0.5"/></Light>')
        put(out, "light_xml", "spot_bounds.xml",
            '<Light Type="SpotLight" DepthTexSize="-4"><Texture/><LightShaft Quality="100000" Noise="none">'
            '<lod/></LightShaft></Light>')
        faces = "".join('<Light%d Type="SpotLight" Intensity="%d"><Texture TexScale="0.1"/></Light%d>' % (i, i + 1, i)
                        for i in range(6))
        put(out, "light_xml", "point.xml",
            '<Light Type="PointLight" Name="bulb"><Rotation x="0" y="90" z="0"/><Lights>' + faces + '</Lights></Light>')
        put(out, "light_xml", "point_three.xml",
            '<Light Type="PointLight"><Lights><A Intensity="2"/><!-- c --><B/><C Intensity="4"/></Lights></Light>')
        put(out, "light_xml", "point_many.xml",
            '<Light Type="PointLight"><Lights>' + '<L Intensity="3"/>' * 9 + '</Lights></Light>')
        # Light glow and lens flare: selector byte even, a record; odd, a state
        # block of a glow (bit 1 clear) or a lens flare (bit 1 set).
        for name, data in sorted(mlo.post_effect_samples().items()):
            put(out, "post_effect_records", name, b"\x00" + data)
        identity = (1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)
        base_state = struct.pack("<Bi5B16fi", 1, 0, 1, 0, 0, 0, 0, *identity, 0)
        element_state = struct.pack("<fBB", 0.5, 1, 0)
        glow_state = struct.pack("<f2f4f2fB4fB2fB", 1, 0.5, 0.5, 1, 1, 1, 1, 0.1, 0.3, 1, 0, 0, 0, 0, 1, 0.1, 0.1, 1)
        flare_state = struct.pack("<iffiiBff", 13603, 0.5, 1, 4, 100000, 31, 0.1, 0.3)
        put(out, "post_effect_records", "glow_state", b"\x01" + base_state + element_state + glow_state)
        put(out, "post_effect_records", "flare_state", b"\x03" + base_state + element_state + flare_state)
        put(out, "post_effect_records", "flare_state_short", b"\x03" + base_state + element_state + flare_state[:9])
        # MD3 files, skins over a part, character animation tables.
        import make_md3_files
        md3_samples = make_md3_files.samples()
        for name, data in sorted(md3_samples.items()):
            put(out, "md3_model", name, data)
        feet = make_md3_files.part(3, ["tag_torso"], surfaces_count=2, prefix="l_legs")
        put(out, "md3_skin", "feet.skin", feet + b"\n%%skin\ntag_torso,\r\nL_LEGS_0,md3_feet\r\nl_legs_1,none\r\n"
            b"l_legs_1,\nno comma\n  l_legs_0 ,md3_feet\n")
        put(out, "md3_skin", "path_names.skin", feet + b"\n%%skin\nl_legs_0,../../md3_feet\nl_legs_1,/etc/passwd\n")
        put(out, "md3_skin", "no_part.skin", b"\n%%skin\nl_legs_0,md3_feet\n")
        text, _ = make_md3_files.animation_cfg(12)
        put(out, "md3_animation_config", "animation.cfg", text)
        put(out, "md3_animation_config", "extremes.cfg",
            "2147483647\t2147483647\t1\t2147483647\t// a\n-2147483648\t-5\t0\t-3\t// b\n"
            "99999999999\t1\t1\tx\t// c\n" + "0\t1\t1\t1000000\t\t// d\n" * 24)
        put(out, "md3_animation_config", "short.cfg", "sex m\n1\t2\t3\t4\n1//\t2\n")
        put(out, "script_xml", "prolog.xml",
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<!DOCTYPE scene>\n<!-- made by hand -->\n'
            '<?xml-stylesheet type="text/xsl" href="s.xsl"?>\n<ns:scene a="1" b="&lt;&amp;&gt;">'
            '<x>v</x><y/>mixed<![CDATA[<raw>]]><!-- c --></ns:scene>\n')
        put(out, "script_xml", "entities.xml", '<r>&#233;&#xE9;&unknown;&amp;amp; &#1114112; &#55357;</r>')
        put(out, "script_xml", "latin1.xml",
            b'<?xml version="1.0" encoding="ISO-8859-1"?><r n="\xe9">\xe9</r>')
        put(out, "script_xml", "utf16.xml", '\ufeff<r><a k="v">text</a></r>'.encode("utf-16-le"))
        put(out, "script_xml", "deep.xml", "<a>" * 2000 + "</a>" * 2000)
        put(out, "script_xml", "broken.xml", '<r><a></r>')
        # Level lights (their XML inside an 8-bit string), curves and the CSG object.
        for name, data in sorted(make_level_objects.light_curve_samples().items()):
            put(out, "level_object", name, data)
        # Physics records without their class header, behind the kind's selector
        # byte (0 physics object ... 8 universal joint).
        kinds = ["TVELPhysicObject", "TVELPhysicBox", "TVELPhysicCylinder", "TVELPhysicSphere",
                 "TVELPhysicStaticObject", "TVELPhysicConvexHull", "TVELPhysicBallJoint",
                 "TVELPhysicHingeJoint", "TVELPhysicUniversalJoint"]
        body_tail = struct.pack("<Bf3fB", 1, 12.0, 52.0, 40.0, 20.0, 1)
        for selector, cls in enumerate(kinds):
            header = len(b"\x01" + make_level_objects.ansi(cls))
            dynamic = selector in (0, 1, 2, 3, 5)
            child = make_level_objects.lobject("TVELObject", name="part", geometry=make_level_objects.vertex_list(10))
            record = make_level_objects.lobject(cls, name=cls[5:], children=[child])[header:] + b"\x01"
            put(out, "physics_record", cls, bytes([selector]) + record + (body_tail if dynamic else b""))
            if dynamic:
                put(out, "physics_record", cls + "_v2",
                    bytes([selector]) + record + b"\x02" + body_tail[1:])
                put(out, "physics_record", cls + "_cut", bytes([selector]) + record + body_tail[:7])
        # Particle effect streams: every emitter and container version, sub-emitter
        # links, the target's material "Fire", and counts beyond the bytes left.
        sys.path.insert(0, os.path.join(FIXTURES, "services"))
        import make_particle_effects as mpe
        for name, data in sorted(mpe.files().items()):
            put(out, "particle_effect", name.replace(".bin", ""), data)
        # Indirect light layer lists: none, several, odd and refused values.
        put(out, "indirect_layers", "empty.xml", "<layers/>")
        put(out, "indirect_layers", "two.xml",
            '<layers><entity name="hall" colorscale="0.5" autoupdate="1"><position x="1" y="2" z="3"/>'
            '<scale x="4" y="2" z="4"/><volumesize x="32" y="8" z="16"/></entity>'
            '<entity name="cellar" editorupdate="true"><position x="0" y="0" z="0" local="0"/></entity></layers>')
        put(out, "indirect_layers", "others.xml",
            '<layers><Entity name="a"/><layer/>text<entity/></layers>')
        put(out, "indirect_layers", "sizes.xml",
            '<layers><entity><volumesize x="0" y="-5" z="300"/></entity>'
            '<entity><volumesize x="256" y="1" z="abc"/></entity></layers>')
        put(out, "indirect_layers", "numbers.xml",
            '<layers><entity colorscale="NAN"><position x="1e39" y="-INF" z="1,5"/>'
            '<scale x="" y="3.25"/></entity></layers>')
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv)
