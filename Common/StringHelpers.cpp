#include "Common/StringHelpers.h"

#include <boost/filesystem.hpp>
#include <exception>

#include "Common/StartupTables.h"

namespace zel {

Int32 StringRef::ClassifyUtf8() const noexcept {
  if (m_size == 0) return Common::kUtf8Malformed;
  const auto* p = reinterpret_cast<const unsigned char*>(m_data);
  const UInt32 n = m_size;
  UInt32 i = 0;
  while (i < n) {
    const unsigned char lead = p[i];
    if (lead == 0) return Common::kUtf8Malformed;
    UInt32 follow;
    if (lead < 0x80) {
      follow = 0;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      follow = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      follow = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      follow = 3;
    } else {
      return Common::kUtf8Malformed;
    }
    if (follow > n - i - 1) return Common::kUtf8Malformed;  // ends inside a sequence
    for (UInt32 k = 1; k <= follow; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return Common::kUtf8Malformed;
    i += follow + 1;
  }
  return Common::kUtf8WellFormed;
}

namespace Common {
namespace fs = boost::filesystem;

std::string FlattenPathUtf8(const std::string& path) {
  const fs::path p(path);
  std::string result;
  const fs::file_status st = fs::status(p);  // throws for errors other than not-found
  if (st.type() != fs::status_error && st.type() != fs::file_not_found) {
    try {
      result = fs::canonical(p, fs::current_path()).string();
    } catch (const std::exception&) {
      result.clear();
    }
  }
  if (result.empty()) result = fs::absolute(p, fs::current_path()).string();
  return ReplaceFileNameSpecials(StringRef(result));
}

}  // namespace Common
}  // namespace zel
