/*
 * Turns the drawn content of a free-text appearance back into a short CSS-like style, and decides
 * whether imported DS and AP entries differ from the document's own. Style derivation walks the
 * appearance stream once, tallies what each text run and rectangle uses, and writes out the
 * winners. The DS test starts with a plain object comparison, then compares derived styles, and
 * finally checks single properties against the live annotation. The AP test turns streams into
 * recorded byte strings and compares those, if need be against an appearance generated on the spot
 * into a temporary object set.
 */
#include "PDF/Annots/StyleDerivation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "Common/CSSText.h"
#include "Common/ColorPt.h"
#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/Annot.h"
#include "PDF/AnnotCompare.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/AppearanceWalk.h"
#include "PDF/Annots/FreeText.h"
#include "PDF/Annots/RefreshContext.h"
#include "PDF/ColorSpace.h"
#include "PDF/Forms/MergeValues.h"
#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "PDF/Font.h"
#include "PDF/GState.h"
#include "SDF/ObjCompare.h"
#include "SDF/Objects.h"
#include "SDF/ObjSet.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace Annots {

namespace {

// Shared slack for numbers in deep comparisons, font sizes in points and rectangle coordinates:
// 12.004 equals 12, while 12.01 does not.
constexpr double kTolerance = 0.006;

// A colour that can't be converted becomes #000000, so one bad colour space doesn't end the whole
// walk. Components are truncated, not rounded: 0.5 gives 127.5 and so 7F.
std::string ColorText(const ColorSpace& cs, const ColorPt& c) {
  ColorPt rgb(0, 0, 0);
  try {
    cs.Convert2RGB(c, rgb);
  } catch (const Common::Exception&) {
    rgb = ColorPt(0, 0, 0);
  }
  // The finiteness test has to come before the cast, because clamp lets NaN through and converting
  // NaN to an unsigned integer is undefined.
  auto byte = [](double v) { return std::isfinite(v) ? static_cast<unsigned>(std::clamp(v, 0.0, 1.0) * 255) : 0u; };
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", byte(rgb.Get(0)), byte(rgb.Get(1)), byte(rgb.Get(2)));
  return buf;
}

// `open` holds just the forms on the current path, not all forms seen. A form drawn twice in a row
// is therefore counted twice, while one that contains itself is stopped.
void CollectElements(ElementReader& reader, AppearanceStatistics& stats, double scale, std::vector<SDF::Obj*>& open) {
  while (Element* e = reader.Next()) {
    switch (e->GetType()) {
      case Element::e_text: {
        GState* gs = e->GetGState();
        const Font font = gs->GetFont();
        // Each text element adds one count however long it is, so many short runs outweigh a
        // single long one. Text without a valid font is counted under the empty name.
        stats.fonts.Count(font.IsValid() ? font.GetName() : std::string());
        // The effective size is the product of all scales: font size 1 under a text matrix of
        // scale 12, with `scale` 2, counts as 24.
        const double size =
            std::fabs(gs->GetFontSize() * e->GetTextMatrix().GetScale() * e->GetCTM().GetScale() * scale);
        // A NaN key would break the ordering of the map behind the table.
        if (std::isfinite(size)) stats.sizes.Count(size);
        stats.text_colors.Count(ColorText(gs->GetFillColorSpace(), gs->GetFillColor()));
        break;
      }
      case Element::e_path: {
        const Byte* types = e->GetPathTypes();
        const Int32 n = e->GetPathTypesCount();
        GState* gs = e->GetGState();
        for (Int32 i = 0; i < n; ++i) {
          if (types[i] != 5) continue;  // rectangle segments only
          if (e->IsFilled()) stats.rect_fill_colors.Count(ColorText(gs->GetFillColorSpace(), gs->GetFillColor()));
          if (e->IsStroked())
            stats.rect_stroke_colors.Count(ColorText(gs->GetStrokeColorSpace(), gs->GetStrokeColor()));
        }
        break;
      }
      case Element::e_form: {
        SDF::Obj* form = LiveObj(e->GetXObject());
        if (!form || !form->IsStream()) break;
        // A form inside itself, or nested too deep, is not entered.
        if (std::find(open.begin(), open.end(), form) != open.end() || open.size() > kMaxStatisticsDepth) break;
        // The push and FormBegin must each be undone on both ways out, or the reader would stay
        // inside the form and the path would keep a stale entry.
        open.push_back(form);
        reader.FormBegin();
        try {
          CollectElements(reader, stats, scale, open);
        } catch (...) {
          reader.End();
          open.pop_back();
          throw;
        }
        reader.End();
        open.pop_back();
        break;
      }
      default: break;
    }
  }
}

// The type is checked through a plain Annot first, so a FreeText is built only over a dictionary
// that really is one; otherwise the result is null.
std::unique_ptr<FreeText> AsFreeText(SDF::Obj* dict) {
  SDF::Obj* d = LiveObj(dict);
  if (!d || !d->IsDict()) return nullptr;
  Annot plain(d);
  if (!plain.IsValid() || plain.GetType() != Annot::e_FreeText) return nullptr;
  return std::make_unique<FreeText>(d);
}

// Records a stream's content for equality; false when the walk fails.
bool Record(SDF::Obj* stream, std::string& out) {
  ElementReader reader;
  AppearanceWalker walker(AppearanceWalker::kRecordText);
  AppearanceRecorder recorder;
  // Identity matrices give every recording the same starting coordinates, so two results can be
  // compared byte for byte.
  if (!walker.Walk(stream, reader, Common::Matrix2D(), Common::Matrix2D(), recorder)) return false;
  ZEL_VERIFY(recorder.Bytes().size() < 0xFFFFF000u, "required buffer exceeds maximum size");
  out = recorder.Bytes();
  return true;
}

}  // namespace

