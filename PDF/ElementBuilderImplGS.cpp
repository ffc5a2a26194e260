// Colour operators and ExtGState application on the built element.
#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/ElementBuilderImpl.h"
#include "SDF/Name.h"
#include "SDF/NumberConvert.h"
#include "SDF/Obj.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

// Missing components stay 0, those past the fourth are ignored, and each one used is clamped:
// (1.4, -0.2) with n = 2 becomes (1, 0, 0, 0). m_color is updated even when the graphics state
// refuses the colour.
bool ElementBuilderImpl::SetDeviceColor(bool stroke, ColorSpace::Type family, const double* comps, Int32 n) {
  double v[4] = {0, 0, 0, 0};
  for (Int32 i = 0; i < n && i < 4; ++i) v[i] = std::clamp(comps[i], 0.0, 1.0);
  const ColorPt c(v[0], v[1], v[2], v[3]);
  // Four slots of an inline point are the whole colour: no copy call.
  if (m_color.UsesHeap()) m_color = c;
  else m_color.Set(v[0], v[1], v[2], v[3]);
  // The colour lock, which d1 sets, leaves the graphics state's colours alone, yet the operator
  // still counts as handled.
  if (mp_gs->IsColorLocked()) return true;
  const ColorSpace& cs = GetDefaultColorSpace(family);
  if (stroke) {
    mp_gs->Mark(kStrokeColorSpace);
    mp_gs->SetStrokeSpaceAndColor(cs, c);
  } else {
    mp_gs->Mark(kFillColorSpace);
    mp_gs->SetFillSpaceAndColor(cs, c);
  }
  return true;
}

// Works on its own copy, because ApplyDefaultColorSpace takes the space to be adjusted in place
// and the caller's is const.
bool ElementBuilderImpl::SetColorSpace(bool stroke, const ColorSpace& space) {
  ColorSpace cs = space;
  ApplyDefaultColorSpace(cs);
  if (stroke) mp_gs->SetStrokeColorSpace(cs);
  else mp_gs->SetFillColorSpace(cs);
  return true;
}

