// Fuzzes the flow input readers. The first byte picks the reader: rich
// text (RC) with the rest as plain contents after a zero byte, the HTML
// or Markdown writer at a template insertion point, a CSS declaration list
// on a text style, a template fill from a JSON value, the same in a table
// cell (table directives), or rich text laid out into a small box. Template and
// parse errors are expected; anything else (crash, hang, sanitizer report,
// another exception type) is a find.
#include <string>

#include "Common/WorkerVar.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/RC/RC2Flow.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/SimpleTextStyle.h"
#include "Layout/FlowDocument/Template/CSSToLayout.h"
#include "Layout/FlowDocument/Template/MarkupWriter.h"
#include "Layout/FlowDocument/Template/SimpleTemplateNode.h"
#include "Layout/FlowDocument/impl/LayoutFlowBox.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimpleTable.h"
#include "Layout/FlowDocument/impl/SimpleTableRow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  using namespace zel::Layout;
  if (size < 1 || size > 65536) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    switch (data[0] % 7) {
      case 0: {
        TextAppearanceDescriptor d;
        const size_t zero = text.find('\0');
        d.contents = zero == std::string::npos ? std::string() : text.substr(zero + 1);
        d.default_style = "text-valign:center";
        RC2Flow flow{StringRef(text.substr(0, zero)), d};
        break;
      }
      case 1: case 2: {
        SimpleFlowDocument doc;
        SimpleParagraph* p = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
        ElementPath path;
        path.Push(doc.GetCurrentSection());
        path.Push(p);
        path.Push(p->AppendDefaultStyledRun(nullptr));
        Template::InsertMarkup(StringRef(text), data[0] % 5 == 1 ? Template::kMarkupHtml : Template::kMarkupMarkdown,
                               nullptr, path, nullptr);
        break;
      }
      case 3: {
        SimpleTextStyle style;
        ApplyCSS(StringRef(text), &style, nullptr, &style);
        break;
      }
      case 5: {
        // A 2 x 2 table whose first cell holds the template node.
        SimpleFlowDocument doc;
        iContentNode& body = *doc.GetCurrentSection();
        SimpleTable* table = AddTable(body, kInsertAtPosition, PositionRef(-1));
        const StyleHandle style = doc.GetStyleManager()->CreateTextStyle();
        FillContext context;
        SimpleTemplateNode* node = nullptr;
        for (int r = 0; r < 2; ++r) {
          SimpleTableRow* row = table->AddRow();
          for (int c = 0; c < 2; ++c) {
            SimpleTableCell* cell = row->AddCell();
            SimpleParagraph* p = AddParagraph(*cell, kInsertAtPosition, PositionRef(-1));
            if (r == 0 && c == 0) {
              node = AddTemplateNode(*p, StringRef("t"), style);
              AddTextRun(*node, StringRef("{{t}}"), style, kInsertAtPosition, PositionRef(-1));
              context.path.Push(&body);
              context.path.Push(table);
              context.path.Push(row);
              context.path.Push(cell);
              context.path.Push(p);
              context.path.Push(node);
            } else {
              p->AppendText(StringRef("x"));
            }
          }
        }
        node->Fill(Common::WorkerVar::FromJson(StringRef(text)), context);
        break;
      }
      case 6: {
        TextAppearanceDescriptor d;
        RC2Flow flow{StringRef(text), d};
        NullContentStream sink;
        LayoutFlowBox(*flow.GetDocument(), sink, 120, 60);
        break;
      }
      default: {
        SimpleFlowDocument doc;
        SimpleParagraph* p = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
        const StyleHandle style = doc.GetStyleManager()->CreateTextStyle();
        auto* node = AddTemplateNode(*p, StringRef("t"), style);
        AddTextRun(*node, StringRef("{{t}}"), style, kInsertAtPosition, PositionRef(-1));
        FillContext context;
        context.path.Push(doc.GetCurrentSection());
        context.path.Push(p);
        context.path.Push(node);
        node->Fill(Common::WorkerVar::FromJson(StringRef(text)), context);
        break;
      }
    }
  } catch (const Common::Exception&) {
    // Template errors, "XML Parsing error" and layout checks: clean refusals.
  }
  return 0;
}
