// The two strategies of an annotation import: AnnotationContext for every
// annotation but widgets, WidgetContext for widgets. They count how many
// entries of an imported annotation differ from the existing one (within the
// merge's tolerances, so that an annotation written out and read back counts
// 0), decide whether an annotation can be imported, finish an imported
// widget and place its font in the form's resources. Beside them: the empty
// scratch document of a merge, reply references given by name, the on
// states of imported widgets and appearances lent by reference.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/RefCountedObject.h"
#include "Common/UString.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

class Field;
class PDFDoc;

// Full field name to value (UTF-8) of the values a script computed.
struct UStringLess {
  bool operator()(const UString& a, const UString& b) const noexcept { return a.Compare(b) < 0; }
};
using FieldValueMap = std::map<UString, std::string, UStringLess>;

class AnnotationContextBase {
 public:
  AnnotationContextBase() = default;
  AnnotationContextBase(const AnnotationContextBase&) = delete;
  AnnotationContextBase& operator=(const AnnotationContextBase&) = delete;
  virtual ~AnnotationContextBase();

  virtual UInt32 GetNumAnnotationDifferences(SDF::Obj* existing, SDF::Obj* imported) = 0;
  virtual bool ImportSupportsAnnot(SDF::Obj* annot) = 0;
  virtual void UpdateWidget(PDFDoc& doc, SDF::Obj* annot, FieldValueMap& values) = 0;
  virtual void FindOrAddFontInDR(SDF::Obj* annot, PDFDoc& doc) = 0;
};

class AnnotationContext : public AnnotationContextBase {
 public:
  explicit AnnotationContext(UInt32 level = 3) noexcept : m_level(level) {}
  UInt32 GetNumAnnotationDifferences(SDF::Obj* existing, SDF::Obj* imported) override;
  bool ImportSupportsAnnot(SDF::Obj* annot) override;
  void UpdateWidget(PDFDoc&, SDF::Obj*, FieldValueMap&) override {}
  void FindOrAddFontInDR(SDF::Obj*, PDFDoc&) override {}

 private:
  UInt32 m_level;
};

class WidgetContext : public AnnotationContextBase {
 public:
  UInt32 GetNumAnnotationDifferences(SDF::Obj* existing, SDF::Obj* imported) override;
  bool ImportSupportsAnnot(SDF::Obj* annot) override;
  // The value `values` holds for the widget's field, given as text of the
  // field's kind through the field scripts when they are on (directly
  // otherwise); a change refreshes the changed fields and joins the widget
  // to the form.
  void UpdateWidget(PDFDoc& doc, SDF::Obj* annot, FieldValueMap& values) override;
  void FindOrAddFontInDR(SDF::Obj* annot, PDFDoc& doc) override;
};

// A non-button field whose value changed: its widgets lose AP and get new
// appearances. Buttons keep theirs, whose states the value setter switched.
void RegenerateFieldAppearances(const Field& field);
// RegenerateFieldAppearances for each of `fields`; then their widgets drop
// the client's formatted value and wrapped lines, which serve one refresh.
void RefreshChangedFields(const std::vector<SDF::Obj*>& fields);

// The difference count with the context for the annotation's type.
UInt32 CountAnnotDifferences(SDF::Obj* existing, SDF::Obj* imported);

// A new document with Root << /FDF << >> >> and no Info.
RefCountedPtr<SDF::SDFDoc> CreateEmptyFDF();
// IRT given as a name becomes a reference to the annotation with that NM,
// searched in `b`, then in `a` (a match in `a` wins).
void ResolveInReplyTo(SDF::Obj* annot, const std::vector<SDF::Obj*>& a, const std::vector<SDF::Obj*>& b);
// OnState, else the first Aprefs state that is not Off, else "Yes"; with
// `remove` both entries leave the dictionary.
std::string GetOnState(SDF::Obj* dict, bool remove);
bool SameOnState(SDF::Obj* existing, SDF::Obj* imported);
// Appearances lent by Aprefs entries to the copied annotation `target`.
void ApplyAppearanceReferences(SDF::SDFDoc& doc, SDF::Obj* target, SDF::Obj* imported);
bool SetAppearanceFromPage(SDF::Obj* page, SDF::Obj* target, Int32 state, const std::string& name,
                           SDF::SDFDoc& doc);
// Joins an imported widget to the form (a new top-level field, or a widget
// of the existing field of its name) and, with `refresh`, draws a missing
// appearance. Every annotation loses OnState and Aprefs.
void UpdateFieldsAndRefreshWidgetAPEntry(PDFDoc& doc, SDF::Obj* annot, FieldValueMap& values, bool refresh);

}  // namespace PDF
}  // namespace zel
