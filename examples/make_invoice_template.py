#!/usr/bin/env python3
"""Writes examples/invoice.dotx, the invoice template that goes with invoices.xml.

The package is built from literal WordprocessingML with the standard library only,
and written deterministically (fixed entry order and timestamps), so running the
script again gives the same bytes as the committed file.

Field codes follow Corvane's convention: " MERGEFIELD Name <Parent/Path> ", the
node's name, then the path of its parent element in angle brackets.

Usage: make_invoice_template.py [OUTPUT]   (default: invoice.dotx beside this script)
"""

import os
import sys
import zipfile
from xml.sax.saxutils import escape

W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"

INVOICE = "Invoices/Invoice"
LINE = "Invoices/Invoice/Line"
TOTALS = "Invoices/Invoice/Totals"
CUSTOMER = "Invoices/Invoice/Customer"


def run(text, props=""):
    rpr = f"<w:rPr>{props}</w:rPr>" if props else ""
    return f'<w:r>{rpr}<w:t xml:space="preserve">{escape(text)}</w:t></w:r>'


def field(name, path=None, props=""):
    """A complex MERGEFIELD as Word writes it, with the path in angle brackets."""
    code = f" MERGEFIELD {name} <{path}> " if path else f" MERGEFIELD {name} "
    rpr = f"<w:rPr>{props}</w:rPr>" if props else ""
    shown = f"<w:rPr>{props}<w:noProof/></w:rPr>"
    return (f'<w:r>{rpr}<w:fldChar w:fldCharType="begin"/></w:r>'
            f'<w:r>{rpr}<w:instrText xml:space="preserve">{escape(code)}</w:instrText></w:r>'
            f'<w:r>{rpr}<w:fldChar w:fldCharType="separate"/></w:r>'
            f'<w:r>{shown}<w:t>\u00ab{escape(name)}\u00bb</w:t></w:r>'
            f'<w:r>{rpr}<w:fldChar w:fldCharType="end"/></w:r>')


def para(content="", style=None, align=None):
    ppr = ""
    if style or align:
        ppr = "<w:pPr>"
        if style:
            ppr += f'<w:pStyle w:val="{style}"/>'
        if align:
            ppr += f'<w:jc w:val="{align}"/>'
        ppr += "</w:pPr>"
    return f"<w:p>{ppr}{content}</w:p>"


def table(widths, rows, style="InvoiceGrid", header=False):
    """rows: lists of cells; a cell is a (content, paragraph style, alignment) tuple."""
    grid = "".join(f'<w:gridCol w:w="{w}"/>' for w in widths)
    out = [f'<w:tbl><w:tblPr><w:tblStyle w:val="{style}"/>'
           f'<w:tblW w:w="{sum(widths)}" w:type="dxa"/><w:tblLook w:val="0000"/></w:tblPr>'
           f"<w:tblGrid>{grid}</w:tblGrid>"]
    for row in rows:
        trpr = "<w:trPr><w:cantSplit/></w:trPr>"
        cells = []
        for width, (content, pstyle, align) in zip(widths, row):
            shade = '<w:shd w:val="clear" w:color="auto" w:fill="E8EEF4"/>' if header else ""
            cells.append(f'<w:tc><w:tcPr><w:tcW w:w="{width}" w:type="dxa"/>{shade}</w:tcPr>'
                         f"{para(content, pstyle, align)}</w:tc>")
        out.append(f"<w:tr>{trpr}{''.join(cells)}</w:tr>")
    out.append("</w:tbl>")
    return "".join(out)


def cell(content, style="TableText", align=None):
    return (content, style, align)


