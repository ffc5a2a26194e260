#!/usr/bin/env python3
"""XFDF merge against pdftk fill_form on one generated form.

Makes a form of 5,000 text fields (100 pages of 50) and an XFDF that sets
every field, then in the same run times `pdftk fill_form` (pdftk-java,
installed when missing) and our merge plus save through xfdf_merge_bench,
with `xmllint --stream` over the XFDF as the parse floor. Prints the times
and the ratio (target: ours at most half of pdftk's).

    bench/xfdf_merge.py <build dir> [fields]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time


def ensure_pdftk():
    if shutil.which("pdftk"):
        return
    subprocess.run(["apt-get", "install", "-y", "pdftk-java"], check=True)


def make_form(path, fields, per_page=50):
    pages = (fields + per_page - 1) // per_page
    objs = {}
    page_ids = []
    field_ids = []
    next_id = 4
    for p in range(pages):
        pid = next_id
        next_id += 1
        page_ids.append(pid)
        annots = []
        for i in range(per_page):
            n = p * per_page + i
            if n >= fields:
                break
            fid = next_id
            next_id += 1
            y = 760 - i * 15
            objs[fid] = (f"<< /Type /Annot /Subtype /Widget /FT /Tx /T (f{n}) /Rect [50 {y} 300 {y + 12}] "
                         f"/P {pid} 0 R /F 4 /DA (/Helv 10 Tf 0 g) >>")
            annots.append(f"{fid} 0 R")
            field_ids.append(fid)
        objs[pid] = (f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [{' '.join(annots)}] >>")
    objs[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>"
    objs[2] = f"<< /Type /Pages /Kids [{' '.join(f'{i} 0 R' for i in page_ids)}] /Count {len(page_ids)} >>"
    objs[3] = (f"<< /Fields [{' '.join(f'{i} 0 R' for i in field_ids)}] /DA (/Helv 0 Tf 0 g) "
               "/DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>")
    out = bytearray(b"%PDF-1.7\n")
    offsets = {}
    for n in sorted(objs):
        offsets[n] = len(out)
        out += f"{n} 0 obj\n{objs[n]}\nendobj\n".encode()
    xref = len(out)
    size = max(objs) + 1
    out += f"xref\n0 {size}\n0000000000 65535 f \n".encode()
    for n in range(1, size):
        out += (f"{offsets[n]:010d} 00000 n \n" if n in offsets else "0000000000 00000 f \n").encode()
    out += f"trailer\n<< /Size {size} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    with open(path, "wb") as f:
        f.write(out)


def make_xfdf(path, fields):
    with open(path, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<xfdf xmlns="http://ns.adobe.com/xfdf/"><fields>\n')
        for n in range(fields):
            f.write(f'<field name="f{n}"><value>value {n}</value></field>\n')
        f.write("</fields></xfdf>\n")


def timed(cmd):
    start = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-release"
    fields = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
    bench = os.path.join(build, "bench", "xfdf_merge_bench")
    ensure_pdftk()
    with tempfile.TemporaryDirectory() as tmp:
        pdf = os.path.join(tmp, "form.pdf")
        xfdf = os.path.join(tmp, "values.xfdf")
        make_form(pdf, fields)
        make_xfdf(xfdf, fields)
        floor = timed(["xmllint", "--stream", "--noout", xfdf])
        ours = min(timed([bench, pdf, xfdf, os.path.join(tmp, "ours.pdf")]) for _ in range(3))
        peer = min(timed(["pdftk", pdf, "fill_form", xfdf, "output", os.path.join(tmp, "pdftk.pdf")])
                   for _ in range(3))
        subprocess.run(["qpdf", "--check", os.path.join(tmp, "ours.pdf")], check=True, stdout=subprocess.DEVNULL)
        print(f"fields {fields}")
        print(f"xmllint --stream (parse floor)  {floor * 1000:8.1f} ms")
        print(f"ours: merge + save              {ours * 1000:8.1f} ms")
        print(f"pdftk fill_form                 {peer * 1000:8.1f} ms")
        print(f"ratio ours / pdftk              {ours / peer:8.3f}")


if __name__ == "__main__":
    main()
