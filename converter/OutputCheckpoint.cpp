#include "converter/OutputCheckpoint.h"

#include <string>
#include <typeinfo>

#include "Common/Exception.h"
#include "Filters/MemoryFilter.h"
#include "converter/ConverterState.h"

namespace zel {
namespace dravik {

OutputCheckpoint::OutputCheckpoint(ConverterState& state)
    : m_state(state), m_depth(state.m_page.groups.Depth()) {
  // The exact type is asked (no class derives from MemoryFilter): cheaper
  // than a cast through the hierarchy, on every text run.
  Filters::Filter* filter = state.Writer().GetFilter();
  if (!filter || typeid(*filter) != typeid(Filters::MemoryFilter)) return;
  mp_memory = static_cast<Filters::MemoryFilter*>(filter);
  // What the writer holds is handed to the memory; flushing memory does
  // nothing more.
  state.Writer().Commit();
  m_count = mp_memory->Count();
}

bool OutputCheckpoint::RollBack() {
  if (!mp_memory || m_state.Writer().GetFilter() != mp_memory) return false;
  m_state.Writer().Flush();
  mp_memory->Truncate(m_count);
  m_state.m_page.groups.DropTo(m_depth);
  return true;
}

void ReportSkipped(ConverterState& state, const char* what, const std::exception* failure) {
  const Common::Exception* ce = dynamic_cast<const Common::Exception*>(failure);
  std::string message = ce ? ce->GetMessage() : failure ? failure->what() : "";
  if (message.empty()) message = "Unknown Exception";
  // One line, whatever the message holds.
  for (char& c : message)
    if (c == '\n' || c == '\r') c = ' ';
  std::string document = state.m_source_name.empty() ? state.GetPrefix().ConvertToUtf8() : state.m_source_name;
  std::string text = "Error: Skipped ";
  text += what;
  text += " on page " + std::to_string(state.CurrentPageNumber());
  text += " of " + document + ": " + message;
  state.Report(text);
}

}  // namespace dravik
}  // namespace zel
