/*
 * Reads field values from the XFA datasets and leaves them in the document's table of pending
 * values. ReadDatasets gathers the full names of the form fields for an XFAValueMatcher, then
 * DatasetsParser turns each leaf element into an indexed path such as form[0].name[0] and passes
 * path and text to Process. Process asks Resolve for the field and sets, extends or clears its
 * value. The matcher remembers the last path and the path that set each field, so results depend
 * on document order.
 */
#include "PDF/XFAParser.h"

#include <cstring>

#include "Common/Exception.h"
#include "Expat/XMLParser.h"
#include "Filters/FilterReader.h"
#include "PDF/Field.h"
#include "PDF/FieldIterator.h"
#include "PDF/FieldTree.h"
#include "PDF/NameHelpers.h"
#include "SDF/ObjTextHelpers.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

namespace {

constexpr const char* kDataElement = "http://www.xfa.org/schema/xfa-data/1.0/@data";

// The parts of a field name or a joined data path, split at every dot; an
// escaped dot splits too, alike on both sides, so the parts still match.
std::vector<std::string> SplitParts(const std::string& name) {
  std::vector<std::string> parts;
  for (const UString& part : SplitDottedName(UString::FromUtf8StdString(name))) parts.push_back(part.ConvertToUtf8());
  return parts;
}

std::string NamePart(const std::string& p) { return p.substr(0, p.find('[')); }

std::string Join(const std::vector<std::string>& path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    if (i) out.push_back('.');
    out += path[i];
  }
  return out;
}

// The local name of a namespaced element ("uri@local"), escaped.
std::string EscapedName(const char* name) {
  std::string local(name);
  SDF::KeepLocalName(local);
  std::string out;
  for (char c : local) {
    if (c == '.') out += "\\.";
    else out.push_back(c);
  }
  return out;
}

class DatasetsParser : public XML::XMLParser {
 public:
  DatasetsParser(Filters::FilterReader& reader, XFAValueMatcher& matcher, std::map<std::string, std::string>& out)
      : XMLParser(reader, true), m_matcher(matcher), m_out(out) {}

  void StartElement(const char* name, const char**) override {
    ++m_level;
    if (m_data_level == 0) {
      // Only a data element directly below the root counts, and only the first one: m_done_data
      // shuts out whatever follows it.
      if (m_level == 2 && std::strcmp(name, kDataElement) == 0) m_data_level = m_level;
      return;
    }
    if (m_done_data) return;
    // Marks the parent as a container, so that the white space between its children is not taken
    // for a value.
    if (!m_frames.empty()) m_frames.back().has_children = true;
    const std::string escaped = EscapedName(name);
    std::vector<std::string> parts;
    for (const Frame& f : m_frames) parts.push_back(f.part);
    std::string key = Join(parts);
    key += key.empty() ? "" : ".";
    key += escaped;
    // Counting is per parent and name: the second item below form[0] finds 1 under the key
    // "form[0].item" and becomes item[1].
    const UInt32 index = m_counts[key]++;
    m_frames.push_back(Frame{escaped + "[" + std::to_string(index) + "]", false, std::string()});
  }

  void EndElement(const char*) override {
    --m_level;
    if (m_data_level == 0 || m_done_data) return;
    // The data element sits at level 2. Closing a child of it brings the level back to 2 and goes
    // on; closing the element itself gives 1 and ends the reading.
    if (m_level < m_data_level) {
      m_done_data = true;
      return;
    }
    if (m_frames.empty()) return;
    Frame f = std::move(m_frames.back());
    m_frames.pop_back();
    std::vector<std::string> path;
    for (const Frame& fr : m_frames) path.push_back(fr.part);
    path.push_back(f.part);
    // An element written as one empty-element tag neither sets nor clears
    // a value; one with a start and an end tag and no text clears it.
    if (f.has_children || InEmptyElementTag()) return;
    if (f.text.empty())
      m_matcher.Process(path, nullptr, m_out);
    else
      m_matcher.Process(path, &f.text, m_out);
  }

  void CharacterData(const char* text, UInt32 length) override {
    if (m_data_level == 0 || m_done_data || m_frames.empty()) return;
    // The parser may deliver one text in several calls, so the pieces are appended.
    Frame& f = m_frames.back();
    // A value larger than any real form's is cut to keep memory bounded.
    if (f.text.size() + length <= (16u << 20)) f.text.append(text, length);
  }

 private:
  struct Frame {
    std::string part;
    bool has_children;
    std::string text;
  };
  XFAValueMatcher& m_matcher;
  std::map<std::string, std::string>& m_out;
  int m_level = 0;
  // Stays 0 until the data element is found, then holds its level.
  int m_data_level = 0;
  bool m_done_data = false;
  std::vector<Frame> m_frames;
  std::map<std::string, UInt32> m_counts;
};

}  // namespace

