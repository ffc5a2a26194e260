#include "PDF/GlyphBboxCache.h"
#include "PDF/GlyphBoxes.h"
#include "PDF/Optimizer/Flattener.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <tuple>

#include "Common/Exception.h"
#include "Common/StringRef.h"
#include "Common/UString.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/Shapes.h"
#include "PDF/DispCache/DispCache.h"
#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "PDF/ElementWalker.h"
#include "PDF/FlattenPageReader.h"
#include "PDF/Font.h"
#include "PDF/GState.h"
#include "PDF/GStateImpl.h"
#include "PDF/NestedContentReader.h"
#include "PDF/OCG/Context.h"
#include "PDF/PageImport.h"
#include "PDF/PatternColor.h"
#include "PDF/Render/FlattenAnalysis.h"
#include "PDF/Render/FlattenVerdicts.h"
#include "SDF/DecodeBudget.h"
#include "PDF/Render/GroupRender.h"
#include "PDF/Render/PDFRasterizer.h"
#include "PDF/UsedResources.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

namespace {

constexpr UInt32 kMaxScanDepth = FlattenPageReader::kMaxFormDepth;

bool IsPatternSpace(const ColorSpace& cs) { return cs.GetType() == ColorSpace::e_pattern; }

// The font's kind read in place where the state holds it: no handle is
// copied for every text element of the page.
bool IsType3Font(GState& gs) {
  if (gs.IsGStateImpl()) return static_cast<GStateImpl&>(gs).FontRef().GetType() == Font::e_Type3;
  return gs.GetFont().GetType() == Font::e_Type3;
}

bool NamesFormsOrThrow(SDF::Obj* page) {
  SDF::Obj* resources = FindPageResources(page);
  SDF::Obj* xobjects = resources ? resources->FindObj("XObject") : nullptr;
  if (xobjects) xobjects = xobjects->Resolve();
  if (!xobjects || !xobjects->IsDict()) return false;
  for (auto it = xobjects->DictBegin(); it != xobjects->DictEnd(); ++it) {
    SDF::Obj* x = it->second ? it->second->Resolve() : nullptr;
    SDF::Obj* subtype = x && x->IsStream() ? x->FindObj("Subtype") : nullptr;
    if (subtype && subtype->IsName() && std::strcmp(subtype->GetName(), "Form") == 0) return true;
  }
  return false;
}

// Whether the page's resources name a form XObject: the display list
// replays a form used many times from one recording, where reading the
// content again parses it at every use.
bool NamesForms(SDF::Obj* page) noexcept {
  try {
    return NamesFormsOrThrow(page);
  } catch (const std::exception&) {
    // What cannot be read here is the walk's to report.
    return false;
  }
}

bool FillsWithMode(Int32 mode) { return mode == 0 || mode == 2 || mode == 4 || mode == 6; }
bool StrokesWithMode(Int32 mode) { return mode == 1 || mode == 2 || mode == 5 || mode == 6; }

bool GroupFlag(SDF::Obj* form, const char* key) {
  SDF::Obj* group = form ? form->FindObj("Group") : nullptr;
  SDF::Obj* v = group && group->IsDict() ? group->FindObj(key) : nullptr;
  return v && v->IsBool() && v->GetBool();
}

double NumberOr(SDF::Obj* dict, const char* key, double fallback) {
  SDF::Obj* v = dict ? dict->FindObj(key) : nullptr;
  return v && v->IsNumber() ? v->GetNumber() : fallback;
}

bool IsJPX(SDF::Obj* stream) {
  SDF::Obj* f = stream ? stream->FindObj("Filter") : nullptr;
  if (!f) return false;
  if (f->IsName()) return std::string(f->GetName()) == "JPXDecode";
  if (f->IsArray())
    for (UInt32 i = 0; i < f->Size(); ++i)
      if (SDF::Obj* n = f->GetAt(i); n && n->IsName() && std::string(n->GetName()) == "JPXDecode") return true;
  return false;
}

}  // namespace

