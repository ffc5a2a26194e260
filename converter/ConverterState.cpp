/*
 * Keeps the state that outlives a single page of SVG output and does the small writes that share
 * one scratch buffer. SetOutput comes first for a document: it empties the file tables and
 * replaces the body and style buffers, leaving the writer detached until a caller attaches one. A
 * page may then run between BeginTentativePage and a commit or rollback, while RecordPage,
 * NoteOutputFile and Report log what has to be undone or held back. WriteTransform and
 * WriteFormatted both build their text in m_scratch, which the style records are also bound to, so
 * nothing left there survives a call.
 */
#include "converter/ConverterState.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Common/StartupTables.h"
#include "Common/StringHelpers.h"
#include "PDF/Render/PDFDraw.h"
#include "SDF/MatrixReader.h"
#include "SDF/Obj.h"
#include "SDF/ObjSet.h"
#include "SDF/SDFDoc.h"
#include "converter/FastFormat.h"

namespace zel {
namespace dravik {

ConverterState::ConverterState(Int32) {
  // A damaged operator in a page's content loses that operator, not the page.
  m_reader.SetSkipFailedOperators(true);
}

// Members are destroyed in reverse order of declaration, so mp_style goes before m_writer does.
ConverterState::~ConverterState() {
  // The writer refers to a buffer that goes with the state: drop it first.
  m_writer.AttachFilter(nullptr);
}

SDF::SDFDoc& ConverterState::GeneratedAppearanceDoc() {
  if (!mp_generated_doc) mp_generated_doc = std::make_unique<SDF::ObjSet>();
  return *mp_generated_doc;
}

void ConverterState::SetOutput(const UString& folder, const UString& prefix) {
  SetOutput(folder.ConvertToUtf8(), prefix.ConvertToUtf8());
}

void ConverterState::SetOutput(const std::string& folder, const std::string& prefix) {
  m_folder_slash = folder + Common::kPathSeparator;
  m_prefix_bytes = prefix;
  m_output_folder = Common::FileNameText(folder);
  m_prefix = Common::FileNameText(prefix);
  m_thumbnail_table.clear();
  m_page_table.clear();
  m_image_files.clear();
  // Detach before the old buffers are destroyed by the two assignments below, as the writer may
  // still point into one of them.
  m_writer.AttachFilter(nullptr);
  mp_body = std::make_unique<Filters::MemoryFilter>(kBodyBufferBytes, false);
  mp_style = std::make_unique<Filters::MemoryFilter>(kStyleBufferBytes, false);
}

PDF::PDFDraw& ConverterState::GetDraw() {
  if (!mp_draw) mp_draw = std::make_unique<PDF::PDFDraw>(92.0);
  return *mp_draw;
}

void ConverterState::RecordPage(Int32 index, const std::string& url_file_name, double width, double height) {
  // Only an index that was really inserted is noted, so a rollback cannot erase an entry that
  // stood before the tentative page began.
  if (m_page_table.emplace(index, PageEntry{index, url_file_name, width, height}).second && m_tentative)
    m_new_page_entries.push_back(index);
}

void ConverterState::BeginTentativePage() {
  // A tentative page still open is kept, not undone; its marks are about to be overwritten.
  if (m_tentative) CommitTentativePage();
  m_font_mark = m_font_tables.SetMark();
  m_mark_axial = m_axial_counter;
  m_mark_radial = m_radial_counter;
  m_new_image_keys.clear();
  m_new_files.clear();
  m_new_page_entries.clear();
  m_held_messages.clear();
  m_tentative = true;
}

void ConverterState::CommitTentativePage() {
  if (!m_tentative) return;
  // Cleared before the messages are sent, since Report would otherwise put them straight back on
  // the held list.
  m_tentative = false;
  m_font_tables.Commit();
  m_font_mark = plomrik::FontTables::Mark();
  std::vector<std::string> messages;
  messages.swap(m_held_messages);
  for (const std::string& text : messages) Report(text);
}

void ConverterState::RollBackTentativePage() {
  if (!m_tentative) return;
  m_tentative = false;
  m_font_tables.RollBack(m_font_mark);
  m_font_mark = plomrik::FontTables::Mark();
  m_axial_counter = m_mark_axial;
  m_radial_counter = m_mark_radial;
  for (SDF::Obj* key : m_new_image_keys) m_image_files.erase(key);
  // NoteOutputFile listed only paths that did not exist, so files from earlier pages stay on disk.
  for (const std::string& path : m_new_files) std::remove(path.c_str());
  for (Int32 index : m_new_page_entries) m_page_table.erase(index);
  m_new_image_keys.clear();
  m_new_files.clear();
  m_new_page_entries.clear();
  m_held_messages.clear();
}

void ConverterState::NoteOutputFile(const std::string& path, SDF::Obj* key) {
  if (!m_tentative) return;
  if (key) m_new_image_keys.push_back(key);
  struct stat st;
  // This has to run before the file is created; afterwards stat would succeed and a rollback would
  // leave the new file behind.
  if (::stat(path.c_str(), &st) != 0) m_new_files.push_back(path);
}

void ConverterState::RecordThumbnail(Int32 index, const std::string& url_file_name, double width,
                                     double height) {
  m_thumbnail_table.emplace(index, PageEntry{index, url_file_name, width, height});
}

void ConverterState::Report(const std::string& text) const {
  if (m_tentative) {
    m_held_messages.push_back(text);
    return;
  }
  if (m_message_fn) m_message_fn(text.c_str(), m_message_user);
}

bool ConverterState::IsIdentity(const Common::Matrix2D& m) noexcept {
  constexpr double kTolerance = 1e-8;
  // The tolerance is absolute for all six entries: a scale of 1.000000005 counts as identity,
  // 1.0000001 does not. A NaN entry fails its comparison, so such a matrix is written out.
  return std::fabs(1 - m.m_a) <= kTolerance && std::fabs(m.m_b) <= kTolerance &&
         std::fabs(m.m_c) <= kTolerance && std::fabs(1 - m.m_d) <= kTolerance &&
         std::fabs(m.m_h) <= kTolerance && std::fabs(m.m_v) <= kTolerance;
}

void ConverterState::WriteTransform(const Common::Matrix2D& m, const char* name) {
  if (IsIdentity(m)) return;
  m_writer.WriteUChar(' ');
  // The name "gradient" gives gradientTransform, no name gives transform; both share the tail
  // "ransform".
  if (name && *name) {
    m_writer.WriteString(name);
    m_writer.WriteUChar('T');
  } else {
    m_writer.WriteUChar('t');
  }
  // The text of "ransform=\"matrix(%.8g %.8g %.8g %.8g %.8g %.8g)\"", made
  // without reading a format.
  static constexpr char kHead[] = "ransform=\"matrix(";
  char* p = m_scratch;
  std::memcpy(p, kHead, sizeof kHead - 1);
  p += sizeof kHead - 1;
  const double values[6] = {m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v};
  for (int i = 0; i < 6; ++i) {
    if (i) *p++ = ' ';
    // Whole numbers, the usual entries, are their own text; negative zero
    // keeps its sign.
    const double v = values[i];
    if (v == 0) {
      if (std::signbit(v)) *p++ = '-';
      *p++ = '0';
      continue;
    }
    // Below 1e8 a whole number has at most eight digits, which %.8g prints plainly: 612 stays
    // "612", while 1e8 would become "1e+08". The bound also keeps the cast to Int64 in range.
    if (std::fabs(v) < 1e8) {
      const Int64 whole = static_cast<Int64>(v);
      if (static_cast<double>(whole) == v) {
        p = std::to_chars(p, p + 24, whole).ptr;
        continue;
      }
    }
    p += FormatGeneral(p, v, 8);
  }
  *p++ = ')';
  *p++ = '"';
  m_scratch[kScratchBytes - 1] = 0;
  m_writer.WriteBuffer(m_scratch, static_cast<std::size_t>(p - m_scratch));
}

void ConverterState::WriteFormatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Arguments must not point into m_scratch, which is overwritten while they are read. The result
  // is the full length, even when the text was cut.
  const int n = FormatText(m_scratch, kScratchBytes, format, args);
  va_end(args);
  m_scratch[kScratchBytes - 1] = 0;
  if (n <= 0) return;
  // A text of 9000 characters is written as its first 7999 bytes; the last byte of the scratch
  // holds the terminator.
  const std::size_t len = static_cast<std::size_t>(n) < kScratchBytes ? static_cast<std::size_t>(n)
                                                                      : kScratchBytes - 1;
  m_writer.WriteBuffer(m_scratch, len);
}

StyleRecord& ConverterState::PushStyle() {
  std::unique_ptr<StyleRecord> record;
  if (m_page.spare_styles.empty()) {
    record = std::make_unique<StyleRecord>();
  } else {
    record = std::move(m_page.spare_styles.back());
    m_page.spare_styles.pop_back();
  }
  InitStyleRecord(*record, m_scratch, kScratchBytes);
  m_page.style_stack.push_back(std::move(record));
  // Points at the record itself, not at the vector's slot, so it stays valid when the stack grows.
  m_page.current_style = m_page.style_stack.back().get();
  return *m_page.current_style;
}

void ConverterState::PopStyle() {
  // Surplus pops are ignored, and an empty stack never reaches back().
  if (m_page.style_stack.size() <= 1) return;
  m_page.spare_styles.push_back(std::move(m_page.style_stack.back()));
  m_page.style_stack.pop_back();
  m_page.current_style = m_page.style_stack.back().get();
}

void ConverterState::ClearStyleStack() {
  m_page.style_stack.clear();
  // Without this CurrentStyle would return a destroyed record instead of pushing a fresh one.
  m_page.current_style = nullptr;
}

StyleRecord& ConverterState::CurrentStyle() {
  if (!m_page.current_style) PushStyle();
  return *m_page.current_style;
}

bool ReadNumberArray(SDF::Obj* array, double* out, UInt32 n) {
  if (!array || !array->IsArray() || array->Size() < n) return false;
  // All entries are checked before the first is stored, which keeps out untouched on failure.
  // Entries past n are ignored.
  for (UInt32 i = 0; i < n; ++i) {
    SDF::Obj* item = array->GetAt(i);
    if (!item || !item->IsNumber()) return false;
  }
  for (UInt32 i = 0; i < n; ++i) out[i] = array->GetAt(i)->GetNumber();
  return true;
}

Common::Matrix2D MatrixFromArray(SDF::Obj* array) {
  Common::Matrix2D m;
  SDF::ReadMatrix(array, m);
  return m;
}

void ReadSixNumbers(SixNumbers& target, SDF::Obj* array) {
  Common::Matrix2D m;
  // Returning here keeps the earlier numbers and their source together as a pair.
  if (!SDF::ReadMatrix(array, m)) return;
  target.a = m.m_a;
  target.b = m.m_b;
  target.c = m.m_c;
  target.d = m.m_d;
  target.e = m.m_h;
  target.f = m.m_v;
  target.source = array;
}

}  // namespace dravik
}  // namespace zel
