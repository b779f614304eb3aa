#!/usr/bin/python3
"""Prints a DXF as ezdxf (a CAD library of its own, not GDAL) reads it: its
units, then each entity of the model space with its layer and place, and a
text's words as a CAD program shows them; an audit's errors last."""
import sys

import ezdxf

doc = ezdxf.readfile(sys.argv[1])
print(f"units {doc.header.get('$INSUNITS')} measurement {doc.header.get('$MEASUREMENT')}")
for e in doc.modelspace():
    kind = e.dxftype()
    if kind == "POINT":
        x, y, z = e.dxf.location
        print(f"POINT {e.dxf.layer} {x:.3f} {y:.3f} {z:.3f}")
    elif kind in ("TEXT", "MTEXT"):
        x, y, _ = e.dxf.insert
        words = e.dxf.text if kind == "TEXT" else e.plain_text()
        print(f"{kind} {e.dxf.layer} {x:.3f} {y:.3f} {words}")
    elif kind in ("LWPOLYLINE", "POLYLINE"):
        points = list(e.get_points("xy")) if kind == "LWPOLYLINE" else [v.dxf.location[:2] for v in e.vertices]
        closed = e.closed if kind == "LWPOLYLINE" else e.is_closed
        print(f"{kind} {e.dxf.layer} closed={closed} " + " ".join(f"{x:.3f},{y:.3f}" for x, y in points))
    else:
        print(kind, e.dxf.layer)
print(f"audit errors {len(doc.audit().errors)}")
