/*
 * Follows a font request to an open face: GetFace with a FontData maps or reads the font, opens it
 * and records the request, so that the same request can later be answered without a FontData. The
 * tests then check when cached faces are shared, dropped or refused. Calls that look into the
 * caches directly, such as LookupRequest, MapFontFile and TouchRecentFace, are made while holding
 * the lock from LockCaches(). The process-wide library and the web-font hooks outlive a test, so
 * the tests that set them clear them again at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/Filter.h"
#include "FontSupport/CachedFontProvider.h"
#include "FontSupport/FileDataProvider.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/iWebFontProvider.h"
#include "tests/FontSupport/FontTestSupport.h"

using namespace zel;
using FontSupport::FontData;
using FontSupport::FontRequest;
using FT::FreeTypeLibrary;

namespace {

// A size key joins a character size in 1/64 point with a resolution. These two differ in size
// alone, 768 against 1280, so a face that matches one must not match the other.
const UInt64 kKey12 = FontSupport::MakeSizeKey(12 * 64, 72);
const UInt64 kKey20 = FontSupport::MakeSizeKey(20 * 64, 72);

// Owns a uniquely named folder and removes it with its contents on destruction, so the paths it
// hands out are good only while the object lives.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/zel-fontsupport-XXXXXX";
    m_path = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(m_path); }
  std::string File(const std::string& name, const std::string& bytes) const {
    const std::string p = m_path + "/" + name;
    // The name may contain a folder, as in "a/fonts.json", and opening a stream does not create
    // missing folders.
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    // The stream is a temporary that closes at the end of the statement, so the bytes are written
    // out before the path is returned. Binary mode keeps them unchanged.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// A provider that must be kept alive by the test, unlike the process-wide one.
class LocalProvider : public Filters::iDataProvider {
 public:
  std::unique_ptr<Filters::Filter> GetDataForPath(StringRef path) override {
    // Forwarding to the default provider yields the same bytes, so in the tests the two differ
    // only in identity and lifetime.
    return FT::FileDataProvider::GetDefault()->GetDataForPath(path);
  }
};

FontRequest Named(const char* family) {
  FontRequest r;
  r.SetFamilyName(family);
  return r;
}

}  // namespace

// A spec is an optional face number followed by an instance name: "2 Bold" gives 2 and "Bold", a
// spec without a number gives face 0, and leading zeros do not change the value.
TEST(FontData, SpecAndOrder) {
  FontData d("/fonts/a.ttc");
  EXPECT_EQ(d.GetFaceIndex(), 0u);
  d.SetSpec("2 Bold");
  EXPECT_EQ(d.GetFaceIndex(), 2u);
  EXPECT_EQ(d.GetInstanceName(), StringRef("Bold"));
  d.SetSpec("Bold");
  EXPECT_EQ(d.GetFaceIndex(), 0u);
  d.SetSpec("007");
  EXPECT_EQ(d.GetFaceIndex(), 7u);

  FontData a("/a"), ab("/ab"), a1("/a");
  a1.SetSpec("1");
  // The path is compared first, so "/a" sorts before "/ab". With equal paths the spec decides,
  // which keeps two faces of one collection apart as keys.
  EXPECT_TRUE(a < ab);
  EXPECT_TRUE(a < a1);
  EXPECT_FALSE(a1 < a);
  EXPECT_NE(FontData().GetProvider(), nullptr);
  EXPECT_EQ(FT::FileDataProvider::GetDefault()->GetDataForPath(StringRef()), nullptr);
}

TEST(FreeTypeLibrary, OpensFacesThroughTheCaches) {
  FreeTypeLibrary lib;
  FontRequest req = Named("DejaVu Sans");
  const FontData data(test::kDejaVuSans);
  // This first call supplies the font data, and it is what fills the caches that the later calls
  // without data rely on.
  auto face = lib.GetFace(data, req, kKey12, nullptr, nullptr);
  ASSERT_TRUE(face);
  EXPECT_TRUE(face->MatchesSizeKey(kKey12));

  // The request now answers from the caches, without font data, at any size.
  auto again = lib.GetFace(req, kKey12);
  EXPECT_EQ(again, face);
  // The request is known but no face of 20 points is open yet, so a new one has to be made from
  // the font remembered for the request.
  auto larger = lib.GetCachedFontProvider().GetFace(req, 20 * 64, 72);
  ASSERT_TRUE(larger);
  EXPECT_NE(larger, face);
  EXPECT_TRUE(larger->MatchesSizeKey(kKey20));

  // A request whose coverage the font lacks gets nothing.
  FontRequest cjk = Named("DejaVu Sans");
  // Asks for 16 codes from U+4E00 on, which DejaVu Sans does not have. The family name fits, so it
  // is the coverage that makes the call fail.
  cjk.GetCoverage().PushBackMerged({0x4E00, 16});
  EXPECT_FALSE(lib.GetFace(data, cjk, kKey12, nullptr, nullptr));

  // Equivalent requests that differ only in coverage reuse the face.
  FontRequest latin = Named("DejaVu Sans");
  latin.GetCoverage().PushBackMerged({0x41, 26});
  // This request was not seen before, since its coverage differs from that of req. With the flag
  // set, the cached face of the family may answer it if it covers A to Z.
  latin.SetReuseCachedFamily(true);
  EXPECT_EQ(lib.GetFace(latin, kKey12), face);
  // The flag does not waive the coverage check: the cached face still lacks these codes, so the
  // request stays unanswered.
  cjk.SetReuseCachedFamily(true);
  EXPECT_FALSE(lib.GetFace(cjk, kKey12));

  // Eviction drops the request and the faces of the size.
  lib.GetCachedFontProvider().Evict(req, 12 * 64, 72);
  {
    auto lock = lib.LockCaches();
    EXPECT_EQ(lib.LookupRequest(req), nullptr);
  }
  larger.reset();
  again.reset();
  face.reset();
}

TEST(FreeTypeLibrary, BrokenAndMissingFontFilesGiveNoFace) {
  TempDir dir;
  const std::string good = test::ReadFile(test::kDejaVuSans);
  std::string garbled = good;
  // Inverts every third byte from byte 0 on, so the file's signature is damaged along with its
  // tables.
  for (size_t i = 0; i < garbled.size(); i += 3) garbled[i] = static_cast<char>(~garbled[i]);
  const std::string files[] = {dir.File("empty.ttf", ""), dir.File("short.ttf", good.substr(0, 100)),
                               dir.File("garbled.ttf", garbled)};
  FreeTypeLibrary lib;
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    EXPECT_FALSE(lib.GetFace(FontData(StringRef(f)), Named("X"), kKey12, nullptr, nullptr));
  }
  // LoadFontBytes separates two kinds of failure: an empty file or a FontData without a path gives
  // null, while a path that does not exist throws.
  EXPECT_EQ(FreeTypeLibrary::LoadFontBytes(FontData(StringRef(files[0]))), nullptr);
  EXPECT_EQ(FreeTypeLibrary::LoadFontBytes(FontData()), nullptr);
  EXPECT_THROW(FreeTypeLibrary::LoadFontBytes(FontData(StringRef(dir.Path() + "/missing.ttf"))),
               std::exception);
  // GetFace lets no exception out for the missing file that made LoadFontBytes throw; its caller
  // just gets an empty pointer.
  EXPECT_FALSE(lib.GetFace(FontData(StringRef(dir.Path() + "/missing.ttf")), Named("X"), kKey12,
                           nullptr, nullptr));
  auto bytes = FreeTypeLibrary::LoadFontBytes(FontData(test::kDejaVuSans));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->Size(), good.size());
}

// Font bytes come back whole and exact whatever the file's size, around
// the reader's chunk of 131,584 bytes too.
TEST(FreeTypeLibrary, LoadsFontBytesExactly) {
  TempDir dir;
  // The sizes lie one below, at and one above the chunk size, and the last is three full chunks
  // and a short one of 5 bytes.
  for (const size_t size : {size_t{1}, size_t{4095}, size_t{131583}, size_t{131584}, size_t{131585},
                            size_t{3 * 131584 + 5}}) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    // i * 131 alone repeats every 256 bytes, and a chunk is 514 * 256 bytes, so two chunks would
    // look alike. The i >> 7 term grows by 1028 per chunk, which changes the low byte by 4, so a
    // repeated or swapped chunk shows.
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131) ^ (i >> 7));
    const std::string path = dir.File("bytes" + std::to_string(size) + ".bin", content);
    auto bytes = FreeTypeLibrary::LoadFontBytes(FontData(StringRef(path)));
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->Size(), size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->Data()), size), content);
  }
}

// A font file read through the default file provider is mapped, not
// copied: faces of every size share the one mapping and see the file's exact
// bytes; another provider's bytes are still read through that provider.
TEST(FreeTypeLibrary, FontFilesOnDiskAreMappedAndShared) {
  TempDir dir;
  const std::string content = test::ReadFile(test::kDejaVuSans);
  const std::string path = dir.File("mapped.ttf", content);
  FreeTypeLibrary lib;
  const FontRequest req = Named("DejaVu Sans");
  auto small = lib.GetFace(FontData(StringRef(path)), req, kKey12, nullptr, nullptr);
  ASSERT_TRUE(small);
  // A mapped face has no data owner, whereas a face read through another provider has one, as the
  // end of this test checks.
  EXPECT_EQ(small->GetDataOwner(), nullptr);
  const auto [at, size] = small->GetData();
  ASSERT_EQ(size, content.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(at), size), content);
  EXPECT_EQ(small->GetFamilyName(), "DejaVu Sans");
  auto large = lib.GetFace(FontData(StringRef(path)), req, kKey20, nullptr, nullptr);
  ASSERT_TRUE(large);
  EXPECT_NE(large, small);
  // Equal addresses prove the sharing; comparing contents would also pass with two separate
  // copies.
  EXPECT_EQ(large->GetData().first, at);
  {
    auto lock = lib.LockCaches();
    auto mapped = lib.MapFontFile(FontData(StringRef(path)));
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->data, at);
    // Folders, empty files and other providers are not mapped.
    EXPECT_FALSE(lib.MapFontFile(FontData(StringRef(dir.Path()))));
    EXPECT_FALSE(lib.MapFontFile(FontData(StringRef(dir.File("empty.ttf", "")))));
    // LocalProvider would return the same bytes for this path, but a provider other than the
    // default has to be asked for its data, so the file is not mapped on its behalf.
    EXPECT_FALSE(lib.MapFontFile(FontData(StringRef(path), std::make_shared<LocalProvider>())));
  }
  // A fresh library has nothing cached, so the faces opened above cannot answer this request.
  FreeTypeLibrary other;
  auto provider = std::make_shared<LocalProvider>();
  auto read = other.GetFace(FontData(StringRef(path), provider), req, kKey12, nullptr, nullptr);
  ASSERT_TRUE(read);
  ASSERT_TRUE(read->GetDataOwner());
  EXPECT_EQ(read->GetData().second, content.size());
  EXPECT_EQ(read->GetFamilyName(), small->GetFamilyName());
}

TEST(FreeTypeLibrary, ExpiredProviderForgetsTheRequest) {
  FreeTypeLibrary lib;
  auto provider = std::make_shared<LocalProvider>();
  const FontData data(test::kDejaVuSans, provider);
  const FontRequest req = Named("DejaVu Sans");
  auto face = lib.GetFace(data, req, kKey12, nullptr, nullptr);
  ASSERT_TRUE(face);
  // Drops the last owner of the provider. The face and the font data are still in scope, and the
  // test relies on neither of them keeping the provider alive.
  provider.reset();
  auto lock = lib.LockCaches();
  // The lookup comes first: it must find nothing, and the two checks after it show that no face
  // entry or request is left for the lost provider.
  EXPECT_EQ(lib.LookupRequest(req), nullptr);
  EXPECT_FALSE(lib.HasFaceEntry(data));
  EXPECT_EQ(lib.RequestCount(), 0u);
}

// Two providers that keep fonts in memory may give one path to different
// fonts (two documents' embedded "Arial"): each is answered its own face,
// whether the other's face is still open or gone.
TEST(FreeTypeLibrary, OnePathOfTwoProvidersIsTwoFonts) {
  // Serves one font from memory under a fixed path and returns null for other paths. If the file
  // cannot be read, bytes stays empty and the test is skipped.
  struct Memory : Filters::iDataProvider {
    explicit Memory(const char* file) {
      std::ifstream in(file, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::unique_ptr<Filters::Filter> GetDataForPath(StringRef path) override {
      if (path != StringRef("mem:Arial,")) return nullptr;
      return std::make_unique<Filters::ExtBufInputFilter>(StringRef(bytes.data(), static_cast<UInt32>(bytes.size())));
    }
    bool IsInMemory() const override { return true; }
    std::string bytes;
  };
  auto sans = std::make_shared<Memory>(test::kDejaVuSans);
  auto liberation = std::make_shared<Memory>(test::kLiberationSans);
  if (sans->bytes.empty() || liberation->bytes.empty()) GTEST_SKIP() << "test fonts are not installed";
  FreeTypeLibrary lib;
  const FontRequest req = Named("Arial");
  // Path, request and size are the same in both calls and only the provider differs, so a cache
  // that went by the path alone would answer the second call with DejaVu Sans.
  auto first = lib.GetFace(FontData("mem:Arial,", sans), req, kKey12, nullptr, nullptr);
  auto second = lib.GetFace(FontData("mem:Arial,", liberation), req, kKey12, nullptr, nullptr);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->GetFamilyName(), "DejaVu Sans");
  EXPECT_EQ(second->GetFamilyName(), "Liberation Sans");
  // With both faces closed, the next call has to open the font again, and it must go to the
  // provider it was given and not to the one recorded first.
  first.reset();
  second.reset();
  auto again = lib.GetFace(FontData("mem:Arial,", liberation), req, kKey12, nullptr, nullptr);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->GetFamilyName(), "Liberation Sans");
}

TEST(FreeTypeLibrary, RecentFacesAndFindFace) {
  FreeTypeLibrary lib;
  auto bytes = test::LoadBuffer(test::kDejaVuSans);
  std::vector<FreeTypeLibrary::FacePtr> faces;
  // Makes nine faces of 10 to 18 points, one more than the list of recent faces holds.
  for (int i = 0; i < 9; ++i) {
    faces.push_back(std::make_shared<FT::FreeTypeFace>(
        &lib, bytes, FT::FreeTypeFace::SizeAndResolution{UInt32(64 * (10 + i)), 72}));
  }
  // Declared outside the locked block, so the faces handed back by TouchRecentFace are still held
  // here when the lock is released.
  std::vector<FreeTypeLibrary::FacePtr> dropped;
  {
    auto lock = lib.LockCaches();
    for (const auto& f : faces) {
      auto d = lib.TouchRecentFace(f);
      dropped.insert(dropped.end(), d.begin(), d.end());
    }
    EXPECT_EQ(lib.RecentFaceCount(), 8u);
    // The ninth touch pushes out the face touched longest ago, and it is returned to the caller.
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0], faces[0]);
    // Touching a face already in the list moves it to the front, index 0, so the count stays at 8
    // and nothing is dropped.
    EXPECT_TRUE(lib.TouchRecentFace(faces[4]).empty());
    EXPECT_EQ(lib.RecentFace(0), faces[4]);
    EXPECT_EQ(lib.RecentFaceCount(), 8u);
  }

  std::vector<std::weak_ptr<FT::FreeTypeFace>> list;
  auto a = std::make_shared<FT::FreeTypeFace>(&lib, bytes, FT::FreeTypeFace::SizeAndResolution{768, 72});
  auto b = std::make_shared<FT::FreeTypeFace>(&lib, bytes, FT::FreeTypeFace::SizeAndResolution{768, 72});
  auto c = std::make_shared<FT::FreeTypeFace>(&lib, bytes, FT::FreeTypeFace::SizeAndResolution{768, 72});
  // The list holds weak references, so the two resets below end those faces. FindFace has to pass
  // over them to reach c, and it removes them on the way, which leaves one entry.
  list = {a, b, c};
  a.reset();
  b.reset();
  EXPECT_EQ(FreeTypeLibrary::FindFace(list, kKey12), c);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_FALSE(FreeTypeLibrary::FindFace(list, kKey20));
}

TEST(FreeTypeLibrary, PrivateAndProcessWideInstances) {
  FreeTypeLibrary one, two;
  EXPECT_NE(one.get(), nullptr);
  EXPECT_NE(one.get(), two.get());
  EXPECT_FALSE(one.HasFreeTypeMutex());
  // Sets the process-wide library, which stays in place for later tests until ReleaseInstance is
  // called.
  FreeTypeLibrary::CreateInstance(UString(), nullptr);
  auto shared = FreeTypeLibrary::GetInstance();
  ASSERT_TRUE(shared);
  shared->SetFreeTypeMutex(&FT::GetFreeTypeMutex());
  {
    // A holder of the FreeType lock may still open faces on the shared library.
    FT::FreeTypeLock lock;
    EXPECT_TRUE(lock.OwnsLock());
    // The current thread already holds the FreeType lock, and the shared library was given that
    // same mutex. If opening a face waited for the lock regardless of its holder, the test would
    // hang here.
    FT::FreeTypeFace face(shared.get(), test::LoadBuffer(test::kDejaVuSans),
                          FT::FreeTypeFace::SizeAndResolution{768, 72});
    EXPECT_NE(face.GetFTFace(), nullptr);
  }
  // The test gives up its own reference first, so that it does not keep the library alive past
  // ReleaseInstance.
  shared.reset();
  FreeTypeLibrary::ReleaseInstance();
  EXPECT_FALSE(FreeTypeLibrary::GetInstance());
}

namespace {

// A stand-in web-font provider that records what the library gives it.
class FakeWebFonts : public FontSupport::iWebFontProvider {
 public:
  static inline int created = 0;
  static inline std::string last_folder;
  std::shared_ptr<FT::FreeTypeFace> GetFace(const FontRequest&, UInt32, UInt32) override { return {}; }
  StringRef GetName() const override { return "WebFontProvider"; }
  // Fonts are reported once a root URL has been set, which is what turns HasWebFonts() true after
  // a local index is chosen.
  bool HasFonts() override { return !m_root.empty(); }
  std::string GetRootURL() const override { return m_root.empty() ? "https://fonts.invalid/" : m_root; }
  void SetRootURL(StringRef url) override { m_root = url.ToStdString(); }

  static std::shared_ptr<FontSupport::iWebFontProvider> Create(FontSupport::CachedFontProvider&,
                                                               StringRef folder, void*) {
    ++created;
    last_folder = folder.ToStdString();
    return std::make_shared<FakeWebFonts>();
  }

 private:
  std::string m_root;
};

}  // namespace

TEST(FreeTypeLibrary, WebFontProviderAndLocalIndex) {
  FontSupport::WebFontHooks hooks;
  hooks.create = &FakeWebFonts::Create;
  // The hooks are process-wide and must be in place before the library is first asked for its
  // provider. The last line of the test puts the empty ones back.
  FontSupport::SetWebFontHooks(hooks);
  FreeTypeLibrary lib(UString(StringRef("cache-a")), nullptr);
  const int before = FakeWebFonts::created;
  auto p1 = lib.GetWebFontProvider();
  ASSERT_TRUE(p1);
  EXPECT_EQ(lib.GetWebFontProvider(), p1);
  EXPECT_EQ(FakeWebFonts::last_folder, "cache-a");
  EXPECT_FALSE(lib.HasWebFonts());
  // Setting the same folder again keeps the provider. A different folder discards it, and the next
  // GetWebFontProvider creates one for the new folder.
  lib.SetFontCacheFolder(UString(StringRef("cache-a")));
  EXPECT_EQ(lib.GetWebFontProvider(), p1);
  lib.SetFontCacheFolder(UString(StringRef("cache-b")));
  auto p2 = lib.GetWebFontProvider();
  EXPECT_NE(p2, p1);
  EXPECT_EQ(FakeWebFonts::last_folder, "cache-b");
  // One creation for each of the two folders; the repeated calls in between added none.
  EXPECT_EQ(FakeWebFonts::created, before + 2);

  // An empty list of folders changes nothing, so the provider for "cache-b" stays.
  EXPECT_FALSE(lib.UseLocalFontIndex({}));
  EXPECT_EQ(lib.GetWebFontProvider(), p2);

  TempDir dir;
  dir.File("a/fonts.json", "[1, 2]");  // not an object
  dir.File("b/fonts.json", "{\"fonts\": []}");
  dir.File("c/fonts.json", "{\"fonts\": []}");
  // Folders are tried in order: the first does not exist, the index in "a" is not an object, and
  // "b" is the first usable one. "c" would do as well but comes later.
  const std::vector<UString> folders = {UString(StringRef(dir.Path() + "/none")),
                                        UString(StringRef(dir.Path() + "/a")),
                                        UString(StringRef(dir.Path() + "/b")),
                                        UString(StringRef(dir.Path() + "/c"))};
  EXPECT_TRUE(lib.UseLocalFontIndex(folders));
  EXPECT_EQ(lib.GetLocalFontIndexRoot().ConvertToUtf8(), "file://" + dir.Path() + "/b/");
  auto local = lib.GetWebFontProvider();
  EXPECT_EQ(local->GetRootURL(), "file://" + dir.Path() + "/b/");
  EXPECT_TRUE(lib.HasWebFonts());
  EXPECT_FALSE(lib.UseLocalFontIndex(folders));  // already served from a local folder
  FontSupport::SetWebFontHooks(FontSupport::WebFontHooks());
}