struct Flattener::ScanState {
  std::set<SDF::Obj*> forms;  // forms being scanned
  bool decided = false;       // the answer is yes whatever follows
  // The elements come from another walk (the converter's): nested content
  // that walk does not read makes the answer uncertain.
  bool observing = false;
  bool uncertain = false;
};

Flattener::Flattener(const PDFDoc& doc) : m_doc(doc) {
  m_rasterizer = std::make_unique<BuiltInRasterizer>(true);
  ApplyFlattenerRenderSettings(*m_rasterizer);
  m_reader = std::make_unique<FlattenPageReader>();
  m_glyph_cache = std::make_unique<GlyphBboxCache>();
  m_glyph_boxes = std::make_unique<GlyphBoxes>(*m_glyph_cache);
  SDF::SDFDoc& sdf = m_doc.GetSDFDoc();
  mp_group = sdf.CreateIndirectDict();
  mp_group->PutNew<SDF::Name>("Type", "Group");
  mp_group->PutNew<SDF::Name>("S", "Transparency");
  mp_group->PutNew<SDF::Name>("CS", "DeviceRGB");
  mp_group->PutNew<SDF::Bool>("I", false);
  mp_group->PutNew<SDF::Bool>("K", false);
  SetThreshold(2);
}

Flattener::~Flattener() = default;

Flattener& Flattener::SetThreshold(Int32 level) {
  static constexpr double kLevels[5][3] = {
      {0, 0, 0}, {0.02, 75, 0.1}, {0.1, 150, 0.15}, {0.3, 500, 0.5}, {0.99, 400000000, 0.99}};
  if (level < 0 || level > 4) return *this;
  m_first_fraction = kLevels[level][0];
  m_pixel_threshold = kLevels[level][1];
  m_second_fraction = kLevels[level][2];
  return *this;
}

Flattener& Flattener::SetOverprint(Int32 mode) {
  if (mode >= 0 && mode <= 2) m_overprint_mode = mode;
  return *this;
}

Flattener& Flattener::SetTextAnalysis(bool on) {
  m_analysis = on;
  return *this;
}

Flattener& Flattener::SetKeepColorSpaces(bool on) {
  m_keep_color_spaces = on;
  return *this;
}

Flattener& Flattener::SetRotationSwap(bool on) {
  m_rotation_swap = on;
  return *this;
}

bool Flattener::SwapsBackground(Int32 rotation) const noexcept {
  return m_rotation_swap && (rotation == Page::e_90 || rotation == Page::e_270);
}

Flattener& Flattener::SetTextSwitch(bool on) {
  m_invisible_text = on;
  return *this;
}

Flattener& Flattener::SetRuleFlags(UInt32 mode_word) {
  m_rules = mode_word & 0x1FFu;
  return *this;
}

Flattener& Flattener::SetDPI(double dpi) {
  // Truncated; non-finite or non-positive values leave the resolution as it is.
  if (dpi >= 1 && dpi < 4294967296.0) m_raster.resolution = static_cast<UInt32>(dpi);
  return *this;
}

Flattener& Flattener::SetMaximumImagePixels(double pixels) {
  if (std::isfinite(pixels) && pixels >= 0)
    m_raster.max_image_pixels = static_cast<UInt32>(static_cast<UInt64>(std::min(pixels, 1.8e19)) & 0xFFFFFFFFull);
  return *this;
}

Flattener& Flattener::DisableDocumentPass() {
  m_final_pass = false;
  return *this;
}

Flattener& Flattener::SetBandPixels(UInt64 pixels) {
  m_band_pixels = pixels == 0 ? kBandPixels : pixels;
  return *this;
}

Flattener& Flattener::SetReducedBackground(UInt32 pixels) {
  m_reduced_pixels = pixels;
  return *this;
}

Flattener& Flattener::SetContentCompression(bool on) {
  m_compress_content = on;
  return *this;
}

Flattener& Flattener::SetCheckThroughCache(bool on) {
  m_check_through_cache = on;
  return *this;
}

