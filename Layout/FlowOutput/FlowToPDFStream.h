// The PDF content writer of the flow engine: a content handler that turns
// laid-out paths, drawing state, clips, transforms and glyph runs into
// PDF content through an element builder and an element writer.
//
// Three modes, fixed at construction:
// - stream mode: BeginPage begins a new content stream of the document;
//   EndPage ends it and keeps the stream as the result;
// - bound mode: the caller has begun the writer; pages only set geometry;
// - page mode (the page-writer constructor): each BeginPage makes a PDF page
//   that EndPage appends to the document's page tree.
//
// Coordinates arrive in 1/40 pt relative to the current point, y down; the
// writer keeps PDF points, y up, starting each page at its top-left corner.
// Paths close with h whenever ClosePath arrives and fill by the winding
// rule set (f/W for non-zero, f*/W* for even-odd). BeginPage and EndPage
// take the document's write lock by bounded polling and throw
// PDF::InterruptedException when it cannot be had.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Common/AlignedBufferStorage.h"
#include "Common/Matrix2D.h"
#include "Common/StringRef.h"
#include "Layout/FlowDocument/ContentStreamTypes.h"
#include "Layout/FlowDocument/Gradient.h"
#include "Layout/FlowDocument/ImageSource.h"
#include "Layout/Util/SerialCounter.h"
#include "PDF/Font.h"
#include "PDF/PDFDoc.h"
#include "PDF/Struct/FlowStructElement.h"

namespace zel {
namespace Filters {
class iDataProvider;
}
namespace SDF {
class Obj;
}
namespace Layout {
class StructureNode;
}
namespace PDF {

class ClippingPath;
class Element;
class ElementBuilder;
class ElementWriter;

// A structure marker "<<" [flag] kind [":" id [":" name]] ">>" [tail], with
// blanks trimmed; flags "*" 1, "&" 2, "#" 4 (anchor), "@" 8.
struct StructureMarker {
  Int32 flags = 0;
  std::string kind, id, name, tail;
};
StructureMarker ParseStructureMarker(StringRef text);

// The node a marker's structure element is made from: the kind as tag, the
// name as alternate text (none for paragraphs and headings, whose name is a
// serial), the tail as attribute text.
Struct::FlowStructNode FlowNodeOfMarker(const StructureMarker& marker);

// The turn an image record asks for, about the centre of the image's box
// (points, y up): its three-axis turn, its turn in degrees (clockwise on the
// page, one turn around zero) and its flips, the flips applied first.
Common::Matrix2D ImageTurnMatrix(const Layout::ImageRecord& record);

class FlowToPDFStream : public Layout::NullContentStream {
 public:
  // Units: points per layout unit.
  static constexpr double kUnit = 0.025;
  // The page of a MoveRelative that arrives outside a page in page mode.
  static constexpr Int32 kDefaultPageWidth = 24480;
  static constexpr Int32 kDefaultPageHeight = 31680;

  // Stream mode (bound false) or bound mode (bound true) over the caller's
  // writer, which must outlive the handler. `writer_option` non-zero
  // compresses streams begun in stream mode.
  FlowToPDFStream(const PDFDoc& doc, ElementWriter& writer, Int32 writer_option, bool bound);
  // Page mode: the handler owns its writer and makes the pages itself.
  struct PageModeTag {};
  FlowToPDFStream(const PDFDoc& doc, PageModeTag);
  ~FlowToPDFStream() override;
  FlowToPDFStream(const FlowToPDFStream&) = delete;
  FlowToPDFStream& operator=(const FlowToPDFStream&) = delete;

