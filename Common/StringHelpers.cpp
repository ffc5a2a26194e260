#include "Common/StringHelpers.h"

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cstring>
#include <exception>

#include "Common/StackBackedStorage.h"
#include "Common/StartupTables.h"
#include "Common/StringPrintf.h"
#include "Common/UString.h"
#include "Common/UStringRef.h"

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

std::string UString::ToUtf8StdString(const UString& s) { return s.ConvertToUtf8(); }

UString UString::FromUtf8StdString(const std::string& bytes) {
  return UString(StringRef(bytes.c_str()));
}

UInt32 UStringRef::FindAny(const UStringRef& set, UInt32 start) const {
  const UInt32 n = set.size();
  if (n == 0 || start >= m_size) return npos;
  if (n <= 8) {
    for (UInt32 i = start; i < m_size; ++i) {
      const UInt16 c = m_data[i];
      for (UInt32 k = 0; k < n; ++k)
        if (set.m_data[k] == c) return i;
    }
    return npos;
  }
  // Larger sets: a sorted copy searched by bisection, behind a mask that
  // rejects units with a bit no set member has.
  StackBackedStorage<UInt16, 128> sorted;
  sorted.Resize(n);
  std::memcpy(sorted.Data(), set.m_data, size_t{n} * sizeof(UInt16));
  UInt16* first = sorted.Data();
  UInt16* last = first + n;
  std::sort(first, last);
  UInt16 mask = 0;
  for (UInt32 k = 0; k < n; ++k) mask = static_cast<UInt16>(mask | first[k]);
  for (UInt32 i = start; i < m_size; ++i) {
    const UInt16 c = m_data[i];
    if ((c & mask) != c) continue;
    const UInt16* it = std::lower_bound(first, last, c);
    if (it != last && *it == c) return i;
  }
  return npos;
}

UStringRef UStringRef::TrimLeft(const UStringRef& set) const {
  UStringRef rest = *this;
  while (rest.FindAny(set, 0) == 0) rest.RemovePrefix(1);
  return rest;
}

namespace Common {
namespace fs = boost::filesystem;

UString FileNameText(const std::string& bytes) {
  if (bytes.empty() || IsUtf8Class(StringRef(bytes).ClassifyUtf8())) return UString(StringRef(bytes));
  return UString(bytes, kEncodingLatin1);
}

UString FlattenPath(const std::string& path) {
  const fs::path p(path);
  std::string result;
  const fs::file_status st = fs::status(p);
  if (st.type() != fs::status_error && st.type() != fs::file_not_found) {
    try {
      result = fs::canonical(p, fs::current_path()).string();
    } catch (const std::exception&) {
      result.clear();
    }
  }
  if (result.empty()) result = fs::absolute(p, fs::current_path()).string();
  // Through UString and back, so the name is built from the text that a
  // UString holder of the path would see.
  const std::string round_trip = UString(StringRef(result)).ConvertToUtf8();
  return UString(StringRef(ReplaceFileNameSpecials(StringRef(round_trip))));
}

UString MakeFileKey(const UString& path) {
  UString flat = FlattenPath(UString::ToUtf8StdString(path));
  const int length = flat.GetLength();
  if (length <= kFileKeyMaxUnits) return flat;
  UInt64 h = 1125899906842597ull;
  const UInt16* units = flat.GetBuffer();
  for (int i = 0; i < length; ++i) h = h * 31u + units[i];
  const std::string hex = StringPrintf("%016llX", static_cast<unsigned long long>(h));
  return UString(hex, kEncodingLatin1);
}

}  // namespace Common
}  // namespace zel
