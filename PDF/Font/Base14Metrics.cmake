# Generates the glyph-width tables of the standard 14 fonts from the AFM
# metrics of fonts-urw-base35 (ZEL_AFM_DIR, found with the resource
# document's data). Sets ZEL_BASE14_METRICS_SOURCES.
set(_zel_metrics "${PROJECT_BINARY_DIR}/generated/Base14Metrics.cpp")
set(_zel_metrics_script "${PROJECT_SOURCE_DIR}/tools/make_base14_metrics.py")
add_custom_command(
  OUTPUT "${_zel_metrics}"
  COMMAND Python3::Interpreter "${_zel_metrics_script}" --afm-dir "${ZEL_AFM_DIR}" --output "${_zel_metrics}"
  DEPENDS "${_zel_metrics_script}" "${PROJECT_SOURCE_DIR}/tools/standard_fonts.py"
  COMMENT "Generating the standard font width tables"
  VERBATIM)
set(ZEL_BASE14_METRICS_SOURCES "${_zel_metrics}")
