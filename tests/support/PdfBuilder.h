// Builds PDF files in memory for tests: objects, streams, a classic or
// stream cross-reference and the trailer, with offsets computed as the
// bytes are laid down, so a test states exactly the fault it checks.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zel {
namespace testing_support {

class PdfBuilder {
 public:
  explicit PdfBuilder(const std::string& header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n") : m_bytes(header) {}

  // Bytes laid down as they are.
  PdfBuilder& Raw(const std::string& text) {
    m_bytes += text;
    return *this;
  }
  // "num gen obj\n<body>\nendobj\n"; remembers the offset of the header.
  size_t Object(int num, const std::string& body, int gen = 0) {
    const size_t at = m_bytes.size();
    m_offsets[num] = at;
    m_gens[num] = gen;
    m_bytes += std::to_string(num) + " " + std::to_string(gen) + " obj\n" + body + "\nendobj\n";
    return at;
  }
  // A stream object; `dict` is the dictionary text without "<<" ">>", and
  // /Length is added unless `length` is negative (then dict must carry it).
  size_t Stream(int num, const std::string& dict, const std::string& data, long length = -2) {
    const long len = length == -2 ? static_cast<long>(data.size()) : length;
    std::string d = "<<" + dict;
    if (len >= 0) d += " /Length " + std::to_string(len);
    d += ">>\nstream\n" + data + "\nendstream";
    return Object(num, d);
  }
  size_t OffsetOf(int num) const { return m_offsets.at(num); }
  size_t Size() const { return m_bytes.size(); }

  // A classic table over objects 0..max with the given trailer entries
  // (Size is added), "startxref" and "%%EOF". Offsets are shifted by
  // `offset_shift` (relative to the header when the file has junk first).
  std::string FinishClassic(const std::string& trailer_entries, long offset_shift = 0) {
    const size_t xref_at = m_bytes.size();
    int max = 0;
    for (auto& [n, off] : m_offsets) max = std::max(max, n);
    std::string t = "xref\n0 " + std::to_string(max + 1) + "\n0000000000 65535 f \n";
    for (int n = 1; n <= max; ++n) {
      char line[32];
      auto it = m_offsets.find(n);
      if (it == m_offsets.end())
        std::snprintf(line, sizeof line, "%010d %05d f \n", 0, 0);
      else
        std::snprintf(line, sizeof line, "%010ld %05d n \n", static_cast<long>(it->second) + offset_shift,
                      m_gens[n]);
      t += line;
    }
    m_bytes += t;
    m_bytes += "trailer\n<< /Size " + std::to_string(max + 1) + " " + trailer_entries + " >>\n";
    m_bytes += "startxref\n" + std::to_string(static_cast<long>(xref_at) + offset_shift) + "\n%%EOF\n";
    return m_bytes;
  }

  // A cross-reference stream as object `num` with W [1 w2 1] over the
  // entries given (type, field 2, field 3 for each of objects 0..n-1).
  struct Row {
    int type;
    unsigned long long f2;
    unsigned f3;
  };
  std::string FinishXRefStream(int num, const std::vector<Row>& rows, const std::string& entries,
                               int w2 = 4) {
    const size_t at = m_bytes.size();
    std::string data;
    for (const Row& r : rows) {
      data.push_back(static_cast<char>(r.type));
      for (int i = w2 - 1; i >= 0; --i) data.push_back(static_cast<char>((r.f2 >> (8 * i)) & 0xFF));
      data.push_back(static_cast<char>(r.f3 & 0xFF));
    }
    Stream(num, "/Type /XRef /Size " + std::to_string(rows.size()) + " /W [1 " + std::to_string(w2) +
                    " 1] " + entries,
           data);
    m_bytes += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
    return m_bytes;
  }

  const std::string& Bytes() const { return m_bytes; }

 private:
  std::string m_bytes;
  std::map<int, size_t> m_offsets;
  std::map<int, int> m_gens;
};

}  // namespace testing_support
}  // namespace zel
