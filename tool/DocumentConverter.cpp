#include "tool/DocumentConverter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <set>
#include <utility>

#include <boost/filesystem.hpp>

#include "Common/Exception.h"
#include "Filters/StdFile.h"
#include "Filters/WholeFile.h"
#include "PDF/DocSetup.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageUnload.h"
#include "PDF/Render/PDFDraw.h"
#include "SDF/DecodeBudget.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFLinarDoc.h"
#include "converter/ConverterState.h"
#include "converter/FlattenPages.h"
#include "converter/XmlIndexWriter.h"
#include "converter/iPageConverter.h"
#include "tool/PageList.h"

namespace fs = boost::filesystem;

namespace zel {
namespace dravik {
namespace {

constexpr UInt64 kReadBufferBytes = 65536;
constexpr int kPasswordTries = 3;
// Selected pages that the document lacks are reported by number up to this
// many, the rest in one line: a page tree claiming two thousand million
// pages then costs a few lines, not one per number.
constexpr int kMaxMissingPageReports = 10;
// Decoded images one page keeps for its thumbnail at most.
constexpr UInt64 kPageImageMemoBytes = UInt64{64} << 20;

// Records a failure of an input, document or page: the error code of the
// failure class, and the mark that makes the exit status tell it.
void Fail(ToolOptions& options, Int32 code) {
  options.m_error_code = code;
  options.m_failed = true;
}

// Folders already entered during one walk, by device and inode, so that a
// link back to an enclosing folder is not followed again.
using FolderSet = std::set<std::pair<dev_t, ino_t>>;

bool EnterFolder(const std::string& path, FolderSet& seen) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return true;
  return seen.insert({st.st_dev, st.st_ino}).second;
}

bool EndsWithSeparator(const std::string& s) { return !s.empty() && (s.back() == '/' || s.back() == '\\'); }

void WalkDirectory(const std::string& folder, std::string rel, ToolOptions& options, FolderSet& seen, int depth) {
  if (options.m_verbosity > 1) options.Send(2, "Processing directory: " + folder + "...\n");
  const std::string name = fs::path(folder).filename().string();
  // ".." would point the mirrored folder outside the output folder.
  if (!name.empty() && name != ".." && name[0] != '/' && name[0] != '\\') {
    if (rel.empty() || !EndsWithSeparator(rel)) rel += "/";
    rel += name;
  }
  if (!EnterFolder(folder, seen)) {
    options.Send(1, "Folder skipped, it was visited before: " + folder);
    return;
  }
  for (fs::directory_iterator it(folder), end; it != end; ++it) {
    const fs::path entry = it->path();
    try {
      if (!fs::is_directory(entry)) {
        ConvertFile(entry.string(), rel, options);
      } else if (options.m_subfolders) {
        if (depth + 1 >= kMaxFolderDepth) {
          options.Send(1, "Folder nested too deeply, skipped: " + entry.string());
          continue;
        }
        WalkDirectory(entry.string(), rel, options, seen, depth + 1);
      }
    } catch (const std::exception& e) {
      options.Send(1, entry.filename().string() + e.what());
      options.m_failed = true;
    }
  }
}

// The converter state's messages reach the user as errors. The writers
// start their texts with "Error: ", which the error level prints itself.
void StateMessage(const char* text, void* user) {
  const ToolOptions* options = static_cast<const ToolOptions*>(user);
  static constexpr char kPrefix[] = "Error: ";
  std::string message = text ? text : "";
  if (message.rfind(kPrefix, 0) == 0) message.erase(0, sizeof kPrefix - 1);
  options->Send(1, message);
}

// The password is UTF-8 text: given as text, the security handler turns it
// into the bytes the document's revision uses (PDFDocEncoding up to
// revision 4, UTF-8 after). A password refused that way, or one the older
// revisions cannot express, is tried once more as the typed bytes, which
// some producers keep unchanged.
// Every road goes through the document-level set-up, so an unlocked
// document gets its form data and requested field appearances.
bool TryPassword(PDF::PDFDoc& doc, const std::string& password) {
  try {
    if (doc.InitStdSecurityHandler(UString::FromUtf8StdString(password))) return true;
  } catch (const Common::Exception&) {
    // Characters outside PDFDocEncoding; the bytes below decide.
  }
  return PDF::InitStdSecurityHandlerWithBytes(doc, password.c_str(), static_cast<Int32>(password.size()));
}

bool Unlock(PDF::PDFDoc& doc, const std::string& file, ToolOptions& options) {
  if (!options.m_password.empty()) {
    if (TryPassword(doc, options.m_password)) return true;
    // A password given for other documents (or typed for an earlier one)
    // does not lock out a document that opens without one.
    if (doc.InitSecurityHandler(nullptr)) return true;
  } else if (doc.InitSecurityHandler(nullptr)) {
    return true;
  }
  if (options.m_no_prompt) {
    options.Send(1, "A valid password is required to open: " + file);
    Fail(options, e_password);
    return false;
  }
  for (int i = 0; i < kPasswordTries && options.m_message; ++i) {
    options.Send(2, "Wrong password.\nPlease enter the correct password: ");
    const char* typed = options.Send(3, std::string());
    if (!typed) {
      // Standard input has ended: no password will come, for this document
      // or any later one.
      options.Send(2, "\n");
      options.Send(1, "No password was given. Failed to open: " + file);
      Fail(options, e_password);
      return false;
    }
    options.m_password = typed;
    if (TryPassword(doc, options.m_password)) return true;
  }
  options.Send(1, "Wrong password. Failed to open: " + file);
  Fail(options, e_password);
  return false;
}

Int32 PageBoxFromName(const std::string& name, const ToolOptions& options) {
  if (name == "media") return PDF::Page::e_media;
  if (name == "trim") return PDF::Page::e_trim;
  if (name == "bleed") return PDF::Page::e_bleed;
  if (name == "art") return PDF::Page::e_art;
  if (name != "crop" && options.m_verbosity > 0)
    options.Send(1, "An illegal value was specified for 'box' option: " + name + "\n");
  return PDF::Page::e_crop;
}

void CopySettings(ConverterState& state, const ToolOptions& o) {
  state.m_omit_doctype = o.m_omit_dtd;
  state.m_svgz = o.m_svgz;
  state.m_clip_to_page = !o.m_no_clip;
  state.m_annotations = !o.m_no_annots;
  state.m_individual_char_placement = o.m_individual_char_placement;
  state.m_char_placement = !o.m_remove_char_placement;
  state.m_preserve_font_names = o.m_preserve_fontnames;
  state.m_svg_fonts = o.m_svg_fonts;
  state.m_embed_fonts = o.m_embed_fonts;
  state.m_embed_images = o.m_embed_images;
  state.m_fonts = !o.m_no_fonts;
  if (state.m_fonts) {
    state.m_unicode = !o.m_no_unicode;
    state.m_glyph_hex = !o.m_no_glyph_hex;
  }
}

// True when a font first met on the page remembers the page's own direct
// resource dictionary (its glyph procedures may need it when the shared
// fonts are written): the page dictionary must then stay loaded.
bool FontsKeepPage(const ConverterState& state, std::size_t fonts_before) {
  const plomrik::FontTables& fonts = state.m_font_tables;
  for (std::size_t i = fonts_before; i < fonts.Order().size(); ++i) {
    const plomrik::FontNameEntry* entry = fonts.FindName(fonts.Order()[i]);
    if (entry && entry->resources && !entry->resources->IsIndirect()) return true;
  }
  return false;
}

// The page dictionary of page n, or null when the page tree has no page n.
SDF::Obj* FindPage(PDF::PDFDoc& doc, Int32 n) { return doc.FindPage(n).GetSDFObj(); }

// The number of pages the tree holds, given that page `missing` is not
// among them (its walk has then ended, and each lookup is a table read).
Int32 PagesHeld(PDF::PDFDoc& doc, Int32 missing) {
  Int32 low = 0, high = missing - 1;
  while (low < high) {
    const Int32 mid = low + (high - low + 1) / 2;
    if (FindPage(doc, mid))
      low = mid;
    else
      high = mid - 1;
  }
  return low;
}

// Reports the selected pages from `first` on, all missing: pages are
// numbered in the order of the tree, so after one missing number every
// later one is missing too.
void ReportMissingPages(PDF::PDFDoc& doc, const PageSet& pages, Int32 first, const std::string& file_name,
                        ToolOptions& options) {
  Int32 n = first;
  for (int reported = 0; n != 0 && reported < kMaxMissingPageReports; ++reported, n = pages.Next(n))
    options.Send(1, "Page number " + std::to_string(n) + " not found in " + file_name + ".\n");
  if (n != 0) {
    const Int32 held = PagesHeld(doc, first);
    options.Send(1, "Page numbers from " + std::to_string(n) + " to " + std::to_string(pages.Last()) +
                        " not found in " + file_name + " either: the document has " + std::to_string(held) +
                        (held == 1 ? " page." : " pages."));
  }
  options.m_failed = true;
}

// Flattening and thumbnails need the rasterizer: until it is built, pages
// are converted without them, and the run says so once.
void NotePendingFeatures(ToolOptions& options) {
  if (options.m_pending_note_sent) return;
  const iPageConverter& converter = GetPageConverter();
  const bool flatten = options.m_flatten != FlattenMode::e_off && !converter.CanFlatten();
  const bool thumbs = options.m_thumbnails && !converter.CanWriteThumbnails();
  if (!flatten && !thumbs) return;
  options.m_pending_note_sent = true;
  if (options.m_verbosity <= 0) return;
  const std::string what = flatten && thumbs ? "flattening and thumbnails are"
                           : flatten          ? "flattening is"
                                              : "thumbnails are";
  const std::string silence = flatten && thumbs ? "--flatten off --nothumbs"
                              : flatten         ? "--flatten off"
                                                : "--nothumbs";
  options.Send(2, "Note: " + what + " not available yet; pages are converted without " +
                      (flatten && !thumbs ? "it" : "them") + " (" + silence + " silences this note).\n");
}

// The selected pages that the document holds, for the flattener.
std::set<Int32> ExistingPages(PDF::PDFDoc& doc, const PageSet& pages) {
  std::set<Int32> out;
  for (Int32 n = pages.Next(0); n != 0 && FindPage(doc, n); n = pages.Next(n)) out.insert(n);
  return out;
}

void ConvertPages(PDF::PDFDoc& doc, ConverterState& state, const PageSet& pages, const std::string& file,
                  ToolOptions& options, PageFlattening* flattening) {
  iPageConverter& converter = GetPageConverter();
  const bool thumbnails = options.m_thumbnails && converter.CanWriteThumbnails();
  // Thumbnails simulate overprint as the option asks (by default for PDF/X).
  if (thumbnails) state.GetDraw().SetOverprint(static_cast<Int32>(options.m_overprint));
  char format[8] = "";
  if (options.m_digits >= 1 && options.m_digits <= 9)
    std::snprintf(format, sizeof format, "%%0%dd", options.m_digits);
  else if (!pages.HoldsOne())
    std::snprintf(format, sizeof format, "_%%d");
  const bool suffixed = !pages.HoldsOne() && format[0];
  const std::string file_name = fs::path(file).filename().string();
  for (Int32 n = pages.Next(0); n != 0; n = pages.Next(n)) {
    const std::string number = std::to_string(n);
    SDF::Obj* page_obj = FindPage(doc, n);
    if (!page_obj) {
      ReportMissingPages(doc, pages, n, file_name, options);
      return;
    }
    PDF::Page page(page_obj);
    if (!page.IsValid()) {
      options.Send(1, "Page number " + number + " is null.\n");
      options.m_failed = true;
      continue;
    }
    if (options.m_verbosity > 1) options.Send(2, "Converting page: " + number + "...\n");
    const std::size_t fonts_before = state.m_font_tables.Size();
    // The page's costly images, decoded for its SVG file, are drawn from
    // memory for its thumbnail.
    SDF::DecodedContentStash image_memo(kPageImageMemoBytes);
    const SDF::ImageMemoScope memo_scope(thumbnails ? &image_memo : nullptr);
    try {
      std::string suffix;
      if (suffixed) {
        char buf[32];
        std::snprintf(buf, sizeof buf, format, n);
        suffix = buf;
      }
      std::string svg;
      if (flattening) {
        // The page is written while the flattening check looks on; a page
        // the check replaces is taken back and its replacement written.
        state.BeginTentativePage();
        flattening->Begin(state, page);
        svg = converter.WriteSvgPage(state, page, suffix);
        if (flattening->Finish(state, n, !svg.empty())) {
          state.RollBackTentativePage();
          if (SDF::Obj* replaced = FindPage(doc, n)) page = PDF::Page(replaced);
          svg = converter.WriteSvgPage(state, page, suffix);
        } else if (flattening->StoppedEarly()) {
          // The check ended the walk, yet the page stays as it is (its
          // flattening failed): the page is written whole.
          state.RollBackTentativePage();
          flattening->ReportFailures(state);
          svg = converter.WriteSvgPage(state, page, suffix);
        } else {
          state.CommitTentativePage();
        }
      } else {
        svg = converter.WriteSvgPage(state, page, suffix);
      }
      if (!svg.empty())
        options.Send(4, svg);
      else
        options.m_failed = true;
      if (thumbnails) {
        if (options.m_verbosity > 1) options.Send(2, "Rendering page thumbnail...\n");
        const std::string thumb =
            converter.WriteThumbnail(state, page, suffix, options.m_thumb_size, !options.m_square_thumbs);
        if (!thumb.empty())
          options.Send(4, thumb);
        else
          options.m_failed = true;
      }
    } catch (const Common::Exception& e) {
      state.mp_page_observer = nullptr;
      state.CommitTentativePage();
      std::string text = "A PDF error occurred during conversion";
      if (options.m_verbosity > 0) text += std::string("\n") + e.what();
      options.Send(1, text);
      Fail(options, e_page_conversion);
    } catch (...) {
      state.mp_page_observer = nullptr;
      state.CommitTentativePage();
      options.Send(1, "Failed to convert page: " + number + " in " + file_name + ".\n");
      Fail(options, e_page_conversion);
    }
    // The converted page is read again from the file if it is needed later
    // (the XML wrapper), so its objects need not stay.
    const plomrik::FontTables& fonts = state.m_font_tables;
    if (fonts.HasDirectFonts())
      PDF::UnloadPageObjects(page, FontsKeepPage(state, fonts_before),
                             [&fonts](const SDF::Obj* o) { return fonts.IsDirectFont(o); });
    else
      PDF::UnloadPageObjects(page, FontsKeepPage(state, fonts_before));
  }
}

}  // namespace

std::string SafePrefix(const std::string& prefix) {
  std::string out = prefix;
  for (char& c : out)
    if (c == '/' || c == '\\') c = '_';
  return out;
}

namespace {

// The prefix a document's files get in its output folder: the wanted one,
// unless an earlier document of this run wrote under it there (two inputs
// of one name, x.pdf beside x.PDF, or one --prefix for several files);
// then the first of wanted_2, wanted_3 ... that is still free, and a note
// says so.
std::string UnusedPrefix(const std::string& folder, const std::string& wanted, const std::string& file,
                         ToolOptions& options) {
  const std::string where = fs::absolute(fs::path(folder)).lexically_normal().string() + "/";
  std::string prefix = wanted;
  for (UInt32 n = 2; !options.m_output_names.insert(where + prefix).second; ++n)
    prefix = wanted + "_" + std::to_string(n);
  if (prefix != wanted)
    options.Send(2, "The output name " + wanted + " is already used in this run; the files of " + file +
                        " are named " + prefix + "\n");
  return prefix;
}

}  // namespace

void ConvertDirectory(const std::string& folder, const std::string& rel_subfolder, ToolOptions& options) {
  FolderSet seen;
  WalkDirectory(folder, rel_subfolder, options, seen, 0);
}

void ConvertFile(const std::string& file, const std::string& rel_subfolder, ToolOptions& options) {
  const fs::path path(file);
  std::string ext = path.has_extension() ? path.extension().string() : std::string();
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (ext != options.m_extension.ConvertToUtf8()) return;
  if (options.m_verbosity > 0) options.Send(2, file + "\n");

  std::string out_folder = options.m_output;
  if (!rel_subfolder.empty()) {
    out_folder = fs::absolute(fs::path(options.m_output + rel_subfolder)).string();
    boost::system::error_code ec;
    if (!fs::exists(out_folder, ec)) {
      fs::create_directories(out_folder, ec);
      if (ec || !fs::is_directory(out_folder)) {
        options.Send(1, "Failed to create the output sub-directory: " + out_folder +
                            (ec ? " (" + ec.message() + ")" : std::string(" (a file of that name is in the way)")));
        Fail(options, e_output_subfolder);
        return;
      }
    }
  }
  ConvertDocument(file, out_folder, options);
}

bool ConvertDocument(const std::string& file, const std::string& output_folder, ToolOptions& options) {
  const std::string default_prefix = fs::path(file).stem().string();
  try {
    // Read once into memory when it fits: reading a document seeks all over
    // its file.
    Filters::Filter::Ptr input = Filters::WholeFile::Open(file, kReadBufferBytes);
    PDF::PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFLinarDoc(input)));
    if (!Unlock(doc, file, options)) return false;

