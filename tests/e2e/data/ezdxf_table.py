# Writes the drawings of the round-trip table with ezdxf (one per version and feature set), or,
# given "compare", compares each drawing with the host's copy of it: the copy must read in ezdxf's
# strict reader and pass its audit with no error and no fix, and hold the same layouts with the same
# entities, the same header variables, blocks and objects.
import sys, os, ezdxf
from ezdxf import colors
from ezdxf.enums import TextEntityAlignment
from ezdxf.math import Vec2

def make(folder):
    names = []
    for ver in ("R12", "R2000", "R2004", "R2007", "R2010", "R2013", "R2018"):
        doc = ezdxf.new(ver)
        r12 = ver == "R12"
        doc.header["$MEASUREMENT"] = 1
        doc.header["$LTSCALE"] = 2.5
        doc.layers.add("Walls", color=1)
        b = doc.blocks.new("Door")
        b.add_line((0, 0), (0, 2))
        b.add_attdef("TAG", (0, 0)).set_placement((1, 1), align=TextEntityAlignment.MIDDLE_CENTER)
        msp = doc.modelspace()
        ref = msp.add_blockref("Door", (5, 5))
        ref.add_auto_attribs({"TAG": "D1"})
        msp.add_blockref("Door", (20, 0), dxfattribs={"row_count": 2, "column_count": 3, "row_spacing": 4, "column_spacing": 5})
        msp.add_blockref("Door", (40, 0)).dxf.name = "Undefined"
        msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 1), (0, 1, 0)])
        msp.add_line((0, 0), (3, 4), dxfattribs={"layer": "Walls"})
        msp.add_circle((1, 1), 2)
        msp.add_arc((1, 1), 0, 0, 90)  # a degenerate arc: radius 0
        msp.add_solid([(0, 0), (1, 0), (0, 1)])
        msp.add_polyline3d([(0, 0, 0), (1, 2, 3)])
        msp.add_text("Tür", dxfattribs={"height": 1})
        msp.add_linear_dim(base=(0, 3), p1=(0, 0), p2=(3, 0)).render()
        if not r12:
            e = msp.add_line((0, 0), (5, 5))
            if ver >= "R2004":
                e.dxf.true_color = colors.rgb2int((10, 200, 30))
                e.dxf.transparency = 0x02000040
            msp.add_ray((0, 0, 0), (1, 0, 0))
            msp.add_xline((0, 0, 0), (0, 1, 0))
            msp.add_mtext("Line one\\PLine two")
            msp.add_lwpolyline([(0, 0), (5, 0), (5, 5)], close=True)
            msp.add_ellipse((0, 0), major_axis=(4, 0), ratio=0.5)
            msp.add_spline([(0, 0), (1, 2), (3, 2), (4, 0)])
            msp.add_leader([(0, 0), (2, 2), (4, 2)])
            h = msp.add_hatch(color=3)
            h.paths.add_polyline_path([(0, 0), (10, 0), (10, 10)], is_closed=True)
            p = msp.add_hatch()
            p.set_pattern_fill("ANSI31", scale=0.5)
            edges = p.paths.add_edge_path()
            edges.add_line((0, 0), (10, 0))
            edges.add_arc((10, 5), 5, -90, 90)
            edges.add_ellipse((5, 10), major_axis=(5, 0), ratio=0.5, start_angle=0, end_angle=180)
            edges.add_spline(control_points=[(0, 10), (-2, 5), (0, 0)], degree=2)
            msp.add_wipeout([(0, 0), (2, 0), (2, 2)])
            image_def = doc.add_image_def("photo.png", size_in_pixel=(64, 48))
            msp.add_image(image_def, (0, 0), (6.4, 4.8))
            g = doc.groups.new("Pair")
            g.extend([e])
            second = doc.layouts.new("Second")
            second.add_circle((5, 5), 1)
            doc.layout("Layout1").add_line((0, 0), (1, 1))
        name = os.path.join(folder, "table-%s.dxf" % ver)
        doc.saveas(name)
        names.append(name)
    for page, text in (("ANSI_1251", "Дверь"), ("ANSI_1252", "Tür")):
        doc = ezdxf.new("R2000")
        doc.encoding = "cp" + page[5:]
        doc.blocks.new(text).add_line((0, 0), (1, 1))
        doc.layers.add(text)
        doc.modelspace().add_blockref(text, (0, 0), dxfattribs={"layer": text}).add_attrib("T", text)
        name = os.path.join(folder, "table-%s.dxf" % page)
        doc.saveas(name)
        names.append(name)
    print("\n".join(names))

