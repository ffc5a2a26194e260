// Everything the SVG converter keeps for one document: the settings copied
// from the tool's options, the output folder and file-name prefix, the body
// and style buffers with the one writer that all SVG text goes through, the
// page and thumbnail tables read by the XML wrapper, the id counters, and
// the shared number formatting of transform attributes.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "Common/UString.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "PDF/ElementReader.h"
#include "PDF/ElementWalker.h"
#include "PDF/OCG/Context.h"
#include "PDF/Page.h"
#include "converter/FontResource.h"
#include "converter/GroupStack.h"
#include "converter/PageEntry.h"
#include "converter/StyleRecord.h"
#include "converter/XmlText.h"

namespace zel {
namespace SDF {
class DecodedContentStash;
class Obj;
class SDFDoc;
}
namespace PDF {
class PDFDraw;
}
namespace dravik {

// Receives the converter's error texts with the user pointer it was given.
using StateMessageFn = void (*)(const char* text, void* user);

// What the page writer starts afresh for every page: the counters of the
// ids written into it, the open group levels, the style records and the
// page's class maps and images.
struct PageState {
  Int32 image_counter = 0;
  // "q", "xfrm" and "frm" groups share one counter.
  Int32 group_counter = 0;
  Int32 clip_counter = 0;
  Int32 pattern_counter = 0;
  // Tiling pattern cells written on the page (see kMaxPatternCellsPerPage).
  Int32 pattern_cells = 0;
  GroupStack groups;
  StyleClassMap fill_classes;
  StyleClassMap stroke_classes;
  StyleClassMap text_classes;
  // Images of the page by object: the id they were written under.
  std::map<SDF::Obj*, std::string> images;
  // One style record per saved graphics-state level; the current style is
  // the top record (null before the page's first record).
  std::vector<std::unique_ptr<StyleRecord>> style_stack;
  StyleRecord* current_style = nullptr;
  // Records popped from the stack, kept with their storage for the next push.
  std::vector<std::unique_ptr<StyleRecord>> spare_styles;
};

class ConverterState {
 private:
  // Holds the appearances generated for widgets that have none. Declared
  // first so that it goes last: the reader and the font and image tables
  // may still refer to its objects until the state ends.
  std::unique_ptr<SDF::SDFDoc> mp_generated_doc;

 public:
  static constexpr UInt32 kScratchBytes = 8000;
  static constexpr UInt64 kBodyBufferBytes = 4096;
  static constexpr UInt64 kStyleBufferBytes = 2048;

  // The argument is not used; it keeps the shape of the tool's call.
  explicit ConverterState(Int32 unused = 0);
  ~ConverterState();
  ConverterState(const ConverterState&) = delete;
  ConverterState& operator=(const ConverterState&) = delete;

  // The document generated appearances go into, made on first use.
  SDF::SDFDoc& GeneratedAppearanceDoc();

  // Starts a document: stores the folder and prefix, empties the page,
  // thumbnail and image-file tables and makes fresh body and style buffers.
  void SetOutput(const UString& folder, const UString& prefix);
  // The same with the folder and prefix as the bytes of file names, kept
  // as they are whether UTF-8 or not.
  void SetOutput(const std::string& folder, const std::string& prefix);

  // As text; a name that is not UTF-8 shows one character per byte.
  const UString& GetOutputFolder() const noexcept { return m_output_folder; }
  const UString& GetPrefix() const noexcept { return m_prefix; }
  // The prefix as the bytes that start every file name.
  const std::string& GetPrefixBytes() const noexcept { return m_prefix_bytes; }
  // Output folder, "/", then `file_name` (bytes); the folder part is worked
  // out once per document.
  std::string OutputPath(const std::string& file_name) const { return m_folder_slash + file_name; }

