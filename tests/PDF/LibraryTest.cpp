#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Common/Exception.h"
#include "Common/SDKEnvironment.h"
#include "PDF/ClientInfoFetcher.h"
#include "PDF/ConfigFile.h"
#include "PDF/Font/Base14Fonts.h"
#include "PDF/Font/FontNames.h"
#include "PDF/Font/FontUtil.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/iWebFontProvider.h"
#include "PDF/LibraryHooks.h"
#include "PDF/Morlex.h"
#include "SDF/DocHooks.h"
#include "SDF/SDFDoc.h"
#include "SDF/TempFile.h"
#include "support/PdfBuilder.h"
#include "support/OwnProcess.h"
#include "support/TempDir.h"

namespace zel {
namespace PDF {
namespace {

using testing_support::TempDir;

// Sets an environment variable for one scope and restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old, m_had = true;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_had)
      setenv(m_name.c_str(), m_old.c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }

 private:
  std::string m_name, m_old;
  bool m_had = false;
};

int g_text_engine_inits = 0;
int g_registry_terms = 0;

void RunInitializeTerminateCycles() {
  SetLibraryHook(LibraryHook::kTextEngine, [] { ++g_text_engine_inits; }, nullptr);
  SetLibraryHook(LibraryHook::kSecurityRegistry, nullptr, [] { ++g_registry_terms; });
  Morlex::Terminate(0);  // nothing to do yet
  EXPECT_EQ(g_registry_terms, 0);

  Morlex::Initialize();
  EXPECT_TRUE(IsLibraryReady());
  Morlex::Initialize();  // a second start-up changes nothing
  EXPECT_EQ(g_text_engine_inits, 1);
  Morlex::Terminate(1);  // leaves the library usable
  EXPECT_TRUE(IsLibraryReady());
  EXPECT_NE(SDKEnvironment::GetIfExists(), nullptr);

  Morlex::Terminate(0);
  EXPECT_FALSE(IsLibraryReady());
  EXPECT_EQ(g_registry_terms, 1);
  EXPECT_EQ(SDKEnvironment::GetIfExists(), nullptr);
  EXPECT_EQ(GetPlatformInfo(), nullptr);

  Morlex::Initialize();  // new singletons
  EXPECT_TRUE(IsLibraryReady());
  EXPECT_NE(SDKEnvironment::GetIfExists(), nullptr);
  EXPECT_NE(GetPlatformInfo(), nullptr);
  EXPECT_EQ(g_text_engine_inits, 2);
  Morlex::Terminate(0);
  SetLibraryHook(LibraryHook::kTextEngine, nullptr, nullptr);
  SetLibraryHook(LibraryHook::kSecurityRegistry, nullptr, nullptr);
}

TEST(Morlex, InitializeTerminateCycles) {
  ZEL_EXPECT_IN_OWN_PROCESS(RunInitializeTerminateCycles());
}

// Start-up makes the process-wide FreeType library over the environment's
// cache folder; a font index in a resource folder serves web fonts from
// there; termination releases the library.
TEST(Morlex, FreeTypeLibraryFromStartUpToTermination) {
  // In a process of its own: start-up and termination change process state
  // that other tests of this binary rely on.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testing_support::TempDir resources;
        resources.Write("fonts.json", R"({"fontList": [], "matchPatterns": []})");
        const std::string root = "file://" + resources.Path() + "/";
        Morlex::Terminate(0);
        SDKEnvironment::CreateIfEmpty();
        AddResourcePath(UString::FromUtf8StdString(resources.Path()));
        Morlex::Initialize();
        std::shared_ptr<FT::FreeTypeLibrary> lib = FT::FreeTypeLibrary::GetInstance();
        bool ok = lib != nullptr && Fnt::ProcessFreeTypeLibrary() == lib;
        ok = ok && lib->GetFontCacheFolder().ConvertToUtf8() == GetEnvironmentCacheFolder().ConvertToUtf8();
        ok = ok && lib->GetLocalFontIndexRoot().ConvertToUtf8() == root;
        ok = ok && lib->GetWebFontProvider() && lib->GetWebFontProvider()->GetRootURL() == root;
        if (!ok) std::fprintf(stderr, "start-up: %s\n", lib ? lib->GetLocalFontIndexRoot().ConvertToUtf8().c_str() : "none");
        Morlex::Terminate(0);
        ok = ok && FT::FreeTypeLibrary::GetInstance() == nullptr;
        // The caller's share outlives termination.
        ok = ok && lib && lib->get() != nullptr;
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The standard fonts load on demand in a program that never starts the
// library; once it was started, only while it runs: not from inside a
// start-up, and not after termination, which deleted them.
TEST(Morlex, StandardFontsOnlyWhileTheLibraryRuns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static bool usable_inside = true;
        static bool font_inside = true;
        bool ok = StandardFontsUsable() && Fnt::GetStandardFont(4) != nullptr;
        SetLibraryHook(
            LibraryHook::kTextEngine,
            [] {
              usable_inside = StandardFontsUsable();
              font_inside = Fnt::GetStandardFont(0) != nullptr;
            },
            nullptr);
        Morlex::Initialize();
        ok = ok && !usable_inside && !font_inside;
        ok = ok && IsLibraryReady() && Fnt::GetStandardFont(0) != nullptr;
        Morlex::Initialize();  // a second start-up leaves it ready
        ok = ok && StandardFontsUsable();
        Morlex::Terminate(0);
        ok = ok && !StandardFontsUsable() && Fnt::GetStandardFont(4) == nullptr;
        SetLibraryHook(LibraryHook::kTextEngine, nullptr, nullptr);
        Morlex::Initialize();
        ok = ok && Fnt::GetStandardFont(4) != nullptr;
        Morlex::Terminate(0);
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Start-up installs the save layer's signed-document test: a signature
// field with a signature value counts, a field without one does not.
void RunStartUpTellsTheSaveWhichDocumentsAreSigned() {
  Morlex::Initialize();
  const SDF::SignedDocumentTest test = SDF::GetSignedDocumentTest();
  ASSERT_NE(test, nullptr);
  struct Case {
    const char* field;
    bool is_signed;
  } cases[] = {
      {"<< /FT /Sig /T (s) /V << /Type /Sig /Contents <00> >> >>", true},
      {"<< /FT /Sig /T (s) >>", false},
      {"<< /T (parent) /FT /Sig /Kids [<< /T (kid) /V << /Type /Sig >> >>] >>", true},
      {"<< /FT /Tx /T (t) /V (text) >>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    testing_support::PdfBuilder b;
    b.Object(1, std::string("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [") + c.field + "] >> >>");
    b.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    const std::string pdf = b.FinishClassic("/Root 1 0 R");
    SDF::SDFDoc doc(pdf.data(), pdf.size());
    EXPECT_EQ(test(doc), c.is_signed);
  }
  Morlex::Terminate(0);
}

TEST(Morlex, StartUpTellsTheSaveWhichDocumentsAreSigned) {
  ZEL_EXPECT_IN_OWN_PROCESS(RunStartUpTellsTheSaveWhichDocumentsAreSigned());
}

// Start-up installs the font layer's registrar: a configured font file is
// then found by substitution, under its family and the entry's name, until
// termination forgets it.
void RunFontEntriesLastFromStartUpToTermination() {
  const char kMono[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  if (!std::filesystem::exists(kMono)) GTEST_SKIP() << "DejaVu fonts are not installed";
  TempDir dir;
  const std::string path = dir.Write(
      "config.xml", std::string("<config><fonts><subst name=\"Zel Brandt\" file=\"") + kMono +
                        "\"/><subst name=\"Broken\" file=\"" + dir.Write("junk.ttf", "no font") +
                        "\"/></fonts></config>");
  Morlex::Initialize();
  Fnt::ClearSubstFontFileRegistry();
  LoadConfigFile(path.c_str());
  UString found;
  Int32 face = -1;
  for (const char* name : {"DejaVuSansMono", "ZelBrandt", "ZelBrandt,Bold", "ABCDEF+ZelBrandt"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Fnt::LookupSubstFontFile(name, found, face));
    EXPECT_EQ(found.ConvertToUtf8(), kMono);
    EXPECT_EQ(face, 0);
  }
  EXPECT_FALSE(Fnt::LookupSubstFontFile("Broken", found, face));
  Morlex::Terminate(0);
  EXPECT_FALSE(Fnt::LookupSubstFontFile("ZelBrandt", found, face));
}

TEST(ConfigFile, FontEntriesLastFromStartUpToTermination) {
  ZEL_EXPECT_IN_OWN_PROCESS(RunFontEntriesLastFromStartUpToTermination());
}

TEST(PlatformInfo, TempAndCacheFolders) {
  LinuxInfoFetcher info;
  {
    ScopedEnv env("TMPDIR", nullptr);
    EXPECT_EQ(info.GetTempPath().ConvertToUtf8(), "/tmp/");
    EXPECT_EQ(info.GetCacheFolder().ConvertToUtf8(), "/tmp/");
  }
  {
    ScopedEnv env("TMPDIR", "/var/scratch");
    EXPECT_EQ(info.GetTempPath().ConvertToUtf8(), "/var/scratch");
  }
  EXPECT_TRUE(info.GetResourcesFolder().Empty());
  EXPECT_EQ(info.GetSystemFontFolder().ConvertToUtf8(), "/usr/share/fonts/");
}

TEST(Environment, SearchFoldersAndResourcePaths) {
  SDKEnvironment::Destroy();
  SDKEnvironment* env = SDKEnvironment::CreateIfEmpty();
  AddDefaultSearchFolders(LibraryFolderFromMaps("00400000-00452000 r-xp 00000000 08:02 173521 /usr/bin/x\n"));
  auto list = [&] {
    std::vector<std::string> out;
    Common::ResourceFolderList l = env->GetResourceSearchPaths().CopyList();
    for (UInt32 i = 0; i < l.Size(); ++i) out.push_back(l.Data()[i].ConvertToUtf8());
    return out;
  };
  ASSERT_EQ(list().size(), 1u);  // only "./" without the library file

  EXPECT_EQ(LibraryFolderFromMaps("7f00-7f10 r-xp 00000000 08:02 17 /opt/node_modules/m/libMorlexC.so\n"),
            "/opt/node_modules/m/");

  const UString folder(StringRef("/data/res"));
  AddResourcePath(folder);
  AddResourcePath(folder);
  RemoveResourcePath(folder);
  EXPECT_EQ(env->GetResourceSearchPaths().GetCount(folder), 1u);
  RemoveResourcePath(folder);
  EXPECT_EQ(env->GetResourceSearchPaths().GetCount(folder), 0u);
  EXPECT_EQ(list().size(), 1u);

  const UString file(StringRef("/data/res/bundle.res"));
  AddResourcePath(file);
  EXPECT_EQ(env->GetResourceSearchPaths().GetCount(file), 1u);
  EXPECT_EQ(env->GetResourceSearchPaths().GetCount(UString(StringRef("/data/res/"))), 1u);
  SetResourcesPath(UString(StringRef("/other")));
  EXPECT_EQ(GetEnvironmentResourcePath().ConvertToUtf8(), "/other");
  SDKEnvironment::Destroy();
}

TEST(TempFolderProbe, SkipsFoldersThatAreNotPrivate) {
  TempDir dir;
  ScopedEnv env("TMPDIR", dir.Path().c_str());
  const std::string saved = SDF::GetTempSubfolderName();
  SDF::SetTempSubfolderName("zelprobe");
  // The first names are taken by a link, a folder of another user that all
  // may write, and a plain file.
  ASSERT_EQ(symlink("/tmp", dir.File("zelprobe").c_str()), 0);
  ASSERT_EQ(mkdir(dir.File("zelprobe2").c_str(), 0777), 0);
  chmod(dir.File("zelprobe2").c_str(), 0777);
  ASSERT_EQ(chown(dir.File("zelprobe2").c_str(), 65534, 65534), 0);
  dir.Write("zelprobe3", "x");
  EXPECT_TRUE(ProbeTempFolder());
  EXPECT_EQ(SDF::GetTempSubfolderName(), "zelprobe4");
  struct stat st;
  ASSERT_EQ(lstat(dir.File("zelprobe4").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // When every name is unusable the name stays.
  SDF::SetTempSubfolderName("taken");
  dir.Write("taken", "x");
  for (int i = 2; i <= 19; ++i) dir.Write("taken" + std::to_string(i), "x");
  EXPECT_FALSE(ProbeTempFolder());
  EXPECT_EQ(SDF::GetTempSubfolderName(), "taken");
  SDF::SetTempSubfolderName(saved);
}

// A temporary folder named with trailing separators: each candidate
// replaces the last one's name under the same folder.
TEST(TempFolderProbe, NextCandidateReplacesTheLastName) {
  TempDir dir;
  const std::string folder = dir.Path() + "//";
  ScopedEnv env("TMPDIR", folder.c_str());
  const std::string saved = SDF::GetTempSubfolderName();
  SDF::SetTempSubfolderName("zelnext");
  dir.Write("zelnext", "x");
  EXPECT_TRUE(ProbeTempFolder());
  EXPECT_EQ(SDF::GetTempSubfolderName(), "zelnext2");
  struct stat st;
  ASSERT_EQ(lstat(dir.File("zelnext2").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The probe file is gone again.
  EXPECT_EQ(rmdir(dir.File("zelnext2").c_str()), 0);
  SDF::SetTempSubfolderName(saved);
}

// A font name that does not open as written is tried once more under the
// environment's fallback folder, which is empty until set and reads empty
// while there is no environment.
void RunFontNamesAreTriedAgainUnderTheFallbackFolder() {
  TempDir dir;
  const std::string font = dir.Write("fallback-font.ttf", "not really a font");
  Morlex::Terminate(0);
  EXPECT_TRUE(SDKEnvironment::GetFallbackFolder().Empty()) << "no environment";
  Morlex::Initialize();
  SDKEnvironment* env = SDKEnvironment::GetIfExists();
  ASSERT_NE(env, nullptr);
  EXPECT_TRUE(SDKEnvironment::GetFallbackFolder().Empty()) << "nothing sets it";
  struct Case {
    const char* folder;  // the fallback folder: "" none, "dir" the temporary folder
    std::string file;    // the name in the configuration
    std::string found;   // the path the collection gets ("" none)
  };
  const std::string folder = dir.File("");
  const Case cases[] = {
      {"", "fallback-font.ttf", ""},
      {"dir", "fallback-font.ttf", folder + (folder.back() == '/' ? "" : "/") + "fallback-font.ttf"},
      {"dir", font, font},  // opens as written
      {"dir", "missing.ttf", ""},
  };
  SetFontSubstituteRegistrar(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " under '" + c.folder + "'");
    env->GetFallback().Set(UString(StringRef(std::string(c.folder).empty() ? std::string() : folder)));
    ClearCJKCollectionFontPaths();
    LoadConfigFile(dir.Write("config.xml", "<config><fonts><subst collection=\"japan1\" file=\"" + c.file +
                                               "\"/></fonts></config>")
                       .c_str());
    std::string got = GetCJKCollectionFontPath("japan1").ConvertToUtf8();
    EXPECT_EQ(std::filesystem::path(got).lexically_normal(), std::filesystem::path(c.found).lexically_normal());
  }
  ClearCJKCollectionFontPaths();
  Morlex::Terminate(0);
  EXPECT_TRUE(SDKEnvironment::GetFallbackFolder().Empty()) << "after termination";
}

TEST(ConfigFile, FontNamesAreTriedAgainUnderTheFallbackFolder) {
  ZEL_EXPECT_IN_OWN_PROCESS(RunFontNamesAreTriedAgainUnderTheFallbackFolder());
}

TEST(ConfigFile, SubstitutionEntries) {
  TempDir dir;
  const std::string font = dir.Write("font.ttf", "not really a font");
  const std::string other = dir.Write("other.ttf", "x");
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<root><fonts><subst collection=\"gb1\" file=\"" + font +
      "\"/></fonts>\n<Wrap><CONFIG><Fonts>"
      "<subst collection=\"JAPAN1\" file=\"" + font + "\"/>"
      "<SUBST file=\"" + other + "\" collection=\"korea1\"/>"
      "<subst collection=\"latin9\" file=\"" + font + "\"/>"
      "<subst collection=\"cns1\" file=\"" + dir.File("missing.ttf") + "\"/>"
      "<subst name=\"Arial\" file=\"" + font + "\" FILE=\"" + other + "\"/>"
      "<other><subst name=\"Hidden\" file=\"" + font + "\"/></other>"
      "</Fonts></CONFIG></Wrap></root>";
  const std::string path = dir.Write("config.xml", xml);
  // The built-in registrar records what reaches it (start-up installs the
  // font layer's, which these files are no fonts for).
  SetFontSubstituteRegistrar(nullptr);
  ClearCJKCollectionFontPaths();
  ClearRecordedFontSubstitutes();
  LoadConfigFile(path.c_str());
  EXPECT_EQ(GetCJKCollectionFontPath("japan1").ConvertToUtf8(), font);
  EXPECT_TRUE(GetCJKCollectionFontPath("gb1").Empty());     // fonts before config
  EXPECT_TRUE(GetCJKCollectionFontPath("korea1").Empty());  // file before collection
  EXPECT_TRUE(GetCJKCollectionFontPath("cns1").Empty());    // file does not open
  const std::vector<FontSubstituteEntry> subs = GetRecordedFontSubstitutes();
  ASSERT_EQ(subs.size(), 2u);
  EXPECT_EQ(subs[0].name, "Arial");
  EXPECT_EQ(subs[1].path.ConvertToUtf8(), other);

  LoadConfigFile(path.c_str());  // registers again, same slots
  EXPECT_EQ(GetRecordedFontSubstitutes().size(), 4u);
  EXPECT_EQ(GetCJKCollectionFontPath("japan1").ConvertToUtf8(), font);

  try {
    LoadConfigFile(dir.File("nothing.xml").c_str());
    FAIL();
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Failed to find specified Morlex configuration file.");
    EXPECT_STREQ(e.GetCondition(), "boost::filesystem::exists(path)");
  }
  const std::string broken = dir.Write("broken.xml", "<config><fonts><subst name=\"A\" file=\"" + font +
                                                         "\"/></fonts");
  ClearRecordedFontSubstitutes();
  EXPECT_THROW(LoadConfigFile(broken.c_str()), std::exception);
  EXPECT_EQ(GetRecordedFontSubstitutes().size(), 1u);  // read before the error
  ClearCJKCollectionFontPaths();
  ClearRecordedFontSubstitutes();
}

}  // namespace
}  // namespace PDF
}  // namespace zel
