// The messages a layout run collects (errors and warnings with where they
// arose) and their writing as the "Errors" and "Warnings" groups of the
// run information.
#pragma once

#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Common {
class KeyValueSerializerBase;
}
namespace Layout {

struct RunMessage {
  std::string text;
  std::string file;
  Int32 line = 0;
  Int32 severity = 0;  // 4 error, 3 warning
  UInt32 code = 0;
};

class RunMessageList {
 public:
  static constexpr Int32 kError = 4;
  static constexpr Int32 kWarning = 3;

  void Add(RunMessage m) { m_messages.push_back(std::move(m)); }
  const std::vector<RunMessage>& Messages() const noexcept { return m_messages; }

  // Writes the messages of one severity as an array under `name` ("msg",
  // "file", "line", "code" each) and removes them; nothing at all, not
  // even the key, when there is none.
  void WriteMessageGroup(Common::KeyValueSerializerBase& out, Int32 severity, StringRef name);
  // "Errors", then "Warnings".
  void WriteErrorsAndWarnings(Common::KeyValueSerializerBase& out);

 private:
  std::vector<RunMessage> m_messages;
};

}  // namespace Layout
}  // namespace zel
