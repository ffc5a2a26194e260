// The page flattener: decides per page whether its content is too complex
// for vector output and, for such a page, renders everything except the
// text that can stay vector into background images, then swaps in a new
// page (same object number, parent, annotations and rotation) that draws
// the images, the kept text and invisible copies of the rendered text.
//
// Elements are numbered by FlattenPageReader in every pass. Failures inside
// one page are soft checks and leave that page as it was. The flattener
// works on the caller's thread and holds raw pointers into the document,
// which must outlive it.
#pragma once

#include <cstdlib>
#include <map>
#include <unordered_map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Rect.h"
#include "PDF/Optimizer/RasterSettings.h"
#include "PDF/Optimizer/StripRows.h"
#include "PDF/Font.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/ObjTextHelpers.h"

namespace zel {
namespace SDF {
class DecodedContentStash;
class Obj;
}
namespace PDF {
class GlyphBboxCache;
class GlyphBoxes;

class BuiltInRasterizer;
class Element;
class IElementObserver;
class ElementWriter;
class FlattenPageReader;
class GState;
class IOCContext;
namespace OCG {
class Context;
}

// What the reach of a text element past its box, for the background bands,
// takes besides its font's box: the font size, the rise and the scale of
// text space (their absolute values), and for stroking modes the reach of
// the line width.
struct TextBandReach {
  double size = 0, rise = 0, turn = 0, stroke = 0;
  bool stroked = false;
};

class Flattener {
 public:
  // Bits of the mode word.
  enum Rule : UInt32 {
    e_pattern_text = 1u << 0,
    e_stroked_text = 1u << 1,
    e_type3_text = 1u << 2,
    e_paths_force = 1u << 3,
    e_images_force = 1u << 4,
    e_blend_check = 1u << 5,
    e_group_check = 1u << 6,
    e_pattern_paths_force = 1u << 7,
    e_opacity_check = 1u << 8,
  };
  static constexpr UInt32 kSimpleMode = 61;
  static constexpr UInt32 kFastMode = 165;
  static constexpr UInt64 kPathCostDivisor = 10000;
  static constexpr Int32 kElementLimit = 10000;
  static constexpr UInt32 kSoftMaskAllowance = 0;
  static constexpr UInt32 kPatternAllowance = 80;
  // The verdict table never has fewer entries than this.
  static constexpr UInt32 kMinVerdicts = 10485760;
  // Longer side of the analysis bitmap for a whole-page analysis box.
  static constexpr double kAnalysisSide = 2500;
  // Analysis renders past the work limit are made again this many times,
  // each with a quarter of the side.
  static constexpr UInt32 kCoarserAnalyses = 2;
  // Pixels one background render may fill at once when the pixel limit
  // is smaller: strips that fit together are rendered in one pass.
  static constexpr UInt64 kBandPixels = UInt64{1} << 24;

  // What the page check gathered about the last page it looked at.
  struct Statistics {
    UInt64 path_cost = 0;
    UInt64 image_bytes = 0;
    UInt32 images = 0;  // image and inline-image elements
    UInt32 soft_masks = 0;
    UInt32 patterns = 0;  // pattern-painted elements and shadings
    bool must_flatten = false;
    // Numbered elements of the page (verdict table entries).
    UInt32 numbered = 0;
    // The rewrite needed the analysis render (text that later paint may
    // cover or that its clip cuts), over this box.
    bool analysis_render = false;
    Common::Rect analysis_box;
    // Background renders of the last rewrite, and the elements they drew
    // (at every level): with the band index each band draws only what
    // reaches it.
    UInt32 bands = 0;
    UInt64 band_elements = 0;
    // Bands whose paper was left uncleared under the first thing drawn.
    UInt32 covered_bands = 0;
  };

  explicit Flattener(const PDFDoc& doc);
  ~Flattener();
  Flattener(const Flattener&) = delete;
  Flattener& operator=(const Flattener&) = delete;

