#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/MappedFile.h"
#include "SDF/SDFLinarDoc.h"
#include "SaveTestUtil.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace zel::SDF {
namespace {

using testing_support::CorpusDir;

// (file, encrypted) rows of the manifest.
std::vector<std::pair<std::string, std::string>> Manifest(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> rows;
  std::ifstream in(dir + "/MANIFEST.tsv");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string col;
    while (std::getline(ss, col, '\t')) cols.push_back(col);
    if (cols.size() >= 6) rows.emplace_back(cols[0], cols[5]);
  }
  return rows;
}

bool HaveQpdf() { return std::system("qpdf --version >/dev/null 2>&1") == 0; }

// qpdf's verdict: 0 clean, 3 warnings only, 2 errors.
int QpdfCheck(const std::string& path, std::string& output) {
  const std::string cmd = "qpdf --check '" + path + "' 2>&1";
  output.clear();
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) output += buf;
  const int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Touch(SDFDoc& doc) {
  Obj* trailer = doc.GetTrailer()->Resolve();
  Obj* info = trailer->FindObj("Info");
  if (!info || !info->IsDict()) {
    info = doc.CreateIndirectDict();
    trailer->Put("Info", info);
  }
  info->PutNew<Str>("Title", reinterpret_cast<const Byte*>("saved again"), 11);
}

// True when the page tree's first leaf is a dictionary, as opening checks:
// a source without one is repaired on every opening, its saves too.
bool FirstPageIsDict(SDFDoc& doc) {
  Obj* node = doc.GetRoot()->FindObj("Pages");
  for (int depth = 0; node && node->IsDict() && depth < 64; ++depth) {
    Obj* kids = node->FindObj("Kids");
    if (!kids || !kids->IsArray()) return true;
    if (kids->Size() == 0) return true;
    node = kids->GetAt(0);
  }
  return node && node->IsDict();
}

// Every corpus file that opens is saved fully and incrementally; each saved
// file reopens with the objects of the source and passes qpdf's check.
TEST(SaveCorpus, FullAndIncrementalSavesReopenEqual) {
  const std::string dir = CorpusDir();
  if (dir.empty() || !std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at '" << dir << "'";
  const auto rows = Manifest(dir);
  ASSERT_FALSE(rows.empty()) << "the corpus at '" << dir << "' lists no files in MANIFEST.tsv";
  const bool qpdf = HaveQpdf();
  testing_support::TempDir out;
  int saved = 0;
  for (const auto& [file, encrypted] : rows) {
    if (encrypted != "no") continue;
    const std::string path = dir + "/" + file;
    RefCountedPtr<SDFLinarDoc> source;
    try {
      source = SDFLinarDoc::OpenPath(path);
    } catch (const Common::Exception&) {
      continue;  // files that do not open are the open tests' business
    }
    try {
      source->GetRoot();
    } catch (const Common::Exception&) {
      // Opening found no catalog at all: there is no document to save.
      std::cout << "[save-corpus] " << file << ": no catalog, not saved\n";
      continue;
    }
    // Usage rights signed for the old bytes are dropped by every save.
    if (Obj* root = source->GetRoot(); root->IsDict()) {
      if (Obj* vp = root->FindObj("ViewerPreferences"); vp && vp->IsDict() && vp->FindObj("Rights")) vp->Erase("Rights");
      if (Obj* perms = root->FindObj("Perms"); perms && perms->IsDict() && perms->FindObj("UR3")) perms->Erase("UR3");
    }
    bool page_tree_ok = true;
    try {
      page_tree_ok = FirstPageIsDict(*source);
    } catch (const Common::Exception&) {
      page_tree_ok = false;
    }
    // Damage qpdf finds in the source may survive a faithful save.
    std::string source_report;
    const int source_verdict = qpdf ? QpdfCheck(path, source_report) : 0;
    struct Mode {
      const char* name;
      UInt32 flags;
    };
    const Mode modes[] = {{"full-classic", SDFDoc::e_classic_xref},
                          {"full-stream", SDFDoc::e_strings_as_hex},
                          {"incremental", SDFDoc::e_incremental}};
    for (const Mode& m : modes) {
      SCOPED_TRACE(file + " " + m.name);
      const std::string target = out.File(std::to_string(saved) + "-" + m.name + ".pdf");
      auto doc = SDFLinarDoc::OpenPath(path);
      Touch(*doc);
      UInt32 flags = m.flags;
      // A rebuilt table cannot take an update; it is saved whole.
      if (doc->IsRepaired()) flags &= ~UInt32(SDFDoc::e_incremental);
      try {
        doc->SaveToPath(target, flags);
      } catch (const Common::Exception& e) {
        ADD_FAILURE() << "save failed: " << e.GetMessage();
        continue;
      }
      auto reread = SDFLinarDoc::OpenPath(target);
      if (page_tree_ok) EXPECT_FALSE(reread->IsRepaired());
      Obj* info = reread->GetTrailer()->Resolve()->FindObj("Info");
      ASSERT_TRUE(info && info->IsDict());
      Obj* title = info->FindObj("Title");
      ASSERT_TRUE(title && title->IsString());
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(title->GetBuffer()), title->Size()), "saved again");
      EXPECT_EQ(CompareDocs(*source, *reread, info->GetObjNum()), "");
      if (qpdf) {
        std::string report;
        const int verdict = QpdfCheck(target, report);
        // The structure written must be sound whatever the source was.
        // (An update keeps the source's sections, and their damage with them.)
        for (const char* damage : {"file is damaged", "reconstruct", "xref", "unable to find", "): expected "})
          if (source_report.find(damage) == std::string::npos || !(flags & SDFDoc::e_incremental)) {
            EXPECT_EQ(report.find(damage), std::string::npos) << damage << "\n" << report.substr(0, 2000);
          }
        // Content damage of the source (streams that do not decode) is
        // copied faithfully; a clean source must give a clean result.
        const bool source_content_damage = source_verdict == 2 || source_report.find("error decoding") != std::string::npos;
        if (!source_content_damage)
          EXPECT_TRUE(verdict == 0 || verdict == 3) << report.substr(0, 2000);
        else if (verdict != 0 && verdict != 3)
          std::cout << "[save-corpus] " << file << " " << m.name << ": qpdf errors, as in the source\n";
        if (verdict == 3) std::cout << "[save-corpus] " << file << " " << m.name << ": qpdf warnings\n";
      }
    }
    ++saved;
  }
  std::cout << "[save-corpus] saved " << saved << " files three ways" << (qpdf ? ", checked by qpdf" : "") << "\n";
}

}  // namespace
}  // namespace zel::SDF