  // Records a written file by its name as a URL (FileNameUrl); an entry
  // already there for the page stays.
  void RecordPage(Int32 index, const std::string& url_file_name, double width, double height);
  void RecordThumbnail(Int32 index, const std::string& url_file_name, double width, double height);
  const PageTable& GetPageTable() const noexcept { return m_page_table; }
  const PageTable& GetThumbnailTable() const noexcept { return m_thumbnail_table; }
  // The page-to-image front of the thumbnails: the built-in rasterizer at
  // 92 dpi, made at first use and kept for the run.
  PDF::PDFDraw& GetDraw();

  // Sends one text to the message function, when there is one (held back
  // while a page is tentative).
  void Report(const std::string& text) const;

  // A page whose conversion may be taken back whole, when its page is then
  // replaced and converted again: from BeginTentativePage on, what the
  // conversion changes in the document's tables (fonts and the codes and
  // glyphs they met, picture files, gradient counters, the page table) is
  // noted and its messages are held back. CommitTentativePage keeps it all
  // and sends the messages; RollBackTentativePage undoes it, removes the
  // picture files it made and drops the messages.
  void BeginTentativePage();
  void CommitTentativePage();
  void RollBackTentativePage();
  bool IsTentative() const noexcept { return m_tentative; }
  bool HasHeldMessages() const noexcept { return !m_held_messages.empty(); }
  // Before a file of the page is written: a tentative page notes the file
  // (when it is new) and the image object it is kept for (`key`, when not
  // null), so that a rollback removes both.
  void NoteOutputFile(const std::string& path, SDF::Obj* key = nullptr);
  void SetMessageFunction(StateMessageFn fn, void* user) noexcept {
    m_message_fn = fn;
    m_message_user = user;
  }
  bool HasMessageFunction() const noexcept { return m_message_fn != nullptr; }

