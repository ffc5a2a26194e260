// Walks of the shared corpus for the tests that look at every document:
// each PDF below the corpus folder is opened, and the text elements of its
// pages are handed to the test with their font.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "Common/Exception.h"
#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "PDF/PDFDoc.h"
#include "PDFTestDocs.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace test {

// The corpus folder; empty when it is not present.
inline std::string CorpusRoot() {
  const std::string root = CorpusPath("");
  return !root.empty() && std::filesystem::is_directory(root) ? root : std::string();
}

// Opens every PDF below `root` whose bytes `keep` accepts (all of them when
// `keep` is empty) and hands it to `visit`. A document that does not open,
// or whose visit throws, is passed over.
inline void ForEachCorpusDoc(const std::string& root, const std::function<bool(const std::string&)>& keep,
                             const std::function<void(const std::filesystem::path&, PDFDoc&)>& visit) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".pdf") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (keep && !keep(bytes)) continue;
    try {
      PDFDoc doc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size())));
      visit(entry.path(), doc);
    } catch (const Common::Exception&) {
      // Documents that do not open are the parser tests' concern.
    }
  }
}

// Runs `check`; a library exception it throws is printed with the file's
// path and counted in `failures`.
inline void CountFailure(const std::filesystem::path& path, UInt64& failures, const std::function<void()>& check) {
  try {
    check();
  } catch (const Common::Exception& ex) {
    ++failures;
    std::printf("%s: %s\n", path.c_str(), ex.GetMessage());
  }
}

// Hands every text element of every page whose font is valid to `on_text`.
// Damaged page content ends its page; what was read still counts.
inline void ForEachShownText(PDFDoc& doc, const std::function<void(Element&, Font&)>& on_text) {
  ElementReader reader;
  const PageIterator end = doc.PageEnd();
  for (PageIterator it = doc.PageBegin(); it != end; ++it) {
    try {
      reader.Begin(*it);
      while (Element* e = reader.Next()) {
        if (e->GetType() != Element::e_text) continue;
        Font f = e->GetGState()->GetFont();
        if (f.IsValid()) on_text(*e, f);
      }
      while (!reader.End()) {
      }
    } catch (const Common::Exception&) {
    }
  }
}

}  // namespace test
}  // namespace PDF
}  // namespace zel
