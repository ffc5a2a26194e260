// Turns one content stream (a page's Contents, a form, a pattern, a
// soft-mask group or a glyph procedure) into a display list: a content
// lexer whose operator handler writes one record per operator instead of
// interpreting it. Resources are resolved once here; nested content gets a
// list of its own, built by a nested parse of the owner before the record
// that refers to it. Lookups that can fail run before a record's first
// byte, so a failing operator writes nothing.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Filters/Filter.h"
#include "PDF/ContentResources.h"
#include "PDF/DispCache/DispListWriter.h"
#include "SDF/Parser.h"

namespace zel {
namespace PDF {

class Disp;

class DispListBuilder : public SDF::Parser {
 public:
  // Operator failures in a row that end the list.
  static constexpr Int32 kMaxFailuresInARow = 4;

  // `resources` (may be null) is copied, as is the recursion set.
  DispListBuilder(SDF::Obj* content, Disp& owner, const ContentResources* resources,
                  const std::set<SDF::Obj*>& recursion);
  ~DispListBuilder() override;

  // Runs the parse loop to the end of the content.
  void Parse();
  // True when the list may give other elements than the content read
  // directly (it was ended after repeated failures, or an operator failed):
  // readers of such a list are sent to the element reader.
  bool Diverged() const noexcept { return m_diverged; }

  bool ContainerOperator(const char* token) override;
  bool StepOverLexFault(const char*) override { return true; }
  SDF::Obj* NewNull() override;
  bool OprDispatch(const char* op);

  DispListWriter& GetWriter() noexcept { return m_writer; }

 private:
  void SetContent(SDF::Obj* content);
  SDF::Obj* NextContentStream();
  bool OpenNext();
  // The number at operand `i`; lexed numbers are inline entries, read in
  // place, anything else goes the object way (and may throw).
  double NumAt(UInt32 i) {
    const SDF::OperandStack::Entry& e = m_operand_stack.EntryAt(i);
    return e.m_type == SDF::OperandStack::eNumber ? e.num : NumSlow(i);
  }
  double NumSlow(UInt32 i);
  UInt32 Count() const { return m_operand_stack.size(); }
  void Ops(Byte op, UInt32 k);
  // A reference to an operand the lists own from now on (`colour_space`:
  // a colour-space operand, which readers tell from a resource).
  void PutOwned(SDF::Obj* obj, bool colour_space = false);
  // Takes the top operand (a text operator's string) for a record: a lexed
  // string into the page's text store, anything else as an owned object.
  SDF::Obj* TakeString();
  // Runs a handler whose failures the content reader reports and skips:
  // the operator records nothing and counts as failed.
  bool Soft(bool (DispListBuilder::*handler)(bool), bool arg);
  bool DoXObjectOp(bool);
  bool DoGSOp(bool);
  bool DoTfOp(bool);
  bool DoShOp(bool);
  bool ColorSpace(bool stroke);
  bool DoXObject();
  bool DoGS();
  bool DoSCN(bool stroke);
  bool DoSC(bool stroke);
  bool DoTf();
  bool DoMarked(Byte op);
  bool DoDash();
  bool InlineImage();
  void ParseSubList(SDF::Obj* obj, const ContentResources& resources);
  // Builds the list of `obj` when the page has none yet. The first list
  // built closes this list's open range (`opened` tells); lists built one
  // after the other share that break, and content already listed needs
  // none.
  void ParseNested(SDF::Obj* obj, const ContentResources& resources, bool& opened);
  bool Nestable();

  Disp& m_owner;
  DispListWriter m_writer;
  SDF::Obj* mp_content;
  ContentResources m_resources;
  SDF::Obj* mp_contents = nullptr;
  UInt32 m_next_part = 0;
  UInt32 m_part_count = 0;
  Filters::Filter::Ptr m_source;
  bool m_content_end = false;
  bool m_diverged = false;
  bool m_soft_failure = false;
  std::set<SDF::Obj*> m_recursion;
  // The Type 3 fonts this list's Tf checked for glyphs that recur.
  std::vector<SDF::Obj*> m_type3_fonts;
  // Font names this list's Tf found in its resources, with their fonts.
  struct SeenFont {
    std::string name;
    SDF::Obj* font;
  };
  static constexpr size_t kMaxFontsSeen = 32;
  std::vector<SeenFont> m_fonts_seen;
};

}  // namespace PDF
}  // namespace zel
