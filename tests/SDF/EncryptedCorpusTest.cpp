/*
 * Reads the corpus manifest into a list of encrypted files with the password known for each, then
 * opens every one, authorizes it as its kind demands and walks all its objects. The kind decides
 * which authorization checks run before the walk. A document that stays locked, or whose password
 * is unknown, is not walked. Expectations do not stop the loop, so one bad file still lets the
 * rest be tried.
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
#include "Common/UString.h"
#include "DocWalk.h"
#include "Filters/MappedFile.h"
#include "SDF/SDFDocImpl.h"
#include "support/TestData.h"

namespace zel {
namespace SDF {
namespace {

using testing_support::CorpusDir;

// One encrypted file of the manifest and the password it names.
struct EncryptedFile {
  std::string path;
  // e_unknown stays when the manifest names no password; for it and for e_empty_user the password
  // field is empty.
  enum Kind { e_empty_user, e_user, e_owner_only, e_unknown } kind;
  std::string password;
};

// Drops the header row, then skips rows with fewer than six columns and those whose sixth column
// is "no". A missing manifest gives an empty list, which the test reports as a failure.
std::vector<EncryptedFile> EncryptedFiles(const std::string& root) {
  std::vector<EncryptedFile> files;
  std::ifstream in(root + "/MANIFEST.tsv");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
    if (cols.size() < 6 || cols[5] == "no") continue;
    const std::string& enc = cols[5];
    EncryptedFile f{root + "/" + cols[0], EncryptedFile::e_unknown, ""};
    // Returns the text behind key, up to the note if there is one: "owner pw: abc (user pw not
    // known)" gives "abc". An empty result means the key is absent or nothing follows it.
    auto after = [&](const std::string& key) {
      const std::size_t at = enc.find(key);
      if (at == std::string::npos) return std::string();
      std::string rest = enc.substr(at + key.size());
      const std::size_t stop = rest.find(" (user pw not known)");
      return stop == std::string::npos ? rest : rest.substr(0, stop);
    };
    // This test has to come first, or the next branch would take the literal "(empty)" as the
    // password. A row naming both a user and an owner password is filed under the user one.
    if (enc.find("user pw: (empty)") != std::string::npos) {
      f.kind = EncryptedFile::e_empty_user;
    } else if (std::string pw = after("user pw: "); !pw.empty()) {
      f.kind = EncryptedFile::e_user;
      f.password = pw;
    } else if (std::string owner = after("owner pw: "); !owner.empty()) {
      f.kind = EncryptedFile::e_owner_only;
      f.password = owner;
    }
    files.push_back(f);
  }
  return files;
}

// Every encrypted file of the corpus with a known password opens with it
// and its objects and streams load and decode; a wrong password is a plain
// refusal; files with an empty user password open without being asked.
TEST(EncryptedCorpus, KnownPasswordsOpenAndDecode) {
  const std::string root = CorpusDir();
  if (root.empty() || !std::filesystem::is_directory(root)) GTEST_SKIP() << "no corpus at '" << root << "'";
  const auto files = EncryptedFiles(root);
  ASSERT_FALSE(files.empty()) << "the corpus at '" << root << "' lists no encrypted files in MANIFEST.tsv";
  int opened = 0;
  for (const EncryptedFile& f : files) {
    SCOPED_TRACE(f.path);
    Filters::Filter::Ptr input;
    std::unique_ptr<SDFDoc> doc;
    try {
      input = std::make_unique<Filters::MappedFile>(f.path);
      doc = std::make_unique<SDFDoc>(input);
    } catch (const Common::Exception& e) {
      // Damaged files may fail to open; that is the parser's concern.
      EXPECT_EQ(f.kind, EncryptedFile::e_unknown) << e.GetMessage();
      continue;
    }
    SDFDocImpl& impl = doc->GetImpl();
    switch (f.kind) {
      case EncryptedFile::e_empty_user:
        EXPECT_FALSE(doc->NeedsAuthorization());
        break;
      case EncryptedFile::e_user:
      case EncryptedFile::e_owner_only: {
        EXPECT_TRUE(doc->NeedsAuthorization());
        // The wrong password goes first, while the document is still locked, and the check after
        // it shows that a refusal leaves it locked.
        EXPECT_FALSE(impl.InitStdSecurityHandler(UString("not-the-password", 16, kEncodingUTF8)));
        EXPECT_TRUE(doc->NeedsAuthorization());
        EXPECT_TRUE(impl.InitStdSecurityHandler(UString(f.password, kEncodingUTF8)));
        break;
      }
      case EncryptedFile::e_unknown:
        // Either outcome is accepted for an unknown password except a contradiction: success
        // reported while the document still asks for authorization. The continue goes on to the
        // next file, so these are not counted as opened.
        EXPECT_FALSE(impl.InitStdSecurityHandler(UString("", 0, kEncodingUTF8)) &&
                     doc->NeedsAuthorization());
        continue;
    }
    if (doc->NeedsAuthorization()) continue;
    ++opened;
    const WalkResult w = WalkDocument(*doc);
    std::cout << "[encrypted] " << f.path.substr(root.size() + 1) << ": " << w.objects
              << " objects, " << w.streams << " streams, " << w.failures << " failures\n";
    for (const std::string& m : w.messages) std::cout << "    " << m << "\n";
    // Decoders this build lacks are not decryption faults.
    UInt32 missing = 0;
    for (const std::string& m : w.messages)
      if (m.find("is not available in this build") != std::string::npos) ++missing;
    // WalkDocument counts every failure but keeps at most three messages. If all kept ones name a
    // missing decoder, the uncounted rest is put down to that too: 10 failures with 3 such
    // messages leave 0, but with 2 of 3 they leave 8 and the check fails.
    if (missing == w.messages.size()) missing = w.failures;
    EXPECT_EQ(w.failures - missing, 0u);
    EXPECT_GT(w.streams, 0u);
  }
  std::cout << "[encrypted] opened " << opened << " of " << files.size() << "\n";
}

}  // namespace
}  // namespace SDF
}  // namespace zel
