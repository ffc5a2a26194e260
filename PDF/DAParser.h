// Default-appearance strings ("1 0 0 RG /Helv 12 Tf"): a short run of
// content syntax read into an element builder's graphics state, keeping the
// font name, size and text-state values for the appearance generators.
//
// Parse absorbs operator errors (wrong operand counts or kinds, missing
// resources): the operator is dropped and parsing goes on. Lexer errors
// (malformed syntax, a DA that is no string) leave Parse as
// Common::Exception; GetDAColor catches them, the field helpers do not.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/ColorPt.h"
#include "SDF/Parser.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

class Annot;
class ElementBuilder;
class GState;

class DAParser : public SDF::Parser {
 public:
  // `doc` is the document operands and resources belong to (may be null).
  explicit DAParser(SDF::SDFDoc* doc);

  // Resets `builder` to `gstate` (the default state when null) and applies
  // the operators of the string object `da`. Named resources (Font,
  // ColorSpace, Pattern, ExtGState) are looked up in `resources1`, then
  // `resources2`; either may be null.
  void Parse(ElementBuilder& builder, GState* gstate, SDF::Obj* da, SDF::Obj* resources1 = nullptr,
             SDF::Obj* resources2 = nullptr);

  // The Tf name ("Helv" reads as "Helvetica"); empty until one is seen.
  std::string m_font_name;
  // The Tf name as written, the key of the font resource; empty until one is seen.
  std::string m_font_resource_name;
  // The Tf size; 0 until one is seen.
  double m_font_size = 0;
  // Text-state operands of the last Tc, TL, Ts, Tw, Tz; -1 when not given.
  double m_char_spacing = -1;
  double m_leading = -1;
  double m_text_rise = -1;
  double m_word_spacing = -1;
  double m_horizontal_scale = -1;
  // True when the last Tf name was found in the resources.
  bool m_font_found = false;
  // The last g, rg or k: the operator ("g", "rg" or "k") and its operands
  // as read, before clamping; empty when none was applied.
  std::string m_fill_op;
  std::vector<double> m_fill_operands;

 private:
  void Dispatch(const char* op, ElementBuilder& builder);
  double Num(UInt32 i);
  const char* NameOperand(UInt32 i);
  SDF::Obj* FindResource(const char* category, const char* name) const;
  SDF::Obj* GetResource(const char* category, const char* name) const;
  void Need(bool ok, const char* condition, const char* op) const;
  void DoColorSpace(ElementBuilder& builder, bool stroke);
  void DoSC(ElementBuilder& builder, bool stroke, bool named);

  SDF::SDFDoc* mp_doc;
  SDF::Obj* mp_res1 = nullptr;
  SDF::Obj* mp_res2 = nullptr;
};

// The fill colour of the annotation's DA (parsed with its DR) and its
// number of components: 1 gray, 3 RGB, 4 CMYK; any other space is converted
// to RGB. Without DA: gray 0, count 1. A DA that cannot be read leaves both
// as the caller set them.
void GetDAColor(const Annot& annot, ColorPt& color, Int32& count);
// The fill colour of a state a DA was parsed into, as GetDAColor gives it;
// false, and both left as they were, when its colour space gives none.
bool ReadDAFillColor(GState& gs, ColorPt& color, Int32& count);

// The default appearance of a form field or widget, parsed once on demand
// with the form's DR first and the field's inherited DR second.
class ParsedFieldDA {
 public:
  explicit ParsedFieldDA(SDF::Obj* field);
  ~ParsedFieldDA();
  ParsedFieldDA(const ParsedFieldDA&) = delete;
  ParsedFieldDA& operator=(const ParsedFieldDA&) = delete;

  // The parsed state; the default state when there is no DA.
  GState* GetGState();
  // The Tf name of the DA; "Helvetica" when there is none.
  std::string GetDAFontName();
  // The name of the parsed font when the Tf name was found in the
  // resources (`unresolved` false), else GetDAFontName (`unresolved` true).
  std::string GetResolvedFontName(bool& unresolved);

  // The field's inherited DA, else the interactive form's; null for none.
  // Callers that read it as text check that it is a string.
  static SDF::Obj* FindDA(SDF::Obj* field);
  // The interactive form's DR and the field's inherited DR; null for none.
  static SDF::Obj* FormResources(SDF::Obj* field);
  static SDF::Obj* FieldResources(SDF::Obj* field);

 private:
  void Ensure();

  SDF::Obj* mp_field;
  std::unique_ptr<ElementBuilder> mp_builder;
  bool m_font_found = false;
  std::string m_font_name;
};

// True when the widget's inherited DA and the DA of `other` are equivalent:
// the same font (an unresolved name matches "Helvetica") and, within 0.006,
// the same size, rendering mode, horizontal scale and colours.
bool CompareDA(SDF::Obj* widget, SDF::Obj* other);

}  // namespace PDF
}  // namespace zel