Flattener& Flattener::SetContentStash(std::shared_ptr<SDF::DecodedContentStash> stash) {
  m_content_stash = std::move(stash);
  return *this;
}

Flattener& Flattener::SetBandIndex(bool on) {
  m_band_index = on;
  return *this;
}

Flattener& Flattener::SetDrawnAreaFromAnalysis(bool on) {
  m_drawn_from_analysis = on;
  return *this;
}

Flattener& Flattener::SetImageEstimate(bool on) {
  m_image_estimate = on;
  return *this;
}

Flattener& Flattener::SetImageCompression(const std::string& name, Int32 quality) {
  if (!name.empty()) m_compression = name;
  m_compression_quality = quality < -1 ? -1 : quality;
  return *this;
}

Flattener& Flattener::SetDiagnostics(bool on) {
  m_diagnostics = on;
  return *this;
}

Common::Rect Flattener::PageBox(const Page& page) {
  Common::Rect media = page.GetMediaBox(), crop = page.GetCropBox();
  media.Normalize();
  crop.Normalize();
  Common::Rect box;
  if (!box.Intersect(crop, media)) return Common::Rect(0, 0, 0, 0);
  return box;
}

UInt64 Flattener::ImageCost(double width, double height, double bpc, double components) {
  if (!(width > 0) || !(height > 0) || !(bpc > 0) || !(components > 0)) return 0;
  const double v = std::trunc(width * height * bpc * components / 8);
  if (!(v < 1.8e19)) return std::numeric_limits<UInt64>::max();
  return static_cast<UInt64>(v);
}

UInt64 Flattener::EstimatedImageCost(Int32 w, Int32 h, Int32 bpc, Int32 components, bool mask, double scale) const {
  const UInt64 raw = ImageCost(w, h, bpc, components);
  if (w <= 0 || h <= 0 || !(scale > 0) || !std::isfinite(scale)) return raw;
  const double r = m_raster.resolution;
  const bool one_bit = bpc * components == 1;
  const double first = one_bit ? 3 * r : 1.5 * r, second = one_bit ? 2 * r : r;
  const double e = static_cast<double>((Int64{w} + h) / 2) / scale * 72;
  const double pixels = static_cast<double>(w) * h;
  const double max_pixels = static_cast<double>(m_raster.max_image_pixels);
  if (e <= first && pixels <= max_pixels) return raw;
  const double m = std::sqrt(max_pixels / pixels * e * e);
  const double t = std::min(m, second);
  if (!(e > 0)) return raw;
  const double factor = one_bit ? (mask && m < 0.9 * std::min(second, e) ? 8 : 1) : components * 8.0;
  const double est = std::floor(w * t / e) * std::floor(t / e * h) / 8 * factor;
  if (!(est >= 0)) return raw;
  return std::min<UInt64>(raw, est < 1.8e19 ? static_cast<UInt64>(est) : raw);
}

void Flattener::StartProcessing() {
  m_processing_started = true;
  m_decisions.clear();
  m_failures.clear();
  m_oc.reset();
  m_oc_eval.reset();
  if (SDF::Obj* config = GetOCDefaultConfig(m_doc.GetSDFDoc())) {
    m_oc = std::make_unique<OCG::Context>(config);
    m_oc_eval = std::make_unique<OCGContextEvaluator>(m_oc.get());
  }
  m_overprint = false;
  if (m_overprint_mode == 1) {
    m_overprint = true;
  } else if (m_overprint_mode == 2) {
    try {
      SDF::Obj* trailer = m_doc.GetTrailer();
      SDF::Obj* info = trailer ? trailer->FindObj("Info") : nullptr;
      SDF::Obj* v = info && info->IsDict() ? info->FindObj("GTS_PDFXConformance") : nullptr;
      m_overprint = v && v->IsString() && v->Size() > 0;
    } catch (const Common::Exception&) {
      m_overprint = false;
    }
  }
  // The background renders simulate overprint exactly when the page check
  // counted it.
  m_rasterizer->SetOverprintMode(m_overprint ? 1 : 0);
}