def document_xml():
    bold = "<w:b/>"
    body = [
        para(run("Atelier Lumière Sàrl"), "Issuer"),
        para(run("Rue du Marché 14 · 1204 Genève · Switzerland"), "IssuerAddress"),
        para(field("Name", CUSTOMER), "Address"),
        para(field("Street", CUSTOMER), "Address"),
        para(field("City", CUSTOMER), "Address"),
        para(run("Invoice"), "Title"),
        # Header table: a label and a field share each first-row cell; the second
        # row's fields stand in a lower row, where the inventory records no column.
        table([4680, 4680], [
            [cell(run("Invoice no. ", bold) + field("number", INVOICE)),
             cell(run("Date: ", bold) + field("date", INVOICE), align="right")],
            [cell(run("Your reference: ", bold) + field("Reference", CUSTOMER)),
             cell(run("Payable by: ", bold) + field("DueDate", INVOICE), align="right")],
        ], style="InvoiceHeader"),
        para(),
        # Column headings stand in a table of their own: the lines table's first row
        # is the row the merge repeats.
        table([3600, 1500, 900, 900, 1230, 1230], [[
            cell(run("Item"), "TableHeading"),
            cell(run("Article"), "TableHeading"),
            cell(run("Qty"), "TableHeading", "right"),
            cell(run("Unit"), "TableHeading"),
            cell(run("Price"), "TableHeading", "right"),
            cell(run("Amount ") + field("currency", INVOICE), "TableHeading", "right"),
        ]], header=True),
        para("", "Spacer"),
        # Lines: one row per <Line>. The Line field itself (the line's own text)
        # is what lets the rows grow for every further line.
        table([3600, 1500, 900, 900, 1230, 1230], [[
            cell(field("Line", INVOICE)),
            cell(field("sku", LINE)),
            cell(field("Qty", LINE), align="right"),
            cell(field("Unit", LINE)),
            cell(field("Price", LINE), align="right"),
            cell(field("Amount", LINE), align="right"),
        ]]),
        para(),
        table([6900, 2460], [
            [cell(run("Subtotal"), "TableText", "right"),
             cell(field("Subtotal", TOTALS), align="right")],
            [cell(run("VAT ") + field("rate", TOTALS + "/VAT"), "TableText", "right"),
             cell(field("VAT", TOTALS), align="right")],
            [cell(run("Total due", bold), "TableText", "right"),
             cell(field("Due", TOTALS, bold), align="right")],
        ], style="InvoiceTotals"),
        para(),
        para(run("Please transfer the amount due to IBAN CH93 0076 2011 6238 5295 7 by ")
             + field("DueDate", INVOICE) + run(". Merci beaucoup !")),
    ]
    sect = ('<w:sectPr><w:footerReference w:type="default" r:id="rId4"/>'
            '<w:pgSz w:w="11906" w:h="16838"/>'
            '<w:pgMar w:top="1134" w:right="1134" w:bottom="1134" w:left="1134" '
            'w:header="567" w:footer="567" w:gutter="0"/></w:sectPr>')
    return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            f'<w:document xmlns:w="{W_NS}" xmlns:r="{R_NS}"><w:body>'
            + "".join(body) + sect + "</w:body></w:document>")


def styles_xml():
    def pstyle(sid, name, ppr="", rpr="", based="Normal"):
        base = f'<w:basedOn w:val="{based}"/>' if based else ""
        return (f'<w:style w:type="paragraph" w:customStyle="1" w:styleId="{sid}">'
                f'<w:name w:val="{name}"/>{base}<w:qFormat/>'
                f"<w:pPr>{ppr}</w:pPr><w:rPr>{rpr}</w:rPr></w:style>")

    def tstyle(sid, name, borders):
        return (f'<w:style w:type="table" w:customStyle="1" w:styleId="{sid}">'
                f'<w:name w:val="{name}"/><w:tblPr><w:tblBorders>{borders}</w:tblBorders>'
                '<w:tblCellMar><w:left w:w="85" w:type="dxa"/><w:right w:w="85" w:type="dxa"/>'
                "</w:tblCellMar></w:tblPr></w:style>")

    line = 'w:val="single" w:sz="4" w:space="0" w:color="8EA3B8"'
    grid = "".join(f"<w:{side} {line}/>" for side in
                   ("top", "left", "bottom", "right", "insideH", "insideV"))
    rules = f"<w:bottom {line}/><w:insideH {line}/>"
    return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            f'<w:styles xmlns:w="{W_NS}">'
            "<w:docDefaults><w:rPrDefault><w:rPr>"
            '<w:rFonts w:ascii="Liberation Sans" w:hAnsi="Liberation Sans" w:cs="Liberation Sans"/>'
            '<w:sz w:val="20"/><w:lang w:val="fr-CH"/></w:rPr></w:rPrDefault>'
            '<w:pPrDefault><w:pPr><w:spacing w:after="60" w:line="264" w:lineRule="auto"/>'
            "</w:pPr></w:pPrDefault></w:docDefaults>"
            '<w:style w:type="paragraph" w:default="1" w:styleId="Normal">'
            '<w:name w:val="Normal"/><w:qFormat/></w:style>'
            '<w:style w:type="table" w:default="1" w:styleId="TableNormal">'
            '<w:name w:val="Normal Table"/><w:tblPr><w:tblInd w:w="0" w:type="dxa"/>'
            '<w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/>'
            '<w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar>'
            "</w:tblPr></w:style>"
            + pstyle("Title", "Title", '<w:spacing w:before="360" w:after="240"/>',
                     '<w:b/><w:color w:val="1F3A5F"/><w:sz w:val="40"/>')
            + pstyle("Issuer", "Issuer", '<w:spacing w:after="0"/>',
                     '<w:b/><w:color w:val="1F3A5F"/><w:sz w:val="28"/>')
            + pstyle("IssuerAddress", "Issuer Address",
                     '<w:spacing w:after="480"/><w:pBdr><w:bottom w:val="single" w:sz="8" '
                     'w:space="4" w:color="1F3A5F"/></w:pBdr>', '<w:color w:val="555555"/>')
            + pstyle("Address", "Address", '<w:spacing w:after="0"/><w:ind w:left="5387"/>',
                     '<w:sz w:val="22"/>')
            + pstyle("TableText", "Table Text", '<w:spacing w:before="40" w:after="40"/>')
            + pstyle("TableHeading", "Table Heading", '<w:spacing w:before="40" w:after="40"/>',
                     '<w:b/><w:color w:val="1F3A5F"/>', based="TableText")
            + pstyle("Spacer", "Spacer", '<w:spacing w:after="0" w:line="40" w:lineRule="exact"/>',
                     '<w:sz w:val="4"/>')
            + pstyle("Footer", "footer", '<w:jc w:val="center"/>',
                     '<w:color w:val="777777"/><w:sz w:val="16"/>')
            + tstyle("InvoiceGrid", "Invoice Grid", grid)
            + tstyle("InvoiceHeader", "Invoice Header", rules)
            + tstyle("InvoiceTotals", "Invoice Totals", rules)
            + "</w:styles>")


