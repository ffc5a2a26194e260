/*
 * Collected run messages are written out by severity, and a written group leaves the list, so a
 * second call does not repeat it.
 */
#include "Layout/FlowDocument/impl/RunMessages.h"

#include "Common/KeyValueSerializerBase.h"

namespace zel {
namespace Layout {

namespace {
// The reference points into the string, which must outlive its use.
StringRef Ref(const std::string& s) { return StringRef(s.data(), static_cast<UInt32>(s.size())); }
}  // namespace

void RunMessageList::WriteMessageGroup(Common::KeyValueSerializerBase& out, Int32 severity, StringRef name) {
  bool any = false;
  for (const RunMessage& m : m_messages) {
    if (m.severity != severity) continue;
    // The array is opened at the first match, so `any` also tells whether there is something to
    // close and remove.
    if (!any) out.StartArray(name);
    any = true;
    out.StartObject(StringRef());
    out.PutText(StringRef("msg"), Ref(m.text));
    out.PutText(StringRef("file"), Ref(m.file));
    out.PutInt32(StringRef("line"), m.line);
    out.PutUInt32(StringRef("code"), m.code);
    out.EndObject();
  }
  if (!any) return;
  out.EndArray();
  // The messages kept are moved over in their old order.
  std::vector<RunMessage> rest;
  rest.reserve(3);
  for (RunMessage& m : m_messages)
    if (m.severity != severity) rest.push_back(std::move(m));
  m_messages.swap(rest);
}

void RunMessageList::WriteErrorsAndWarnings(Common::KeyValueSerializerBase& out) {
  WriteMessageGroup(out, kError, StringRef("Errors"));
  WriteMessageGroup(out, kWarning, StringRef("Warnings"));
}

}  // namespace Layout
}  // namespace zel