  // Threshold level 0 (very strict) to 4 (keep all); others change nothing.
  Flattener& SetThreshold(Int32 level);
  // 0 off, 1 on, 2 only for PDF/X documents; others change nothing.
  Flattener& SetOverprint(Int32 mode);
  // Rendered text is also written as invisible text over the background.
  Flattener& SetTextSwitch(bool on);
  Flattener& SetRuleFlags(UInt32 mode_word);
  Flattener& SetDPI(double dpi);
  Flattener& SetMaximumImagePixels(double pixels);
  Flattener& DisableDocumentPass();
  Flattener& SetImageEstimate(bool on);
  // Compression of the background images: an image compression name
  // ("Flate", "JPEG", ...) and its quality, -1 for the default (for Flate
  // the quality is the deflate level).
  Flattener& SetImageCompression(const std::string& name, Int32 quality);
  // Diagnostics: each replaced page gets Square annotations (with a popup
  // naming the reason) over the analysis box and over every text that went
  // into the background. Off by default.
  Flattener& SetDiagnostics(bool on);
  // Pixels one background render may fill at once (at least one strip);
  // 0 restores the default.
  Flattener& SetBandPixels(UInt64 pixels);
  // Reduced backgrounds: each background strip also gets a copy reduced by
  // a whole factor (of at least 2) that still has `pixels` pixels or more
  // along the shorter side of the page, for small renders of the page such
  // as thumbnails (GetReducedImages). 0, the default, makes none. Where no
  // such factor fits, a Flate strip gets a copy of its pixels as they are,
  // run-length encoded where they are mostly runs of one byte (while the
  // copies' pixels stay within kFullCopyBytes), so that a small render
  // reads them without inflating and unfiltering the strip;
  // those copies become objects only at FinishReducedCopies, after every
  // page, so that the strips keep the object numbers they have without
  // them.
  Flattener& SetReducedBackground(UInt32 pixels);
  Flattener& FinishReducedCopies();
  static constexpr UInt64 kFullCopyBytes = UInt64{64} << 20;
  // The band index: each band render draws only the page-level elements
  // whose boxes reach it and ends after the last of them. On by default;
  // off, every band walks the whole page.
  Flattener& SetBandIndex(bool on);
  // Whether the drawn area and the band entries are taken from what the
  // text analysis's walk noted (on by default) or from a walk of their own.
  // Both give the same; the switch lets tests compare them.
  Flattener& SetDrawnAreaFromAnalysis(bool on);
  // Whether the content streams of rewritten pages and forms are
  // Flate-compressed (on by default). A document that is only read back
  // in memory, never saved, is spared compressing and decompressing them.
  Flattener& SetContentCompression(bool on);
  // Whether the page check reads pages through the document's display-list
  // cache (on by default). Off, it reads their content streams itself, so
  // that a page left as it is makes no display list: right when nothing
  // else reads the pages' lists; the rewrite reads through the cache
  // either way.
  Flattener& SetCheckThroughCache(bool on);
  // Where the page check leaves the content streams it decoded whole, for a
  // later reader of the same pages (the converter); null keeps none.
  Flattener& SetContentStash(std::shared_ptr<SDF::DecodedContentStash> stash);
  // The text analysis before the analysis render (on by default); off,
  // the analysis render covers the whole page box.
  Flattener& SetTextAnalysis(bool on);
  // Colour conversion off: kept content keeps its colour spaces. By
  // default its fill and stroke colours (other than patterns) are written
  // as the DeviceRGB colours the background render would paint.
  Flattener& SetKeepColorSpaces(bool on);
  // Rotation swap: the background of a page rotated by 90 or 270 degrees
  // is rendered in the orientation the page is shown in (width and height
  // exchanged), so its rows run along the shown page; the images are placed
  // turned back. Off by default.
  Flattener& SetRotationSwap(bool on);

  // Checks every page the tree holds and flattens those that need it.
  void Process();
  // Checks and flattens the page of number `page_number` only (0: all pages
  // checked, as Process). A number the tree does not hold is a failure of
  // that page; pages the tree's /Count claims beyond those it holds are
  // never visited.
  void ProcessPage(Int32 page_number);

  // Whether the page must be flattened (statistics in GetStatistics()).
  bool CheckFlatten(const Page& page);