void CollectAppearanceStatistics(ElementReader& reader, AppearanceStatistics& stats, double scale) {
  // The outermost stream is not on this list, so if it draws itself it is entered once more before
  // the check stops it.
  std::vector<SDF::Obj*> open;
  CollectElements(reader, stats, scale, open);
}

void DeriveStyleFromAppearance(const Annot& annot, std::string& style, std::string& color, bool unscaled) {
  style.clear();
  color.clear();
  try {
    if (!annot.IsValid() || annot.GetType() != Annot::e_FreeText) return;
    SDF::Obj* ap = LiveObj(annot.GetAppearance(Annot::e_normal));
    if (!ap || !ap->IsStream()) return;
    double scale = 1;
    // One uniform factor from the sums of width and height: a 200 by 100 rectangle over a 100 by
    // 50 BBox gives 300 / 150 = 2. With an empty box or rectangle the factor stays 1.
    if (!unscaled) {
      const Common::Rect r = annot.GetRect();
      double bb[4] = {0, 0, 0, 0};
      ReadNumbers(LiveObj(ap->FindObj("BBox")), bb, 4);
      const double rs = r.Width() + r.Height();
      const double bs = std::fabs(bb[2] - bb[0]) + std::fabs(bb[3] - bb[1]);
      if (rs > 0 && bs > 0 && std::isfinite(rs / bs)) scale = rs / bs;
    }
    AppearanceStatistics stats;
    ElementReader reader;
    reader.Begin(ap, LiveObj(ap->FindObj("Resources")), nullptr, true);
    CollectAppearanceStatistics(reader, stats, scale);
    reader.End();
    if (!stats.fonts.Empty() && !stats.sizes.Empty()) {
      std::string name = *stats.fonts.MostFrequent();
      // Drops a subset prefix, so "ABCDEF+Helvetica" becomes "Helvetica".
      const size_t plus = name.find('+');
      if (plus != std::string::npos) name = name.substr(plus + 1);
      // The small addition keeps sizes just under a whole number from dropping a point when
      // truncated: 11.995 gives 12, but 11.5 gives 11. The cap keeps the cast in range where
      // unsigned long has 32 bits.
      const double size = std::min(*stats.sizes.MostFrequent() + 0.01, 4294967295.0);
      style = "font: " + name + " " + std::to_string(static_cast<unsigned long>(size)) + "pt;";
      if (!stats.text_colors.Empty())
        style += "color: " + *stats.text_colors.MostFrequent();
      else if (!stats.rect_stroke_colors.Empty())
        style += "color: " + *stats.rect_stroke_colors.MostFrequent();
      else
        style += "color:#FF0000";
    }
    SDF::Obj* q = LiveEntry(annot.GetSDFObj(), "Q");
    if (!style.empty() && q && q->IsNumber()) {
      if (q->GetNumber() == 1)
        style += ";text-align:center";
      else if (q->GetNumber() == 2)
        style += ";text-align:right";
    }
    // Set apart from the style: text whose sizes were all non-finite yields a colour but no style.
    if (!stats.text_colors.Empty()) color = *stats.text_colors.MostFrequent();
  } catch (const std::exception&) {
    style.clear();
    color.clear();
  }
}

