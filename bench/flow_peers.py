"""Peer runs shared by the flow-engine benchmarks: CPU of child processes,
page counts of PDFs, and the two HTML-to-PDF peers (LibreOffice, wkhtmltopdf)."""
import os
import re
import resource
import subprocess

# US Letter with one-inch margins, the page every flow bench lays out.
WKHTML_PAGE = ["--page-size", "Letter", "-T", "1in", "-B", "1in", "-L", "1in", "-R", "1in"]


def child_cpu():
    """User plus system CPU of finished child processes, in ms."""
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (r.ru_utime + r.ru_stime) * 1000.0


def pdf_pages(path):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    m = re.search(r"^Pages:\s+(\d+)", info, re.M)
    return int(m.group(1)) if m else -1


def soffice_to_pdf(tmp, html):
    """Converts html into tmp with LibreOffice (a private profile under tmp);
    returns the PDF's path and the CPU ms it took."""
    profile = "file://" + os.path.join(tmp, "lo_profile")
    before = child_cpu()
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "pdf",
                    "--outdir", tmp, html], capture_output=True, check=True)
    cpu = child_cpu() - before
    return os.path.join(tmp, os.path.splitext(os.path.basename(html))[0] + ".pdf"), cpu


def wkhtml_to_pdf(html, pdf, extra=()):
    """Converts html to pdf with wkhtmltopdf on the bench page; returns the CPU ms."""
    before = child_cpu()
    subprocess.run(["wkhtmltopdf", "-q"] + list(extra) + WKHTML_PAGE + [html, pdf], capture_output=True)
    return child_cpu() - before
