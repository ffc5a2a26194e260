// Flow documents of boxes of known sizes for the pagination tests, and
// helpers that read the recorded pages back.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/FlowDocument/ReferencesAndSignals.h"
#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleFloatingBox.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/impl/MutableElement.h"
#include "Layout/FlowDocument/impl/PageField.h"
#include "Layout/FlowDocument/impl/ResultBox.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimplePagination.h"
#include "PDF/Morlex.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace flow_test {

struct FlowDoc {
  SimpleFlowDocument doc;

  DocumentSection* Body() { return doc.GetCurrentSection(); }
  static SimpleBox* Box(iContentNode* parent, double width, double height) {
    SimpleBox* b = parent->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
    b->SetWidth(width);
    b->SetHeight(height);
    return b;
  }
  // A float at the right edge of its column where it is met, no wider
  // than the column, that text flows around.
  static SimpleFloatingBox* ColumnFloat(SimpleFloatingBox* f) {
    f->SetHorizontalRange(4).SetVerticalRange(5).SetHorizontalSizeLimit(4).SetVerticalSizeLimit(1);
    f->SetHorizontalAlignment(3).SetVerticalAlignment(6).SetSpaceFillingMode(2);
    return f;
  }
  static SimpleFloatingBox* Float(iContentNode* parent, double width, double height) {
    SimpleFloatingBox* f = ColumnFloat(parent->AddChild<SimpleFloatingBox>(kInsertAtPosition, PositionRef(-1)));
    Box(f, width, height);
    return f;
  }
  // A footnote reference whose note is `boxes` boxes of `height` points.
  static SimpleReference* Note(iContentNode* parent, Int32 boxes, double height) {
    SimpleReference* r = SimpleReference::Add(*parent, 0, kInsertAtPosition, PositionRef(-1));
    for (Int32 i = 0; i < boxes; ++i) Box(r->Target(), 0, height);
    return r;
  }
  static PageFieldElement* Field(iContentNode* parent, Int32 type) {
    return parent->AddChild<PageFieldElement>(kInsertAtPosition, PositionRef(-1), type, std::string());
  }
  static SimpleGroup* Group(iContentNode* parent) {
    return parent->AddChild<SimpleGroup>(kInsertAtPosition, PositionRef(-1));
  }
  // Odd and even headers showing the page number, footers the page count.
  void AddHeaderAndFooter(DocumentSection* section) {
    for (Int32 page : {kOddPages, kEvenPages}) {
      Field(section->GetOrCreateHeaderFooter(kHeader, page), kFieldPageNumber);
      Field(section->GetOrCreateHeaderFooter(kFooter, page), kFieldDocumentPageCount);
    }
  }
};

// A paragraph of `text` in the default style at the end of `parent`.
inline SimpleParagraph* Paragraph(iContentNode* parent, const std::string& text) {
  SimpleParagraph* p = AddParagraph(*parent, kInsertAtPosition, PositionRef(-1));
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  p->AppendDefaultStyledRun(&ref);
  return p;
}

// The recorded calls of each page (from BeginPage to EndPage).
inline std::vector<std::vector<std::string>> Pages(const test::RecordingContentHandler& h) {
  std::vector<std::vector<std::string>> pages;
  bool in_page = false;
  for (const std::string& c : h.Calls()) {
    if (c.rfind("BeginPage(", 0) == 0) {
      pages.emplace_back();
      in_page = true;
    }
    if (in_page) pages.back().push_back(c);
    if (c == "EndPage()") in_page = false;
  }
  return pages;
}

// An area of `width` x `height` at (x, y) whose placement writes to `out`.
inline PlacementRecord AreaAt(PageContentBuffer& out, Int32 x, Int32 y, Int32 width, Int32 height) {
  PlacementRecord record;
  record.x = x;
  record.y = y;
  record.width = width;
  record.height = height;
  record.out = &out;
  return record;
}

// What an element placed directly (not by a parent) reported in the
// record's box: placed whole, continues (itself the continuation), or
// nothing placed.
enum class Reported { kWhole, kContinues, kNothing };
inline Reported PlaceDirect(LaidOutElement& element, PlacementRecord& record) {
  ResultBox box;
  ResultBox* const outer = record.result;
  record.result = &box;
  element.Place(record);
  record.result = outer;
  if (box.CannotPlace()) return Reported::kNothing;
  if (!box.Continues()) return Reported::kWhole;
  EXPECT_EQ(box.Continuation(), &element);
  return Reported::kContinues;
}

