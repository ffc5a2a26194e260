#!/usr/bin/env bash
# Refreshes global/data/hyph-en-gb.tex, the British English TeX patterns
# (hyph-utf8 collection, MIT licence, header kept) compiled into the text
# engine as its default hyphenation dictionary. The file ships in Debian's
# texlive-lang-english package, which is large, so the build does not
# install it: this script downloads the package into a scratch folder,
# unpacks it and copies the one file.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download texlive-lang-english >/dev/null && dpkg -x texlive-lang-english_*.deb x)
cp "$work/x/usr/share/texlive/texmf-dist/tex/generic/hyph-utf8/patterns/tex/hyph-en-gb.tex" global/data/hyph-en-gb.tex
wc -c global/data/hyph-en-gb.tex
