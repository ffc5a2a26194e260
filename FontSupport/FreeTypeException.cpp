#include "FontSupport/FreeTypeException.h"

#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace zel::FT {

namespace {

// FreeType's own error list, expanded into a table: Debian's FreeType is
// built without the error strings that FT_Error_String would return.
struct ErrorEntry {
  int code;
  const char* text;
};

#undef FTERRORS_H_
#undef FT_ERR_PROTOS_DEFINED
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
const ErrorEntry kErrors[] =
#include FT_ERRORS_H

std::string MessageFor(int error) {
  std::string message = "FreeType error: ";
  message += FreeTypeException::ErrorText(error);
  return message;
}

}  // namespace

const char* FreeTypeException::ErrorText(int error) noexcept {
  for (const ErrorEntry& e : kErrors) {
    if (e.text != nullptr && e.code == error) return e.text;
  }
  return "";
}

FreeTypeException::FreeTypeException(const char* condition, const char* source_file, Int32 line,
                                     int error)
    : Common::Exception(condition, line, source_file, "", MessageFor(error).c_str(),
                        Common::Exception::Code(error)) {}

FreeTypeException::~FreeTypeException() = default;

}  // namespace zel::FT