  // The page check over the elements of another walk of the page (the
  // converter's) in place of a walk of its own: the observer is handed to
  // that walk, and asked for its answer after it. The answer is "keep"
  // only where the check's own walk would find the same; where the other
  // walk did not read all the check reads (a tiling pattern, a form it
  // passed over or cut short), or when the statistics make the page
  // complex, it answers "check", and the page goes to ProcessPage. One
  // observer at a time; it borrows the flattener.
  class PageObserver;
  struct ObserverDeleter {
    void operator()(PageObserver* p) const noexcept;
  };
  using ObserverPtr = std::unique_ptr<PageObserver, ObserverDeleter>;
  enum class Answer { e_keep, e_check };
  ObserverPtr ObservePage(const Page& page);
  static IElementObserver& ObserverOf(PageObserver& observer) noexcept;
  static Answer AnswerOf(PageObserver& observer);
  // Once the statistics settle that the page is complex, the observer
  // ends the walk it watches by throwing a WalkStopped (deliberately no
  // std::exception, so that the walk's own per-element error handling
  // lets it pass): the rest of that walk's writing would be thrown away.
  // A walk that caught it all the same goes on as before. StoppedOf
  // tells whether the observer threw it.
  struct WalkStopped {};
  static bool StoppedOf(const PageObserver& observer) noexcept;

  const Statistics& GetStatistics() const noexcept { return m_stats; }
  // The decision list of the last processing call: per page up to the last
  // one checked, 0 (left as it was) or 1 (replaced); a page that was not
  // checked or not replaced reads 0.
  const std::vector<Byte>& GetDecisions() const noexcept { return m_decisions; }
  // The three thresholds: second fraction, first fraction, pixels.
  void GetThresholds(double& t1, double& t2, double& t3) const noexcept {
    t1 = m_second_fraction;
    t2 = m_first_fraction;
    t3 = m_pixel_threshold;
  }
  UInt32 GetRuleFlags() const noexcept { return m_rules; }
  Int32 GetOverprint() const noexcept { return m_overprint_mode; }
  bool GetTextSwitch() const noexcept { return m_invisible_text; }
  bool GetDocumentPass() const noexcept { return m_final_pass; }
  const RasterSettings& GetRasterSettings() const noexcept { return m_raster; }
  // The verdicts of the last analysed page (one per numbered element).
  std::vector<Byte> GetVerdicts() const {
    return m_verdicts ? std::vector<Byte>(m_verdicts.get(), m_verdicts.get() + m_verdict_count) : std::vector<Byte>();
  }
  // Pages whose rewrite failed in the last processing call, with the reason
  // (they are left as they were).
  const std::vector<std::pair<Int32, std::string>>& GetFailures() const noexcept { return m_failures; }
  // The diagnostics of the last flattened page: (rectangle, verdict), the
  // analysis box with verdict 0.
  const std::vector<std::pair<Common::Rect, Byte>>& GetDiagnostics() const noexcept { return m_diagnostic_boxes; }
  // Background images placed on the last flattened page: (image, rectangle).
  const std::vector<std::pair<SDF::Obj*, Common::Rect>>& GetLastImages() const noexcept { return m_last_images; }
  // Every Flate background strip made so far: data this flattener deflated
  // itself from whole rows, each with its PNG filter byte.
  const std::set<SDF::Obj*>& GetRowFilteredImages() const noexcept { return m_row_filtered; }
  // Every reduced copy made so far, by the strip it stands for: a form that
  // drawn in the strip's place shows an unfiltered 8-bit DeviceRGB image of
  // the strip reduced by a whole factor, in register with its pixels; or,
  // unreduced, an unfiltered 8-bit DeviceRGB image with the strip's pixels.
  const std::map<SDF::Obj*, SDF::Obj*>& GetReducedImages() const noexcept { return m_reduced; }

  // The page box: crop box clipped to the media box.
  static Common::Rect PageBox(const Page& page);
  // Bytes an image's samples take: w × h × bpc × components / 8, saturated;
  // 0 for non-positive or non-finite figures.
  static UInt64 ImageCost(double width, double height, double bpc, double components);
  // The resampled estimate of an image's cost (image-estimate switch).
  UInt64 EstimatedImageCost(Int32 w, Int32 h, Int32 bpc, Int32 components, bool mask, double scale) const;