void Flattener::CheckPages(Int32 only) {
  // Rebuilt from scratch on every call: one entry per page up to the last
  // one checked. The walk ends at the first number the tree does not hold,
  // whatever its /Count claims, so time and memory follow the pages that
  // exist.
  m_decisions.clear();
  if (only < 0) return;
  for (Int32 n = only != 0 ? only : 1;; ++n) {
    const Page page = m_doc.FindPage(n);
    if (!page.GetSDFObj()) {
      if (only != 0) m_failures.emplace_back(n, "Page number " + std::to_string(n) + " not found.");
      return;
    }
    // A page the tree holds has a number below the count of its objects.
    m_decisions.resize(static_cast<size_t>(n), 0);
    const Common::Rect box = PageBox(page);
    if (!(box.Width() > 0) || !(box.Height() > 0)) {
      // Nothing to render into: the page is converted as it is, and said so.
      m_failures.emplace_back(n, "The page box is empty; the page is not flattened.");
    } else {
      m_decisions.back() = CheckFlatten(page) ? 1 : 0;
    }
    if (only != 0 || n == std::numeric_limits<Int32>::max()) return;
  }
}

void Flattener::Process() { ProcessPage(0); }

void Flattener::ProcessPage(Int32 page_number) {
  StartProcessing();
  CheckPages(page_number);
  for (size_t i = 0; i < m_decisions.size(); ++i) {
    if (!m_decisions[i]) continue;
    // Handles are fetched anew: a rewrite swaps page objects.
    const Int32 n = static_cast<Int32>(i + 1);
    SDF::Obj* page_obj = nullptr;
    try {
      Page page = m_doc.GetPage(n);
      page_obj = page.GetSDFObj();
      m_stats = Statistics();
      m_decisions[i] = RewritePage(page) ? 1 : 0;
    } catch (const std::exception& e) {
      m_decisions[i] = 0;
      const auto* ze = dynamic_cast<const Common::Exception*>(&e);
      m_failures.emplace_back(n, ze ? ze->GetMessage() : e.what());
      Common::OnSoftAssertion("false", __LINE__, __FILE__, "ProcessNextPage", e.what());
    }
    if (m_decisions[i]) {
      DropCachedPage(page_obj);
      if (m_diagnostics) {
        try {
          Page fresh = m_doc.GetPage(n);
          AddDiagnostics(fresh);
        } catch (const Common::Exception& e) {
          Common::OnSoftAssertion("false", __LINE__, __FILE__, "ProcessNextPage", e.GetMessage());
        }
      }
    }
  }
  // The background buffers stay for the next call (the converter makes one
  // per selected page): freed and taken again, their storage would be
  // mapped and faulted in anew for every page.
  // The document-wide final pass: what the replaced pages no longer use
  // leaves their resource dictionaries.
  if (m_final_pass) {
    const std::vector<bool> flags(m_decisions.begin(), m_decisions.end());
    UsedResourceCollector collect(m_doc, flags);
  }
}

namespace {
ColorPt DiagnosticColor(Byte v) {
  switch (v) {
    case FlattenVerdict::kOutsidePage: return ColorPt(0.5, 0.5, 0.5);
    case FlattenVerdict::kOccludedByText: return ColorPt(1, 1, 0);
    case FlattenVerdict::kType3: return ColorPt(0, 1, 1);
    case FlattenVerdict::kPatterns: return ColorPt(1, 0, 1);
    case FlattenVerdict::kSoftMask: return ColorPt(0, 1, 0);
    case FlattenVerdict::kSpotColors: return ColorPt(0, 0, 0);
    case FlattenVerdict::kClipped: return ColorPt(0, 0, 1);
    case FlattenVerdict::kOccludedByNonText: return ColorPt(1, 0, 0);
    default: return ColorPt(0.5, 0, 0.5);
  }
}
}  // namespace

