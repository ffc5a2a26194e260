// Failures of the display-list cache.
//
// CacheException says "this list cannot be used, read the page another way":
// budget refusals, mapping failures and a parse that could not run. Readers
// catch it and fall back to the content-stream element reader.
// DispCacheResourceException is what storage code throws when a file or a
// mapping cannot be made or grown; the cache turns it into CacheException.
#pragma once

#include <exception>
#include <string>

#include "Common/BasicTypes.h"
#include "Common/Exception.h"
#include "PDF/InterruptedException.h"

namespace zel {
namespace PDF {

class CacheException : public std::exception {
 public:
  CacheException(const char* condition, const char* file, const char* function, const char* message, Int32 line);
  const char* what() const noexcept override { return m_message.c_str(); }
  const std::string& GetCondition() const noexcept { return m_condition; }
  const std::string& GetFileName() const noexcept { return m_file; }
  const std::string& GetFunction() const noexcept { return m_function; }
  const std::string& GetMessage() const noexcept { return m_message; }
  Int32 GetLine() const noexcept { return m_line; }

 private:
  std::string m_condition;
  std::string m_file;
  std::string m_function;
  std::string m_message;
  Int32 m_line;
};

ZEL_DECLARE_EXCEPTION(DispCacheResourceException, "DispCacheResourceException");

#define ZEL_CACHE_THROW(cond, func, msg) throw ::zel::PDF::CacheException(cond, __FILE__, func, msg, __LINE__)

}  // namespace PDF
}  // namespace zel
