# Builds the resource document at build time from Debian's data and embeds
# it in the program: the predefined CMaps come from poppler-data, the
# standard fourteen Type 1 programs and their metrics from fonts-urw-base35.
# The predefined CMaps are also read at build time into the compiled CMap
# table, which the program carries beside the document.
# Sets ZEL_RESOURCE_BUNDLE_SOURCES to the sources that carry both.
enable_language(ASM)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

pkg_get_variable(ZEL_POPPLER_DATADIR poppler-data poppler_datadir)
set(ZEL_CMAP_DIR "${ZEL_POPPLER_DATADIR}/cMap" CACHE PATH "Folder of the predefined CMap files")
find_path(ZEL_TYPE1_DIR NAMES NimbusSans-Regular.pfb PATHS ${CMAKE_SYSTEM_PREFIX_PATH}
          PATH_SUFFIXES share/fonts/X11/Type1 DOC "Folder of the standard Type 1 programs (PFB)")
find_path(ZEL_AFM_DIR NAMES NimbusSans-Regular.afm PATHS ${CMAKE_SYSTEM_PREFIX_PATH}
          PATH_SUFFIXES share/fonts/type1/urw-base35 DOC "Folder of the standard font metrics (AFM)")
if(NOT ZEL_POPPLER_DATADIR OR NOT EXISTS "${ZEL_CMAP_DIR}")
  message(FATAL_ERROR "The predefined CMaps were not found: install poppler-data or set ZEL_CMAP_DIR")
endif()
if(NOT ZEL_TYPE1_DIR OR NOT ZEL_AFM_DIR)
  message(FATAL_ERROR "The standard Type 1 fonts were not found: install fonts-urw-base35 or set ZEL_TYPE1_DIR and ZEL_AFM_DIR")
endif()

set(_zel_gen "${PROJECT_BINARY_DIR}/generated")
set(_zel_bundle "${_zel_gen}/morlex.res")
set(_zel_script "${PROJECT_SOURCE_DIR}/tools/make_resource_bundle.py")
set(_zel_list "${CMAKE_CURRENT_SOURCE_DIR}/Font/PredefinedCMaps.txt")
file(MAKE_DIRECTORY "${_zel_gen}")
add_custom_command(
  OUTPUT "${_zel_bundle}"
  COMMAND Python3::Interpreter "${_zel_script}" --cmap-dir "${ZEL_CMAP_DIR}"
          --type1-dir "${ZEL_TYPE1_DIR}" --afm-dir "${ZEL_AFM_DIR}"
          --cmap-list "${_zel_list}" --script "${PROJECT_SOURCE_DIR}/JS/compiled.js" --output "${_zel_bundle}"
  DEPENDS "${_zel_script}" "${PROJECT_SOURCE_DIR}/tools/standard_fonts.py" "${PROJECT_SOURCE_DIR}/tools/cmap_sources.py" "${_zel_list}"
          "${PROJECT_SOURCE_DIR}/JS/compiled.js"
  COMMENT "Building the resource document"
  VERBATIM)

set(_zel_cmaps "${_zel_gen}/compiled_cmaps.bin")
set(_zel_cmap_script "${PROJECT_SOURCE_DIR}/tools/make_compiled_cmaps.py")
add_custom_command(
  OUTPUT "${_zel_cmaps}"
  COMMAND Python3::Interpreter "${_zel_cmap_script}" --cmap-dir "${ZEL_CMAP_DIR}"
          --cmap-list "${_zel_list}" --output "${_zel_cmaps}"
  DEPENDS "${_zel_cmap_script}" "${PROJECT_SOURCE_DIR}/tools/cmap_sources.py" "${_zel_list}"
  COMMENT "Reading the predefined CMaps into their compiled table"
  VERBATIM)

set(_zel_asm "${_zel_gen}/ResourceBundleData.S")
file(WRITE "${_zel_asm}.in"
"    .section .rodata\n"
"    .global zel_resource_document_data\n"
"    .global zel_resource_document_size\n"
"    .balign 16\n"
"zel_resource_document_data:\n"
"    .incbin \"${_zel_bundle}\"\n"
"zel_resource_document_end:\n"
"    .balign 4\n"
"zel_resource_document_size:\n"
"    .long zel_resource_document_end - zel_resource_document_data\n"
"    .global zel_compiled_cmaps_data\n"
"    .global zel_compiled_cmaps_size\n"
"    .balign 16\n"
"zel_compiled_cmaps_data:\n"
"    .incbin \"${_zel_cmaps}\"\n"
"zel_compiled_cmaps_end:\n"
"    .balign 4\n"
"zel_compiled_cmaps_size:\n"
"    .long zel_compiled_cmaps_end - zel_compiled_cmaps_data\n"
"    .section .note.GNU-stack,\"\",@progbits\n")
configure_file("${_zel_asm}.in" "${_zel_asm}" COPYONLY)
set_source_files_properties("${_zel_asm}" PROPERTIES OBJECT_DEPENDS "${_zel_bundle};${_zel_cmaps}")
set(ZEL_RESOURCE_BUNDLE_SOURCES "${_zel_asm}" "${_zel_bundle}" "${_zel_cmaps}")
