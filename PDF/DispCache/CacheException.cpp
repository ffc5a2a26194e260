/*
 * Copies the failure's texts into the exception; null becomes an empty string, since building a
 * std::string from null is undefined.
 */
#include "PDF/DispCache/CacheException.h"

namespace zel {
namespace PDF {

CacheException::CacheException(const char* condition, const char* file, const char* function, const char* message,
                               Int32 line)
    : m_condition(condition ? condition : ""),
      m_file(file ? file : ""),
      m_function(function ? function : ""),
      m_message(message ? message : ""),
      m_line(line) {}

}  // namespace PDF
}  // namespace zel
