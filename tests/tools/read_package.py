#!/usr/bin/env python3
"""Reads a saved document with the standard library's zip and XML readers and
prints what the package tests check, one "key=value" line each (lists and
texts as JSON).

Usage: read_package.py DOCUMENT [TEMPLATE]

With TEMPLATE, also compares every entry the two share: "same_raw" lists the
entries whose stored (compressed) bytes are identical, "same_content" those
whose inflated content is.
"""

import json
import posixpath
import struct
import sys
import zipfile
import xml.etree.ElementTree as ET

PKG_RELS = "{http://schemas.openxmlformats.org/package/2006/relationships}"
TYPES = "{http://schemas.openxmlformats.org/package/2006/content-types}"
W_NAMESPACES = ("{http://schemas.openxmlformats.org/wordprocessingml/2006/main}",
                "{http://purl.oclc.org/ooxml/wordprocessingml/main}")
R_NAMESPACES = ("{http://schemas.openxmlformats.org/officeDocument/2006/relationships}",
                "{http://purl.oclc.org/ooxml/officeDocument/relationships}")


def out(key, value):
    print("%s=%s" % (key, value if isinstance(value, str) else json.dumps(value)))


def local(tag):
    return tag.rsplit("}", 1)[-1]


def raw_bytes(path, info):
    with open(path, "rb") as f:
        f.seek(info.header_offset)
        header = f.read(30)
        name_len, extra_len = struct.unpack("<HH", header[26:30])
        f.seek(info.header_offset + 30 + name_len + extra_len)
        return f.read(info.compress_size)


def rels_of(zf, part):
    folder, name = posixpath.split(part)
    rels_name = posixpath.join(folder, "_rels", name + ".rels")
    if rels_name not in zf.namelist():
        return rels_name, []
    root = ET.fromstring(zf.read(rels_name))
    return rels_name, [r.attrib for r in root if r.tag == PKG_RELS + "Relationship"]


def main():
    doc = sys.argv[1]
    zf = zipfile.ZipFile(doc)
    out("crc_ok", 1 if zf.testzip() is None else 0)
    names = zf.namelist()
    out("entries", names)
    out("dates", sorted({i.date_time for i in zf.infolist()}))

    _, package_rels = rels_of(zf, "")
    main_part = ""
    for r in package_rels:
        if r["Type"].endswith("/officeDocument"):
            main_part = posixpath.normpath(r["Target"].lstrip("/"))
    out("main_part", main_part)
    types = ET.fromstring(zf.read("[Content_Types].xml"))
    main_type = ""
    for t in types:
        if t.tag == TYPES + "Override" and t.attrib["PartName"].lstrip("/") == main_part:
            main_type = t.attrib["ContentType"]
    out("main_content_type", main_type)
    main_root = ET.fromstring(zf.read(main_part))
    out("main_texts", [t.text or "" for t in main_root.iter() if local(t.tag) == "t"])

    _, main_rels = rels_of(zf, main_part)
    settings = ""
    for r in main_rels:
        if r["Type"].endswith("/settings"):
            settings = posixpath.normpath(posixpath.join(posixpath.dirname(main_part), r["Target"]))
    out("settings_part", settings)
    root = ET.fromstring(zf.read(settings))
    children = [local(c.tag) for c in root]
    out("settings_children", children)
    out("mail_merge", children.count("mailMerge"))
    out("update_fields", children.count("updateFields"))
    rids = []
    for c in root:
        if local(c.tag) == "attachedTemplate":
            rids += [v for k, v in c.attrib.items() if k in (ns + "id" for ns in R_NAMESPACES)]
    out("attached_ids", rids)
    rels_name, settings_rels = rels_of(zf, settings)
    out("settings_rels", [[r.get("Id"), r.get("Type").rsplit("/", 1)[-1], r.get("Target"),
                           r.get("TargetMode", "")] for r in settings_rels])
    for r in package_rels:
        if r["Type"].endswith("/extended-properties") or r["Type"].endswith("/extendedProperties"):
            app = ET.fromstring(zf.read(r["Target"].lstrip("/")))
            out("app_template", [c.text for c in app if local(c.tag) == "Template"])

    if len(sys.argv) > 2:
        template = sys.argv[2]
        tz = zipfile.ZipFile(template)
        tinfo = {i.filename: i for i in tz.infolist()}
        same_raw, same_content = [], []
        for info in zf.infolist():
            t = tinfo.get(info.filename)
            if t is None:
                continue
            if raw_bytes(doc, info) == raw_bytes(template, t) and info.compress_type == t.compress_type:
                same_raw.append(info.filename)
            if zf.read(info) == tz.read(t):
                same_content.append(info.filename)
        out("same_raw", same_raw)
        out("same_content", same_content)


if __name__ == "__main__":
    main()