def describe(doc):
    out = ["version %s codepage %s" % (doc.dxfversion if doc.dxfversion != "AC1009" else "AC1015", doc.header.get("$DWGCODEPAGE"))]
    for layout in doc.layouts:
        out.append("layout %s: %s" % (layout.name, " ".join(e.dxftype() for e in layout)))
    for e in doc.modelspace().query("INSERT"):
        out.append("insert %s %dx%d %s" % (e.dxf.name, e.dxf.get("column_count", 1), e.dxf.get("row_count", 1),
                   " ".join("%s=%s:%s" % (a.dxf.tag, a.dxf.text, a.dxf.get("halign", 0)) for a in e.attribs)))
    for e in doc.modelspace():
        if e.dxf.hasattr("true_color"): out.append("true colour %s %x" % (e.dxftype(), e.dxf.true_color))
        if e.dxf.hasattr("transparency"): out.append("transparency %s %x" % (e.dxftype(), e.dxf.transparency))
        if e.dxftype() == "HATCH":
            out.append("hatch %s %s" % (e.dxf.pattern_name, " ".join(type(p).__name__ + ":" + ",".join(type(x).__name__ for x in getattr(p, "edges", [])) for p in e.paths)))
        if e.dxftype() == "ARC": out.append("arc radius %g" % e.dxf.radius)
    for name in ("$MEASUREMENT", "$LTSCALE", "$INSUNITS"):
        out.append("header %s %s" % (name, doc.header.get(name)))
    out.append("blocks " + " ".join(sorted(b.name for b in doc.blocks if not b.name.startswith("*"))))
    out.append("layers " + " ".join(sorted(l.dxf.name for l in doc.layers)))
    out.append("dimstyles " + " ".join(sorted(d.dxf.name for d in doc.dimstyles)))
    out.append("viewports %d" % len(doc.viewports))
    kinds = {}
    for o in doc.objects:
        kinds[o.dxftype()] = kinds.get(o.dxftype(), 0) + 1
    out.append("objects " + " ".join("%s:%d" % kv for kv in sorted(kinds.items())))
    out.append("groups " + " ".join(sorted(name for name, g in doc.groups)))
    return out

def compare(pairs):
    failed = 0
    for original, copy in pairs:
        a = describe(ezdxf.readfile(original))
        try:
            doc = ezdxf.readfile(copy, errors="strict")
        except Exception as ex:
            print("FAIL %s: strict read: %s" % (copy, ex))
            failed += 1
            continue
        b = describe(doc)
        auditor = doc.audit()
        for e in auditor.errors: print("FAIL %s: audit error %s %s" % (copy, e.code, e.message))
        for e in auditor.fixes: print("FAIL %s: audit fix %s %s" % (copy, e.code, e.message))
        failed += len(auditor.errors) + len(auditor.fixes)
        for line in a:
            if line.startswith("header") and line.endswith(" None"):
                continue  # a variable the version does not have
            if line.startswith("blocks "):
                # The copy may add an empty block for a reference of an undefined one.
                missing = set(line.split()[1:]) - set(next(l for l in b if l.startswith("blocks ")).split()[1:])
                if missing:
                    print("FAIL %s: lost blocks %s" % (copy, sorted(missing)))
                    failed += 1
                continue
            if line not in b:
                print("FAIL %s: lost: %s\n  copy has: %s" % (copy, line, [l for l in b if l.split(" ")[0] == line.split(" ")[0]]))
                failed += 1
        print("checked %s: %d lines" % (os.path.basename(copy), len(a)))
    print("%d failed" % failed)
    return failed

def audit(names):
    failed = 0
    for name in names:
        doc = ezdxf.readfile(name, errors="strict")
        auditor = doc.audit()
        for e in auditor.errors + auditor.fixes:
            print("FAIL %s: %s %s" % (name, e.code, e.message))
            failed += 1
        print("audited %s: %s" % (os.path.basename(name), " ".join(e.dxftype() for e in doc.modelspace())))
    print("%d failed" % failed)
    return failed

if sys.argv[1] == "make": make(sys.argv[2])
elif sys.argv[1] == "audit": sys.exit(1 if audit(sys.argv[2:]) else 0)
else: sys.exit(1 if compare([(sys.argv[i], sys.argv[i + 1]) for i in range(2, len(sys.argv), 2)]) else 0)
