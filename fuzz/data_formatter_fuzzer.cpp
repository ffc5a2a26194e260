// Fuzzes the number and date formatter; parameter bytes: value kind, locale,
// then the format code and the value text separated by a zero byte (without
// one, the value is a fixed date-time). One formatter takes the input's
// value twice (the second from its cache) and two fixed values after it, so
// calls after a failing one are exercised too.
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "Common/DataFormatter.h"
#include "Common/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  fuzz::Params p(data, size);
  static const UInt32 kKinds[] = {1, 2, 5, 0};
  static const char* const kLocales[] = {"", "de-CH", "zh-TW", "ru", "xx", "en-US", "fr"};
  const UInt32 kind = kKinds[p.Byte() % 4];
  const char* locale = kLocales[p.Byte() % 7];
  const std::string input(reinterpret_cast<const char*>(p.Rest()), p.RestSize());
  const size_t zero = input.find('\0');
  const std::string code = input.substr(0, zero);
  const std::string value = zero == std::string::npos ? std::string("45000.5") : input.substr(zero + 1);

  Common::DataFormatter formatter;
  auto run = [&](const std::string& v, UInt32 k) {
    try {
      formatter.Format(v, k, code, locale);
    } catch (const Common::Exception&) {
      // A text in a number section, a broken precondition, too many literals.
    } catch (const std::out_of_range&) {
      // A date outside the calendar.
    } catch (const std::runtime_error&) {
      // The regular-expression engine's resource limits.
    }
  };
  run(value, kind);
  run(value, kind);
  run("-1234.5", 1);
  run("45000.75", 2);
  return 0;
}
