"""What the generators of the standard 14 fonts share: the metric-compatible
URW programs of the fonts and a reader of their AFM metrics.

Only the Python standard library is used.
"""

# Standard font name -> (file stem of the metric-compatible program, flags,
# italic angle), in the order of the standard font kinds 0..13.
STANDARD_FONTS = [
    ("Times-Roman", "NimbusRoman-Regular", 4, 0),
    ("Times-Bold", "NimbusRoman-Bold", 4, 0),
    ("Times-Italic", "NimbusRoman-Italic", 132, -17),
    ("Times-BoldItalic", "NimbusRoman-BoldItalic", 132, -17),
    ("Helvetica", "NimbusSans-Regular", 4, 0),
    ("Helvetica-Bold", "NimbusSans-Bold", 4, 0),
    ("Helvetica-Oblique", "NimbusSans-Italic", 132, -12),
    ("Helvetica-BoldOblique", "NimbusSans-BoldItalic", 132, -12),
    ("Courier", "NimbusMonoPS-Regular", 5, 0),
    ("Courier-Bold", "NimbusMonoPS-Bold", 5, 0),
    ("Courier-Oblique", "NimbusMonoPS-Italic", 133, -11),
    ("Courier-BoldOblique", "NimbusMonoPS-BoldItalic", 133, -11),
    ("Symbol", "StandardSymbolsPS", 4, 0),
    ("ZapfDingbats", "D050000L", 4, 0),
]


def read_afm(path):
    """The header values of an AFM file (key -> rest of the line) and, for
    each line of its CharMetrics section, the entries of that line (key such
    as C, WX or N -> its first value)."""
    header = {}
    glyphs = []
    with open(path, encoding="latin-1") as f:
        in_metrics = False
        for line in f:
            line = line.strip()
            if line.startswith("StartCharMetrics"):
                in_metrics = True
                continue
            if line.startswith("EndCharMetrics"):
                in_metrics = False
                continue
            if in_metrics:
                entries = {}
                for part in line.split(";"):
                    words = part.split()
                    if len(words) >= 2:
                        entries[words[0]] = words[1]
                glyphs.append(entries)
            else:
                words = line.split(None, 1)
                if len(words) == 2:
                    header[words[0]] = words[1]
    return header, glyphs
