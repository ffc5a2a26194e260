// The exception for FreeType failures: the message is "FreeType error: "
// and FreeType's text for the error code, which is also the code.
#pragma once

#include "Common/Exception.h"

namespace zel::FT {

class FreeTypeException : public Common::Exception {
 public:
  FreeTypeException(const char* condition, const char* source_file, Int32 line, int error);
  ~FreeTypeException() override;
  const char* GetTypeName() const noexcept override { return "FreeTypeException"; }

  // FreeType's text for an error code; empty for unknown codes.
  static const char* ErrorText(int error) noexcept;
};

}  // namespace zel::FT