std::string GetStyleForComparison(SDF::Obj* annot) {
  SDF::Obj* d = LiveObj(annot);
  if (!d || !d->IsDict()) return {};
  std::string style, color;
  DeriveStyleFromAppearance(Annot(d), style, color, false);
  if (style.empty()) {
    SDF::Obj* ds = LiveEntry(d, "DS");
    if (ds && ds->IsString()) style = ds->GetAsPDFText();
  }
  return style;
}

bool CompareDS(SDF::Obj* a, SDF::Obj* b) {
  SDF::Obj* da = LiveEntry(a, "DS");
  SDF::Obj* db = LiveEntry(b, "DS");
  if (da && db) {
    SDF::DeepCompareOptions options;
    options.tolerance = kTolerance;
    if (da->IsDeepEqual(db, &options)) return true;
  }
  // Runs before the check for missing DS entries, so annotations can match by look even if one has
  // no DS. Two empty styles also count as equal.
  if (GetStyleForComparison(a) == GetStyleForComparison(b)) return true;
  if (!da || !db || !da->IsString() || !db->IsString()) return false;
  std::unique_ptr<FreeText> ft = AsFreeText(a);
  if (!ft) return false;
  const std::string ta = da->GetAsPDFText(), tb = db->GetAsPDFText();
  const CssDeclarations ma = ParseCssDeclarations(StringRef(ta));
  const CssDeclarations mb = ParseCssDeclarations(StringRef(tb));
  auto ia = ma.GetProperties().begin(), ib = mb.GetProperties().begin();
  for (; ia != ma.GetProperties().end() && ib != mb.GetProperties().end(); ++ia, ++ib) {
    if (ia->first != ib->first) return false;
    // Where the texts differ, the imported value is tested against the document annotation's
    // actual property, not its DS text. "12pt" against "12.0pt" passes if the annotation's font
    // size is 12.
    if (ia->second == ib->second) continue;
    const std::string& key = ia->first;
    const std::string& value = ib->second;
    if (key == "font-family") {
      if (ft->GetFontName() != value) return false;
    } else if (key == "font-size") {
      const double pt = ParsePointLength(StringRef(value));
      // The negated comparisons also reject NaN.
      if (!(pt >= 0) || !(std::fabs(ft->GetFontSize() - pt) < kTolerance)) return false;
    } else if (key == "color") {
      const CssColor c = zel::ParseCssColor(StringRef(value));
      if (!c.valid) return false;
      ColorPt tc(0, 0, 0);
      Int32 n = 0;
      ft->GetTextColor(tc, n);
      // A text colour of no device kind counts as black.
      if (n != 1 && n != 3 && n != 4) tc = ColorPt(0, 0, 0), n = 3;
      const ColorSpace cs = n == 1   ? ColorSpace::CreateDeviceGray()
                            : n == 4 ? ColorSpace::CreateDeviceCMYK()
                                     : ColorSpace::CreateDeviceRGB();
      if (!ColorMatchesRGB(tc, cs, c.color)) return false;
    } else {
      // Other properties have no test that could reconcile two spellings, so a differing value is
      // a difference.
      return false;
    }
  }
  return true;
}

