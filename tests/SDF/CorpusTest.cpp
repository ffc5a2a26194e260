/*
 * Opens the unencrypted files listed in the corpus manifest, walks their objects and prints a line
 * per file plus totals. ReadManifest supplies the rows, and the test fails for a file that throws
 * a library exception unless its row says "broken". Failures counted inside a walk are printed but
 * do not fail the test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "DocWalk.h"
#include "Filters/MappedFile.h"
#include "support/TestData.h"

namespace zel {
namespace SDF {
namespace {

// The shared corpus lies beside the source tree; ZEL_CORPUS_DIR overrides.
using testing_support::CorpusDir;

struct ManifestRow {
  std::string file;
  std::string pages;
  std::string encrypted;
  std::string features;
};

std::vector<ManifestRow> ReadManifest(const std::string& dir) {
  std::vector<ManifestRow> rows;
  std::ifstream in(dir + "/MANIFEST.tsv");
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string col;
    while (std::getline(ss, col, '\t')) cols.push_back(col);
    // The last column used has index 8, so a row needs nine; shorter lines, such as blank ones,
    // are dropped.
    if (cols.size() < 9) continue;
    rows.push_back({cols[0], cols[3], cols[5], cols[8]});
  }
  return rows;
}

TEST(Corpus, EveryReadableFileOpensAndLoads) {
  const std::string dir = CorpusDir();
  if (dir.empty() || !std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at '" << dir << "'";
  const std::vector<ManifestRow> rows = ReadManifest(dir);
  // A missing directory skips the test, but a directory whose manifest yields no rows fails it, so
  // an unreadable list cannot pass unnoticed.
  ASSERT_FALSE(rows.empty()) << "the corpus at '" << dir << "' lists no files in MANIFEST.tsv";
  int opened = 0, repaired = 0, skipped = 0;
  for (const ManifestRow& row : rows) {
    if (row.encrypted != "no") {
      ++skipped;
      continue;
    }
    const bool readable = row.pages != "broken";
    const std::string path = dir + "/" + row.file;
    // The try block sits inside the loop, so one file that does not open leaves the rest to be
    // tested.
    try {
      Filters::Filter::Ptr f = std::make_unique<Filters::MappedFile>(path);
      SDFDoc doc(f);
      WalkResult w = WalkDocument(doc);
      // Reached after both opening and walking, so a file that throws during the walk is not
      // counted as opened.
      ++opened;
      if (doc.IsRepaired()) ++repaired;
      std::cout << "[corpus] " << row.file << ": " << (doc.IsRepaired() ? "repaired, " : "")
                << w.objects << " objects, " << w.streams << " streams, " << w.failures << " failures";
      for (const std::string& m : w.messages) std::cout << "\n    " << m;
      std::cout << "\n";
    } catch (const Common::Exception& e) {
      std::cout << "[corpus] " << row.file << ": does not open: " << e.GetMessage() << "\n";
      if (readable) ADD_FAILURE() << row.file << " should open: " << e.GetMessage();
    }
  }
  std::cout << "[corpus] opened " << opened << ", repaired " << repaired << ", encrypted skipped "
            << skipped << "\n";
}

}  // namespace
}  // namespace SDF
}  // namespace zel
