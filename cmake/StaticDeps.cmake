# Archives in place of shared libraries for the codecs and helpers that few
# documents use. Every shared library the program needs costs each run its
# mapping, relocation and symbol binding before main() starts; for a small
# document that weighs more than converting its page. Included from the
# top-level list before the folders: the imported targets made here are
# visible to every folder, whose own find_package() and pkg_check_modules()
# calls then keep them as they are.
#
# A library moves to its archive only when the archive and the archives of
# all its dependencies exist; otherwise it stays shared. Libraries that a
# shared library the program keeps (FreeType, fontconfig, HarfBuzz) loads
# anyway stay shared too: their archive would only add a second copy. ICU
# stays shared: its common library would copy the 30 MB data library's
# table into the program at every start (a copy relocation), and its own
# data archive would put those 30 MB into every program.

# ZelArchive::<name>: the archive lib<name>.a with the given link
# dependencies. Sets ZEL_ARCHIVE_<name> to the archive's path when found.
function(zel_archive name)
  cmake_parse_arguments(ARG "" "" "HINTS;DEPS" ${ARGN})
  find_library(ZEL_ARCHIVE_${name} NAMES lib${name}.a HINTS ${ARG_HINTS})
  if(ZEL_ARCHIVE_${name} AND NOT TARGET ZelArchive::${name})
    add_library(ZelArchive::${name} STATIC IMPORTED)
    set_target_properties(ZelArchive::${name} PROPERTIES IMPORTED_LOCATION "${ZEL_ARCHIVE_${name}}"
                          INTERFACE_LINK_LIBRARIES "${ARG_DEPS}")
  endif()
endfunction()

# True in <out> when every named archive target exists.
function(zel_archives_found out)
  set(found TRUE)
  foreach(name IN LISTS ARGN)
    if(NOT TARGET ZelArchive::${name})
      set(found FALSE)
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Points the imported target <target> (made by a find module or by
# pkg_check_modules) at ZelArchive::<name>.
function(zel_link_archive target name)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES ZelArchive::${name})
  else()
    get_target_property(location ZelArchive::${name} IMPORTED_LOCATION)
    get_target_property(deps ZelArchive::${name} INTERFACE_LINK_LIBRARIES)
    set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${location}"
                          IMPORTED_LOCATION_RELEASE "${location}" IMPORTED_LOCATION_DEBUG "${location}"
                          IMPORTED_LOCATION_RELWITHDEBINFO "${location}"
                          IMPORTED_LOCATION_MINSIZEREL "${location}"
                          INTERFACE_LINK_LIBRARIES "${deps}")
  endif()
endfunction()

find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(TIFF REQUIRED)
find_package(GIF REQUIRED)
pkg_check_modules(LEPT REQUIRED IMPORTED_TARGET lept)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)

# The compression and image-format helpers under TIFF and Leptonica.
zel_archive(z)
zel_archive(zstd DEPS Threads::Threads)
zel_archive(lzma DEPS Threads::Threads)
zel_archive(jbig)
zel_archive(deflate HINTS ${LIBDEFLATE_LIBRARY_DIRS})
zel_archive(Lerc DEPS m)
zel_archive(webp DEPS m Threads::Threads)
zel_archive(webpmux DEPS ZelArchive::webp)
zel_archive(gif)
zel_archive(jpeg)
zel_archive(openjp2 HINTS ${OPENJP2_LIBRARY_DIRS} DEPS m Threads::Threads)

# libdeflate: whole-buffer deflate of image samples, and TIFF's.
zel_archives_found(ok deflate)
if(ok)
  zel_link_archive(PkgConfig::LIBDEFLATE deflate)
endif()

# TIFF, reading and writing page images.
zel_archives_found(ok webp Lerc jbig zstd lzma jpeg deflate)
if(ok)
  zel_archive(tiff DEPS ZelArchive::webp ZelArchive::Lerc ZelArchive::jbig ZelArchive::zstd ZelArchive::lzma
              ZelArchive::jpeg ZelArchive::deflate ZLIB::ZLIB m)
