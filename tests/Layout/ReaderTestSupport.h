// Readable dumps of the documents the flow readers build: paragraphs as
// "[...]" ("R" after a right-to-left one), runs by their text with "*"
// around bold, "/" around italic, "~" around struck-through text and
// "<target:text>" for link runs, line-feed signals as "LF", boxes as "#",
// floating boxes as "{...}", runs separated by "|".
#pragma once

#include <string>

#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/ReferencesAndSignals.h"
#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleFloatingBox.h"
#include "Layout/FlowDocument/SimpleParagraph.h"

namespace zel {
namespace Layout {
namespace reader_test {

inline std::string RunText(SimpleTextRun& run) {
  const iTextStyle* s = run.TextStyle();
  std::string text = run.Text().ToStdString();
  if (s != nullptr && s->GetStrikethrough()) text = "~" + text + "~";
  if (s != nullptr && s->GetItalic()) text = "/" + text + "/";
  if (s != nullptr && s->GetBold()) text = "*" + text + "*";
  if (!run.LinkTarget().empty()) text = "<" + run.LinkTarget().ToStdString() + ":" + text + ">";
  return text;
}

inline std::string Describe(iContentNode& node, iStyleManager& styles) {
  std::string out;
  for (iContentElement* e = node.FirstChild(); e != nullptr; e = e->Next()) {
    if (auto* p = dynamic_cast<SimpleParagraph*>(e)) {
      out += "[";
      bool first = true;
      for (iContentElement* c = p->FirstChild(); c != nullptr; c = c->Next()) {
        if (!first) out += "|";
        first = false;
        if (auto* run = dynamic_cast<SimpleTextRun*>(c)) out += RunText(*run);
        else if (auto* signal = dynamic_cast<SimpleSignal*>(c)) out += signal->GetSignalType() == 3 ? "LF" : "S";
        else if (dynamic_cast<SimpleBox*>(c) != nullptr) out += "#";
        else out += "?";
      }
      out += "]";
      const iParagraphStyle* ps = styles.GetParagraphStyle(p->ParagraphStyleLink().index);
      if (ps != nullptr && ps->GetDisplayRtl()) out += "R";
    } else if (auto* box = dynamic_cast<SimpleFloatingBox*>(e)) {
      out += "{";
      if (auto* group = dynamic_cast<iContentNode*>(box->FirstChild())) out += Describe(*group, styles);
      out += "}";
    } else {
      out += "?";
    }
  }
  return out;
}

inline std::string Describe(iContentNode* node, iStyleManager* styles) { return Describe(*node, *styles); }

}  // namespace reader_test
}  // namespace Layout
}  // namespace zel