XFAValueMatcher::XFAValueMatcher(const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    std::vector<std::string> parts = SplitParts(n);
    // A name of one part can never match, because Resolve also turns down paths of fewer than two
    // parts.
    if (parts.size() < 2) continue;
    // The size is the index the entry gets on the next line, which also moves parts away; the
    // first part has to be read before that.
    m_by_first[parts[0]].push_back(m_fields.size());
    m_fields.push_back(FieldEntry{n, std::move(parts)});
  }
}

std::string XFAValueMatcher::Resolve(const std::vector<std::string>& path) {
  const std::string p = Join(path);
  // Misses are cached as well, as an empty field name.
  if (m_cache_valid && p == m_cache_path) return m_cache_field;
  m_cache_valid = true;
  m_cache_path = p;
  m_cache_field.clear();
  const std::vector<std::string> x = SplitParts(p);
  if (x.size() < 2) return m_cache_field;
  // The first part must agree completely, index included.
  auto it = m_by_first.find(x[0]);
  if (it == m_by_first.end()) return m_cache_field;
  const size_t n = x.size();
  UInt32 count = 0;
  for (size_t idx : it->second) {
    const FieldEntry& f = m_fields[idx];
    const size_t k = f.parts.size();
    // A field may have more levels than the path, but not fewer.
    if (k < n) continue;
    const std::string& fk = f.parts[k - 1];
    const size_t bracket = fk.find('[');
    const std::string own = bracket == std::string::npos ? std::string() : fk.substr(bracket);
    const std::string counted = "[" + std::to_string(count) + "]";
    // Takes the larger index: the longer text wins, then the greater one, so "[10]" beats "[9]". A
    // field without an index gets the count of earlier near matches. For form[0].item[1] and the
    // fields form[0].a.item and form[0].b.item, the first is tried as item[0] and raises the
    // count, and the second becomes item[1] and matches.
    const std::string& chosen =
        own.size() > counted.size() ? own : own.size() < counted.size() ? counted : (own > counted ? own : counted);
    const std::string indexed = NamePart(fk) + chosen;
    const bool exact = indexed == x[n - 1];
    if (!exact && NamePart(fk) != NamePart(x[n - 1])) continue;
    // The middle parts, in order, among the field's middle parts.
    size_t pos = 1;
    bool middle = true;
    // Levels the path does not have are stepped over: a[0].c[0].e[0] matches the field
    // a[0].b[0].c[0].e[0]. The last part of the field is kept out of the search, as it was
    // compared above.
    for (size_t i = 1; i + 1 < n && middle; ++i) {
      while (pos + 1 < k && f.parts[pos] != x[i]) ++pos;
      if (pos + 1 >= k) middle = false;
      else ++pos;
    }
    if (!middle) continue;
    if (exact) {
      m_cache_field = f.full_name;
      return m_cache_field;
    }
    ++count;
  }
  return m_cache_field;
}

void XFAValueMatcher::Process(const std::vector<std::string>& path, const std::string* value,
                              std::map<std::string, std::string>& pending) {
  const std::string p = Join(path);
  const std::string field = Resolve(path);
  if (field.empty()) {
    const std::string msg = "Couldn't find XFA node: " + p;
    Common::OnSoftAssertion("false", __LINE__, "PDF/XFAParser", "ProcessChildElementAndValue", msg.c_str());
    return;
  }
  // The same path twice in a row continues its value, so the text is appended; a null value
  // changes nothing.
  if (p == m_last_path) {
    if (value) {
      auto it = pending.find(field);
      if (it != pending.end()) it->second += *value;
    }
    return;
  }
  auto set = m_set_by.find(field);
  // The longer path text wins, and on equal length the first one stays: form[0].a[0].name[0] with
  // 20 characters replaces the value of form[0].name[0] with 15, but not the other way round.
  if (set != m_set_by.end() && set->second.size() >= p.size()) {
    // Without this, a repeat of the path before the rejected one would still be appended.
    m_last_path.clear();
    return;
  }
  if (value)
    pending[field] = *value;
  else
    pending.erase(field);
  // Recorded for a cleared value too, so that a shorter path cannot bring a value back afterwards.
  m_set_by[field] = p;
  m_last_path = p;
}

void XFADatasetsReader::ReadDatasets(SDF::SDFDoc& doc, Filters::Filter& xml) {
  std::vector<std::string> names;
  for (FieldIterator it = FieldIterator::BeginAt(GetAcroFormOf(doc)); !it.AtEnd(); it.Next())
    names.push_back(Field(it.Current()).GetFullNameUtf8());
  // The order of the names matters, since Resolve numbers fields without an index in this order.
  XFAValueMatcher matcher(names);
  std::map<std::string, std::string> values;
  auto store = [&] {
    auto& table = doc.XFAPendingValues();
    for (auto& [name, text] : values)
      table[name] = SDF::ObjPtr(new SDF::Str(UString::FromUtf8StdString(text)));
  };
  try {
    Filters::FilterReader reader(xml);
    DatasetsParser parser(reader, matcher, values);
    parser.m_target_depth = -1;
    while (parser.Advance()) {
    }
  } catch (...) {
    // Values read before the failure are still stored, and the caller gets the exception.
    store();
    throw;
  }
  store();
}

}  // namespace PDF
}  // namespace zel
