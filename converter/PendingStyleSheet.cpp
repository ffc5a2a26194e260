// Stand-in for the style sheet writer until it lands: the page's style
// section with the class rules only (no fonts).
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "converter/ConverterState.h"
#include "converter/ElementWriters.h"

namespace zel {
namespace dravik {

void WriteStyleSection(ConverterState& state) {
  Filters::MemoryFilter* buffer = state.GetStyleBuffer();
  if (!buffer) return;
  buffer->ResetBuffer();
  Filters::FilterWriter w(buffer);
  w.WriteString("<defs>\n</defs>\n<style type=\"text/css\">\n<![CDATA[\n");
  auto rules = [&](const std::map<std::string, std::string>& map, const char* open) {
    for (const auto& [declarations, name] : map) {
      w.WriteUChar('.');
      w.WriteBytes(name);
      w.WriteString(open);
      w.WriteBytes(declarations);
      w.WriteString(" }\n");
    }
  };
  rules(state.m_fill_classes, " { ");
  rules(state.m_stroke_classes, " { ");
  rules(state.m_text_classes, " { \n");
  w.WriteString("]]>\n</style>\n");
  w.Flush();
}

}  // namespace dravik
}  // namespace zel