 private:
  struct ScanState;
  class TextAnalysis;

  void StartProcessing();
  // Fills the decision list: the page `only` gets its check, every page
  // before it 0; `only` 0 checks every page the tree holds.
  void CheckPages(Int32 only);
  bool ProcessNextPage();
  // The diagnostics annotations on a replaced page.
  void AddDiagnostics(Page& page);
  // Drops the display list the cache holds for a replaced page.
  void DropCachedPage(SDF::Obj* page_obj);
  // The walk of the page check over one level of the reader; it returns
  // early, at every level, once the page's answer is known to be yes.
  void ScanComplexity(ScanState& s, UInt32 depth);
  // Whether the statistics gathered so far already make the page's answer
  // yes: every test that makes it so only grows as the walk goes on.
  bool AnswerIsFinal() const noexcept;
  // Whether memory for the verdicts of `numbered` elements can be had;
  // when not, that is reported for the page.
  static bool VerdictsFit(SDF::Obj* page_obj, UInt32 numbered);
  // Sizes the verdict table for `numbered` elements (at least the minimum)
  // and clears the entries the last page used.
  void SizeVerdicts(UInt32 numbered);
  // What the page check counts of one element; on its own walk it enters
  // the element's form or pattern, observing another walk it does not.
  void ScanElement(ScanState& s, Element& e, UInt32 depth);
  // The verdict of the check from the statistics of a finished walk.
  bool VerdictFromStatistics(const Common::Rect& box) const;
  // Whether the page's cost as vector content passes the cost of its
  // background of pw x ph pixels.
  bool CostPassesBackground(UInt32 pw, UInt32 ph) const;
  void ScanImage(ScanState& s, Element& e);
  void ScanPattern(ScanState& s, GState& gs, bool fill, UInt32 depth);

  // Replaces the page; false when nothing had to go into a background.
  bool RewritePage(Page& page);
  // The geometric text analysis: verdicts of the text elements; true when
  // a pixel-level look is needed, with its area in `area`.
  bool AnalyseText(const Page& page, const Common::Rect& page_box, Common::Rect& area);
  // The rasterizer's pixel-level verdicts over `box` (the one call site).
  void RunAnalysisRender(const Page& page, const Common::Rect& page_box, const Common::Rect& box);
  void ApplyOverrides();
  // Union of everything drawn into the background; false when nothing is.
  bool DrawnArea(const Page& page, Common::Rect& area);
  // The samples of a strip's unreduced copy from its BGRA rows (m_same_rows
  // set for them), run-length encoded when `runs` comes back true.
  std::vector<Byte> FullCopySamples(const Byte* first_row, UInt32 pw, UInt32 rows, bool& runs);
  // `rotation` is the page's rotation code (Page::Rotate) taken off for the
  // rewrite; it matters only with the rotation swap.
  std::vector<std::pair<SDF::Obj*, Common::Rect>> RenderBackground(const Page& page, const Common::Rect& area,
                                                                   Int32 rotation);
  // Whether the background of a page of that rotation code is rendered turned.
  bool SwapsBackground(Int32 rotation) const noexcept;
  // The band filter of the page-space rows [y1, y2]: skip table and stop.
  UInt32 BandFilter(double y1, double y2, std::vector<Byte>& skip) const;
  // The kept content of the old page into `writer` (after the images).
  void WriteKeptContent(const Page& old_page, ElementWriter& writer);
  void WriteLevel(FlattenPageReader& reader, ElementWriter& writer, bool all_invisible, UInt32 depth);
  void WriteTextCopy(ElementWriter& writer, Element& text, bool invisible);
  // The state kept content is written with: no soft mask, blend mode
  // Normal, no overprint (mode 0), no stroke adjustment, and unless colour
  // conversion is off, fill and stroke colours in DeviceRGB (DeviceRGB ones
  // converted too while the page asks for it).
  void NormaliseForOutput(GState& gs) const;
  SDF::Obj* RewriteForm(FlattenPageReader& reader, Element& form, bool all_invisible, UInt32 depth);