  void MoveRelative(Int32 dx, Int32 dy) override;
  void LineRelative(Int32 dx, Int32 dy) override;
  void CurveRelative(const Layout::CurveRecord& curve) override;
  void QuadCurveRelative(const Layout::QuadCurveRecord& curve) override;
  void ArcRelative(const Layout::ArcRecord& arc) override;
  void Rect(Int32 x, Int32 y, Int32 w, Int32 h) override;
  void ClosePath() override;
  void SetLineWidth(Int32 width) override;
  void SetStrokeGradient(const Layout::Gradient& gradient) override;
  void SetStrokeColor(UInt32 argb) override;
  void SetFillColor(UInt32 argb) override;
  void SetFillGradient(const Layout::Gradient& gradient) override;
  void SetLineStartCap(Int32 cap) override;
  void SetLineEndCap(Int32 cap) override;
  void SetLineJoin(Int32 join) override;
  void SetMiterLimit(double limit) override;
  void SetDashPattern(const Layout::DashPattern& pattern) override;
  void SetWindingRule(Int32 rule) override;
  void SetBlendMode(Int32 blend) override;
  void OnTextSignal(Layout::TextView text) override;
  void BeginStructure(Layout::TextView marker) override;
  void EndStructure(Layout::TextView marker) override;
  void SetTextState(const Layout::TextStateRecord& state) override;
  void SetFont(const Layout::FontDescription& font, const Int32 (&metrics)[3], const void* font_object) override;
  void ShowGlyphs(const Layout::GlyphRunView& run) override;
  void OnImage(const Layout::ImageRecord& image) override;
  void BeginPage(Int32 width, Int32 height) override;
  void EndPage() override;
  void BeginDocument() override;
  void EndDocument() override;
  void PushClipPath(Layout::ElementListView path) override;
  void PushNamedClip(Layout::TextView name, Layout::ElementListView path) override;
  void PopClip(Layout::TextView name) override;
  void BeginTransform(Layout::TextView name, const double (&matrix)[6]) override;
  void EndTransform(Layout::TextView name) override;
  // Kind 2: a placed box, added to the named box of the innermost open
  // marker. Kind 16: the box of the commented text named by the last
  // "{{comment_bb}}" signal. Other kinds are not drawn.
  void OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) override;

  // The content stream finished by the last EndPage in stream mode.
  SDF::Obj* GetResult() const noexcept { return mp_result; }
  UInt32 PagesBegun() const noexcept { return m_pages_begun; }
  UInt32 CurrentPageNumber() const noexcept { return m_page_number; }
  double CurrentX() const noexcept { return m_x; }
  double CurrentY() const noexcept { return m_y; }
  // Where images named by a path (not carried as bytes) may be read from:
  // a relative path below this folder only, never an absolute path, "..",
  // or a link out of it. Empty (the default) reads no file at all.
  void SetImageBaseFolder(std::string folder) {
    m_image_base = std::move(folder);
    m_image_folder.reset();
  }
  // EMF and WMF pictures become forms through this converter, by default
  // the library's metafile converter (the current page, in page mode, gets
  // its transparency group). It answers a form XObject drawing the picture
  // into the unit square, or null; an empty one skips metafiles.
  using MetafileConverter = std::function<SDF::Obj*(SDF::SDFDoc& doc, const Byte* data, UInt32 size, bool wmf)>;
  void SetMetafileConverter(MetafileConverter converter) { m_metafiles = std::move(converter); }
  // Images dropped: unreadable, unconvertible or refused paths.
  UInt32 SkippedImages() const noexcept { return m_skipped_images; }
  // Why images were dropped, where the converter told (SVG without a
  // usable size, unreadable SVG, ...), one text per skipped image.
  const std::vector<std::string>& ImageMessages() const noexcept { return m_image_messages; }
  UInt32 ImageObjects() const noexcept { return static_cast<UInt32>(m_images.size()); }

  // Links whose target is neither a known anchor nor an http, https or
  // mailto address are dropped and counted here.
  UInt32 DroppedLinks() const noexcept { return m_dropped_links; }
  // Whether EndPage writes the producer text into a one-page document's
  // information dictionary; on unless the caller turns it off (a caller
  // writing into a document it did not make keeps that document's entry).
  void SetWriteProducer(bool on) noexcept { m_write_producer = on; }
  std::string ProducerText() const;

  // The page list: the object of page `number` (1-based; 0 names the first
  // page too), recorded each time a page begins. Missing numbers below it
  // get null entries; other entries are left alone. The list never shrinks.
  void SetPageObject(UInt32 number, SDF::Obj* page);
  SDF::Obj* PageListEntry(UInt32 number) const noexcept;
  UInt32 PageListCount() const noexcept { return m_page_list.Size(); }
  UInt32 PageListCapacity() const noexcept { return m_page_list.Capacity(); }

