"""The corpus list (MANIFEST.tsv) as the bench scripts read it: one row per
file with its relative path and the password that opens it."""
import os


def password_of(enc):
    """The password of a MANIFEST encryption column: "" for none or an empty
    user password, the named user or owner password, None when unknown."""
    if enc == "no" or "user pw: (empty)" in enc:
        return ""
    for key in ("user pw: ", "owner pw: "):
        at = enc.find(key)
        if at >= 0:
            rest = enc[at + len(key):]
            stop = rest.find(" (user pw not known)")
            return rest if stop < 0 else rest[:stop]
    return None


def readable_files(corpus):
    """(MANIFEST columns, password) for every file whose password is known."""
    with open(os.path.join(corpus, "MANIFEST.tsv"), encoding="utf-8") as m:
        lines = m.read().splitlines()[1:]
    for line in lines:
        cols = line.split("\t")
        if len(cols) < 6:
            continue
        pw = password_of(cols[5])
        if pw is not None:
            yield cols, pw
