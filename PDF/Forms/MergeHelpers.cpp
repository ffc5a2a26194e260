/*
 * Matches existing annotations with imported ones and compares or tidies the rich text they carry.
 * Dictionary lookups go through Entry, so a missing value, an unusable one and a null object all
 * read as absent, and the callers decide what absence means. CompareAnnotNames falls back on
 * GenerateName when the existing annotation has no name. RichTextsEquivalent cuts markup into
 * pieces and is strict about tags but lenient about white space in text. No state is kept between
 * calls.
 */
#include "PDF/Forms/MergeHelpers.h"
#include "PDF/Forms/MergeValues.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "Common/Exception.h"
#include "Common/HexDigit.h"
#include "PDF/Field.h"
#include "SDF/ObjCompare.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

using SDF::Obj;

namespace {

Obj* Entry(Obj* dict, const char* key) {
  if (!IsUsableObj(dict) || !dict->IsDict()) return nullptr;
  Obj* v = dict->FindObj(key);
  return IsUsableObj(v) && !v->IsNull() ? v : nullptr;
}

bool IsHex(char c) { return Common::HexDigitValue(static_cast<unsigned char>(c)) >= 0; }

std::string Trim(const std::string& s) {
  const char* ws = "\n\r\t ";
  const size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Gives one piece more than there are '<' characters, so the result is never empty: "<p>x</p>"
// yields "", "p>x" and "/p>".
std::vector<std::string> SplitAtLess(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t p = s.find('<', start);
    out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  return out;
}

}  // namespace

std::string GenerateName(Obj* annot, Int32 mode) {
  if (!(annot != nullptr && annot->GetDoc() && annot->GetDoc()->GetTrailer()))
    throw Common::Exception("annot != nullptr && annot->GetDoc() && annot->GetDoc()->GetTrailer()", __LINE__,
                            "PDF/AnnotRecorder", "GenerateName", "Corrupt annotation");
  UInt32 words[4] = {0x55deab8au, 0x03673f3bu, 0x13b5a26bu, 0x48e7ab21u};
  Obj* id = mode == 1 ? nullptr : annot->GetDoc()->GetTrailer()->FindObj("ID");
  id = IsUsableObj(id) ? id->Resolve() : nullptr;
  if (id && id->IsArray() && id->Size() > 0) {
    Obj* first = id->GetAt(0);
    if (IsUsableObj(first) && first->IsString()) {
      const std::string s(reinterpret_cast<const char*>(first->GetBuffer()), first->Size());
      bool textual = s.size() > 32;
      for (char c : s)
        if (IsHex(c) || c == '-') textual = false;
      if (textual) {
        std::string t = first->GetAsPDFText(), digits;
        for (char c : t)
          if (c != '-') digits.push_back(c);
        if (digits.size() >= 32)
          for (int g = 0; g < 4; ++g) {
            const UInt32 v = static_cast<UInt32>(std::strtoul(digits.substr(g * 8, 8).c_str(), nullptr, 16));
            if (v != 0) words[g] = v;
          }
      } else {
        unsigned char bytes[16];
        // The words are laid out low byte first, so 0x55deab8a becomes 8a ab de 55. An identifier
        // shorter than 16 bytes replaces just the leading bytes, and the rest keep their defaults.
        for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(words[i / 4] >> (8 * (i % 4)));
        for (size_t i = 0; i < s.size() && i < 16; ++i) bytes[i] = static_cast<unsigned char>(s[i]);
        for (int w = 0; w < 4; ++w)
          words[w] = UInt32(bytes[4 * w]) | UInt32(bytes[4 * w + 1]) << 8 | UInt32(bytes[4 * w + 2]) << 16 |
                     UInt32(bytes[4 * w + 3]) << 24;
      }
    }
  }
  // A direct annotation borrows the number of the indirect object that owns it, or 0 without an
  // owner.
  const UInt32 n = annot->IsIndirect() ? annot->GetObjNum()
                                        : (annot->GetOwnerIndirect() ? annot->GetOwnerIndirect()->GetObjNum() : 0);
  char buf[40];
  // Unsigned arithmetic wraps, so a large object number does no harm. With the default words and
  // object 6 the name is 55deab9003673f41-13b5a26548e7ab1b; its 33 characters and the terminator
  // fit the buffer.
  std::snprintf(buf, sizeof buf, "%08x%08x-%08x%08x", words[0] + n, words[1] + n, words[2] - n, words[3] - n);
  return buf;
}

bool CompareAnnotNames(Obj* existing, Obj* imported) {
  Obj* in = Entry(imported, "NM");
  if (!in) return false;
  Obj* en = Entry(existing, "NM");
  // A name that is present settles the matter; generated names are tried only for an annotation
  // without one.
  if (en) return MergeDeepEqual(en, in);
  if (!in->IsString()) return false;
  const std::string text = in->GetAsPDFText();
  return text == GenerateName(existing, 0) || text == GenerateName(existing, 1);
}

bool EntriesAgree(Obj* a, Obj* b, const char* key) {
  Obj* x = Entry(a, key);
  Obj* y = Entry(b, key);
  // An absent entry and an empty string count as the same, in both directions; an absent entry and
  // a number still differ.
  if (!y) return !x || IsEmptyString(x);
  if (!x) return IsEmptyString(y);
  return MergeDeepEqual(x, y);
}

bool TextsEqualIgnoringWhitespace(const std::string& a, const std::string& b) {
  auto strip = [](const std::string& s) {
    std::string out;
    // strchr also finds the terminator, so the separate test keeps NUL characters in the
    // comparison. "a b" and "ab" come out equal.
    for (char c : s)
      if (!std::strchr("\t\n\v\f\r ", c) || c == '\0') out.push_back(c);
    return out;
  };
  return strip(a) == strip(b);
}

bool RichTextsEquivalent(const std::string& a, const std::string& b) {
  const std::string ta = Trim(a);
  if (ta.empty()) return b.empty();
  const std::vector<std::string> pa = SplitAtLess(ta), pb = SplitAtLess(b);
  if (pa.size() != pb.size()) return false;
  for (size_t i = 0; i < pa.size(); ++i) {
    // A piece without '>', such as the text before the first tag, is taken whole as the tag, so
    // only white space at its ends is ignored.
    const size_t ga = pa[i].find('>'), gb = pb[i].find('>');
    const std::string tag_a = Trim(pa[i].substr(0, ga)), tag_b = Trim(pb[i].substr(0, gb));
    const std::string text_a = ga == std::string::npos ? std::string() : pa[i].substr(ga + 1);
    const std::string text_b = gb == std::string::npos ? std::string() : pb[i].substr(gb + 1);
    if (tag_a != tag_b || !TextsEqualIgnoringWhitespace(text_a, text_b)) return false;
  }
  return true;
}

void CollapseEmptyElements(std::string& s) {
  size_t from = 0;
  while (true) {
    const size_t p = s.find("></", from);
    if (p == std::string::npos) return;
    // This is also the place right behind a replacement, as "/>" fills p and p + 1. An outer
    // element is therefore not collapsed in turn: "<b><i></i></b>" ends as "<b><i/></b>".
    from = p + 2;
    if (p == 0 || s[p - 1] == '/') continue;
    const size_t open = s.rfind('<', p);
    if (open == std::string::npos || (open + 1 < s.size() && s[open + 1] == '/')) continue;
    const size_t close = s.find('>', p + 1);
    if (close == std::string::npos) return;
    // For "<b></b>", p is 2 and close is 6, so five characters give way to "/>" and "<b/>"
    // remains.
    s.replace(p, close - p + 1, "/>");
  }
}

UInt32 CountNextActions(Obj* action) {
  std::set<const Obj*> seen;
  UInt32 count = 0;
  Obj* a = action;
  // Resolved objects are remembered, so a loop ends at the first repeat: A to B and back to A
  // gives 2.
  while (IsUsableObj(a) && a->IsDict() && seen.insert(a->Resolve()).second) {
    Obj* next = Entry(a, "Next");
    if (!next) break;
    ++count;
    // An array of next actions counts as one link and is not entered.
    if (!next->IsDict()) break;
    a = next;
  }
  return count;
}

}  // namespace PDF
}  // namespace zel