  // The structure element that a table, row or cell of the page being
  // written continues, or null: a table by its name in the table map of
  // the pages before; a row named n when it is the parent's last kid n; a
  // cell "[c,r]" by its column c among the parent's kids. A row or cell
  // kid must be a dictionary whose /Type, when present, is /StructElem.
  // `row_tail` is the text after the row's marker: the row's spacer
  // columns, which have no cell element, are passed over in the count.
  SDF::Obj* FindContinuedStructElement(StringRef tag, StringRef name, SDF::Obj* parent,
                                       StringRef row_tail = StringRef()) const;
  // Tables whose elements were written on the last page, by name.
  const std::map<std::string, SDF::Obj*>& TableMap() const noexcept { return m_tables; }

  // Page-count placeholders drawn so far ("{{NumberOfPages" signals): each
  // form shows its text until EndDocument writes the pages begun plus the
  // placeholder's offset into it.
  struct PageCountPlaceholder {
    SDF::Obj* form = nullptr;
    Font font;
    std::string request;  // the font request's description
    double font_size = 0;
    std::string text;
    Int32 offset = 0;
  };
  const std::vector<PageCountPlaceholder>& Placeholders() const noexcept { return m_placeholders; }

  // Attempts of 10 ms at the document's write lock before giving up.
  void SetLockAttempts(UInt32 attempts) noexcept { m_lock_attempts = attempts == 0 ? 1 : attempts; }

  // The box that the lines drawn inside a structure marker cover, by the
  // marker's text (1/40 pt, y from the page top); a marker closed while
  // inside another adds its box to the enclosing one. Kept across pages.
  struct NamedBox {
    Int32 x = 0, y = 0, w = 0, h = 0;
    Int32 count = 0;  // points and boxes added
    void AddPoint(Int32 px, Int32 py) noexcept;
    void AddBox(const NamedBox& b) noexcept;
  };
  const NamedBox* FindNamedBox(StringRef marker) const;
  // The open markers, innermost last; a page end in page mode closes them.
  const std::vector<std::string>& OpenMarkers() const noexcept { return m_box_stack; }

 private:
  struct FontEntry;
  // What the writer keeps beside a structure node: whether content was drawn
  // inside it (marked or as an artifact), and what its structure element is
  // made from (tag, alternate text, attributes); link records point at it.
  struct StructState {
    bool drawn = false;
    Struct::FlowStructNode record;
  };
  struct Anchor {
    UInt32 page = 0;
    Int32 level = 0;
    std::string title;
    double x = 0, y = 0;
    bool other = false;
  };
  struct LinkArea {
    std::string target;
    double x = 0, y = 0, w = 0, h = 0;
    Int32 ref = 0;
    UInt32 page = 0;
  };
  class DocWriteLock;
  struct CommentState;
  // The writer's side of the end-of-page structure step.
  class PageStructure;
  friend class PageStructure;
  static constexpr Int32 kNoCommentBox = 0x7FFFFFFF;
  static constexpr std::size_t kMaxCommentsPerThread = 178956800;

  // Paths.
  void EnsurePath();
  void PaintPath();
  void CloseText();
  void PathTo(double x, double y);
  Element* PathElement();
  void WritePathClip(Layout::ElementListView path, std::string name, bool replaceable);
  void WriteSave();
  // Saves the state and writes `m` as a transformation, kept for the
  // writer's own transform tracking.
  void WriteSavedTransform(const Common::Matrix2D& m);
  void WriteRestore();
  void Init();
  void StartPage(Int32 width, Int32 height);
  // All the bytes of an image named by its path: from its provider, else
  // from a file below the image folder; false when there are none.
  bool ReadImageBytes(const Layout::ImageRecord& r, std::string& bytes);
  // `page`: the page of a multi-page image to take (-1 the first).
  SDF::Obj* ImageObject(const Layout::ImageRecord& image, const std::string& key, const Byte* data, UInt32 size,
                        Int32 page = -1);

  // Structure and links.
  Layout::StructureNode* CurrentElement() const noexcept;
  StructState& State(const Layout::StructureNode& node);
  // Opens tagged content for a path, text object or image; false when no
  // element is current.
  bool BeginMarked(const char* tag);
  void EndMarked();
  void WriteStructure();
  // At the end of a page: the places no detached element filled are
  // destroyed; detached elements no marker attached take the place where
  // they were drawn.
  void ResolveDetachedStructure() noexcept;
  // A link area was recorded: the innermost open Link node owns it.
  void RecordLinkOfOpenNode();
  void WriteLinks();
  bool WriteLink(const LinkArea& link);
  SDF::Obj* PageObject(UInt32 number) const;
  void WriteOutline();

