/*
 * Fills one table of function pointers from ICU's common library and hands it out through Icu().
 * The first call runs LoadIcu, which looks up each function under its versioned name; later calls
 * reuse the stored result, whether that is the table or a failure.
 */
#include "icu/IcuLibrary.h"

#include "Common/Exception.h"
#include "Common/LibraryLookup.h"

// The exported name of a function: ICU's headers map each name to its
// versioned form, which the second step expands before quoting.
#define ZEL_ICU_QUOTE2(name) #name
#define ZEL_ICU_QUOTE(name) ZEL_ICU_QUOTE2(name)

// An undefined macro would be quoted as its own spelling and end up in the file name; here it
// stops the build instead.
static_assert(U_ICU_VERSION_MAJOR_NUM > 0, "the major version names the library's file");

namespace zel {
namespace ICU {
namespace {

// Failure is reported as null because an exception cannot leave a noexcept function; Icu() turns
// it into one. The table is static, so the pointer stays valid after the return.
const IcuLibrary* LoadIcu() noexcept {
  static IcuLibrary lib;
  Common::LibraryLookup library("libicuuc.so." ZEL_ICU_QUOTE(U_ICU_VERSION_MAJOR_NUM));
#define ZEL_ICU_GET(member, function) library.Get(lib.member, ZEL_ICU_QUOTE(function))
  ZEL_ICU_GET(char_direction, u_charDirection);
  ZEL_ICU_GET(is_whitespace, u_isWhitespace);
  ZEL_ICU_GET(is_alpha, u_isalpha);
  ZEL_ICU_GET(is_digit, u_isdigit);
  ZEL_ICU_GET(to_lower, u_tolower);
  ZEL_ICU_GET(get_script, uscript_getScript);
  ZEL_ICU_GET(error_name, u_errorName);
  ZEL_ICU_GET(str_from_utf8, u_strFromUTF8);
  ZEL_ICU_GET(str_to_utf8, u_strToUTF8);
  ZEL_ICU_GET(shape_arabic, u_shapeArabic);
  ZEL_ICU_GET(bidi_open, ubidi_open);
  ZEL_ICU_GET(bidi_close, ubidi_close);
  ZEL_ICU_GET(bidi_set_para, ubidi_setPara);
  ZEL_ICU_GET(bidi_set_reordering_mode, ubidi_setReorderingMode);
  ZEL_ICU_GET(bidi_write_reordered, ubidi_writeReordered);
  ZEL_ICU_GET(bidi_count_runs, ubidi_countRuns);
  ZEL_ICU_GET(bidi_get_visual_run, ubidi_getVisualRun);
  ZEL_ICU_GET(cnv_open, ucnv_open);
  ZEL_ICU_GET(cnv_close, ucnv_close);
  ZEL_ICU_GET(cnv_set_from_u_callback, ucnv_setFromUCallBack);
  ZEL_ICU_GET(cnv_to_uchars, ucnv_toUChars);
  ZEL_ICU_GET(cnv_from_uchars, ucnv_fromUChars);
  ZEL_ICU_GET(cnv_cb_from_u_write_uchars, ucnv_cbFromUWriteUChars);
  ZEL_ICU_GET(sprep_open_by_type, usprep_openByType);
  ZEL_ICU_GET(sprep_close, usprep_close);
  ZEL_ICU_GET(sprep_prepare, usprep_prepare);
#undef ZEL_ICU_GET
  // Asked after the last lookup, so the table is handed out only once every member has been tried.
  return library.Found() ? &lib : nullptr;
}

}  // namespace

const IcuLibrary& Icu() {
  // Initialised once, also when threads arrive together. A null result is kept too: every later
  // call throws again without another attempt to load.
  static const IcuLibrary* lib = LoadIcu();
  if (lib == nullptr)
    throw Common::Exception("lib", __LINE__, "icu/IcuLibrary", "Icu",
                            "Unicode support is not available: the ICU library cannot be loaded",
                            Common::Exception::Code(0));
  return *lib;
}

}  // namespace ICU
}  // namespace zel