bool CompareAP(SDF::Obj* a, SDF::Obj* b) {
  SDF::Obj* da = LiveObj(a);
  SDF::Obj* db = LiveObj(b);
  if (!da || !db || !da->IsDict() || !db->IsDict()) return false;
  const bool a_ap = LiveEntry(da, "AP") != nullptr;
  const bool b_prefs = LiveEntry(db, "Aprefs") != nullptr;
  if (a_ap == b_prefs) return true;
  // The flags differ at this point, so what passes is a document annotation with AP and an import
  // without Aprefs.
  if (b_prefs || !a_ap) return false;
  const Annot annot(da);
  if (!LiveObj(annot.GetAppearance(Annot::e_normal))) return true;
  // An incoming appearance of its own (an image or a custom stream) that
  // draws the same as the existing one is no difference either.
  if (LiveEntry(db, "AP") && NormalAppearancesDrawAlike(annot, Annot(db))) return true;
  return AppearanceMatchesGenerated(annot, Annot::e_normal, nullptr);
}

bool NormalAppearancesDrawAlike(const Annot& a, const Annot& b) {
  try {
    SDF::Obj* x = LiveObj(a.GetAppearance(Annot::e_normal));
    SDF::Obj* y = LiveObj(b.GetAppearance(Annot::e_normal));
    if (!x || !y || !x->IsStream() || !y->IsStream()) return false;
    SDF::DeepCompareOptions options;
    options.tolerance = kTolerance;
    // Equal objects settle the matter without walking either stream; recording then catches
    // streams that are built differently but draw the same.
    if (x->IsDeepEqual(y, &options)) return true;
    std::string rx, ry;
    return Record(x, rx) && Record(y, ry) && rx == ry;
  } catch (const Common::Exception&) {
    return false;
  }
}

bool AppearanceMatchesGenerated(const Annot& annot, Int32 kind, const char* state) {
  if (!annot.IsValid()) return false;
  SDF::Obj* ref = annot.GetAppearance(kind, state);
  if (!ref || ref->IsFree()) return false;
  SDF::Obj* old = LiveObj(ref);
  if (!old || !old->IsStream()) return false;
  std::string before;
  // Recorded before the refresh below, so the result reflects the appearance as it was found.
  if (!Record(old, before)) return false;

  SDF::ObjSet scratch;
  SDF::Obj* target = scratch.CreateIndirectStream(StringRef(""));
  std::unique_ptr<Annot> typed = CreateTypedAnnot(annot.GetSDFObj());
  if (!typed) return false;
  RefreshContext ctx;
  ctx.SetBool("ActiveOnly", true);
  if (state) ctx.SetStateToRefresh(state);
  RefreshAppearance(*typed, ctx, target);
  SDF::Obj* fresh = target->Resolve();
  // If the generated stream carries an AnnotBBox, each coordinate must lie within the tolerance of
  // the annotation's rectangle; without one this check is skipped.
  if (SDF::Obj* box = LiveObj(fresh->FindObj("AnnotBBox"))) {
    double v[4];
    if (!ReadNumbers(box, v, 4)) return false;
    const Common::Rect r = annot.GetRect();
    const double w[4] = {r.x1, r.y1, r.x2, r.y2};
    for (int i = 0; i < 4; ++i)
      if (!(std::fabs(v[i] - w[i]) < kTolerance)) return false;
  }
  std::string after;
  if (!Record(fresh, after)) return false;
  // No tolerance applies here: the recorded bytes must be identical.
  return before == after;
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
