// The record of all settings of the dravik program, filled with defaults by
// the entry point, completed from the command line and read by the input
// walk and the document loop; it also carries the recorded error code and
// the message function through which the tool talks to the user.
#pragma once

#include <set>
#include <string>

#include "Common/BasicTypes.h"
#include "Common/UString.h"
#include "converter/FlattenOptions.h"

namespace zel {
namespace dravik {

// Levels of the message function: 1 error, 2 plain text, 3 read one line
// of input (the returned text; null once the input has ended), 4 a report
// that is not shown.
using ToolMessageFn = const char* (*)(Int32 level, const char* text, void* user);

enum ToolErrorCode : Int32 {
  e_no_error = 0,
  e_output_subfolder = 1,
  e_unreadable_document = 4,
  e_password = 5,
  e_page_conversion = 6,
};

struct ToolOptions {
  Int32 m_error_code = 0;
  Int32 m_verbosity = 1;
  bool m_omit_dtd = false;
  bool m_subfolders = false;
  bool m_embed_images = false;
  bool m_no_fonts = false;
  bool m_no_unicode = false;
  bool m_no_clip = false;
  bool m_no_annots = false;
  bool m_thumbnails = true;
  bool m_square_thumbs = false;
  bool m_xml_wrapper = true;
  bool m_no_glyph_hex = false;
  bool m_preserve_fontnames = false;
  bool m_individual_char_placement = false;
  bool m_remove_char_placement = false;
  bool m_svg_fonts = false;
  bool m_embed_fonts = false;
  FlattenMode m_flatten = FlattenMode::e_fast;
  FlattenThreshold m_flatten_threshold = FlattenThreshold::e_default;
  OverprintMode m_overprint = OverprintMode::e_pdfx;
  std::string m_box;
  std::string m_crop;
  UInt32 m_flatten_dpi = 140;
  UInt32 m_flatten_max_pixels = 10000000;
  std::string m_output;
  // The bytes that start every output file name, UTF-8 or not.
  std::string m_prefix;
  UString m_extension = UString::FromUtf8StdString(".pdf");
  std::string m_pages;
  Int32 m_digits = -1;
  Int32 m_thumb_size = 100;
  std::string m_config;
  std::string m_password;
  bool m_no_prompt = false;
  bool m_svgz = false;
  ToolMessageFn m_message = nullptr;
  void* m_user = nullptr;
  // What the run met so far: an input, document or page that failed (the
  // exit status tells scripts), and whether the note on features that are
  // not built yet was given (it is given once per run).
  bool m_failed = false;
  bool m_pending_note_sent = false;
  // The output folder and prefix of every document converted so far: a
  // later document whose files would land on the same names gets another
  // prefix instead of replacing the earlier one's files.
  std::set<std::string> m_output_names;

  // Sends a text through the message function; returns what it returned.
  const char* Send(Int32 level, const std::string& text) const {
    return m_message ? m_message(level, text.c_str(), m_user) : nullptr;
  }
};

}  // namespace dravik
}  // namespace zel
