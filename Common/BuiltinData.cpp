#include "Common/BuiltinData.h"

#include <map>
#include <mutex>
#include <string_view>

namespace zel {
namespace Common {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string_view, StringRef> blobs;
};

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

bool BuiltinData::Register(StringRef name, StringRef data) {
  if (name.empty()) return false;
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.blobs.emplace(name.ToStringView(), data).second;
}

StringRef BuiltinData::Find(StringRef name) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.blobs.find(name.ToStringView());
  return it == r.blobs.end() ? StringRef() : it->second;
}

bool BuiltinData::Contains(StringRef name) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.blobs.count(name.ToStringView()) != 0;
}

}  // namespace Common
}  // namespace zel