    // The page count is read before the list is parsed: a page tree that
    // cannot be read fails the document, not the page list.
    const Int32 page_count = doc.GetPageCount();
    if (page_count <= 0) {
      options.Send(1, "No pages were found in: " + file + "\n");
      Fail(options, e_unreadable_document);
      return false;
    }
    PageSet pages;
    try {
      ParsePages(options.m_pages, pages, page_count);
    } catch (const Common::Exception&) {
      options.Send(1, "An illegal value was specified for 'pages' option: " + options.m_pages + "\n");
      options.m_failed = true;
    }

    ConverterState state(0);
    state.m_source_name = fs::path(file).filename().string();
    // The message function comes first so that the flattening set-up can report too.
    if (options.m_message) state.SetMessageFunction(&StateMessage, &options);
    NotePendingFeatures(options);
    std::unique_ptr<PageFlattening> flattening;
    if (options.m_flatten != FlattenMode::e_off && GetPageConverter().CanFlatten()) {
      FlattenSettings flatten{options.m_flatten, options.m_flatten_threshold, options.m_flatten_dpi,
                              options.m_flatten_max_pixels, options.m_overprint};
      const bool thumbnails = options.m_thumbnails && GetPageConverter().CanWriteThumbnails();
      // Thumbnails draw flattened pages from reduced backgrounds, sampled
      // at twice their size.
      if (options.m_thumbnails && options.m_thumb_size > 0) {
        flatten.reduced_pixels = static_cast<UInt32>(std::min<Int64>(Int64{options.m_thumb_size} * 2, 1 << 20));
        flatten.lists_read_later = true;
      }
      // Without thumbnails (and without a crop box the converter writes into
      // the pages), the check reads each page as the converter writes it;
      // otherwise every selected page is checked and flattened first, and
      // the check makes the display lists the thumbnails draw.
      if (!thumbnails && options.m_crop.empty())
        flattening = std::make_unique<PageFlattening>(doc, flatten);
      else
        GetPageConverter().Flatten(state, doc, ExistingPages(doc, pages), flatten);
    }
    CopySettings(state, options);
    if (!options.m_crop.empty()) {
      Common::Rect crop;
      if (ParseCropOption(options.m_crop, crop)) {
        state.m_crop_rect = crop;
      } else {
        options.Send(1, "An illegal value was specified for 'crop' option: " + options.m_crop +
                            " (four numbers x1,y1,x2,y2 are needed)\n");
      }
    }
    state.m_page_box = PageBoxFromName(options.m_box, options);

