#include "Common/Exception.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <ostream>

#include "Common/SoftAssertionObserver.h"
#include "Common/StringPrintf.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace zel {
namespace Common {

namespace {

// The file name is what follows the later of the last '/' and the last '\'.
std::string CutSourcePath(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* backslash = std::strrchr(path, '\\');
  const char* cut = slash;
  if (!cut || (backslash && backslash > cut)) cut = backslash;
  return cut ? std::string(cut + 1) : std::string(path);
}

struct ArchRecord {
  UInt32 architecture;
  UInt32 sse2;
};

const ArchRecord& Arch() {
  static const ArchRecord record = [] {
    ArchRecord r{};
#if defined(__x86_64__)
    r.architecture = 2;
    r.sse2 = 1;
#elif defined(__i386__)
    r.architecture = 1;
    unsigned a = 0, b = 0, c = 0, d = 0;
    r.sse2 = (__get_cpuid(1, &a, &b, &c, &d) && (d & (1u << 26))) ? 1 : 0;
#elif defined(__arm__) || defined(__aarch64__)
    r.architecture = 4;
    r.sse2 = 0;
#elif defined(__EMSCRIPTEN__)
    r.architecture = 8;
    r.sse2 = 0;
#else
    r.architecture = 0;
    r.sse2 = 0;
#endif
    return r;
  }();
  return record;
}

}  // namespace

Exception::Exception() = default;

Exception::Exception(const char* condition, Int32 line, const char* source_path,
                     const char* function, const char* message, Code code) {
  Init(condition, line, source_path, function, message, code.value);
}

Exception::Exception(const char* condition, Int32 line, const char* source_path,
                     const char* function, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = StringPrintfV(format, args);
  va_end(args);
  Init(condition, line, source_path, function, std::move(message), 0);
}

Exception::~Exception() = default;

void Exception::Init(const char* condition, Int32 line, const char* source_path,
                     const char* function, std::string message, Int32 code) {
  m_message = std::move(message);
  m_condition = condition;
  m_file_name = CutSourcePath(source_path);
  m_function = function;
  m_line = line;
  m_code = code;

  std::string line_text = StringPrintf("%d", line);
  m_full_text.reserve(160 + m_message.size() + m_condition.size() + m_file_name.size() +
                      m_function.size());
  m_full_text += "Exception: ";
  m_full_text += "\n\t Message: ";
  m_full_text += m_message;
  m_full_text += "\n\t Conditional expression: ";
  m_full_text += m_condition;
  m_full_text += "\n\t Version      : ";
  m_full_text += GetVersionText();
  m_full_text += "\n\t Platform     : ";
  m_full_text += GetPlatformName();
  m_full_text += "\n\t Architecture : ";
  m_full_text += GetArchitectureName();
  m_full_text += "\n\t Filename     : ";
  m_full_text += m_file_name;
  m_full_text += "\n\t Function     : ";
  m_full_text += m_function;
  m_full_text += "\n\t Linenumber   : ";
  m_full_text += line_text;
  m_full_text += "\n";
}

const char* Exception::what() const noexcept { return m_full_text.c_str(); }

const char* Exception::GetTypeName() const noexcept { return "unspecified"; }

std::ostream& operator<<(std::ostream& os, const Exception& e) {
  return os << e.GetFullText();
}

namespace {
std::atomic<SoftAssertionObserver> g_soft_observer{nullptr};
std::atomic<void*> g_soft_observer_user{nullptr};
}  // namespace

void OnSoftAssertion(const char*, Int32, const char*, const char* function, const char* message) noexcept {
  if (SoftAssertionObserver observer = g_soft_observer.load(std::memory_order_acquire))
    observer(function ? function : "", message ? message : "", g_soft_observer_user.load());
}

void SetSoftAssertionObserver(SoftAssertionObserver observer, void* user) noexcept {
  g_soft_observer_user.store(user);
  g_soft_observer.store(observer, std::memory_order_release);
}

const char* GetPlatformName() noexcept { return "Linux"; }

Int32 GetPlatformId() noexcept { return 6; }

UInt32 GetArchitecture() noexcept { return Arch().architecture; }

const char* ArchitectureNameOf(UInt32 arch) noexcept {
  switch (arch) {
    case 1: return "x86";
    case 2: return "AMD64";
    case 4: return "Arm";
    case 8: return "Emscripten";
    default: return "unknown Arch";
  }
}

const char* GetArchitectureName() noexcept { return ArchitectureNameOf(GetArchitecture()); }

UInt32 HasSSE2() noexcept { return Arch().sse2; }

}  // namespace Common
}  // namespace zel
