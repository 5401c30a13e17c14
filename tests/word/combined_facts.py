#!/usr/bin/env python3
"""What a combined document holds, read with zipfile and ElementTree: one
"key=value" line per fact (values as JSON), for the combined-document tests.

    combined_facts.py FILE

Exit status 2 when FILE is not a readable package.
"""

import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
WP = "{http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing}"
V = "{urn:schemas-microsoft-com:vml}"
O = "{urn:schemas-microsoft-com:office:office}"
W14 = "{http://schemas.microsoft.com/office/word/2010/wordml}"
REVISIONS = ("ins", "del", "moveFrom", "moveTo", "rPrChange", "pPrChange")


def out(key, value):
    print("%s=%s" % (key, json.dumps(value)))


def duplicates(values):
    seen, dup = set(), []
    for v in values:
        if v in seen and v not in dup:
            dup.append(v)
        seen.add(v)
    return dup


def note_facts(z, part, item, reference, root):
    refs = [e.get(W + "id") for e in root.iter(W + reference)]
    if part not in z.namelist():
        return refs, [], []
    notes = ET.fromstring(z.read(part))
    ids = [e.get(W + "id") for e in notes.iter(W + item) if e.get(W + "type") is None]
    texts = ["".join(t.text or "" for t in e.iter(W + "t"))
             for e in notes.iter(W + item) if e.get(W + "type") is None]
    return refs, ids, texts


def main(argv):
    try:
        z = zipfile.ZipFile(argv[1])
        root = ET.fromstring(z.read("word/document.xml"))
    except (OSError, KeyError, zipfile.BadZipFile, ET.ParseError) as e:
        print(e, file=sys.stderr)
        return 2
    body = root.find(W + "body")
    names = z.namelist()
    out("entries_duplicated", duplicates([n.lower() for n in names]))
    out("media", sorted(n for n in names if n.startswith("word/media/")))
    out("zip_ok", z.testzip() is None)

    # Records: the paragraphs' text, and the sections in order with what each keeps.
    out("greetings", [t for t in ("".join(x.text or "" for x in p.iter(W + "t"))
                                  for p in body.iter(W + "p")) if t.startswith("Dear ")])
    sections = []
    for s in body.iter(W + "sectPr"):
        size = s.find(W + "pgSz")
        numbering = s.find(W + "pgNumType")
        kind = s.find(W + "type")
        sections.append({
            "headers": [h.get(R + "id") for h in s.findall(W + "headerReference")],
            "footers": [f.get(R + "id") for f in s.findall(W + "footerReference")],
            "page": "%sx%s %s" % (size.get(W + "w"), size.get(W + "h"), size.get(W + "orient"))
            if size is not None else None,
            "restart": numbering.get(W + "start") if numbering is not None else None,
            "type": kind.get(W + "val") if kind is not None else None,
        })
    out("sections", sections)
    out("final_section_last", len(body) > 0 and body[-1].tag == W + "sectPr")

    # Identifiers that must be unique in the package.
    starts = [e.get(W + "id") for e in root.iter(W + "bookmarkStart")]
    ends = [e.get(W + "id") for e in root.iter(W + "bookmarkEnd")]
    out("bookmark_names", [e.get(W + "name") for e in root.iter(W + "bookmarkStart")])
    out("bookmark_ids_duplicated", duplicates(starts))
    out("bookmarks_paired", sorted(starts) == sorted(ends))
    out("anchors", [e.get(W + "anchor") for e in root.iter(W + "hyperlink")])
    out("ref_codes", [" ".join((e.text or "").split()) for e in root.iter(W + "instrText")
                      if "REF" in (e.text or "")])
    annotation_ids = starts + [e.get(W + "id") for tag in REVISIONS for e in root.iter(W + tag)]
    out("annotation_ids_duplicated", duplicates(annotation_ids))
    out("drawing_ids_duplicated", duplicates([e.get("id") for e in root.iter(WP + "docPr")]))
    out("drawings", len(list(root.iter(WP + "docPr"))))
    shapes = [e.get("id") for e in root.iter(V + "shape")]
    out("shape_ids_duplicated", duplicates(shapes) + duplicates(
        [e.get(O + "spid") for e in root.iter(V + "shape")]))
    out("shapes", len(shapes))
    out("para_ids_duplicated",
        duplicates([e.get(W14 + "paraId") for e in root.iter() if e.get(W14 + "paraId")]))

    for part, item, reference in (("word/footnotes.xml", "footnote", "footnoteReference"),
                                  ("word/comments.xml", "comment", "commentReference")):
        refs, ids, texts = note_facts(z, part, item, reference, root)
        out(item + "_refs", len(refs))
        out(item + "_ids_duplicated", duplicates(ids) + duplicates(refs))
        out(item + "_refs_resolved", sorted(refs) == sorted(ids))
        out(item + "_texts", texts)
    ranges = {e.get(W + "id") for tag in ("commentRangeStart", "commentRangeEnd")
              for e in root.iter(W + tag)}
    out("comment_ranges_resolved",
        ranges == {e.get(W + "id") for e in root.iter(W + "commentReference")})

    # Lists: which instance each numbered paragraph uses, and where it starts.
    used = [p.find(W + "pPr/" + W + "numPr/" + W + "numId").get(W + "val")
            for p in body.iter(W + "p") if p.find(W + "pPr/" + W + "numPr/" + W + "numId")
            is not None]
    out("list_instances_used", used)
    nums = {}
    if "word/numbering.xml" in names:
        numbering = ET.fromstring(z.read("word/numbering.xml"))
        order = [re.sub(r"\{.*\}", "", c.tag) for c in numbering]
        out("numbering_order_ok", order == sorted(order, key=lambda t: {"abstractNum": 0,
                                                                        "num": 1}.get(t, 2)))
        for n in numbering.iter(W + "num"):
            starts = {o.get(W + "ilvl"): o.find(W + "startOverride").get(W + "val")
                      for o in n.findall(W + "lvlOverride")
                      if o.find(W + "startOverride") is not None}
            nums[n.get(W + "numId")] = {"abstract": n.find(W + "abstractNumId").get(W + "val"),
                                        "level0_start": starts.get("0")}
    out("list_instances", {k: nums.get(k) for k in used})
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
