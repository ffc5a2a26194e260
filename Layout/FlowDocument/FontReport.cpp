/*
 * A loop with its own stack walks the element tree and hands each element to a visitor. The
 * collector splits run and label text by the coverage of the style's face and records what is not
 * covered in the FontUsageTable by font key; mathematical text is mapped first and recorded whole.
 * The table's remembered change count decides whether a refresh walks again. The counting visitor
 * instead gathers code point frequencies per family and style suffix, which FillReport merges into
 * a FontReport for Serialize to write.
 */
#include "Layout/FlowDocument/FontReport.h"

#include "Layout/FlowDocument/impl/MathAlphabets.h"

#include <utility>

#include "Common/KeyValueSerializerBase.h"
#include "Common/Utf8.h"
#include "Layout/FlowDocument/ContentNode.h"
#include "Layout/FlowDocument/FontCoverage.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/ParagraphStyleHelpers.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/impl/FontLibraries.h"

namespace zel {
namespace Layout {

namespace {

using Common::AppendUtf8;


const iTextStyle* StyleOf(const iTextStyledElement& element) { return element.TextStyle(); }

}  // namespace

iElementAcceptor::~iElementAcceptor() = default;
iFontReport::~iFontReport() = default;

void WalkElements(iContentElement* const* roots, UInt32 count, iElementAcceptor& visitor) {
  struct Level {
    iContentElement* next;  // the next child to visit
    UInt32 index;
  };
  // Each level is one open node, so the stack's size is the depth of the child being visited:
  // children of a root get depth 1.
  std::vector<Level> stack;
  for (UInt32 r = 0; r < count; ++r) {
    iContentElement* root = roots[r];
    if (root == nullptr) continue;
    visitor.Visit(root, 0, 0);
    if (iContentNode* node = root->AsNode()) stack.push_back(Level{node->FirstChild(), 0});
    while (!stack.empty()) {
      Level& top = stack.back();
      iContentElement* e = top.next;
      if (e == nullptr) {
        stack.pop_back();
        continue;
      }
      const UInt32 index = top.index;
      // The level moves on before the visit and before any push: Visit could change the sibling
      // link of `e`, and a push may reallocate the stack and leave `top` dangling.
      top.next = e->Next();
      ++top.index;
      visitor.Visit(e, static_cast<UInt32>(stack.size()), index);
      if (iContentNode* node = e->AsNode()) {
        if (node->FirstChild() != nullptr) stack.push_back(Level{node->FirstChild(), 0});
      }
    }
  }
}

FontUsageEntry& FontUsageTable::FindOrMake(const std::string& key) {
  return m_entries.FindOrAddFontKey(StringRef(key.data(), static_cast<UInt32>(key.size())));
}

const FontUsageEntry* FontUsageTable::Find(const std::string& key) const {
  return m_entries.Find(StringRef(key.data(), static_cast<UInt32>(key.size())));
}

void FontUsageTable::Clear() { m_entries.Clear(); }

std::vector<std::string> FontUsageTable::Keys() const { return m_entries.Keys(); }

std::string MapToMathAlphabet(const StringRef& text, const iTextStyle& style) {
  const Int32 text_class = style.GetTextClass();
  if (text_class < 3 || text_class > 8) return text.ToStdString();
  // The same mapping line building draws the text with.
  MathStyle math;
  math.variant = text_class;
  math.bold = style.GetBold();
  // Bold is bit 0 and italic bit 1, so bold italic gives 3.
  math.weight_slant = (math.bold ? 1u : 0u) | (style.GetItalic() ? 2u : 0u);
  std::string out;
  MapToMathAlphabets(text, math, out);
  return out;
}

std::string FontKeyForClass(const iTextStyle& style, Int32 character_class) {
  return StyleFontKey(style, character_class == 2);
}

namespace ctx_detail {

TextStyleCharCollector::TextStyleCharCollector(FontUsageTable& usage, iPaginationContext* context)
    : m_usage(usage), m_context(context) {}

void TextStyleCharCollector::Visit(iContentElement* element, UInt32, UInt32) {
  if (element == nullptr) return;
  const TypeMaskBits mask = element->TypeMask();
  if (IsOfKind(mask, TypeMask::kSimpleTextRun)) {
    const auto* run = dynamic_cast<const iTextRun*>(element);
    if (run == nullptr) return;
    const iTextStyle* style = StyleOf(*run);
    // A run without a style has nothing to record under.
    if (style == nullptr) return;
    const iContentNodeBase* parent = run->Parent();
    const auto* paragraph = dynamic_cast<const iParagraph*>(parent);
    // The paragraph serves only to find tab stops; under any other parent the text is still
    // collected, without fill strings.
    if (paragraph != nullptr && !IsOfKind(paragraph->TypeMask(), TypeMask::kParagraph)) paragraph = nullptr;
    CollectCharacters(run->Text(), *style, paragraph);
    return;
  }
  if (IsOfKind(mask, TypeMask::kParagraph)) {
    auto* paragraph = dynamic_cast<iParagraph*>(element);
    // A paragraph that left its list in a tracked change still shows the
    // label it had where the changes are shown.
    iListItemInfo* item = paragraph != nullptr ? ParagraphListItemInfo(paragraph) : nullptr;
    if (item == nullptr) return;
    const iTextStyle* style = item->LabelStyle(0);
    if (style == nullptr) return;
    CollectCharacters(item->LabelText(), *style, paragraph);
  }
}

void TextStyleCharCollector::CollectCharacters(const StringRef& text, const iTextStyle& style,
                                               const iParagraph* paragraph) {
  const Int32 text_class = style.GetTextClass();
  if (text_class >= 3 && text_class <= 8) {
    // The mapped code points are the ones drawn, so they are recorded instead of the source
    // letters. This path skips the coverage split, so covered characters are recorded too.
    const std::string mapped = MapToMathAlphabet(text, style);
    AddTextCodes(m_usage.FindOrMake(StyleFontKey(style, false)).codes,
                 StringRef(mapped.data(), static_cast<UInt32>(mapped.size())));
    return;
  }
  // Without a context the coverage is null, no run gets kind 1 and the whole text is recorded.
  const FontSupport::CodepointRangeSet* coverage = m_context != nullptr ? m_context->FontCoverage(style) : nullptr;
  const auto runs = SplitByFontCoverage(text, coverage);
  struct ClassRun {
    StringRef text;
    Int32 character_class;
  };
  std::vector<ClassRun> pieces;
  UInt32 covered = 0;
  for (UInt32 i = 0; i < runs.size(); ++i) {
    pieces.push_back(ClassRun{runs[i].text, static_cast<Int32>(runs[i].kind)});
    // The runs start at the first byte and leave no gaps, so their summed sizes are the offset of
    // the unread tail: 5 bytes that break at the third leave `covered` at 2 and a last piece of 3
    // bytes.
    covered += runs[i].text.size();
  }
  // What the split could not read (broken UTF-8) is recorded as text.
  if (covered < text.size()) pieces.push_back(ClassRun{text.SubStr(static_cast<Int32>(covered)), 0});
  // A piece will refer into this string, so it must be complete before that piece is made and stay
  // unchanged through the last loop.
  std::string fills;
  bool has_tab = false;
  for (UInt32 i = 0; i < text.size() && !has_tab; ++i) has_tab = text.Data()[i] == '\t';
  if (has_tab && paragraph != nullptr) {
    if (const iParagraphStyle* paragraph_style = paragraph->ChildParagraphStyle()) {
      const TabSpan tabs = paragraph_style->GetTabStops();
      for (UInt32 i = 0; i < tabs.count; ++i) {
        const StringRef fill = tabs.data[i].GetFillString();
        if (fill.size() != 0) fills.append(fill.Data(), fill.size());
      }
    }
    // The fills get class 0 without a coverage split, so they are recorded even where the face
    // covers them.
    if (!fills.empty()) pieces.push_back(ClassRun{StringRef(fills.data(), static_cast<UInt32>(fills.size())), 0});
  }
  for (const ClassRun& piece : pieces) {
    if (piece.character_class == 1) continue;
    AddTextCodes(m_usage.FindOrMake(FontKeyForClass(style, piece.character_class)).codes, piece.text);
  }
}

}  // namespace ctx_detail

void CollectDocumentCharacters(FontUsageTable& usage, iPaginationContext* context, iContentElement* const* roots,
                               UInt32 count) {
  // Clearing first drops characters that only deleted text used. The remembered change count stays
  // as it was; RefreshDocumentCharacters sets it after the walk.
  usage.Clear();
  usage.NoteWalk();
  TextStyleCharCollector collector(usage, context);
  WalkElements(roots, count, collector);
}

bool RefreshDocumentCharacters(FontUsageTable& usage, iPaginationContext* context, iResourceProvider& document,
                               iContentElement* const* roots, UInt32 count) {
  const UInt32 changes = document.GetChangeCounter();
  // HasCount tells a table that was never refreshed from one refreshed at count 0. The test is for
  // inequality, so a counter that wraps round also leads to a new walk.
  const bool walk = !usage.HasCount() || usage.Count() != changes;
  if (walk) CollectDocumentCharacters(usage, context, roots, count);
  usage.RememberCount(changes);
  return walk;
}

void FontDisplayName(std::string& buffer, const std::string& font_name, const std::string& style_name) {
  buffer += font_name;
  if (!style_name.empty()) {
    buffer += " ";
    buffer += style_name;
  }
}

// Adding a font may move the entries, so references returned earlier must not be used after a call
// that adds one.
DocumentFontEntry& FontReport::DocumentFont(const std::string& font_name, const std::string& style_name) {
  for (DocumentFontEntry& e : m_document)
    if (e.font_name == font_name && e.style_name == style_name) return e;
  m_document.push_back(DocumentFontEntry{font_name, style_name, 0, 0, {}});
  return m_document.back();
}

namespace {

void PutCodes(Common::KeyValueSerializerBase& serializer, const char* key, const FontSupport::CodepointRangeSet& set) {
  serializer.StartArray(key);
  // Ranges are written out code by code: a start of 65 with End() at 68 gives 65, 66 and 67. The
  // 64-bit counter can pass the largest 32-bit code without wrapping.
  for (const FontSupport::CodepointRange& r : set)
    for (UInt64 c = r.start; c < r.End(); ++c) serializer.PutUInt32(StringRef(), static_cast<UInt32>(c));
  serializer.EndArray();
}

}  // namespace

void FontReport::Serialize(Common::KeyValueSerializerBase& serializer) const {
  std::string name;
  serializer.StartObject("documentFonts");
  for (const DocumentFontEntry& e : m_document) {
    // FontDisplayName appends, so the shared buffer is emptied for each entry. `display` points
    // into it, so the buffer must not change until the entry is written.
    name.clear();
    FontDisplayName(name, e.font_name, e.style_name);
    const StringRef display(name.data(), static_cast<UInt32>(name.size()));
    serializer.StartObject(display);
    serializer.PutText("font", display);
    serializer.PutUInt32("numCharsInDoc", e.chars_in_document);
    serializer.PutUInt32("numCharsMissed", e.chars_missed);
    PutCodes(serializer, "codepointsInDoc", e.codes);
    serializer.EndObject();
  }
  serializer.EndObject();
  serializer.StartObject("substituteFonts");
  for (const SubstituteFontEntry& e : m_substitutes) {
    name.clear();
    FontDisplayName(name, e.font_name, e.style_name);
    const StringRef display(name.data(), static_cast<UInt32>(name.size()));
    serializer.StartObject(display);
    serializer.PutText("font", display);
    serializer.PutDouble("textFractionMissing", e.fraction_missing);
    serializer.PutUInt32("totalMissCount", e.total_miss_count);
    PutCodes(serializer, "missedCodepoints", e.missed);
    // Incomplete wins when both flags are set: "emptyEmbeddedFont" is true only when
    // embedded_empty stands alone.
    if (e.embedded_incomplete || e.embedded_empty) {
      serializer.PutBool("nonEmbedded", false);
      serializer.PutBool("incompleteEmbeddedFont", true);
      serializer.PutBool("emptyEmbeddedFont", !e.embedded_incomplete);
    } else {
      serializer.PutBool("nonEmbedded", true);
      serializer.PutBool("incompleteEmbeddedFont", false);
      serializer.PutBool("emptyEmbeddedFont", false);
    }
    serializer.EndObject();
  }
  serializer.EndObject();
  // Only the flat substitute list counts here; records held in the groups alone leave this false.
  serializer.PutBool("requiresFontSubstitution", !m_substitutes.empty());
}

void FontCollectingVisitor::Visit(iContentElement* element, UInt32, UInt32) {
  if (element == nullptr || !IsOfKind(element->TypeMask(), TypeMask::kTextRun)) return;
  const auto* run = dynamic_cast<const iTextRun*>(element);
  if (run == nullptr) return;
  const iTextStyle* style = run->TextStyle();
  if (style == nullptr) return;
  const StringRef face = style->GetFontFace();
  Key key(std::string(face.Data() != nullptr ? face.Data() : "", face.size()), std::string());
  if (style->GetBold()) key.second = "Bold";
  if (style->GetItalic()) key.second += "Italic";
  // The entry is made before the text is read, so a run with empty text still puts its font in the
  // report, with no characters.
  std::shared_ptr<Counts>& counts = m_entries[key];
  if (!counts) counts = std::make_shared<Counts>();
  const StringRef text = run->Text();
  const char* p = text.Data();
  size_t left = text.size();
  while (left > 0) {
    UInt32 cp = 0;
    const size_t n = Common::DecodeUtf8(p, left, cp);
    // Counting stops at the first bytes that cannot be decoded; what came before them stays
    // counted.
    if (n == 0) break;
    p += n;
    left -= n;
    if (cp != 0x20) ++(*counts)[cp];
  }
}

void FontCollectingVisitor::FillReport(FontReport& report) const {
  for (const auto& [key, counts] : m_entries) {
    // The report may already have this font. Counts are added to what is there, so filling the
    // same report twice doubles them.
    DocumentFontEntry& entry = report.DocumentFont(key.first, key.second);
    std::vector<UInt32> codes;
    for (const auto& [code, count] : *counts) {
      codes.push_back(code);
      entry.chars_in_document += count;
    }
    FontSupport::CodepointRangeSet added;
    added.AppendCodes(codes);
    FontSupport::CodepointRangeSet merged;
    auto a = entry.codes.begin(), ae = entry.codes.end();
    auto b = added.begin(), be = added.end();
    // Merges two range lists by ascending start, the entry's range first on a tie: 65-70 and 80-90
    // in the entry with 75-78 added are passed on in the order 65, 75, 80.
    while (a != ae || b != be) {
      if (b == be || (a != ae && a->start <= b->start)) merged.PushBackMerged(*a++);
      else merged.PushBackMerged(*b++);
    }
    entry.codes.Swap(merged);
  }
}

}  // namespace Layout
}  // namespace zel
