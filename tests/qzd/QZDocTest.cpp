/*
 * Checks the engine document's own bookkeeping: the autosave name derived from a path, the counter
 * and flags with their answers for a null document, and the files deleted when the document goes
 * away. The last test relies on scope, as the deletions are looked for only after the block
 * holding the document has ended.
 */
#include <gtest/gtest.h>

#include <string>

#include "global/VokFile.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZPage.h"
#include "qzd/QZTestDoc.h"
#include "support/TempDir.h"

namespace zel {
namespace {

TEST(EngineDoc, AutosaveNames) {
  struct Case {
    const char* path;
    const char* temp;
    const char* expected;
  };
  // The suffix goes before the last dot only, so "c.v2.pdf" keeps ".v2" in its stem. A temporary
  // folder replaces the directory and keeps the file name; an empty path gives an empty name.
  const Case cases[] = {
      {"/docs/report.pdf", nullptr, "/docs/report(autosave).pdf"},
      {"/docs/report.pdf", "/tmp", "/tmp/report(autosave).pdf"},
      {"/a/b/c.v2.pdf", nullptr, "/a/b/c.v2(autosave).pdf"},
      {"", nullptr, ""},
  };
  for (const Case& c : cases) {
    char out[600];
    qzDocAutosavePathIn(c.path, c.temp, out, sizeof out);
    EXPECT_STREQ(out, c.expected) << c.path;
  }
}

TEST(EngineDoc, FlagsAndCounter) {
  auto d = qztest::MakeDoc("");
  QZDoc* doc = d->doc;
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(qzDocNextCount(doc), 1u);
  EXPECT_EQ(qzDocNextCount(doc), 2u);
  EXPECT_EQ(qzDocNextCount(nullptr), 0u);

  qzDocSetValidStructure(doc, 1);
  EXPECT_EQ(doc->structure_invalidated, 0);
  qzDocSetValidStructure(doc, 0);
  EXPECT_EQ(qzDocGetValidStructure(doc), 0);
  EXPECT_EQ(doc->structure_invalidated, 1);
  // Reset by hand so that a second clearing call would show if it set the flag again.
  doc->structure_invalidated = 0;
  qzDocSetValidStructure(doc, 0);  // already clear: nothing more changes
  EXPECT_EQ(doc->structure_invalidated, 0);

  doc->modify_lock = 1;
  qzDocMarkModified(doc);
  EXPECT_EQ(doc->modified, 0);
  EXPECT_EQ(qzDocIsModifyLocked(doc), 1);
  doc->modify_lock = 0;
  qzDocMarkModified(doc);
  EXPECT_EQ(doc->modified, 1);
  // Still 1 after two calls: the one made under the lock counted nothing.
  EXPECT_EQ(doc->selection_changes, 1u);

  doc->keep_unavailable_chars = 5;
  // The stored 5 comes back as 1.
  EXPECT_EQ(qzDocKeepsUnavailableChars(doc), 1);
  EXPECT_EQ(qzDocKeepsUnavailableChars(nullptr), 0);
  EXPECT_EQ(qzDocGetHiddenText(nullptr), 0);
  EXPECT_EQ(qzDocGetOptionA(nullptr), 0);
}

TEST(EngineDoc, ReleaseDeletesOnlyListedFiles) {
  testing_support::TempDir dir;
  const std::string listed = dir.Write("scratch.bin", "x");
  const std::string pdf_path = dir.Write("report.pdf", "%PDF");
  // A file bearing the document's autosave name is not the engine's.
  char autosave[600];
  qzDocAutosavePathIn(pdf_path.c_str(), nullptr, autosave, sizeof autosave);
  const std::string other = dir.Write("report(autosave).pdf", "user data");
  // Makes sure the user's file really bears the autosave name; otherwise its survival would prove
  // nothing.
  ASSERT_EQ(other, autosave);
  {
    auto d = qztest::MakeDoc("");
    std::snprintf(d->doc->file_path, sizeof d->doc->file_path, "%s", pdf_path.c_str());
    EXPECT_EQ(qzDocAddFileToDelete(d->doc, listed.c_str()), 0u);
    EXPECT_EQ(qzDocAddFileToDelete(d->doc, dir.File("gone.bin").c_str()), 0u);  // never made: skipped
    EXPECT_EQ(qzDocAddFileToDelete(d->doc, ""), 0u);
    EXPECT_EQ(qzDocAddFileToDelete(nullptr, listed.c_str()), 0u);
  }
  EXPECT_FALSE(vokFExists(listed.c_str()));
  EXPECT_TRUE(vokFExists(other.c_str()));
  EXPECT_TRUE(vokFExists(pdf_path.c_str()));
}

}  // namespace
}  // namespace zel