  PDFDoc m_doc;
  std::unique_ptr<OCG::Context> m_oc;
  std::unique_ptr<IOCContext> m_oc_eval;
  std::unique_ptr<BuiltInRasterizer> m_rasterizer;
  std::unique_ptr<FlattenPageReader> m_reader;

  std::vector<Byte> m_decisions;
  // The verdict table: m_verdict_size entries, zeroed by the system when
  // first touched (most of the table never is). The entries in use for the
  // current page are its numbered elements (at least one); nothing past them
  // is written, so that the next page clears only these and the table keeps
  // its storage.
  struct FreeBytes {
    void operator()(Byte* p) const noexcept { std::free(p); }
  };
  std::unique_ptr<Byte[], FreeBytes> m_verdicts;
  size_t m_verdict_size = 0;
  UInt32 m_verdict_count = 0;
  // The analysis bitmap, kept between pages and never zero-filled here:
  // the analysis render clears it itself.
  ScratchBytes m_analysis_bitmap;
  // The background renders' band buffer (Flate strips are packed over it),
  // the rows of a strip made apart from it and two rows of pixels for the
  // packing, all kept between bands, pages and processing calls (one call
  // per selected page) until the flattener goes.
  PaperBuffer m_paper;
  ScratchBytes m_strip_rows;
  ScratchBytes m_row_copies;
  ScratchBytes m_run_row;  // one row's runs for the unreduced copies
  // Per row of the strip being made: whether its filtered row is blank.
  std::vector<Byte> m_blank_rows;
  // Per row of a strip: whether its pixels equal the row above's.
  std::vector<Byte> m_same_rows;
  // Numbered elements of each checked page, by page object number. The
  // check ends its walk once its answer cannot change; the count it has
  // then is a lower bound, and the rewrite's first full walk gives the
  // number.
  struct ElementCount {
    UInt32 numbered = 0;
    bool complete = true;
  };
  std::map<UInt32, ElementCount> m_element_counts;
  Statistics m_stats;
  std::set<SDF::Obj*> m_patterns_seen;
  bool m_group_seen = false;
  Int64 m_element_counter = -1;
  bool m_processing_started = false;

  double m_first_fraction = 0.1;
  double m_pixel_threshold = 150;
  double m_second_fraction = 0.15;
  UInt32 m_rules = 0;
  Int32 m_overprint_mode = 0;
  bool m_overprint = false;
  bool m_invisible_text = false;
  bool m_final_pass = true;
  bool m_image_estimate = false;
  bool m_analysis = true;
  RasterSettings m_raster;
  bool m_diagnostics = false;
  std::vector<std::pair<Common::Rect, Byte>> m_diagnostic_boxes;
  std::string m_compression = "Flate";
  UInt64 m_band_pixels = kBandPixels;
  UInt32 m_reduced_pixels = 0;
  std::map<SDF::Obj*, SDF::Obj*> m_reduced;
  UInt64 m_full_copy_bytes = 0;
  struct FullCopy {
    SDF::Obj* strip;
    std::vector<Byte> samples;
    UInt32 width, rows;
    bool runs;  // the samples are run-length encoded
  };
  std::vector<FullCopy> m_full_copies;
  bool m_band_index = true;
  bool m_compress_content = true;
  bool m_check_through_cache = true;
  std::shared_ptr<SDF::DecodedContentStash> m_content_stash;
  bool m_keep_color_spaces = false;
  bool m_rotation_swap = false;
  // Set per rewritten page from the new page's group colour space.
  bool m_convert_rgb = false;
  // The page-level elements the drawn-area walk met that paint: number,
  // the number after the element's last (its form's content included),
  // vertical extent in page space, and whether a band may pass it over.
  struct BandEntry {
    UInt32 index = 0;
    UInt32 end = 0;
    double y1 = 0, y2 = 0;
    bool cullable = false;
  };
  std::vector<BandEntry> m_band_entries;
  // What a walk of the page noted of its page-level elements for the drawn
  // area, the band entries and the opaque first rectangle, before the
  // verdicts are final: the text analysis's walk notes them so that the
  // drawn area needs no walk of its own; settled against the verdicts the
  // background render goes by.
  class DrawnNotes {
   public:
    // With `defer_font_boxes` the box of a text element's font (which its
    // reach in the bands needs) is made only when the element is drawn.
    void Reset(const Common::Rect& page_box, bool defer_font_boxes);
    // The page-level element `index` the walk met; `box` (normalised) when
    // `has_box`, looked at only for elements that paint.
    void Note(Element& e, UInt32 index, bool has_box, const Common::Rect& box);
    // The same, the box asked of the element when it paints.
    void Note(Element& e, UInt32 index);
    // The walk ended after `total` numbered elements.
    void Finish(UInt32 total);
    bool Finished() const noexcept { return m_finished; }
    // Whether the element (of `type`) paints in the drawn area's sense.
    static bool Paints(Element& e, Int32 type);
    // The drawn area of the elements not hidden by `verdicts` (the first
    // `length` entries; later ones count as 0), the band entries and the
    // opaque first rectangle into `f`, the notes then given up; false
    // (the notes kept) when they cannot tell which element is drawn first.
    bool Settle(Flattener& f, const Byte* verdicts, UInt32 length, bool& any, Common::Rect& area);

