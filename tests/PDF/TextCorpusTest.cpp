// Every font of every corpus page, composite fonts included: each font is
// created, each shown code resolves to a glyph index, a width and a Unicode
// value; the text extracted this way is compared word by word with the
// output of pdftotext on the same pages, and the agreement is printed.
// Fails on crashes and on exceptions from fonts that were created.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UnicodeUtils.h"
#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/PDFDoc.h"
#include "PDFTestDocs.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "support/TempDir.h"

extern char** environ;

namespace zel {
namespace PDF {
namespace {

struct Totals {
  UInt64 files = 0, pages = 0, fonts = 0, composite_fonts = 0, uncreatable = 0, codes = 0, composite_codes = 0,
         unmapped = 0, no_glyph = 0, failures = 0;
  UInt64 reference_words = 0, our_words = 0, matched_words = 0;
  // Reference words holding control characters: pdftotext writes the codes
  // it cannot map as they are, and such a word is no text of the page.
  UInt64 control_words = 0;
  // The same for the pages that show composite fonts.
  UInt64 composite_pages = 0, composite_reference_words = 0, composite_matched_words = 0;
  // Characters (UTF-8 sequences other than blanks), whatever the word split.
  UInt64 reference_chars = 0, matched_chars = 0;
};

// The characters of a text that are no blanks, as UTF-8 sequences.
std::map<std::string, Int64> CharBag(const std::vector<std::string>& words) {
  std::map<std::string, Int64> bag;
  for (const std::string& w : words)
    for (size_t i = 0; i < w.size();) {
      size_t n = 1;
      while (i + n < w.size() && (static_cast<unsigned char>(w[i + n]) & 0xC0) == 0x80) ++n;
      ++bag[w.substr(i, n)];
      i += n;
    }
  return bag;
}

// Runs pdftotext on a file, argument by argument (no shell), and answers
// its pages, split at form feeds; empty when it cannot run.
std::vector<std::string> ReferencePages(const std::string& pdf, const std::string& out_path) {
  std::vector<std::string> args = {"pdftotext", "-q", "-enc", "UTF-8", pdf, out_path};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "pdftotext", nullptr, nullptr, argv.data(), environ) != 0) return {};
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  std::ifstream in(out_path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::vector<std::string> pages(1);
  for (char c : s.str()) {
    if (c == '\f') pages.emplace_back();
    else pages.back() += c;
  }
  return pages;
}

// Whether a UTF-8 word holds a C0 control (U+0001..U+001F, U+007F) or a
// C1 control (U+0080..U+009F, encoded C2 80..C2 9F).
bool HasControlCharacter(const std::string& w) {
  for (size_t i = 0; i < w.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(w[i]);
    if ((c >= 0x01 && c < 0x20) || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < w.size() && static_cast<unsigned char>(w[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(w[i + 1]) <= 0x9F)
      return true;
  }
  return false;
}

// Splits UTF-8 text at blanks; ligature characters are spelt out.
std::vector<std::string> Words(const std::string& text) {
  static const std::map<std::string, std::string> kLigatures = {
      {"\xEF\xAC\x80", "ff"}, {"\xEF\xAC\x81", "fi"},  {"\xEF\xAC\x82", "fl"}, {"\xEF\xAC\x83", "ffi"},
      {"\xEF\xAC\x84", "ffl"}, {"\xEF\xAC\x85", "st"}, {"\xEF\xAC\x86", "st"}, {"\xC2\xA0", " "}, {"\xE3\x80\x80", " "}};
  std::string t;
  for (size_t i = 0; i < text.size();) {
    // The blanks U+2000..U+200B, U+202F and U+205F and the line and
    // paragraph separators U+2028, U+2029 separate words too.
    const unsigned char b1 = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    const unsigned char b2 = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0;
    if (static_cast<unsigned char>(text[i]) == 0xE2 &&
        ((b1 == 0x80 && (b2 <= 0x8B || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) || (b1 == 0x81 && b2 == 0x9F))) {
      t += ' ';
      i += 3;
      continue;
    }
    bool replaced = false;
    for (const auto& [from, to] : kLigatures)
      if (text.compare(i, from.size(), from) == 0) {
        t += to;
        i += from.size();
        replaced = true;
        break;
      }
    if (!replaced) t += text[i++];
  }
  std::vector<std::string> words;
  std::string w;
  for (char c : t) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      if (!w.empty()) words.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) words.push_back(w);
  return words;
}

// The first code point of a UTF-8 text (0 for an empty one).
UInt32 FirstCodePoint(const std::string& s) {
  if (s.empty()) return 0;
  const unsigned char lead = static_cast<unsigned char>(s[0]);
  const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  UInt32 c = n == 1 ? lead : lead & (0x7F >> n);
  for (size_t i = 1; i < n && i < s.size(); ++i) c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return c;
}

bool IsBlank(UInt32 c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == 0xA0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200B) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F;
}

// Letters of the scripts written from right to left (Hebrew, Arabic, Syriac,
// Thaana and their presentation forms); their digits are not counted.
bool IsRightToLeft(UInt32 c) {
  if ((c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9)) return false;
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// Letters and digits of the scripts written from left to right, as far as
// a word needs to tell them.
bool IsLeftToRight(UInt32 c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x58F) ||
         (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9);
}

bool IsLowerCaseLetter(UInt32 c) {
  return (c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9) ||
         (c >= 0x430 && c <= 0x45F);
}

bool IsLetter(UInt32 c) {
  return IsLeftToRight(c) && !(c >= '0' && c <= '9') && !(c >= 0x0660 && c <= 0x0669) &&
         !(c >= 0x06F0 && c <= 0x06F9);
}

// The text of a page from its text elements, with a blank wherever the
// next character does not start near where the previous one ended.
// A word of a right-to-left script whose characters were placed from left
// to right (the order in which they are seen) is turned to the order in
// which it is read; a word broken with a hyphen at the end of a line is
// joined again when the next line goes on with a small letter.
class PageText {
 public:
  void Add(Element& e, Totals& t, std::map<FontImpl*, bool>& seen, const std::string& file) {
    GState* gs = e.GetGState();
    Font font = gs->GetFont();
    if (!font.IsValid()) return;
    FontImpl* impl = font.GetImpl();
    const bool composite = font.GetType() == Font::e_Type0;
    if (!seen.count(impl)) {
      seen[impl] = true;
      ++t.fonts;
      if (composite) ++t.composite_fonts;
    }
    const double size = gs->GetFontSize();
    const double th = gs->GetHorizontalScale() / 100.0;
    // Widths are in thousandths of an em, for Type 3 fonts in glyph space.
    const double unit = font.GetType() == Font::e_Type3 ? font.GetType3FontMatrix().m_a : 0.001;
    const Common::Matrix2D m = e.GetCTM() * e.GetTextMatrix();
    const double em = std::max(1e-6, std::abs(size) * std::sqrt(std::abs(m.m_a * m.m_d - m.m_b * m.m_c)));
    const bool horizontal = font.IsHorizontalMode();
    const CharCodeIterator stop = e.GetCharIteratorEnd();
    for (CharCodeIterator c = e.GetCharIterator(); c != stop; ++c) {
      const UInt32 code = static_cast<UInt32>(c.char_code);
      ++t.codes;
      if (composite) {
        ++t.composite_codes;
        m_composite = true;
      }
      double width = 0, w1 = 0;
      Unicode units[16];
      Int32 n = 0;
      try {
        width = font.GetWidth(code);
        if (!(width == width)) ++t.failures;
        if (!font.MapToUnicode(code, units, 16, n, true)) ++t.unmapped;
        if (n < 1 || n > 16) ++t.failures;
        UInt32 g = 0;
        if (font.GetType() != Font::e_Type3 && !font.GetGlyphIndex(code, g)) ++t.no_glyph;
        if (!horizontal) {
          double vx = 0, vy = 0;
          w1 = font.GetVerticalAdvance(code, vx, vy);
        }
      } catch (const Common::Exception& ex) {
        ++t.failures;
        std::printf("%s: code %u: %s\n", file.c_str(), code, ex.GetMessage());
        continue;
      }
      // A code that maps to U+0000 carries no text (some producers map
      // their blank glyphs so): it is left out, and the room it takes
      // separates the words around it as a blank would.
      if (n == 1 && units[0] == 0 && !m_in_actual_text) continue;
      double x = c.x, y = c.y;
      m.Mult(x, y);
      double ex = c.x + (horizontal ? width * size * unit * th : 0);
      double ey = c.y + (horizontal ? 0 : w1 * size * unit);
      m.Mult(ex, ey);
      std::string utf8;
      if (m_in_actual_text) {
        // The replacement text stands where the first glyph of the span
        // starts; the other glyphs only carry the position on.
        if (m_actual_text_shown) {
          m_end_x = ex;
          m_end_y = ey;
          m_end_em = em;
          continue;
        }
        m_actual_text_shown = true;
        utf8 = m_actual_text;
      } else {
        std::vector<UInt16> u16(units, units + std::max<Int32>(0, std::min<Int32>(n, 16)));
        Uni::FromUTF16Native(u16.data(), u16.size(), utf8);
      }
      const UInt32 first = FirstCodePoint(utf8);
      bool separate = false, joins = false, before = false;
      if (m_have_end && !IsBlank(first)) {
        const double dx = x - m_end_x, dy = y - m_end_y;
        // A raised or lowered character of a smaller size (an index, an
        // exponent) is measured against the larger of the two sizes.
        const double line_em = std::max(em, m_end_em);
        const bool new_line = std::abs(dy) > 0.5 * line_em;
        separate = new_line || dx > 0.15 * em || dx < -0.5 * em;
        // A character drawn after the one it stands before: it ends where
        // the character placed last starts, on the same line.
        if (separate && !new_line && dx < 0 && !m_word.empty() && m_blanks.empty() &&
            std::abs(ex - m_start_x) <= 0.15 * em && std::abs(ey - m_start_y) <= 0.5 * line_em) {
          separate = false;
          before = true;
        }
        joins = new_line && dx < 0 && JoinsHyphenatedWord(first);
      }
      if (!before || !m_have_end) {
        m_end_x = ex;
        m_end_y = ey;
        m_end_em = em;
      }
      m_have_end = true;
      if (utf8.empty()) continue;
      if (IsBlank(first)) {
        // Kept apart until the next character shows whether the line
        // ended with a hyphenated word.
        m_blanks += utf8;
        continue;
      }
      if (joins) m_blanks.clear();
      else if (separate || !m_blanks.empty()) EndWord(true);
      // Where along the line the character starts.
      const double len = std::max(1e-9, std::hypot(m.m_a, m.m_b));
      const Piece piece{utf8, first, (x * m.m_a + y * m.m_b) / len};
      if (before) {
        m_word.insert(m_word.begin() + static_cast<std::ptrdiff_t>(m_start_index), piece);
      } else {
        m_start_index = m_word.size();
        m_word.push_back(piece);
      }
      m_start_x = x;
      m_start_y = y;
    }
  }
  // Marked content: a span with a replacement text (ActualText) shows that
  // text in place of its glyphs; a span inside another one keeps the outer
  // replacement.
  void BeginMarkedContent(const SDF::Obj* actual_text) {
    const bool replaces = actual_text && !m_in_actual_text;
    if (replaces) {
      m_in_actual_text = true;
      m_actual_text_shown = false;
      m_actual_text = actual_text->GetAsPDFText();
    }
    m_replacing.push_back(replaces);
  }
  void EndMarkedContent() {
    if (m_replacing.empty()) return;
    if (m_replacing.back()) m_in_actual_text = false;
    m_replacing.pop_back();
  }
  // What follows starts a new word, wherever it is placed (the text of
  // another annotation, with its own coordinates).
  void Break() {
    EndWord(true);
    m_have_end = false;
  }
  const std::string& Text() {
    EndWord(false);
    return m_text;
  }
  bool ShowsCompositeFonts() const { return m_composite; }

 private:
  struct Piece {
    std::string text;
    UInt32 first;
    double along;
  };

  // Whether the word so far ends with a hyphen after a letter and the
  // character on the next line, first, is a small letter; if so, the
  // hyphen is dropped.
  bool JoinsHyphenatedWord(UInt32 first) {
    if (m_word.size() < 2 || !IsLowerCaseLetter(first)) return false;
    const UInt32 last = m_word.back().first;
    if ((last != '-' && last != 0xAD) || m_word.back().text.size() > 2) return false;
    if (!IsLetter(m_word[m_word.size() - 2].first)) return false;
    m_word.pop_back();
    return true;
  }

  void EndWord(bool blank) {
    bool rtl = false, ltr = false;
    for (const Piece& p : m_word) {
      if (IsRightToLeft(p.first)) rtl = true;
      if (IsLeftToRight(p.first)) ltr = true;
    }
    if (rtl && !ltr && m_word.size() > 1 && m_word.back().along > m_word.front().along) {
      // Seen from left to right, a mark comes before the letter that
      // carries it, so the reversed pieces read in order.
      for (auto it = m_word.rbegin(); it != m_word.rend(); ++it) m_text += it->text;
    } else {
      for (const Piece& p : m_word) m_text += p.text;
    }
    m_word.clear();
    if (!m_blanks.empty()) m_text += m_blanks;
    else if (blank) m_text += ' ';
    m_blanks.clear();
  }

  bool m_composite = false;
  std::string m_text;
  std::vector<Piece> m_word;
  std::string m_blanks;
  std::vector<bool> m_replacing;
  bool m_in_actual_text = false, m_actual_text_shown = false;
  std::string m_actual_text;
  bool m_have_end = false;
  double m_end_x = 0, m_end_y = 0, m_end_em = 0;
  // Where the character placed last starts, and its place in the word.
  double m_start_x = 0, m_start_y = 0;
  size_t m_start_index = 0;
};

void ReadElements(ElementReader& reader, PageText& text, Totals& t, std::map<FontImpl*, bool>& seen,
                  const std::string& file, int depth) {
  while (Element* e = reader.Next()) {
    if (e->GetType() == Element::e_text) {
      text.Add(*e, t, seen, file);
    } else if (e->GetType() == Element::e_marked_content_begin) {
      SDF::Obj* props = e->GetMCPropertyDict();
      SDF::Obj* actual = props && props->IsDict() ? props->FindObj("ActualText") : nullptr;
      text.BeginMarkedContent(actual && actual->IsString() ? actual : nullptr);
    } else if (e->GetType() == Element::e_marked_content_end) {
      text.EndMarkedContent();
    } else if (e->GetType() == Element::e_form && depth < 8) {
      reader.FormBegin();
      ReadElements(reader, text, t, seen, file, depth + 1);
      reader.End();
    }
  }
}

// The text of the normal appearances of a page's annotations, as a viewer
// shows them over the page; hidden annotations are left out.
void ReadAnnotations(const Page& page, ElementReader& reader, PageText& text, Totals& t,
                     std::map<FontImpl*, bool>& seen, const std::string& file) {
  const UInt32 count = page.GetNumAnnots();
  for (UInt32 i = 0; i < count; ++i) {
    SDF::Obj* annot = page.GetAnnot(i);
    if (!annot || !annot->IsDict()) continue;
    SDF::Obj* flags = annot->FindObj("F");
    if (flags && flags->IsNumber() && (static_cast<Int64>(flags->GetNumber()) & (2 | 32))) continue;
    SDF::Obj* ap = annot->FindObj("AP");
    SDF::Obj* normal = ap && ap->IsDict() ? ap->FindObj("N") : nullptr;
    if (normal && normal->IsDict()) {
      SDF::Obj* state = annot->FindObj("AS");
      normal = state && state->IsName() ? normal->FindObj(state->GetName()) : nullptr;
    }
    if (!normal || !normal->IsStream()) continue;
    text.Break();
    try {
      reader.Begin(normal, normal->FindObj("Resources"), nullptr);
      ReadElements(reader, text, t, seen, file, 0);
      while (!reader.End()) {
      }
    } catch (const Common::Exception&) {
      // A damaged appearance: what was read still counts.
    }
  }
}

// Creates every font of a page's resources, shown or not.
void CreatePageFonts(const Page& page, Totals& t) {
  SDF::Obj* res = page.GetResourceDict();
  SDF::Obj* fonts = res ? res->FindObj("Font") : nullptr;
  if (!fonts || !fonts->IsDict()) return;
  for (auto it = fonts->DictBegin(); it != fonts->DictEnd(); ++it) {
    try {
      Font f(it->second);
      if (f.IsValid()) {
        f.GetType();
        f.IsHorizontalMode();
      }
    } catch (const Common::Exception&) {
      ++t.uncreatable;  // a broken dictionary: the library's exception
    }
  }
}

TEST(TextCorpus, FontsResolveAndTextAgreesWithReference) {
  const std::string root = test::CorpusPath("");
  if (root.empty() || !std::filesystem::is_directory(root)) GTEST_SKIP() << "corpus not present";
  testing_support::TempDir tmp;
  const std::string out_path = tmp.Path() + "/page.txt";
  const auto start = std::chrono::steady_clock::now();
  Totals t;
  // Files by the number of reference words they miss.
  std::vector<std::pair<Int64, std::string>> worst;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".pdf") continue;
    const std::string file = entry.path().string();
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> ours;
    std::vector<bool> composite_page;
    try {
      PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size())));
      ++t.files;
      std::map<FontImpl*, bool> seen;
      ElementReader reader;
      const PageIterator end = doc.PageEnd();
      for (PageIterator it = doc.PageBegin(); it != end; ++it) {
        ++t.pages;
        PageText text;
        try {
          CreatePageFonts(*it, t);
          reader.Begin(*it);
          ReadElements(reader, text, t, seen, file, 0);
          while (!reader.End()) {
          }
        } catch (const Common::Exception&) {
          // Damaged page content: what was read still counts.
        }
        ReadAnnotations(*it, reader, text, t, seen, file);
        ours.push_back(text.Text());
        composite_page.push_back(text.ShowsCompositeFonts());
      }
    } catch (const Common::Exception&) {
      continue;  // unreadable file
    }
    const std::vector<std::string> ref = ReferencePages(file, out_path);
    if (ref.empty()) continue;
    UInt64 file_ref = 0, file_match = 0;
    // ZEL_TEXT_CORPUS_DUMP=<part of a path> prints both texts of the files it names.
    if (const char* dump = std::getenv("ZEL_TEXT_CORPUS_DUMP"); dump && file.find(dump) != std::string::npos)
      for (size_t p = 0; p < ours.size() && p < ref.size(); ++p)
        std::printf("%s page %zu\n-- extracted:\n%s\n-- reference:\n%s\n", file.c_str(), p + 1, ours[p].c_str(),
                    ref[p].c_str());
    for (size_t p = 0; p < ours.size() && p < ref.size(); ++p) {
      std::map<std::string, Int64> bag;
      std::vector<std::string> theirs = Words(ref[p]);
      const size_t all_theirs = theirs.size();
      theirs.erase(std::remove_if(theirs.begin(), theirs.end(), HasControlCharacter), theirs.end());
      t.control_words += all_theirs - theirs.size();
      for (const std::string& w : theirs) ++bag[w];
      const std::vector<std::string> mine = Words(ours[p]);
      std::map<std::string, Int64> ref_chars = CharBag(theirs);
      for (const auto& [ch, n] : CharBag(mine)) {
        auto f = ref_chars.find(ch);
        if (f != ref_chars.end()) t.matched_chars += static_cast<UInt64>(std::min(n, f->second));
      }
      for (const auto& [ch, n] : ref_chars) t.reference_chars += static_cast<UInt64>(n);
      UInt64 matched = 0, ref_count = 0;
      for (auto& [w, n] : bag) ref_count += static_cast<UInt64>(n);
      for (const std::string& w : mine)
        if (auto f = bag.find(w); f != bag.end() && f->second > 0) {
          --f->second;
          ++matched;
        }
      t.reference_words += ref_count;
      t.our_words += mine.size();
      t.matched_words += matched;
      if (composite_page[p]) {
        ++t.composite_pages;
        t.composite_reference_words += ref_count;
        t.composite_matched_words += matched;
      }
      file_ref += ref_count;
      file_match += matched;
    }
    if (file_ref > file_match)
      worst.emplace_back(-static_cast<Int64>(file_ref - file_match),
                         std::to_string(100.0 * static_cast<double>(file_match) / static_cast<double>(file_ref)) +
                             "% of " + std::to_string(file_ref) + " words  " + file +
                             (std::find(composite_page.begin(), composite_page.end(), true) != composite_page.end()
                                  ? " (composite fonts)"
                                  : ""));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::sort(worst.begin(), worst.end());
  for (size_t i = 0; i < worst.size() && i < 10; ++i)
    std::printf("  missed %lld: %s\n", static_cast<long long>(-worst[i].first), worst[i].second.c_str());
  auto pct = [](UInt64 a, UInt64 b) { return b ? 100.0 * static_cast<double>(a) / static_cast<double>(b) : 100.0; };
  std::printf(
      "files %llu, pages %llu, fonts %llu (composite %llu, not creatable %llu), codes %llu (composite %llu), "
      "without Unicode %llu, without glyph %llu, failures %llu, %.1f s\n",
      static_cast<unsigned long long>(t.files), static_cast<unsigned long long>(t.pages),
      static_cast<unsigned long long>(t.fonts), static_cast<unsigned long long>(t.composite_fonts),
      static_cast<unsigned long long>(t.uncreatable), static_cast<unsigned long long>(t.codes),
      static_cast<unsigned long long>(t.composite_codes), static_cast<unsigned long long>(t.unmapped),
      static_cast<unsigned long long>(t.no_glyph), static_cast<unsigned long long>(t.failures), seconds);
  std::printf("reference words with control characters, left out: %llu\n",
              static_cast<unsigned long long>(t.control_words));
  std::printf("words: reference %llu, extracted %llu, matched %llu: recall %.1f%%, precision %.1f%% (target 98%%)\n",
              static_cast<unsigned long long>(t.reference_words), static_cast<unsigned long long>(t.our_words),
              static_cast<unsigned long long>(t.matched_words), pct(t.matched_words, t.reference_words),
              pct(t.matched_words, t.our_words));
  std::printf("characters: reference %llu, matched %llu: recall %.1f%%\n",
              static_cast<unsigned long long>(t.reference_chars), static_cast<unsigned long long>(t.matched_chars),
              pct(t.matched_chars, t.reference_chars));
  std::printf("pages with composite fonts %llu: reference words %llu, matched %llu: recall %.1f%%\n",
              static_cast<unsigned long long>(t.composite_pages),
              static_cast<unsigned long long>(t.composite_reference_words),
              static_cast<unsigned long long>(t.composite_matched_words),
              pct(t.composite_matched_words, t.composite_reference_words));
  EXPECT_GT(t.composite_fonts, 0u);
  EXPECT_EQ(t.failures, 0u);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