endif()
if(TARGET ZelArchive::tiff)
  zel_link_archive(TIFF::TIFF tiff)
endif()

# GIF reading.
zel_archives_found(ok gif)
if(ok)
  zel_link_archive(GIF::GIF gif)
endif()

# Leptonica, reducing exported pages to bilevel and palette images. It
# needs every codec it was built with.
zel_archives_found(ok tiff gif webpmux webp openjp2 jpeg)
if(ok)
  zel_archive(lept DEPS ZelArchive::tiff ZelArchive::gif ZelArchive::webpmux ZelArchive::webp
              ZelArchive::openjp2 ZelArchive::jpeg PNG::PNG ZLIB::ZLIB m)
endif()
if(TARGET ZelArchive::lept)
  zel_link_archive(PkgConfig::LEPT lept)
endif()

# QR code symbols of flow-document images (the C++ library).
zel_archive(qrcodegencpp HINTS ${QRCODEGEN_LIBRARY_DIRS})
if(TARGET ZelArchive::qrcodegencpp AND TARGET PkgConfig::QRCODEGEN)
  zel_link_archive(PkgConfig::QRCODEGEN qrcodegencpp)
endif()

# The font stack: fontconfig, FreeType and the libraries they read with
# (PNG, Brotli, Expat, zlib). Together they are seven shared libraries that
# every run loads and binds. They move to their archives together, or not
# at all: a shared one among them would bring the others' shared copies.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
find_package(EXPAT 2.4 REQUIRED)
zel_archive(brotlicommon HINTS ${BROTLIDEC_LIBRARY_DIRS})
zel_archive(brotlidec HINTS ${BROTLIDEC_LIBRARY_DIRS} DEPS ZelArchive::brotlicommon)
zel_archive(expat DEPS m)
zel_archive(png16 DEPS ZelArchive::z m)
zel_archive(freetype HINTS ${FREETYPE_LIBRARY_DIRS}
            DEPS ZelArchive::png16 ZelArchive::brotlidec ZelArchive::z m)
zel_archive(fontconfig HINTS ${FONTCONFIG_LIBRARY_DIRS} DEPS ZelArchive::freetype ZelArchive::expat m)
zel_archives_found(ZEL_STATIC_FONT_STACK z png16 brotlicommon brotlidec expat freetype fontconfig)
if(ZEL_STATIC_FONT_STACK)
  zel_link_archive(ZLIB::ZLIB z)
  zel_link_archive(PNG::PNG png16)
  zel_link_archive(EXPAT::EXPAT expat)
  zel_link_archive(PkgConfig::BROTLIDEC brotlidec)
  zel_link_archive(PkgConfig::FREETYPE freetype)
  zel_link_archive(PkgConfig::FONTCONFIG fontconfig)
  # HarfBuzz and the SVG picture libraries, opened on first use, load the
  # shared FreeType and fontconfig: the program's FreeType and fontconfig
  # functions are exported, so that those libraries bind to them and one
  # copy of each serves the process (faces made by one copy are worked by
  # the same copy, and one fontconfig state is set up and released).
  add_link_options(-Wl,--dynamic-list=${PROJECT_SOURCE_DIR}/cmake/FontStackExports.list)
endif()
# Markdown (GitHub flavour) and its extensions, which use the core library.
zel_archive(cmark-gfm HINTS ${CMARK_GFM_LIBRARY_DIRS})
zel_archive(cmark-gfm-extensions HINTS ${CMARK_GFM_LIBRARY_DIRS} DEPS ZelArchive::cmark-gfm)
zel_archives_found(ok cmark-gfm cmark-gfm-extensions)
if(ok AND TARGET PkgConfig::CMARK_GFM)
  zel_link_archive(PkgConfig::CMARK_GFM cmark-gfm)
  set(CMARK_GFM_EXTENSIONS_LIBRARY ZelArchive::cmark-gfm-extensions)
endif()