   private:
    // A band entry's figures and the element's box on the page; for text
    // whose reach past its box waits for its font's box, where that waits.
    struct Painted {
      static constexpr UInt32 kNoText = 0xFFFFFFFFu;
      UInt32 index = 0, end = 0;
      double y1 = 0, y2 = 0;
      Common::Rect box;
      UInt32 text = kNoText;
      bool cullable = false;
      bool on_page = false;
    };
    struct PendingReach {
      TextBandReach reach;
      SDF::Obj* font = nullptr;
    };
    // The page-level elements other than group begins in order, up to the
    // first whose verdict can only leave it drawn.
    struct Lead {
      UInt32 index = 0;
      bool cover = false;
      Common::Rect rect;
    };
    static constexpr size_t kMaxLeads = 64;
    static constexpr size_t kKeptNoteBytes = size_t{1} << 20;
    Common::Rect m_page;
    std::vector<Painted> m_painted;
    std::vector<Lead> m_leads;
    bool m_leads_done = false;
    bool m_leads_whole = false;  // the leads are all the page's elements
    bool m_defer_font_boxes = false;
    std::vector<PendingReach> m_reaches;
    // The fonts of noted text and the boxes made of them, by font object.
    std::map<SDF::Obj*, Font> m_fonts;
    std::unordered_map<SDF::Obj*, Common::Rect> m_font_boxes;
    bool m_open = false;
    bool m_finished = false;
    UInt32 m_total = 0;
  };
  DrawnNotes m_drawn_notes;
  bool m_drawn_from_analysis = true;
  // The page-space rectangle the first thing drawn covers opaquely (the
  // bands need no paper there), when there is one.
  bool m_has_cover = false;
  Common::Rect m_cover;
  UInt32 m_band_total = 0;
  Int32 m_compression_quality = -1;

  // The override lists of the text analysis.
  std::vector<UInt32> m_override_invisible, m_override_outside, m_override_groups, m_override_transparent;
  // Text the text analysis kept without asking the analysis render to look
  // at it: the render's judgement of it is only the analysed area's edge.
  std::vector<UInt32> m_kept_unlooked;
  // Ink boxes of text runs for the text analysis, measured once per glyph
  // of each font for the flattener's life.
  std::unique_ptr<GlyphBboxCache> m_glyph_cache;
  std::unique_ptr<GlyphBoxes> m_glyph_boxes;

  SDF::Obj* mp_group = nullptr;  // the transparency group of flattened pages
  // Rewritten forms by (source form, verdicts of its elements), and the
  // number of numbered elements of each source form.
  std::map<SDF::ByteStrKey, SDF::Obj*, SDF::ByteStrKeyLess> m_form_cache;
  std::map<SDF::Obj*, UInt32> m_form_counts;
  std::set<SDF::Obj*> m_forms_writing;
  std::vector<std::pair<SDF::Obj*, Common::Rect>> m_last_images;
  std::set<SDF::Obj*> m_row_filtered;
  std::vector<std::pair<Int32, std::string>> m_failures;
};

}  // namespace PDF
}  // namespace zel