void Flattener::AddDiagnostics(Page& page) {
  SDF::Obj* dict = page.GetSDFObj();
  if (!dict || m_diagnostic_boxes.empty()) return;
  SDF::SDFDoc& doc = m_doc.GetSDFDoc();
  for (const auto& [box, verdict] : m_diagnostic_boxes) {
    const char* reason = verdict == 0 ? "Test Box" : FlattenVerdict::ReasonText(verdict);
    if (!reason) continue;
    Annots::Square square = Annots::Square::Create(doc, box);
    square.SetColor(DiagnosticColor(verdict));
    square.SetContents(UString(Common::StringRef(reason)));
    SDF::Obj* sq = square.GetSDFObj();
    Annot popup = Annot::Create(doc, Annot::e_Popup,
                                Common::Rect(box.x2 + 60, box.y2 - 100, box.x2 + 260, box.y2 + 100));
    popup.GetSDFObj()->Put("Parent", sq);
    sq->Put("Popup", popup.GetSDFObj());
    RefreshAppearance(square);
    AppendPageAnnot(page, square);
    AppendPageAnnot(page, popup);
  }
}

void Flattener::DropCachedPage(SDF::Obj* page_obj) {
  // The page object now holds the new content: a list recorded from the
  // old one must not serve later readers.
  if (!page_obj) return;
  try {
    if (DispCache* cache = DispCache::FindDispListCache(m_doc.GetSDFDoc())) cache->RemoveDisp(page_obj);
  } catch (const Common::Exception& e) {
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "ProcessNextPage", e.GetMessage());
  }
}

bool Flattener::CheckFlatten(const Page& page) {
  m_stats = Statistics();
  m_patterns_seen.clear();
  m_group_seen = false;
  m_element_counter = -1;
  SDF::Obj* page_obj = page.GetSDFObj();
  bool complete = true;
  try {
    const Common::Rect box = PageBox(page);
    // A page without area has nothing to render into.
    if (!(box.Width() > 0) || !(box.Height() > 0)) return false;
    {
      m_reader->SetVerdicts(nullptr, 0, false);
      // Without the cache the check reads the content itself: a page left
      // as it is then makes no display list that nothing would read; the
      // walk of a page found complex early is short, and the rewrite's
      // readers make the page's list. A page with forms is read through
      // the cache all the same.
      struct CacheBack {
        FlattenPageReader& r;
        ~CacheBack() {
          r.SetPageCache(true);
          r.SetTextMeasures(true);
        }
      } cache_back{*m_reader};
      const bool through_cache = m_check_through_cache || NamesForms(page_obj);
      m_reader->SetPageCache(through_cache);
      // The check asks what text paints with, never where: read from the
      // content, its runs go unmeasured. A list recorded for the cache
      // serves other readers and is recorded whole.
      m_reader->SetTextMeasures(through_cache);
      // The content this walk decodes is what the converter reads next.
      const SDF::ContentStashFill stash_fill(m_content_stash.get());
      const ReaderEndGuard end = m_reader->GuardedBegin(page_obj, m_oc_eval.get());
      ScanState s;
      ScanComplexity(s, 0);
      complete = !s.decided;
    }
    m_stats.numbered = m_reader->Position();
    // A walk cut short has a lower bound only: the rewrite counts again.
    if (complete && !VerdictsFit(page_obj, m_stats.numbered)) return false;
    m_element_counts[page_obj->GetObjNum()] = ElementCount{m_stats.numbered, complete};
    return VerdictFromStatistics(box);
  } catch (const std::exception& e) {
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "CheckFlatten", e.what());
    return true;
  }
}

bool Flattener::VerdictFromStatistics(const Common::Rect& box) const {
  if (AnswerIsFinal()) return true;
  // A page that paints one image and nothing else but text (a scanned
  // page) would get that image resampled as its background: it is
  // cheaper and sharper as it is, whatever its data size.
  if (m_stats.images == 1 && m_stats.path_cost == 0 && m_stats.patterns == 0) return false;
  const auto [pw, ph] = m_raster.GetPixelSize(box.Width(), box.Height());
  return CostPassesBackground(pw, ph);
}