  // Document signals and comments.
  void ApplyMetadata(StringRef json);
  void FileComment(StringRef json);
  void SetPendingCommentBox(StringRef number);
  CommentState& Comments();
  // The page's comments as XFDF merged into the document; the boxes go.
  void WriteCommentsXFDF();

  // Text.
  FontEntry* FindFont(const void* face);
  FontEntry* FindRequestFont(const FontSupport::FontRequest& request, const char* suffix = "no_face");
  FontEntry* FindBoxFontReplacement(const FontSupport::FontRequest& request);
  void WriteCharacterRun(const Layout::GlyphEntry* entries, UInt32 count);
  void NoteGlyphText(FontEntry& entry, UInt32 glyph, const std::string& text);
  void WriteGlyphRun(const Layout::GlyphEntry* entries, UInt32 count);
  void DrawPlaceholder();
  void WritePlaceholderForm(PageCountPlaceholder& p);
  void OpenText();
  void ApplyTextColours(Element* e);

  PDFDoc m_doc;
  std::unique_ptr<ElementWriter> m_own_writer;
  ElementWriter* mp_writer;
  std::unique_ptr<ElementBuilder> m_builder;
  std::unique_ptr<ElementBuilder> m_groups;
  Int32 m_writer_option;
  bool m_bound;
  bool m_page_mode;
  // The writer is an ElementWriter itself, not a kind that overrides it.
  bool m_plain_writer = false;

  SDF::Obj* mp_result = nullptr;
  SDF::Obj* mp_page = nullptr;
  SDF::Obj* mp_group = nullptr;
  double m_x = 0, m_y = 0;
  double m_page_width = 0, m_page_height = 0;
  UInt32 m_pages_begun = 0;
  UInt32 m_page_number = 0;
  bool m_in_page = false;
  UInt32 m_lock_attempts = 200;

  // Path state.
  bool m_path_open = false;
  bool m_close_pending = false;
  double m_start_x = 0, m_start_y = 0;
  double m_line_width = 0;
  UInt32 m_stroke_color = 0x77777777u;
  UInt32 m_fill_color = 0;
  double m_miter_limit = 0;
  Int32 m_blend = 1;
  Int32 m_cap = 0;
  Int32 m_join = 1;
  Int32 m_winding = 2;
  std::vector<double> m_dashes;
  bool m_fill_gradient = false;
  bool m_stroke_gradient = false;
  std::unique_ptr<Layout::Gradient> m_fill_gradient_record, m_stroke_gradient_record;
  double m_gradient_x = 0, m_gradient_y = 0;
  SDF::Obj* mp_fill_pattern = nullptr;
  SDF::Obj* mp_stroke_pattern = nullptr;

  // Clips: the replaceable one and the named stack (a clip that wrote no
  // path wrote no q either); the named transforms' depth.
  std::unique_ptr<ClippingPath> m_replaceable;
  std::vector<std::unique_ptr<ClippingPath>> m_clips;
  UInt32 m_open_groups = 0;
  // The transforms written into the content since the page began, each
  // combined with those around it: tiling patterns are placed in the
  // page's own space and need them.
  std::vector<Common::Matrix2D> m_ctm_stack;
  Common::Matrix2D CurrentTransform() const noexcept {
    return m_ctm_stack.empty() ? Common::Matrix2D() : m_ctm_stack.back();
  }
  void PushTransform(const Common::Matrix2D& m) {
    Common::Matrix2D combined = CurrentTransform();
    combined.Concat(m);
    m_ctm_stack.push_back(combined);
  }
  void PopTransform() noexcept {
    if (!m_ctm_stack.empty()) m_ctm_stack.pop_back();
  }
  // Draws a repeated image as one rectangle filled with a tiling pattern of
  // one cell (two across or down where the repeat mirrors). With
  // `full_image` (the full image of a cropped copy, in units of the copy)
  // each copy is that image clipped to its square.
  void WriteTiledImage(SDF::Obj* xobject, const Layout::ImageRecord& r, const Common::Matrix2D& image_matrix,
                       const Common::Matrix2D* full_image, double opacity, Int32 blend);

