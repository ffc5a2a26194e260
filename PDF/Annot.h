// The annotation handle: a non-owning view of one annotation dictionary with
// typed access to the entries all annotations share (type, rectangle, flags,
// colour, opacity, contents, rotation, border style, appearances). Every
// checked accessor throws "Operation on invalid object" on a handle whose
// object is null, free or no dictionary. Typed classes live in PDF/Annots/.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/ColorPt.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "Common/UString.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

class GState;
class RefreshContext;
struct Date;

// The merged border of an annotation (Border array and BS dictionary).
struct BorderStyle {
  enum Style : Int32 { e_solid = 0, e_dashed = 1, e_beveled = 2, e_inset = 3, e_underline = 4 };
  Int32 style = e_solid;
  bool from_dict = false;
  double horizontal_radius = 0;
  double vertical_radius = 0;
  double width = 1;
  std::vector<double> dash;
};

class Annot {
 public:
  enum Type : Int32 {
    e_Text = 0, e_Link, e_FreeText, e_Line, e_Square, e_Circle, e_Polygon, e_Polyline, e_Highlight,
    e_Underline, e_Squiggly, e_StrikeOut, e_Stamp, e_Caret, e_Ink, e_Popup, e_FileAttachment, e_Sound,
    e_Movie, e_Widget, e_Screen, e_PrinterMark, e_TrapNet, e_Watermark, e_3D, e_Redact, e_Projection,
    e_RichMedia, e_Unknown
  };
  enum Flag : Int32 {
    e_invisible = 0, e_hidden, e_print, e_no_zoom, e_no_rotate, e_no_view, e_read_only, e_locked,
    e_toggle_no_view, e_locked_contents
  };
  // Appearance kinds: normal (N), rollover (R), down (D).
  enum AppearanceKind : Int32 { e_normal = 0, e_rollover = 1, e_down = 2 };

  explicit Annot(SDF::Obj* dict = nullptr) noexcept : mp_obj(dict) {}
  Annot(const Annot&) = default;
  Annot& operator=(const Annot&) = default;
  virtual ~Annot() = default;

  bool IsValid() const noexcept;
  SDF::Obj* GetSDFObj() const noexcept { return mp_obj; }

  Type GetType() const;
  static Type TypeFromName(const char* subtype) noexcept;
  static const char* NameOfType(Type type) noexcept;
  Common::Rect GetUnnormalizedRect() const;
  Common::Rect GetRect() const;
  void SetRect(const Common::Rect& r);
  bool GetFlag(Int32 flag) const;
  void SetFlag(Int32 flag, bool value);

  // The colour array (OC of a Redact when an array, else C). Arrays of 2 or
  // of more than 4 numbers read as absent: no colour space fits them.
  ColorPt GetColor() const;
  Int32 GetColorCompNum() const;
  void SetColor(const ColorPt& c);

  UString GetContents() const;
  void SetContents(const UString& text);
  SDF::Obj* GetPage() const;
  // P is present and is a dictionary (no handle test).
  bool HasPageDict() const;
  SDF::Obj* GetOptionalContent() const;
  std::optional<std::string> GetActiveAppearanceState() const;
  double GetRotationInternal() const;
  Int32 GetRotation() const;
  // Writes the rotation in degrees (MK R for widgets and screens, MK made
  // when missing; Rotate otherwise); an angle of zero removes the entry.
  void SetRotation(double degrees);

  // The string member `key` of the JSON object in ZelCustomData; empty
  // when there is none or the data is no JSON object.
  static UString GetCustomData(const Annot& annot, const UString& key);
  // Links an imported annotation to the structure element its custom data
  // "StructNodeID" names in the IDTree (the key is removed in any case):
  // the element goes under the next parent-tree key, which the annotation
  // keeps as StructParent. Does nothing for an invalid handle.
  static void LinkToStructElement(SDF::SDFDoc& doc, SDF::Obj* annot);
  // Removes the member `key`; ZelCustomData goes when no member remains.
  // Data that is no JSON object, and an invalid handle, stay as they are.
  static void DeleteCustomData(const Annot& annot, const UString& key);

  // A new annotation of the type in `doc`: Type, Subtype, the normalized
  // rectangle, the print flag, M and (for markup types) CreationDate set
  // to the current time in UTC.
  static Annot Create(SDF::SDFDoc& doc, Type type, const Common::Rect& rect);
  // Writes M. The same text as before counts up "__zelVersion" (changes
  // within one second stay apart); a different text removes it.
  void SetDate(Date& date);
  // Writes CreationDate.
  void SetCreationDates(Date& date);
  // The current time in UTC.
  static Date Now();

  BorderStyle GetBorderStyle() const;
  void SetBorderStyle(const BorderStyle& bs);

  // The appearance of a kind and state; without a state the current one
  // (AS), else the first entry of a state dictionary.
  SDF::Obj* GetAppearance(Int32 kind, const char* state) const;
  SDF::Obj* GetAppearance(Int32 kind = e_normal) const { return GetAppearance(kind, nullptr); }
  void SetAppearance(SDF::Obj* stream, Int32 kind = e_normal, const char* state = nullptr);
  std::vector<std::string> GetAppearanceStateList(Int32 kind = e_normal) const;
  static void AddDefaultApp(SDF::Obj* stream, const Common::Rect& box);
  static Common::Matrix2D GetAppearanceMatrix(const Annot& annot);
  static Common::Rect GetAppearanceBBox(const Annot& annot, SDF::Obj* target);
  // Turns the appearance (the current normal one when `stream` is null)
  // by `degrees` about its centre and sets the box to the turned drawing.
  // An appearance whose mapped box is empty stays unturned.
  static void RotateAppearance(Annot& annot, SDF::Obj* stream, double degrees);

  // Virtual operations shared by all annotation classes.
  virtual Int32 GetBlendMode() const { return 1; }
  virtual double GetStrokeOpacity() const;
  virtual void SetStrokeOpacity(double v);
  virtual double GetFillOpacity() const;
  virtual void SetFillOpacity(double v);
  virtual bool HasValidRect() const;
  virtual void RefreshAppearanceImpl(RefreshContext&) {}
  virtual void ChangeRectImpl(const Common::Rect& r) { SetRect(r); }
  virtual void UnionRect(const Common::Rect& r);
  virtual void IncludePoint(double x, double y);
  // With a target of another document the box goes to its AnnotBBox and
  // the annotation stays unchanged.
  virtual void SetAnnotBBox(const Common::Rect& r, SDF::Obj* target);
  virtual Common::Rect GetAnnotBBox(SDF::Obj* target) const;
  virtual Common::Rect GetUnnormalizedAnnotBBox(SDF::Obj* target) const;
  virtual void ApplyOpacity(GState& gs) const;
  virtual bool SupportsRotation(double) const { return false; }

 protected:
  // Throws the invalid-handle exception naming `function`.
  void Check(const char* function) const;
  // The number at `key`, or `fallback` when missing or no number.
  double NumberAt(const char* key, double fallback) const;
  // The colour array of `key` read as at most four components (count 0
  // when absent, not an array, or of 2 or more than 4 numbers).
  Int32 ReadColor(const char* key, ColorPt* out) const;

  SDF::Obj* mp_obj;
};

// True when the target belongs to another document than the annotation.
bool IsForeignTarget(const Annot& annot, SDF::Obj* target) noexcept;
// Reads up to `n` numbers of an array; false unless exactly n are numbers.
bool ReadNumbers(SDF::Obj* array, double* out, Int32 n) noexcept;

}  // namespace PDF
}  // namespace zel