bool Flattener::CostPassesBackground(UInt32 pw, UInt32 ph) const {
  // The cost of the page as vector content against an RGB background.
  const UInt64 s = UInt64{3} * pw * ph;
  const long double vector_cost =
      static_cast<long double>(s / kPathCostDivisor) * m_stats.path_cost + m_stats.image_bytes;
  return static_cast<long double>(s) < vector_cost;
}

class Flattener::PageObserver final : public IElementObserver {
 public:
  PageObserver(Flattener& f, const Page& page) : m_f(f), m_page(page) {
    m_f.m_stats = Statistics();
    m_f.m_patterns_seen.clear();
    m_f.m_group_seen = false;
    m_f.m_element_counter = -1;
    m_s.observing = true;
    const Common::Rect box = PageBox(m_page);
    if (box.Width() > 0 && box.Height() > 0) {
      std::tie(m_pw, m_ph) = m_f.m_raster.GetPixelSize(box.Width(), box.Height());
      m_sized = true;
    }
  }
  void Seen(Element& e) override {
    if (m_s.decided || m_s.uncertain) return;
    try {
      m_f.ScanElement(m_s, e, 0);
    } catch (const std::exception&) {
      // The check's own walk fails here too, or not: it is the one to say.
      m_s.uncertain = true;
    }
    if (m_f.AnswerIsFinal() || SettledByCost()) {
      m_s.decided = true;
      m_stopped = true;
      throw WalkStopped();
    }
  }
  void LevelCut() override { m_s.uncertain = true; }
  bool Stopped() const noexcept { return m_stopped; }
  // Costs only grow, and a page that has lost the one-picture exemption
  // (a second picture, a path or a pattern) never gets it back: once its
  // vector cost passes its background's, the page is found complex
  // whatever follows.
  bool SettledByCost() const {
    const Statistics& st = m_f.m_stats;
    if (!m_sized || (st.images <= 1 && st.path_cost == 0 && st.patterns == 0)) return false;
    return m_f.CostPassesBackground(m_pw, m_ph);
  }
  Answer Result() {
    if (m_s.uncertain || m_s.decided || !m_sized) return Answer::e_check;
    return m_f.VerdictFromStatistics(PageBox(m_page)) ? Answer::e_check : Answer::e_keep;
  }

 private:
  Flattener& m_f;
  Page m_page;
  ScanState m_s;
  bool m_stopped = false;
  bool m_sized = false;
  UInt32 m_pw = 0, m_ph = 0;
};

Flattener::ObserverPtr Flattener::ObservePage(const Page& page) {
  if (!m_processing_started) StartProcessing();
  return ObserverPtr(new PageObserver(*this, page));
}

void Flattener::ObserverDeleter::operator()(PageObserver* p) const noexcept { delete p; }

IElementObserver& Flattener::ObserverOf(PageObserver& o) noexcept { return o; }

Flattener::Answer Flattener::AnswerOf(PageObserver& o) { return o.Result(); }

bool Flattener::StoppedOf(const PageObserver& o) noexcept { return o.Stopped(); }

bool Flattener::AnswerIsFinal() const noexcept {
  return m_stats.must_flatten || ((m_rules & e_paths_force) && m_stats.path_cost != 0) ||
         ((m_rules & e_images_force) && m_stats.image_bytes != 0) || m_element_counter >= kElementLimit ||
         m_stats.soft_masks > kSoftMaskAllowance || m_stats.patterns > kPatternAllowance;
}

bool Flattener::VerdictsFit(SDF::Obj* page_obj, UInt32 numbered) {
  if (numbered <= kMinVerdicts) return true;
  try {
    std::vector<Byte> probe;
    probe.reserve(static_cast<size_t>(numbered) * 9);
  } catch (const std::bad_alloc&) {
    const std::string text = "PDF page with object ref " + std::to_string(page_obj ? page_obj->GetObjNum() : 0) +
                             " has too many objects and cannot be flattened because of memory constraints.";
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "CheckFlatten", text.c_str());
    return false;
  }
  return true;
}