inline size_t Count(const std::vector<std::string>& calls, const std::string& needle) {
  size_t n = 0;
  for (const std::string& c : calls)
    if (c.find(needle) != std::string::npos) ++n;
  return n;
}

// The calls of a page inside a structure (`inside`), opened by a move to
// where the point stands when the structure begins (the pre-move of the
// block that holds it comes before its begin), or the calls outside it.
inline std::vector<std::string> StructureCalls(const std::vector<std::string>& calls, const std::string& label,
                                               bool inside) {
  std::vector<std::string> out;
  bool in = false;
  Int32 x = 0, y = 0;
  for (const std::string& c : calls) {
    Int32 dx = 0, dy = 0;
    if (!in && std::sscanf(c.c_str(), "MoveRelative(%d,%d)", &dx, &dy) == 2) x += dx, y += dy;
    if (c == "BeginStructure(\"" + label + "\")") {
      in = true;
      if (inside) out.push_back("MoveRelative(" + std::to_string(x) + "," + std::to_string(y) + ")");
    }
    if (in == inside) out.push_back(c);
    if (c == "EndStructure(\"" + label + "\")") in = false;
  }
  return out;
}

// The text signals of a page between a structure's begin and end.
inline std::vector<std::string> TextsIn(const std::vector<std::string>& calls, const std::string& label) {
  std::vector<std::string> texts;
  bool inside = false;
  for (const std::string& c : calls) {
    if (c == "BeginStructure(\"" + label + "\")") inside = true;
    else if (c == "EndStructure(\"" + label + "\")") inside = false;
    else if (inside && c.rfind("OnTextSignal(", 0) == 0) texts.push_back(c.substr(14, c.size() - 16));
  }
  return texts;
}

struct Rect {
  Int32 x, y, w, h, kind;
};
// The boxes of one kind where they land: their offsets from the current
// point, which the relative moves and lines before them set.
inline std::vector<Rect> Boxes(const std::vector<std::string>& calls, Int32 kind) {
  std::vector<Rect> out;
  Int32 x = 0, y = 0;
  for (const std::string& c : calls) {
    Rect r{};
    Int32 dx = 0, dy = 0;
    if (std::sscanf(c.c_str(), "MoveRelative(%d,%d)", &dx, &dy) == 2 ||
        std::sscanf(c.c_str(), "LineRelative(%d,%d)", &dx, &dy) == 2) {
      x += dx;
      y += dy;
    } else if (std::sscanf(c.c_str(), "OnBoundingBox(%d,%d,%d,%d,%d)", &r.x, &r.y, &r.w, &r.h, &r.kind) == 5 &&
               r.kind == kind) {
      r.x += x;
      r.y += y;
      out.push_back(r);
    }
  }
  return out;
}

// Starts the library once in the test process, so that the system's fonts
// answer face requests: the fontconfig provider finds faces only after
// start-up. From then on every later test of the program sees fontconfig's
// provider in its chain too; a test that counts on stand-in providers alone
// runs in a process of its own. A
// library started so is shut down when the test program's run ends (before
// the process's exit handlers, which tear down what the shutdown uses).
class LibraryEnvironment final : public ::testing::Environment {
 public:
  static bool& Started() {
    static bool started = false;
    return started;
  }
  void TearDown() override {
    if (Started()) PDF::Morlex::Terminate(0);
    Started() = false;
  }
};
inline const bool kLibraryEnvironmentAdded =
    (::testing::AddGlobalTestEnvironment(new LibraryEnvironment), true);

inline void StartLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    PDF::Morlex::Initialize();
    LibraryEnvironment::Started() = true;
  });
}

// A fixture for flow tests that lay text out in the system's faces.
class SystemFacesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartLibraryOnce(); }
};

// Every page of a pagination.
inline Int32 PaginateAll(SimplePagination& p) {
  Int32 pages = 0;
  while (p.PaginateNextPage()) ++pages;
  return pages;
}

}  // namespace flow_test
}  // namespace Layout
}  // namespace zel
