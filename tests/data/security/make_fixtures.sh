#!/usr/bin/env bash
# Makes the small encrypted fixtures with qpdf (an independent writer):
# one plain one-page document, encrypted with each revision. User password
# "user", owner password "owner", except the *-empty files (no user password).
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/plain.pdf" <<'PDF'
%PDF-1.4
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R
  /Resources << /Font << /F1 5 0 R >> >> >> endobj
4 0 obj << /Length 44 >> stream
BT /F1 12 Tf 20 100 Td (Secret text) Tj ET
endstream endobj
5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj
6 0 obj << /Title (A title string) >> endobj
trailer << /Root 1 0 R /Info 6 0 R /Size 7 >>
%%EOF
PDF
qpdf --decode-level=none "$tmp/plain.pdf" "$tmp/fixed.pdf" 2>/dev/null || true
enc() { qpdf --allow-weak-crypto --encrypt "$1" "$2" "$3" ${4:-} -- "$tmp/fixed.pdf" "$5"; }
enc user owner 40 "" r2-rc4-40.pdf
enc user owner 128 "--use-aes=n" r3-rc4-128.pdf
enc user owner 128 "--use-aes=y" r4-aes-128.pdf
enc "" owner 128 "--use-aes=y" r4-aes-128-empty.pdf
enc user owner 256 "" r6-aes-256.pdf
enc "" owner 256 "" r6-aes-256-empty.pdf
qpdf --allow-weak-crypto --encrypt user owner 128 --use-aes=y --cleartext-metadata -- \
  "$tmp/fixed.pdf" r4-aes-128-cleartext-metadata.pdf

# A document with an XMP metadata stream, its metadata encrypted or not.
xmp='<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Metadata kept</dc:title></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>'
{
  printf '%%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /Metadata 7 0 R >> endobj\n'
  sed -n '/^2 0 obj/,/^6 0 obj/p' "$tmp/plain.pdf"
  printf '7 0 obj << /Type /Metadata /Subtype /XML /Length %d >> stream\n%s\nendstream endobj\n' "${#xmp}" "$xmp"
  printf 'trailer << /Root 1 0 R /Info 6 0 R /Size 8 >>\n%%%%EOF\n'
} > "$tmp/meta.pdf"
qpdf --decode-level=none "$tmp/meta.pdf" "$tmp/meta-fixed.pdf" 2>/dev/null || true
qpdf --encrypt user owner 256 -- "$tmp/meta-fixed.pdf" r6-aes-256-metadata.pdf
qpdf --encrypt user owner 256 --cleartext-metadata -- "$tmp/meta-fixed.pdf" r6-aes-256-cleartext-metadata.pdf