void Flattener::ScanImage(ScanState&, Element& e) {
  const Int32 w = e.GetImageWidth(), h = e.GetImageHeight();
  const bool mask = e.IsImageMask();
  const Int32 bpc = mask ? 1 : e.GetBitsPerComponent();
  const Int32 comps = mask ? 1 : e.GetComponentNum();
  UInt64 cost = 0;
  if (m_image_estimate) {
    GState* gs = e.GetGState();
    const double scale = gs ? std::sqrt(std::fabs(e.GetCTM().Determinant())) : 1;
    cost = EstimatedImageCost(w, h, bpc, comps, mask, scale);
  } else {
    cost = ImageCost(w, h, bpc, comps);
  }
  m_stats.image_bytes += cost;
  ++m_stats.images;
  const double max_pixels = static_cast<double>(m_raster.max_image_pixels);
  if (static_cast<double>(w) * h > max_pixels) m_stats.must_flatten = true;
  if (e.GetType() != Element::e_image) return;
  SDF::Obj* m = e.GetMask();
  if (!m || !m->IsStream()) m = e.GetSoftMask();
  if (!m || !m->IsStream()) return;
  const double mw = NumberOr(m, "Width", 0), mh = NumberOr(m, "Height", 0);
  SDF::Obj* im = m->FindObj("ImageMask");
  const bool is_mask = im && im->IsBool() && im->GetBool();
  const double mbpc = is_mask ? 1 : IsJPX(m) ? 8 : NumberOr(m, "BitsPerComponent", 1);
  m_stats.image_bytes += ImageCost(mw, mh, mbpc, 1);
  if (mw * mh > max_pixels) m_stats.must_flatten = true;
}

void Flattener::ScanPattern(ScanState& s, GState& gs, bool fill, UInt32 depth) {
  if (s.decided) return;
  PatternColor& p = fill ? gs.GetFillPattern() : gs.GetStrokePattern();
  SDF::Obj* obj = p.GetSDFObj();
  ++m_stats.patterns;
  if (!obj || p.GetType() == PatternColor::e_shading || p.GetType() == PatternColor::e_null) return;
  // The other walk does not read pattern cells.
  if (s.observing) {
    s.uncertain = true;
    return;
  }
  // Each pattern once per page, marked before its walk so that a pattern
  // using itself ends.
  if (!m_patterns_seen.insert(obj).second || depth >= kMaxScanDepth) return;
  const ReaderEndGuard end = m_reader->GuardedPatternBegin(&gs, fill, true);
  ScanComplexity(s, depth + 1);
}

void Flattener::ScanComplexity(ScanState& s, UInt32 depth) {
  FlattenPageReader& r = *m_reader;
  while (Element* e = r.Next()) {
    ScanElement(s, *e, depth);
    // Nothing read later can turn a yes into a no: the rest of the page
    // is left unread (the rewrite numbers it).
    if (s.decided || AnswerIsFinal()) {
      s.decided = true;
      return;
    }
    r.ClearChangeList();
  }
}