  // Text state.
  bool m_text_open = false;
  double m_font_size = 0;
  double m_stretch = 1.0;
  Int32 m_letter_spacing = 0;
  UInt32 m_text_fill = 0xFF000000u;
  UInt32 m_text_stroke = 0xFF000000u;
  double m_text_stroke_width = 0;
  Int32 m_direction = 2;
  FontEntry* mp_font = nullptr;
  std::map<std::string, std::unique_ptr<FontEntry>> m_fonts;
  bool m_synthetic_bold = false;
  std::map<std::string, SDF::Obj*> m_images;
  std::unique_ptr<ElementBuilder> m_marks;
  // The structure tree: node type the marker's kind, attributes its id,
  // marker its name, extra its tail, content ids the marked-content numbers.
  std::unique_ptr<Layout::StructureNode> m_struct_root;
  std::vector<Layout::StructureNode*> m_open;
  // Elements of detached markers ("*") kept aside until an attaching
  // marker ("&") of the same key takes them, and the places attaching
  // markers left for detached elements still to come, by marker key.
  struct UnresolvedPlace {
    Layout::StructureNode* parent = nullptr;
    Layout::StructureNode* node = nullptr;
  };
  // A detached element with the empty child of `parent` that it becomes
  // at the end of the page when nothing attached it.
  struct DetachedElement {
    std::unique_ptr<Layout::StructureNode> node;
    Layout::StructureNode* parent = nullptr;
    Layout::StructureNode* slot = nullptr;
  };
  std::map<std::string, DetachedElement> m_detached;
  // Named boxes: the markers open, the box of each marker text, the box
  // of the innermost open marker (null when none is open).
  std::vector<std::string> m_box_stack;
  std::unordered_map<std::string, NamedBox> m_named_boxes;
  NamedBox* mp_current_box = nullptr;
  void OpenNamedBox(const std::string& marker);
  void CloseNamedBox();
  void AddPointToNamedBox(double x, double y) noexcept;
  std::map<std::string, UnresolvedPlace> m_unresolved_places;
  std::map<UInt32, StructState> m_struct_states;  // by owner key
  Layout::SerialCounter m_struct_keys{1};
  // The document and link records the structure elements are made with.
  Struct::FlowStructWriter m_struct_writer;
  Layout::SerialCounter m_mcids;  // marked-content numbers of the page
  bool m_text_marked = false;
  SDF::Obj* mp_struct_document = nullptr;
  std::map<Int32, Anchor> m_anchors;
  Int32 m_last_anchor = 0;
  bool m_link_active = false;
  std::string m_link_target;
  Int32 m_link_ref = 0;
  double m_link_height = 12, m_link_depth = 3;
  std::vector<LinkArea> m_links;
  std::map<Int32, std::vector<LinkArea>> m_pending_links;
  AlignedBufferStorage<SDF::Obj*> m_page_list;
  std::map<std::string, SDF::Obj*> m_tables;
  UInt32 m_dropped_links = 0;
  bool m_write_producer = true;
  std::string m_engine_version, m_language;
  std::string m_image_base;
  // Opens the names of images below `m_image_base`, made on first use.
  std::unique_ptr<Layout::BoundedFolderProvider> m_image_folder;
  std::string m_image_link;
  MetafileConverter m_metafiles;
  UInt32 m_skipped_images = 0;
  std::vector<std::string> m_image_messages;
  double m_skew = 0;
  FontSupport::FontRequest m_request;
  bool m_placeholder_pending = false;
  std::string m_placeholder_text;
  Int32 m_placeholder_offset = 0;
  std::vector<PageCountPlaceholder> m_placeholders;
  std::unique_ptr<CommentState> m_comments;
  // Codes of the glyph string being gathered, kept to spare allocations.
  std::vector<Byte> m_glyph_codes;
  // Where the last glyph run left the text point (page space) and the
  // text matrix it was written in; the next run on its baseline goes on
  // from there.
  struct TextPoint {
    bool valid = false;
    double x = 0, y = 0;
    double matrix[4] = {1, 0, 0, 1};
  } m_text_point;
};

}  // namespace PDF
}  // namespace zel
