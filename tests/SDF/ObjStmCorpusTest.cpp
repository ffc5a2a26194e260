/*
 * Saves a corpus of PDF files with object streams and compares each copy with its source by means
 * of outside tools. The manifest supplies the rows; for a usable one the test opens the file,
 * saves it into a temporary directory, reopens the copy and inspects its table entries. The qpdf
 * and pdftoppm steps run only where those programs answer a version query, so a machine without
 * them runs a narrower test instead of failing. The source goes through the same tool first, and
 * its result decides what is asked of the copy.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLinarDoc.h"
#include "SaveTestUtil.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace zel::SDF {
namespace {

using testing_support::CorpusDir;

// One manifest row: the file and, for encrypted files, the password that
// opens it ("" for an empty user password); `usable` false when none does.
struct CorpusFile {
  std::string file;
  bool encrypted = false;
  bool usable = true;
  std::string password;
};

// Drops the header line and passes over rows with fewer than six columns. getline yields no
// trailing empty column, so a row whose sixth and last field is empty is passed over too. A
// manifest that can't be opened gives no rows, which the test asserts against.
std::vector<CorpusFile> Manifest(const std::string& dir) {
  std::vector<CorpusFile> rows;
  std::ifstream in(dir + "/MANIFEST.tsv");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
    if (cols.size() < 6) continue;
    CorpusFile f{cols[0], cols[5] != "no", true, ""};
    if (f.encrypted) {
      const std::string& enc = cols[5];
      // Gives the text behind `key`, cut before the remark on the user password: "owner pw: abc
      // (user pw not known)" gives "abc". An empty result means the key is absent or nothing
      // follows it.
      auto after = [&](const std::string& key) {
        const std::size_t at = enc.find(key);
        if (at == std::string::npos) return std::string();
        std::string rest = enc.substr(at + key.size());
        const std::size_t stop = rest.find(" (user pw not known)");
        return stop == std::string::npos ? rest : rest.substr(0, stop);
      };
      // This case must come first, or the next branch would take the text "(empty)" for the
      // password. Its body is empty because the row already holds an empty password.
      if (enc.find("user pw: (empty)") != std::string::npos) {
      } else if (std::string pw = after("user pw: "); !pw.empty()) {
        f.password = pw;
      } else if (std::string owner = after("owner pw: "); !owner.empty()) {
        f.password = owner;
      } else {
        f.usable = false;
      }
    }
    rows.push_back(f);
  }
  return rows;
}

// Collects stdout and stderr together, since the callers search the tools' error messages too. The
// result is the exit code, or -1 when the command can't be started or ends by a signal.
int RunCommand(const std::string& cmd, std::string& output) {
  output.clear();
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) output += buf;
  const int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Quotes for the shell: a single quote inside closes the string, adds an escaped quote and opens
// it again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The first pages rendered small by pdftoppm, as one byte string; empty
// when pdftoppm fails or reports damage (a damaged source may be repaired
// differently, so its rendering proves nothing).
std::string Render(const std::string& pdf, const std::string& password, const std::string& prefix) {
  std::string out;
  // The manifest may give either a user or an owner password, so the one known is offered as both.
  const std::string pw = password.empty() ? "" : " -upw " + Quote(password) + " -opw " + Quote(password);
  const int status = RunCommand("pdftoppm -r 18 -l 2" + pw + " " + Quote(pdf) + " " + Quote(prefix), out);
  const bool damaged = status != 0 || out.find("Error") != std::string::npos ||
                       out.find("Unimplemented") != std::string::npos;
  std::vector<std::string> names;  // in page order
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(prefix).parent_path()))
    if (entry.path().string().rfind(prefix, 0) == 0) names.push_back(entry.path().string());
  // Directory iteration has no fixed order; without sorting, equal pages could be joined
  // differently.
  std::sort(names.begin(), names.end());
  // Images written before the failure must go as well, or the next rendering with this prefix
  // would pick them up.
  if (damaged) {
    for (const std::string& name : names) std::filesystem::remove(name);
    return "";
  }
  std::string all;
  for (const std::string& name : names) {
    std::ifstream in(name, std::ios::binary);
    // The rest of the file name goes in too, so a missing page shows up as a difference.
    all += name.substr(prefix.size()) + ":" + std::string(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(name);
  }
  return all;
}

bool NameIs(Obj* o, const char* key, const char* value) {
  Obj* v = o->FindObj(key);
  return v && v->IsName() && std::strcmp(v->GetName(), value) == 0;
}

// What must never sit in an object stream; empty when nothing does.
std::string Misplaced(SDFDoc& doc) {
  Obj* trailer = doc.GetTrailer()->Resolve();
  Obj* root = trailer->FindObj("Root");
  Obj* encrypt = trailer->FindObj("Encrypt");
  for (UInt32 i = 1; i < doc.XRefSize(); ++i) {
    Indirect* e = doc.FindEntry(i);
    if (!e || e->GetEntryKind() != Indirect::e_compressed) continue;
    // Compared by number before the member is loaded, so a misplaced catalog is reported even if
    // it can't be read.
    if (root && root->GetObjNum() == i) return "the catalog";
    // An encryption dictionary written directly in the trailer has no entry of its own to compare.
    if (encrypt && encrypt->IsIndirect() && encrypt->GetObjNum() == i) return "the encryption dictionary";
    Obj* o = nullptr;
    try {
      o = e->GetRefObj();
    } catch (const Common::Exception& ex) {
      return std::string("unreadable member: ") + ex.GetMessage();
    }
    if (o->IsStream()) return "a stream";
    if (!o->IsDict()) continue;
    if (NameIs(o, "Type", "Page")) return "a page";
    if (NameIs(o, "Type", "Sig") || NameIs(o, "FT", "Sig")) return "a signature object";
  }
  return "";
}

// Every readable corpus file saved with object streams (unreferenced
// objects pruned) passes qpdf's check when its source does, keeps its
// objects, renders as its source does, keeps pages, streams, the catalog,
// the encryption dictionary and signatures out of object streams, and an
// encrypted one reopens with its password.
TEST(ObjStmCorpus, SavedFilesCheckRenderAndReopen) {
  const std::string dir = CorpusDir();
  if (dir.empty() || !std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at '" << dir << "'";
  const auto rows = Manifest(dir);
  ASSERT_FALSE(rows.empty());
  std::string probe;
  const bool qpdf = RunCommand("qpdf --version", probe) == 0;
  const bool pdftoppm = RunCommand("pdftoppm -v", probe) == 0;
  testing_support::TempDir out;
  int saved = 0, rendered = 0, encrypted = 0;
  for (const CorpusFile& row : rows) {
    if (!row.usable) continue;
    const std::string path = dir + "/" + row.file;
    SCOPED_TRACE(row.file);
    RefCountedPtr<SDFLinarDoc> doc;
    try {
      doc = SDFLinarDoc::OpenPath(path);
      // A source that its listed password doesn't open is passed over, not failed.
      if (row.encrypted && doc->NeedsAuthorization() &&
          !doc->GetImpl().InitStdSecurityHandler(UString(row.password, kEncodingUTF8)))
        continue;
      if (doc->NeedsAuthorization()) continue;
      doc->GetRoot();
    } catch (const Common::Exception&) {
      continue;  // opening is the open tests' business
    }
    // Named by the count of saved files, so a failed save leaves its name to the next file.
    const std::string target = out.File(std::to_string(saved) + ".pdf");
    try {
      doc->SaveToPath(target, SDFDoc::e_prune_unreferenced);
    } catch (const Common::Exception& e) {
      ADD_FAILURE() << "save failed: " << e.GetMessage();
      continue;
    }
    ++saved;
    auto reread = SDFLinarDoc::OpenPath(target);
    if (row.encrypted) {
      ++encrypted;
      // The copy must either open without asking or accept the password that opened the source.
      ASSERT_TRUE(!reread->NeedsAuthorization() ||
                  reread->GetImpl().InitStdSecurityHandler(UString(row.password, kEncodingUTF8)));
    }
    EXPECT_EQ(Misplaced(*reread), "");
    // The qpdf commands carry no password, so encrypted files are left out.
    if (qpdf && !row.encrypted) {
      std::string source_report, report;
      const int source_verdict = RunCommand("qpdf --check " + Quote(path), source_report);
      const int verdict = RunCommand("qpdf --check " + Quote(target), report);
      // Streams of the source that do not decode stay as they are.
      const bool content_damage = source_report.find("error decoding") != std::string::npos;
      // qpdf exits with 0 when it finds nothing and with 3 for warnings alone; both pass. The copy
      // is held to this only if the source met it.
      if ((source_verdict == 0 || source_verdict == 3) && !content_damage) {
        EXPECT_TRUE(verdict == 0 || verdict == 3) << report.substr(0, 2000);
      } else if (verdict != 0 && verdict != 3) {
        std::cout << "[objstm-corpus] " << row.file << ": qpdf errors, as in the source\n";
      }
      // Cross-reference damage would come from the writer, so these words are refused whatever the
      // source's verdict was.
      for (const char* damage : {"file is damaged", "reconstruct", "xref", "unable to find"})
        EXPECT_EQ(report.find(damage), std::string::npos) << damage << "\n" << report.substr(0, 2000);
    }
    if (pdftoppm) {
      const std::string before = Render(path, row.password, out.File("src"));
      if (!before.empty()) {
        ++rendered;
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print the image bytes.
        EXPECT_TRUE(Render(target, row.password, out.File("dst")) == before) << "pages render differently";
      }
    }
  }
  std::cout << "[objstm-corpus] saved " << saved << " files (" << encrypted << " encrypted), compared "
            << rendered << " renderings\n";
  // Without this, a corpus in which no file could be opened would pass.
  EXPECT_GT(saved, 0);
}

}  // namespace
}  // namespace zel::SDF