void Flattener::ScanElement(ScanState& s, Element& element, UInt32 depth) {
  Element* e = &element;
  FlattenPageReader& r = *m_reader;
  ++m_element_counter;
  const Int32 type = e->GetType();
  GState* gs = e->GetGState();
  const bool paints = type == Element::e_path || type == Element::e_text || type == Element::e_image ||
                      type == Element::e_inline_image || type == Element::e_shading || type == Element::e_form;
  if (gs && paints) {
    if (gs->GetSoftMask()) ++m_stats.soft_masks;
    const Int32 bm = gs->GetBlendMode();
    const bool normal = bm == 0 || bm == 1;  // Compatible, Normal
    if (!normal && ((m_rules & e_blend_check) || ((m_rules & e_group_check) && m_group_seen)))
      m_stats.must_flatten = true;
    if ((m_rules & e_opacity_check) && (gs->GetFillAlpha() != 1 || gs->GetStrokeAlpha() != 1))
      m_stats.must_flatten = true;
    if (m_overprint && (gs->GetFillOverprint() || gs->GetStrokeOverprint())) m_stats.must_flatten = true;
  }
  switch (type) {
    case Element::e_path: {
      m_stats.path_cost += static_cast<UInt64>(std::max(0, e->GetPathTypesCount()));
      const bool fill_pattern = e->IsFilled() && gs && IsPatternSpace(gs->GetFillColorSpace());
      const bool stroke_pattern = e->IsStroked() && gs && IsPatternSpace(gs->GetStrokeColorSpace());
      if (fill_pattern || stroke_pattern) {
        if (m_rules & (e_paths_force | e_pattern_paths_force)) {
          m_stats.must_flatten = true;
        } else {
          if (fill_pattern) ScanPattern(s, *gs, true, depth);
          if (stroke_pattern) ScanPattern(s, *gs, false, depth);
        }
      }
      break;
    }
    case Element::e_text: {
      if (!gs) break;
      const Int32 mode = gs->GetTextRenderMode();
      if ((m_rules & e_type3_text) && IsType3Font(*gs)) m_stats.must_flatten = true;
      if ((m_rules & e_stroked_text) && mode == 1) m_stats.must_flatten = true;
      const bool fill_pattern = FillsWithMode(mode) && IsPatternSpace(gs->GetFillColorSpace());
      const bool stroke_pattern = StrokesWithMode(mode) && IsPatternSpace(gs->GetStrokeColorSpace());
      if (fill_pattern || stroke_pattern) {
        if (m_rules & e_pattern_text) {
          m_stats.must_flatten = true;
        } else {
          if (fill_pattern) ScanPattern(s, *gs, true, depth);
          if (stroke_pattern) ScanPattern(s, *gs, false, depth);
        }
      }
      break;
    }
    case Element::e_image:
    case Element::e_inline_image:
      ScanImage(s, *e);
      if (e->IsImageMask() && gs && IsPatternSpace(gs->GetFillColorSpace())) {
        if (m_rules & (e_paths_force | e_pattern_paths_force)) m_stats.must_flatten = true;
        else ScanPattern(s, *gs, true, depth);
      }
      break;
    case Element::e_shading: {
      ++m_stats.patterns;
      // Function-based and mesh shadings have no vector form in the
      // converter's output: the page goes into a background.
      Shading sh = e->GetShading();
      SDF::Obj* so = sh.IsValid() ? sh.GetSDFObj() : nullptr;
      const double kind = NumberOr(so, "ShadingType", 0);
      if (kind == 1 || (kind >= 4 && kind <= 7)) m_stats.must_flatten = true;
      break;
    }
    case Element::e_form: {
      SDF::Obj* form = e->GetXObject();
      if (!form) break;
      const bool group = IsTransparencyGroup(form);
      if (group) {
        ++m_stats.soft_masks;
        if ((m_rules & e_group_check) && (GroupFlag(form, "I") || GroupFlag(form, "K")))
          m_stats.must_flatten = true;
        m_group_seen = true;
      }
      if (s.forms.count(form) || depth >= kMaxScanDepth) {
        Common::OnSoftAssertion("false", __LINE__, __FILE__, "ScanComplexity",
                                "Form XObject uses itself or nests too deep; its content is not scanned.");
        break;
      }
      if (s.observing) {
        // The other walk enters a visible form and reads its content; a
        // hidden one is left to the check's own walk.
        if (!e->IsOCVisible()) s.uncertain = true;
        break;
      }
      if (r.IsFormEmpty()) break;
      s.forms.insert(form);
      struct Forget {
        std::set<SDF::Obj*>& forms;
        SDF::Obj* form;
        ~Forget() { forms.erase(form); }
      } forget{s.forms, form};
      const ReaderEndGuard leave = group ? r.GuardedFormBeginAsGroup() : r.GuardedFormBegin();
      ScanComplexity(s, depth + 1);
      break;
    }
    default: break;
  }
}

}  // namespace PDF
}  // namespace zel
