// Writes what the markup readers build, for comparing two builds of the
// readers: each input read into a fresh flow document, then the document's
// dump followed by one line per element (kind, flags, style handles, text,
// link target, and for list items the list id, level, label, suffix and
// label style), and the characters recorded under each font key. Inputs: a rich HTML text, a Markdown text, a list-heavy
// HTML text and the bench's generated HTML and Markdown (1 MB), or the
// files named on the command line (".md" read as Markdown).
// zel_flow_readers_dump <output folder> [files...]
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Common/JsonSerializer.h"
#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/DocumentSection.h"
#include "Layout/FlowDocument/ElementIterator.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/Template/MarkupWriter.h"
#include "Layout/FlowDocument/TextRun.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "bench/flow_readers_input.h"
#include "bench/flow_readers_target.h"

using namespace zel;
using namespace zel::Layout;

namespace {

// The reader's inline cases packed into one text: nested bold and italic, named, decimal and
// hexadecimal entities, inline CSS in several units, and a list starting at 3. &#128512; lies
// above U+FFFF, so it needs a surrogate pair in UTF-16. The two links differ in scheme, and the
// dump's link field shows what the reader made of each.
const char kRichHtml[] =
    "<h1>Title &amp; more</h1><p>Plain <b>bold <i>both</i></b> <u>under</u> <em>em</em> "
    "<strong>strong</strong> <a href=\"https://example.org/x\">link <b>bold link</b></a> "
    "<a href=\"file:///etc/passwd\">bad link</a> tail&nbsp;&#x263A;&#128512;&lt;</p>"
    "<p style=\"color:#336699; font-size:14pt; text-align:center\">centred <span style=\"font-weight:bold;"
    " font-style:italic; color:red; font-family:'Courier New'\">styled</span> after<br>line two</p>"
    "<h2>Second</h2><h3>Third</h3><h6>Sixth</h6><hr><p>After rule <ins>ins</ins> <span style=\"text-decoration:"
    "line-through; background-color:yellow; font-size:2em\">struck</span></p>"
    "<p style=\"margin-left:20pt; line-height:1.5; margin-bottom:4pt\">Indented <sup>sup</sup> <sub>sub</sub></p>"
    "<ol start=\"3\"><li>three</li><li>four <b>bold</b><ol><li>inner</li></ol></li></ol>"
    "<ul style=\"color:green\"><li>green</li></ul><p>end</p>";

// The blanks matter here. Two spaces before a newline make a hard break, where a bare newline is a
// soft one. The three-space indent puts the bullets inside "6. six", whose text starts at column
// three, and the five-space indent puts "1. deep" inside the second bullet.
const char kMarkdown[] =
    "# Heading one\n\nA \"quoted\" paragraph -- with dashes --- and dots... **strong *both***\n"
    "soft break and  \nhard break, ~~struck~~, *em*, [a link](https://example.org/y) and "
    "[bad](javascript:x) and <b>inline</b> <span style=\"color:red\">red</span> text.\n\n"
    "## Two\n\n### Three\n\n---\n\n5. five\n6. six\n   - inner *a*\n   - inner **b**\n     1. deep\n\n"
    "- after\n- list\n\nClosing paragraph with <br> a break.\n\n###### Six\n";

// Builds four lists, bulleted and numbered in turn, each nested twelve deep with two items per
// level, and then one short list with a list-style of its own.
std::string ListHeavyHtml() {
  std::string s = "<p>lists</p>";
  for (int list = 0; list < 4; ++list) {
    const bool ordered = list % 2 == 1;
    for (int depth = 0; depth < 12; ++depth) {
      s += ordered ? "<ol>" : "<ul>";
      // The second item stays open, so the next pass nests its list inside that item.
      s += "<li>item " + std::to_string(list) + "." + std::to_string(depth) + "</li><li>second";
    }
    // Closes from the innermost level outwards. All levels of one list share a tag, so no stack of
    // open tags is needed.
    for (int depth = 0; depth < 12; ++depth) {
      s += "</li>";
      s += ordered ? "</ol>" : "</ul>";
    }
    s += "<p>between</p>";
  }
  s += "<ol style=\"list-style: upper-roman\"><li>roman</li><li>again</li></ol>";
  return s;
}

// Writes a style by its content, as JSON, rather than by a handle. A null style becomes "none", so
// the field is never blank.
void PutStyle(std::ostream& out, const iTextStyle* style) {
  if (style == nullptr) {
    out << "none";
    return;
  }
  Common::JsonSerializer json(false, false, true);
  TreeSerializer tree(&json);
  style->Serialize(tree);
  tree.Finish();
  out << json.GetResult().ToStdString();
}

// Reads the text into a document of its own, so that no style or font usage carries over from an
// earlier input, and returns everything as one string. The JSON dump comes first, then the element
// lines, then the font usage.
std::string Dump(const std::string& text, Int32 kind) {
  zel_bench::ReaderTarget target;
  SimpleFlowDocument& doc = target.doc;
  std::ostringstream out;
  // A std::exception from the reader becomes a line of the output, and the walk below still runs,
  // showing whatever had been inserted by then.
  try {
    Template::InsertMarkup(StringRef(text), kind, nullptr, target.path, nullptr);
  } catch (const std::exception& e) {
    out << "exception: " << e.what() << "\n";
  }
  Common::JsonSerializer json(true, false, true);
  doc.DumpDocument(json);
  out << json.GetResult().ToStdString() << "\n";
  // Sorted by font key, so the order of these lines does not depend on which run is met first.
  std::map<std::string, std::string> usage;
  for (ElementIterator it(&doc.GetRootGroup(), 0); !it.Empty(); it.Advance()) {
    iContentElement* e = it.Current();
    // The path size comes first on the line and shows how deep the element sits. Elements that are
    // neither runs nor paragraphs get only this part.
    out << it.Path().Size() << " type " << e->TypeMask() << " flags " << e->Flags();
    if (auto* r = dynamic_cast<iTextRun*>(e)) {
      out << " run style " << r->TextStyleLink().index << " text [" << r->Text().ToStdString() << "] link ["
          << r->LinkTarget().ToStdString() << "]";
      if (const iTextStyle* style = r->TextStyle()) {
        if (const FontUsageEntry* entry = doc.GetStyleManager()->GetFontUsage(*style)) {
          std::string& codes = usage[entry->key];
          // Runs sharing a font key come here repeatedly, so the text is rebuilt each time rather
          // than appended to. A range starting at 97 with length 3 is written as " 97+3".
          codes.clear();
          for (const FontSupport::CodepointRange& c : entry->codes)
            codes += " " + std::to_string(c.start) + "+" + std::to_string(c.length);
        }
      }
    }
    if (auto* para = dynamic_cast<SimpleParagraph*>(e)) {
      out << " paragraph style " << para->ParagraphStyleLink().index;
      // Null for a paragraph outside any list, whose line then ends after its style handle.
      if (iListItemInfo* item = para->ListItem()) {
        out << " item list " << item->ListId() << " level " << item->IndentLevel() << " ordered "
            << item->IsOrdered() << " label [" << item->LabelText().ToStdString() << "] suffix ["
            << item->SuffixText().ToStdString() << "] label style ";
        PutStyle(out, item->LabelStyle(0));
      }
    }
    out << "\n";
  }
  for (const auto& entry : usage) out << "font usage " << entry.first << ":" << entry.second << "\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zel_flow_readers_dump <output folder> [files...]\n");
    return 2;
  }
  const std::string folder = argv[1];
  // Each entry is the output name, then the text with its markup kind.
  std::vector<std::pair<std::string, std::pair<std::string, Int32>>> inputs;
  // Files named on the command line replace the built-in inputs; they are not added to them.
  if (argc > 2) {
    for (int i = 2; i < argc; ++i) {
      std::ifstream in(argv[i], std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      const std::string name = argv[i];
      // The length test keeps the subtraction from wrapping on short names. The suffix match is
      // case-sensitive, so "a.MD" is read as HTML.
      const bool md = name.size() > 3 && name.compare(name.size() - 3, 3, ".md") == 0;
      // Without a slash, find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole
      // name. The folder part is dropped, so inputs from different folders need different file
      // names to get separate outputs.
      const std::string base = name.substr(name.find_last_of('/') + 1);
      inputs.push_back({base, {text.str(), md ? Template::kMarkupMarkdown : Template::kMarkupHtml}});
    }
  } else {
    std::string html, markdown;
    // The size is a lower bound for the HTML alone, as generation stops after the block that
    // reaches it. The generator's seed is fixed, so each run gets the same text.
    zel_bench::GenerateReaderInput(1 << 20, html, markdown);
    inputs.push_back({"rich-html", {kRichHtml, Template::kMarkupHtml}});
    inputs.push_back({"markdown", {kMarkdown, Template::kMarkupMarkdown}});
    inputs.push_back({"list-heavy-html", {ListHeavyHtml(), Template::kMarkupHtml}});
    inputs.push_back({"bench-html", {html, Template::kMarkupHtml}});
    inputs.push_back({"bench-markdown", {markdown, Template::kMarkupMarkdown}});
  }
  for (const auto& input : inputs) {
    const std::string dumped = Dump(input.second.first, input.second.second);
    // The stream is a temporary, closed at the end of the statement, so the file is written out
    // before its size is printed. The output folder must already exist, since ofstream does not
    // create it.
    std::ofstream(folder + "/" + input.first + ".txt", std::ios::binary) << dumped;
    std::printf("%s: %zu bytes\n", input.first.c_str(), dumped.size());
  }
  return 0;
}
