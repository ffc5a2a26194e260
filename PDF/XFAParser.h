// Reads the XFA "datasets" packet of a form into the document's pending
// field values: each data value is matched to the AcroForm field its XFA
// path names (repeated elements map onto fields by position), and kept as
// a PDF string until the first value is set on a field.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "SDF/DocHooks.h"

namespace zel {
namespace PDF {

class XFADatasetsReader : public SDF::iXFADatasetsReader {
 public:
  void ReadDatasets(SDF::SDFDoc& doc, Filters::Filter& xml) override;
};

// The matcher on its own: field names in iteration order, then one call
// per data value (`value` null: the element was empty) with its path of
// "name[index]" parts. Results go to `pending` (UTF-8 name to text).
class XFAValueMatcher {
 public:
  explicit XFAValueMatcher(const std::vector<std::string>& field_names);
  // The field a path names, or empty.
  std::string Resolve(const std::vector<std::string>& path);
  void Process(const std::vector<std::string>& path, const std::string* value,
               std::map<std::string, std::string>& pending);

 private:
  struct FieldEntry {
    std::string full_name;
    std::vector<std::string> parts;
  };
  std::vector<FieldEntry> m_fields;
  // Fields by first name part, in iteration order.
  std::map<std::string, std::vector<size_t>> m_by_first;
  std::string m_cache_path, m_cache_field;
  bool m_cache_valid = false;
  std::map<std::string, std::string> m_set_by;
  std::string m_last_path;
};

}  // namespace PDF
}  // namespace zel