namespace {

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

// Walks the dictionary once and applies each known key to the current state; unknown keys are
// skipped. The result must not depend on the order of entries, so keys that override others are
// looked up directly. Under PDF/A levels it also edits the dictionary itself.
bool ElementBuilderImpl::ApplyExtGState(SDF::Obj* dict, SDF::SDFDoc* doc,
                                        const std::function<Font(SDF::Obj*)>& make_font) {
  // Without a document the level is 0. The code below uses doc unchecked once pdfa2 is true, so
  // level 0 must stay outside kPdfA2To4Levels.
  const Int32 level = doc ? doc->GetConformanceLevel() : 0;
  const bool pdfa = SDF::kAnyPdfALevel.Contains(level);
  const bool pdfa2 = SDF::kPdfA2To4Levels.Contains(level);
  GStateImpl& gs = *mp_gs;
  // Looked up before the walk: with OP true and op false the fill overprint ends false, whichever
  // entry comes first.
  const bool has_op = dict->FindObj("op") != nullptr;
  // Set only for a blend mode array that needs replacing. The write waits until the loop is over,
  // so the dictionary is not changed under its iterator.
  const char* bm_replacement = nullptr;
  for (SDF::DictIterator it = dict->DictBegin(); it != dict->DictEnd(); ++it) {
    const char* key = it->first->GetName();
    SDF::Obj* val = it->second;
    if (!val || val->IsFree()) continue;
    if (!std::strcmp(key, "LW")) gs.SetLineWidth(val->GetNumber());
    else if (!std::strcmp(key, "LC")) gs.SetLineCap(SDF::SaturateToInt32(val->GetNumber()));
    else if (!std::strcmp(key, "LJ")) gs.SetLineJoin(SDF::SaturateToInt32(val->GetNumber()));
    else if (!std::strcmp(key, "ML")) gs.SetMiterLimit(val->GetNumber());
    else if (!std::strcmp(key, "D")) {
      // The value is a pair of dash array and phase: [[3 2] 1] gives dashes 3, 2 and phase 1.
      SDF::Obj* arr = val->GetAt(0);
      SDF::Obj* phase = val->GetAt(1);
      std::vector<double> dashes;
      for (UInt32 i = 0; i < arr->Size(); ++i) dashes.push_back(arr->GetAt(i)->GetNumber());
      gs.SetDashPattern(dashes, phase->GetNumber());
    } else if (!std::strcmp(key, "RI")) {
      if (val->IsName()) gs.SetRenderingIntent(RenderingIntentFromName(val->GetName()));
    } else if (!std::strcmp(key, "OP")) {
      gs.SetStrokeOverprint(val->GetBool());
      if (!has_op) gs.SetFillOverprint(val->GetBool());
    } else if (!std::strcmp(key, "op")) gs.SetFillOverprint(val->GetBool());
    else if (!std::strcmp(key, "OPM")) gs.SetOverprintMode(SDF::SaturateToInt32(val->GetNumber()));
    else if (!std::strcmp(key, "Font")) {
      SDF::Obj* fd = val->GetAt(0);
      SDF::Obj* size = val->GetAt(1);
      // Goes through SetTextFont, not straight to the state, so that a TJ adjustment still carried
      // over is rescaled to the new size.
      SetTextFont(make_font ? make_font(fd) : Font(fd), size->GetNumber());
    } else if (!std::strcmp(key, "BG")) {
      // BG2 wins over BG when both are present; UCR2 and TR2 take precedence in the same way.
      if (!dict->FindObj("BG2")) gs.SetBlackGeneration(val);
    } else if (!std::strcmp(key, "BG2")) gs.SetBlackGeneration(val);
    else if (!std::strcmp(key, "UCR")) {
      if (!dict->FindObj("UCR2")) gs.SetUndercolorRemoval(val);
    } else if (!std::strcmp(key, "UCR2")) gs.SetUndercolorRemoval(val);
    else if (!std::strcmp(key, "TR")) {
      if (pdfa && val->IsName() && !std::strcmp(val->GetName(), "Default")) {
        val->SetName("Bad");
      }
      if (!dict->FindObj("TR2")) gs.SetTransfer(val);
    } else if (!std::strcmp(key, "TR2")) gs.SetTransfer(val);
    else if (!std::strcmp(key, "HT")) gs.SetHalftone(val);
    else if (!std::strcmp(key, "FL")) gs.SetFlatness(val->GetNumber());
    else if (!std::strcmp(key, "SM")) gs.SetSmoothness(val->GetNumber());
    else if (!std::strcmp(key, "SA")) gs.SetStrokeAdjust(val->GetBool());
    else if (!std::strcmp(key, "BM")) {
      if (val->IsName()) {
        const Int32 mode = BlendModeFromName(val->GetName());
        // An unknown name yields a negative mode and falls back to 0 at any level; only PDF/A-2 to
        // 4 also records it and renames the entry.
        gs.SetBlendMode(mode < 0 ? 0 : mode);
        if (mode < 0 && pdfa2) {
          doc->RecordFinding(SDF::Finding::e_blend_mode, SDF::kPdfA2To4Levels);
          val->SetName("Normal");
        }
      } else if (val->IsArray()) {
        Int32 chosen = -1;
        // The first known name wins. [Foo Multiply] picks Multiply but sets this flag, so PDF/A-2
        // to 4 records a finding and later stores plain Multiply. [Multiply Foo] stops at once and
        // stays as it is. An empty array ends as Normal.
        bool unknown_before = false;
        const char* chosen_name = "Normal";
        for (UInt32 i = 0; i < val->Size(); ++i) {
          SDF::Obj* n = val->GetAt(i);
          const Int32 m = n && n->IsName() ? BlendModeFromName(n->GetName()) : -1;
          if (m >= 0) {
            chosen = m;
            chosen_name = n->GetName();
            break;
          }
          unknown_before = true;
        }
        gs.SetBlendMode(chosen < 0 ? 0 : chosen);
        if (pdfa2 && (unknown_before || chosen < 0)) {
          doc->RecordFinding(SDF::Finding::e_blend_mode, SDF::kPdfA2To4Levels);
          bm_replacement = chosen_name;
        }
      }
    } else if (!std::strcmp(key, "SMask")) {
      if (val->IsDict()) {
        SoftMask mask(val);
        gs.SetSoftMask(&mask);
        // The mask keeps the CTM in force now, since later changes to the CTM must not move it.
        gs.GetSoftMaskTransform() = gs.CTM();
      } else if (val->IsName()) {
        gs.SetSoftMask(nullptr);
        gs.GetSoftMaskTransform() = Matrix2D();
      }
    } else if (!std::strcmp(key, "CA")) gs.SetStrokeAlpha(Clamp01(val->GetNumber()));
    else if (!std::strcmp(key, "ca")) gs.SetFillAlpha(Clamp01(val->GetNumber()));
    else if (!std::strcmp(key, "AIS")) gs.SetAlphaIsShape(val->GetBool());
    else if (!std::strcmp(key, "TK")) gs.SetTextKnockout(val->GetBool());
  }
  if (bm_replacement) {
    // The pointer leads into a name held by the array that PutNew replaces, so the text is copied
    // first.
    const std::string name = bm_replacement;  // the array is replaced below
    dict->PutNew<SDF::Name>("BM", name.c_str());
  }
  return true;
}

}  // namespace PDF
}  // namespace zel
