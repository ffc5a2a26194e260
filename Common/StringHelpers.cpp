/*
 * Defines UTF-8 checks and conversions, set search and left trim on 16-bit text, and the keys made
 * from file paths. MakeFileKey converts a path to UTF-8 and passes it to FlattenPath, which makes
 * it absolute and collapses its special characters; the result is hashed only when it is too long.
 */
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
#include "Common/Utf8.h"

namespace zel {

Int32 StringRef::ClassifyUtf8() const noexcept {
  // Empty input and input holding a zero byte count as malformed before the UTF-8 check runs.
  if (m_size == 0 || std::memchr(m_data, 0, m_size)) return Common::kUtf8Malformed;
  return Common::IsUtf8(m_data, m_size, Common::Utf8Rule::e_lead_bytes) ? Common::kUtf8WellFormed
                                                                         : Common::kUtf8Malformed;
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
  // A unit with a bit outside the mask cannot be in the set: with only ASCII members, 0x00E9 is
  // skipped because of bit 0x80. Passing the mask proves nothing, so the bisection still decides.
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

// The loop ends on empty text, since FindAny returns npos once start reaches the size; an empty
// set leaves the text whole.
UStringRef UStringRef::TrimLeft(const UStringRef& set) const {
  UStringRef rest = *this;
  while (rest.FindAny(set, 0) == 0) rest.RemovePrefix(1);
  return rest;
}

namespace Common {
namespace fs = boost::filesystem;

UString FileNameText(const std::string& bytes) {
  // Empty bytes are tested first because ClassifyUtf8 reports them as malformed.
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
  // The result is still empty here when the path does not exist or the canonical step threw.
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
  // Unsigned arithmetic wraps modulo 2^64, and the multiplication makes the order of units count.
  // Another seed or multiplier would change the keys of long paths.
  for (int i = 0; i < length; ++i) h = h * 31u + units[i];
  const std::string hex = StringPrintf("%016llX", static_cast<unsigned long long>(h));
  return UString(hex, kEncodingLatin1);
}

bool FindInStringList(const StringPair* entries, UInt32 count, const StringRef& key, StringRef& value) noexcept {
  // A null list counts as empty, and the earliest of duplicate keys wins.
  for (UInt32 i = 0; entries && i < count; ++i) {
    if (entries[i].first == key) {
      value = entries[i].second;
      return true;
    }
  }
  return false;
}

}  // namespace Common
}  // namespace zel
