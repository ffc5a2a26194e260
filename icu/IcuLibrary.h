// ICU's common library, opened on its first use instead of being linked:
// loading it brings its 30 MB data library and the shared C++ runtime,
// whose symbol binding every run would pay, while most runs never call it.
// Only the headers are used at build time; the function names carry ICU's
// version suffix, as the headers rename them.
#pragma once

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/uscript.h>
#include <unicode/ushape.h>
#include <unicode/usprep.h>
#include <unicode/ustring.h>

namespace zel {
namespace ICU {

struct IcuLibrary {
  // Characters
  decltype(&u_charDirection) char_direction = nullptr;
  decltype(&u_isWhitespace) is_whitespace = nullptr;
  decltype(&u_isalpha) is_alpha = nullptr;
  decltype(&u_isdigit) is_digit = nullptr;
  decltype(&u_tolower) to_lower = nullptr;
  decltype(&uscript_getScript) get_script = nullptr;
  decltype(&u_errorName) error_name = nullptr;
  // Strings
  decltype(&u_strFromUTF8) str_from_utf8 = nullptr;
  decltype(&u_strToUTF8) str_to_utf8 = nullptr;
  decltype(&u_shapeArabic) shape_arabic = nullptr;
  // Bidirectional text
  decltype(&ubidi_open) bidi_open = nullptr;
  decltype(&ubidi_close) bidi_close = nullptr;
  decltype(&ubidi_setPara) bidi_set_para = nullptr;
  decltype(&ubidi_setReorderingMode) bidi_set_reordering_mode = nullptr;
  decltype(&ubidi_writeReordered) bidi_write_reordered = nullptr;
  decltype(&ubidi_countRuns) bidi_count_runs = nullptr;
  decltype(&ubidi_getVisualRun) bidi_get_visual_run = nullptr;
  // Encoding converters
  decltype(&ucnv_open) cnv_open = nullptr;
  decltype(&ucnv_close) cnv_close = nullptr;
  decltype(&ucnv_setFromUCallBack) cnv_set_from_u_callback = nullptr;
  decltype(&ucnv_toUChars) cnv_to_uchars = nullptr;
  decltype(&ucnv_fromUChars) cnv_from_uchars = nullptr;
  decltype(&ucnv_cbFromUWriteUChars) cnv_cb_from_u_write_uchars = nullptr;
  // String preparation
  decltype(&usprep_openByType) sprep_open_by_type = nullptr;
  decltype(&usprep_close) sprep_close = nullptr;
  decltype(&usprep_prepare) sprep_prepare = nullptr;
};

// The functions, the library opened by the first call. Throws the
// library's exception when it cannot be opened or lacks one of them.
const IcuLibrary& Icu();

}  // namespace ICU
}  // namespace zel
