// The library's exception type and the hard and soft checks that raise it.
//
// A hard check throws Common::Exception (or a subclass) carrying the failed
// condition as source text, the line, the source file, the function and a
// printf-style message; a soft check reports through OnSoftAssertion and the
// caller goes on with its fallback.
#pragma once

#include <exception>
#include <iosfwd>
#include <string>

#include "Common/BasicTypes.h"

namespace zel {
namespace Common {

class Exception : public std::exception {
 public:
  // Tag of the main constructor's code argument, so that a call with a
  // format and one integer value never lands there by accident.
  struct Code {
    explicit constexpr Code(Int32 v) : value(v) {}
    Int32 value;
  };

  Exception();
  // Main constructor: stores the fields, cuts the path after its last '/' or
  // '\' and composes the full text.
  Exception(const char* condition, Int32 line, const char* source_path,
            const char* function, const char* message, Code code);
  // Formatting constructor: formats the message as StringPrintf does; code 0.
  Exception(const char* condition, Int32 line, const char* source_path,
            const char* function, const char* format, ...)
      __attribute__((format(printf, 6, 7)));
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;
  ~Exception() override;

  const char* what() const noexcept override;
  virtual const char* GetTypeName() const noexcept;

  const char* GetMessage() const noexcept { return m_message.c_str(); }
  const char* GetCondition() const noexcept { return m_condition.c_str(); }
  const char* GetFileName() const noexcept { return m_file_name.c_str(); }
  const char* GetFunction() const noexcept { return m_function.c_str(); }
  std::string GetFullText() const { return m_full_text; }
  Int32 GetLine() const noexcept { return m_line; }
  Int32 GetCode() const noexcept { return m_code; }

 private:
  void Init(const char* condition, Int32 line, const char* source_path,
            const char* function, std::string message, Int32 code);

  std::string m_message;
  std::string m_condition;
  std::string m_file_name;
  std::string m_function;
  std::string m_full_text;
  Int32 m_line = 0;
  Int32 m_code = -1;
};

std::ostream& operator<<(std::ostream& os, const Exception& e);

// Declares an exception subclass that only renames the kind.
#define ZEL_DECLARE_EXCEPTION(Name, TypeName)                              \
  class Name : public ::zel::Common::Exception {                           \
   public:                                                                 \
    using ::zel::Common::Exception::Exception;                             \
    Name(const ::zel::Common::Exception& e) : ::zel::Common::Exception(e) {} \
    Name() = default;                                                      \
    const char* GetTypeName() const noexcept override { return TypeName; } \
  }

// Thrown for exhausted memory and for storage grown past its capacity.
ZEL_DECLARE_EXCEPTION(BadAllocException, "BadAllocException");

// The soft check's report: does nothing; the caller continues with its fallback.
void OnSoftAssertion(const char* condition, Int32 line, const char* source_path,
                     const char* function, const char* message) noexcept;

// The library's version text (release and build identifier).
const char* GetVersionText() noexcept;

// Platform description named by the composed text.
const char* GetPlatformName() noexcept;       // "Linux"
Int32 GetPlatformId() noexcept;               // 6
UInt32 GetArchitecture() noexcept;            // 1 x86, 2 AMD64
const char* GetArchitectureName() noexcept;   // name of GetArchitecture()
const char* ArchitectureNameOf(UInt32 arch) noexcept;
UInt32 HasSSE2() noexcept;

}  // namespace Common
}  // namespace zel

// Hard check with a printf-style message; the condition text is the source text.
#define ZEL_VERIFY(cond, ...)                                                  \
  do {                                                                         \
    if (!(cond))                                                               \
      throw ::zel::Common::Exception(#cond, __LINE__, __FILE__, __func__,      \
                                     __VA_ARGS__);                             \
  } while (0)

// Hard check that throws a given subclass.
#define ZEL_VERIFY_T(ExcType, cond, ...)                                       \
  do {                                                                         \
    if (!(cond)) throw ExcType(#cond, __LINE__, __FILE__, __func__, __VA_ARGS__); \
  } while (0)

// Hard check whose exception names an explicit line, file and function, for
// texts that must read the same whatever this source's layout.
#define ZEL_VERIFY_AT(cond, line, file, func, ...)                            \
  do {                                                                         \
    if (!(cond))                                                               \
      throw ::zel::Common::Exception(#cond, line, file, func, __VA_ARGS__);    \
  } while (0)

// Unconditional failure: condition "false".
#define ZEL_THROW(...) \
  throw ::zel::Common::Exception("false", __LINE__, __FILE__, __func__, __VA_ARGS__)

// Soft check: report and go on.
#define ZEL_SOFT_ASSERT(cond, message)                                         \
  do {                                                                         \
    if (!(cond))                                                               \
      ::zel::Common::OnSoftAssertion(#cond, __LINE__, __FILE__, __func__,      \
                                     message);                                 \
  } while (0)
