#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks
# need and that is not installed yet. Quiet and quick when nothing is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # peer of the stroke and fill benchmarks (bench/stroke_paths, bench/fill_paths), benchmark only
  libcairo2-dev
  # independent writer of the encrypted fixtures (tests/data/security/make_fixtures.sh)
  qpdf
  # the text engine's hyphenation tests and benchmark: a British word list,
  # and libhyphen with its British dictionary as the benchmark's peer
  # (bench/hyphenate). The built-in patterns come from texlive-lang-english,
  # which is not installed: scripts/fetch-hyph-en-gb.sh refreshes them.
  wbritish libhyphen-dev hyphen-en-gb
  # whole-program benchmark timing (bench/OpenCorpus.sh)
  bc time
  # peers of the whole-program benchmarks (bench/convert_bench.py, bench/manypage.sh)
  mupdf-tools poppler-utils
  # oracles of the saving tests: signatures checked with openssl cms and
  # pdfsig, saved files with qpdf --check and pdftoppm (poppler-utils, above)
  openssl
  # well-formedness of the SVG and XML written from hostile fixtures (tests/hostile)
  libxml2-utils
  # libraries
  # SVG pictures of the flow output: librsvg onto cairo's PDF surface, text
  # through pango's fontconfig map (Layout/FlowOutput/SvgFormConverter.cpp)
  librsvg2-dev libcairo2-dev libpango1.0-dev
  # the metafile converter's polygon clipper (EMF2PDF/ClipRegion.cpp)
  libpolyclipping-dev
  # the image renderer's slice pipeline
  libtbb-dev
  libstb-dev libxxhash-dev rapidjson-dev libicu-dev
  # QR code symbols of flow-document images
  libqrcodegencpp-dev
  # Markdown for the flow readers
  libcmark-gfm-dev
  libcmark-gfm-extensions-dev
  libboost-thread-dev libboost-filesystem-dev libboost-date-time-dev libboost-regex-dev
  libboost-program-options-dev libpng-dev libtiff-dev
  zlib1g-dev libbrotli-dev lzma-dev
  libssl-dev
  # HTTP client: Boost.Asio with Boost.System, the URI parser; curl is the
  # peer of its benchmark (bench/http_fetch)
  libboost-system-dev liburiparser-dev curl
  # throwaway certificates of the TLS tests (tests/support/TestPki.h)
  openssl
  # font support: FreeType, HarfBuzz and the fonts and tools its tests use
  libfreetype-dev libharfbuzz-dev libfontconfig1-dev fonts-croscore libharfbuzz-bin python3-fonttools opentype-sanitizer
  fonts-dejavu-core fonts-liberation2 fonts-urw-base35 fonts-wqy-microhei fonts-lohit-deva
  # data of the built-in resource document: the predefined CMaps (poppler-data)
  # and the standard Type 1 programs with their metrics (fonts-urw-base35,
  # above), packed by tools/make_resource_bundle.py
  poppler-data python3
  # image codecs
  libjpeg62-turbo-dev libopenjp2-7-dev libjbig2dec0-dev libpng-dev
  # image import: GIF and HD Photo readers, whole-buffer deflate of samples
  libgif-dev libjxr-dev libdeflate-dev
  # independent makers and decoders of the image import fixtures and the
  # import benchmark's peer (never img2pdf)
  imagemagick libtiff-tools libopenjp2-tools libjxr-tools jbig2dec python3-pil graphicsmagick ghostscript
  # bench/save_render.sh compares pdftoppm pictures of saved copies
  python3-numpy
  # XML (xmllint checks that deep pages stay readable for libxml2; libxml2's
  # HTML parser is the peer of the flow-model and flow-reader benchmarks)
  libexpat1-dev libxml2-utils libxml2-dev
  # colour management: Little CMS and the default CMYK output profile
  liblcms2-dev libgs10-common
  # XMP metadata toolkit (its C API)
  libexempi-dev
  # bilevel and palette reduction of exported page images (Leptonica's
  # octree quantiser; never libimagequant, whose licence would bind the program)
  libleptonica-dev
  # the form-script engine: Debian's single-file source, compiled with our
  # own configuration (JS/CMakeLists.txt); the shared library is not linked
  duktape-dev
  # peer of the XFDF merge benchmark (bench/xfdf_merge.py), benchmark only
  pdftk-java
)

# `install-deps.sh --list` prints the list, one package a line, and installs
# nothing (scripts/i386.sh installs the same list in its i386 root).
if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${PACKAGES[@]}"
  exit 0
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Mapping data of the symbol-font tests (the Wingdings and Webdings code
# tables are checked against it); the tests skip that check without it.
if command -v npm >/dev/null 2>&1 && [ ! -f "$(npm root -g 2>/dev/null)/dingbat-to-unicode/dist/dingbats.js" ]; then
  npm install -g --silent dingbat-to-unicode@1.0.2 >/dev/null 2>&1 || echo "dingbat-to-unicode not installed"
fi
