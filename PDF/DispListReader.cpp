#include "PDF/DispListReader.h"

namespace zel {
namespace PDF {

CacheException::CacheException(const char* condition, const char* file, const char* function, const char* message,
                               Int32 line)
    : m_condition(condition), m_file(file), m_function(function), m_message(message), m_line(line) {
  m_text = "Exception: \n\tMessage: " + m_message + "\n\tConditional expression: " + m_condition +
           "\n\tFunction: " + m_function + "\n\tFile: " + m_file + "\n\tLine: " + std::to_string(m_line);
}

void DispListReader::Begin(SDF::Obj*, IOCContext*) {
  throw CacheException("m_cache", __FILE__, "Begin", "No display-list cache", __LINE__);
}

void DispListReader::Begin(SDF::Obj*, SDF::Obj*, IOCContext*, bool) {
  throw CacheException("m_cache", __FILE__, "Begin", "No display-list cache", __LINE__);
}

}  // namespace PDF
}  // namespace zel
