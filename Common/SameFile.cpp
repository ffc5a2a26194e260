/*
 * Compares two paths by the file they lead to, not by their text.
 */
#include "Common/SameFile.h"

#include <boost/filesystem.hpp>

namespace zel {
namespace Common {

bool IsSameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return a.empty() && b.empty();
  boost::system::error_code ec;
  const boost::filesystem::path pa(a), pb(b);
  const boost::filesystem::file_status st = boost::filesystem::status(pb, ec);
  if (ec || !boost::filesystem::exists(st)) return false;
  const bool same = boost::filesystem::equivalent(pa, pb, ec);
  // A comparison that fails with an error counts as different files, without throwing.
  return !ec && same;
}

}  // namespace Common
}  // namespace zel