  // True when every entry is within 1e-8 of the identity's.
  static bool IsIdentity(const Common::Matrix2D& m) noexcept;
  // Writes ` transform="matrix(...)"` (or `<name>Transform`) unless the
  // matrix counts as the identity.
  void WriteTransform(const Common::Matrix2D& m, const char* name = nullptr);
  // printf into the scratch text (cut at its size) and write the result.
  void WriteFormatted(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;

  Filters::FilterWriter& Writer() noexcept { return m_writer; }
  Filters::MemoryFilter* GetBodyBuffer() noexcept { return mp_body.get(); }
  Filters::MemoryFilter* GetStyleBuffer() noexcept { return mp_style.get(); }

  // The name of the document being converted, for messages (the output
  // prefix stands in when it is empty).
  std::string m_source_name;

  // Settings, written by the tool for each document.
  bool m_omit_doctype = false;
  bool m_individual_char_placement = false;
  bool m_char_placement = true;
  bool m_fonts = true;
  bool m_embed_fonts = false;
  bool m_svg_fonts = false;
  bool m_embed_images = false;
  bool m_clip_to_page = true;
  Int32 m_page_box = PDF::Page::e_crop;
  Common::Rect m_crop_rect;
  bool m_svgz = false;
  bool m_annotations = true;
  bool m_unicode = true;
  bool m_preserve_font_names = false;
  bool m_glyph_hex = true;
  // The longest data URL a page holds (a picture or an embedded font); a
  // larger one is written beside the page. Tests lower it.
  std::size_t m_max_data_url_bytes = kMaxDataUrlBytes;

  // Walks page, form, pattern and appearance content.
  PDF::ElementReader m_reader;
  // Sees the elements of the page's own walk (not patterns or appearances).
  PDF::IElementObserver* mp_page_observer = nullptr;
  // Visibility context of the default optional-content configuration.
  std::unique_ptr<PDF::OCG::Context> mp_oc_context;

  // The page being written, its size and place.
  PDF::Page m_current_page;
  // The number of the page being written, 0 between pages.
  Int32 CurrentPageNumber() const { return m_current_page.IsValid() ? m_current_page.GetIndex() : 0; }
  double m_page_width = 0;
  double m_page_height = 0;
  double m_page_origin_x = 0;
  double m_page_origin_y = 0;
  // The page's visible box in page space (normalised); empty before a page.
  Common::Rect m_page_rect;
  // Everything else that lives for one page.
  PageState m_page;
  // Gradient counters: they go on over the pages of a document.
  Int32 m_axial_counter = 0;
  Int32 m_radial_counter = 0;
  // Image files of the document by image object.
  std::map<SDF::Obj*, std::string> m_image_files;
  // Images the flattener made from whole PNG-filtered rows: their data goes
  // into a picture without being inflated to check it.
  std::set<SDF::Obj*> m_row_filtered_images;
  // The flattener's reduced copy of each background strip, and the pages
  // that draw them in place of the strips (by flattened page), for thumbnails.
  std::map<SDF::Obj*, SDF::Obj*> m_reduced_backgrounds;
  std::map<SDF::Obj*, SDF::Obj*> m_reduced_pages;
  // Content streams the flattening check decoded, for the pages to read.
  std::shared_ptr<SDF::DecodedContentStash> m_content_stash;
  bool m_fill_class_flag = true;
  // Fonts: the font name, used-glyph and font resource tables, and the two
  // vectors that receive one glyph outline at a time.
  plomrik::FontTables m_font_tables;
  std::vector<Byte> m_glyph_ops;
  std::vector<double> m_glyph_coords;
  // Type 3 glyph procedures being converted, one inside the other.
  Int32 m_type3_depth = 0;
  // Tiling patterns whose cells are being written, outermost first: a
  // pattern met again inside its own cell, or past the nesting cap, writes
  // nothing.
  std::set<SDF::Obj*> m_patterns_in_progress;
  static constexpr std::size_t kMaxPatternNesting = 8;
  // The most tiling pattern cells a page writes (PageState::pattern_cells).
  // Patterns that paint with other patterns multiply at every level; past
  // the budget a page writes no further cells, so its size stays bounded.
  static constexpr Int32 kMaxPatternCellsPerPage = 4096;

  // Pushes a new empty record bound to the scratch text and makes it current.
  StyleRecord& PushStyle();
  // Deletes the top record and makes the one below current; the page's base
  // record stays.
  void PopStyle();
  // Deletes every record.
  void ClearStyleStack();
  // The current style record, made when there is none yet.
  StyleRecord& CurrentStyle();
  // The shared formatting text of the style records.
  char* GetScratch() noexcept { return m_scratch; }

 private:
  std::unique_ptr<PDF::PDFDraw> mp_draw;
  PageTable m_thumbnail_table;
  PageTable m_page_table;
  UString m_output_folder;
  UString m_prefix;
  std::string m_folder_slash;  // the folder's bytes and "/"
  std::string m_prefix_bytes;
  std::unique_ptr<Filters::MemoryFilter> mp_body;
  Filters::FilterWriter m_writer;
  std::unique_ptr<Filters::MemoryFilter> mp_style;
  char m_scratch[kScratchBytes] = {};
  StateMessageFn m_message_fn = nullptr;
  void* m_message_user = nullptr;
  // What a tentative page changed.
  bool m_tentative = false;
  plomrik::FontTables::Mark m_font_mark;
  Int32 m_mark_axial = 0, m_mark_radial = 0;
  std::vector<SDF::Obj*> m_new_image_keys;
  std::vector<std::string> m_new_files;
  std::vector<Int32> m_new_page_entries;
  mutable std::vector<std::string> m_held_messages;
};

// The matrix of six numbers of a PDF array, read by the rule of
// SDF::ReadMatrix; the identity when the array holds none.
Common::Matrix2D MatrixFromArray(SDF::Obj* array);

// The first `n` entries of an array as numbers; false (and `out` untouched)
// when it is no array or one of them is no number, so damaged boxes and
// matrices can be ignored instead of failing the page.
bool ReadNumberArray(SDF::Obj* array, double* out, UInt32 n);

// Six numbers of an array and the array itself, for records that keep both.
struct SixNumbers {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  SDF::Obj* source = nullptr;
};
// Stores the array's matrix (SDF::ReadMatrix) and the array into `target`;
// an array that holds none leaves it.
void ReadSixNumbers(SixNumbers& target, SDF::Obj* array);

}  // namespace dravik
}  // namespace zel