def footer_xml():
    return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            f'<w:ftr xmlns:w="{W_NS}" xmlns:r="{R_NS}">'
            + para(run("Atelier Lumière Sàrl · CHE-123.456.789 TVA · info@atelier-lumiere.example"),
                   "Footer")
            + "</w:ftr>")


def settings_xml():
    return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            f'<w:settings xmlns:w="{W_NS}"><w:defaultTabStop w:val="708"/>'
            '<w:characterSpacingControl w:val="doNotCompress"/>'
            '<w:compat><w:compatSetting w:name="compatibilityMode" '
            'w:uri="http://schemas.microsoft.com/office/word" w:val="15"/></w:compat>'
            "</w:settings>")


CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/word/document.xml" ContentType="application/'
    'vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml"/>'
    '<Override PartName="/word/styles.xml" ContentType="application/'
    'vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>'
    '<Override PartName="/word/settings.xml" ContentType="application/'
    'vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/>'
    '<Override PartName="/word/footer1.xml" ContentType="application/'
    'vnd.openxmlformats-officedocument.wordprocessingml.footer+xml"/>'
    '<Override PartName="/docProps/core.xml" ContentType="application/'
    'vnd.openxmlformats-package.core-properties+xml"/>'
    '<Override PartName="/docProps/app.xml" ContentType="application/'
    'vnd.openxmlformats-officedocument.extended-properties+xml"/>'
    "</Types>")

ROOT_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    f'<Relationships xmlns="{PKG_REL}">'
    f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="word/document.xml"/>'
    '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/'
    'relationships/metadata/core-properties" Target="docProps/core.xml"/>'
    f'<Relationship Id="rId3" Type="{REL}/extended-properties" Target="docProps/app.xml"/>'
    "</Relationships>")

DOCUMENT_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    f'<Relationships xmlns="{PKG_REL}">'
    f'<Relationship Id="rId1" Type="{REL}/styles" Target="styles.xml"/>'
    f'<Relationship Id="rId2" Type="{REL}/settings" Target="settings.xml"/>'
    f'<Relationship Id="rId4" Type="{REL}/footer" Target="footer1.xml"/>'
    "</Relationships>")

CORE = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/'
    'metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" '
    'xmlns:dcterms="http://purl.org/dc/terms/" '
    'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
    "<dc:title>Invoice</dc:title><dc:creator>Corvane examples</dc:creator>"
    '<dcterms:created xsi:type="dcterms:W3CDTF">2024-01-01T00:00:00Z</dcterms:created>'
    "</cp:coreProperties>")

APP = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/'
    'extended-properties"><Template>Normal.dotm</Template>'
    "<Application>Corvane examples</Application></Properties>")


def write_template(path):
    parts = [
        ("[Content_Types].xml", CONTENT_TYPES),
        ("_rels/.rels", ROOT_RELS),
        ("docProps/core.xml", CORE),
        ("docProps/app.xml", APP),
        ("word/document.xml", document_xml()),
        ("word/styles.xml", styles_xml()),
        ("word/settings.xml", settings_xml()),
        ("word/footer1.xml", footer_xml()),
        ("word/_rels/document.xml.rels", DOCUMENT_RELS),
    ]
    tmp = path + ".tmp"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts:
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, text.encode("utf-8"))
    os.replace(tmp, path)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    out = argv[1] if len(argv) > 1 else os.path.join(here, "invoice.dotx")
    write_template(out)
    print(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