    std::string folder = output_folder;
    if (EndsWithSeparator(folder)) folder.pop_back();
    // File names are bytes: a name that is not UTF-8 is kept as it is.
    state.SetOutput(folder, UnusedPrefix(folder, SafePrefix(options.m_prefix.empty() ? default_prefix : options.m_prefix),
                                         file, options));

    ConvertPages(doc, state, pages, file, options, flattening.get());

    // The wrapper and the fonts do not depend on each other: a wrapper that
    // cannot be written does not lose the style sheet and the fonts the
    // pages link; its failure ends the document after them.
    std::exception_ptr wrapper_failure;
    if (options.m_xml_wrapper) {
      if (options.m_verbosity > 1) options.Send(2, "Generating XML document wrapper...\n");
      try {
        const std::string xml = WriteXmlIndex(state, doc);
        if (!xml.empty()) options.Send(4, xml);
      } catch (...) {
        wrapper_failure = std::current_exception();
      }
    }
    GetPageConverter().WriteSharedFonts(state);
    if (wrapper_failure) std::rethrow_exception(wrapper_failure);
    return true;
  } catch (const Common::Exception& e) {
    std::string text = "Failed to read: " + file + "\nThe file might not be a valid PDF document.";
    if (options.m_verbosity > 0) text += "\nTrying to save to: " + output_folder + "\n" + e.what();
    options.Send(1, text);
    Fail(options, e_unreadable_document);
  } catch (...) {
    options.Send(1, "An unknown error occurred while reading the file.");
    Fail(options, e_unreadable_document);
  }
  return false;
}

}  // namespace dravik
}  // namespace zel
