/*
 * Checks how URIs are split into parts and how their contents are fetched. The parsing tests
 * compare the parts of URI and DataURI objects directly, while the fetching tests go through the
 * global URIDataProvider and read the returned filter to its end or take the message of the
 * exception. File URIs also depend on a static file root, which the fixture sets before each of
 * its tests and resets afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Common/Exception.h"
#include "Common/UnicodeUtils.h"
#include "Filters/DataURI.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/URI.h"
#include "Filters/URIDataProvider.h"
#include "support/TempDir.h"

namespace zel {
namespace {

std::string ReadAll(Filters::Filter& filter) {
  Filters::FilterReader reader(filter);
  std::string out;
  char buffer[4096];
  for (;;) {
    // A read may return less than the buffer holds; only a count of zero ends the loop.
    const size_t n = reader.Read(buffer, sizeof(buffer));
    if (n == 0) break;
    out.append(buffer, n);
  }
  return out;
}

std::string Fetch(const std::string& uri) {
  std::unique_ptr<Filters::Filter> filter = URIDataProvider::Global()->GetDataForPath(uri);
  // A null filter gets a marker of its own, so that it cannot be mistaken for a resource with no
  // content.
  return filter ? ReadAll(*filter) : std::string("<null>");
}

// The message of the library exception that GetDataForPath throws.
std::string FailureOf(const std::string& uri) {
  try {
    Fetch(uri);
  } catch (const Common::Exception& e) {
    return e.GetMessage();
  }
  return "<no failure>";
}

TEST(URI, Parsing) {
  struct Case {
    const char* text;
    UInt32 flags;
    const char* scheme;
    URI::SchemeType type;
    const char* authority;
    // The path is percent-decoded and ends before the query or fragment, so "/a%20b?q=1#f" gives
    // "/a b". A broken escape such as "%4" or "%zz" empties the whole path but leaves the scheme
    // in place.
    const char* path;
  } cases[] = {
      {"HTTP://Example.test:8080/a%20b?q=1#f", 0, "HTTP", URI::e_http, "Example.test:8080", "/a b"},
      {"hTTpS://h/x", 0, "hTTpS", URI::e_https, "h", "/x"},
      {"Data:,hello", 0, "Data", URI::e_data, "", ",hello"},
      {"blob:https://h/uuid", 0, "blob", URI::e_blob, "", "https://h/uuid"},
      {"relative/path.png", 0, "", URI::e_unknown_scheme, "", "relative/path.png"},
      {"/absolute/path.png", 0, "", URI::e_unknown_scheme, "", "/absolute/path.png"},
      {"C:/fonts/a.ttf", URI::e_drive_letter_not_scheme, "", URI::e_unknown_scheme, "", "C:/fonts/a.ttf"},
      {"C:/fonts/a.ttf", 0, "C", URI::e_unknown_scheme, "", "/fonts/a.ttf"},
      {"file:///C:/x", URI::e_trim_drive_slash, "file", URI::e_file, "", "C:/x"},
      {"file:///C:/x", 0, "file", URI::e_file, "", "/C:/x"},
      {"file://share/dir/f", URI::e_trim_drive_slash | URI::e_file_path_after_slashes, "file", URI::e_file, "",
       "share/dir/f"},
      {"file://localhost/tmp/a", 0, "file", URI::e_file, "localhost", "/tmp/a"},
      {"http://h", 0, "http", URI::e_http, "h", ""},
      {":nothing", 0, "", URI::e_unknown_scheme, "", "nothing"},
      {"x:/%41", 0, "x", URI::e_unknown_scheme, "", "/A"},
      {"x:/a%4", 0, "x", URI::e_unknown_scheme, "", ""},
      {"x:/a%zz", 0, "x", URI::e_unknown_scheme, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " flags " + std::to_string(c.flags));
    URI uri(c.text, c.flags);
    // The scheme keeps the case it was written in, while its type is found regardless of case:
    // "hTTpS" stays as it is and still yields e_https.
    EXPECT_EQ(uri.Scheme(), StringRef(c.scheme));
    EXPECT_EQ(uri.GetSchemeType(), c.type);
    EXPECT_EQ(uri.Authority(), StringRef(c.authority));
    EXPECT_EQ(uri.Path(), StringRef(c.path));
    EXPECT_EQ(uri.Text(), StringRef(c.text));
  }
  // The bytes FF and FE cannot occur in UTF-8, so the constructor throws instead of giving a
  // partial result.
  EXPECT_THROW(URI("\xff\xfe:rest"), Uni::UnicodeException);
}

TEST(DataURI, Parts) {
  struct Case {
    const char* text;
    const char* media_type;
    // The marker is matched in lower case only. With ";BASE64" it stays part of the media type and
    // the data counts as plain text.
    bool base64;
    const char* data;
  } cases[] = {
      {"data:,hello", "", false, "hello"},
      {"data:text/plain;base64,aGVsbG8=", "text/plain", true, "aGVsbG8="},
      {"data:text/plain;BASE64,aGVsbG8=", "text/plain;BASE64", false, "aGVsbG8="},
      {"data:a/b,x%2Cy", "a/b", false, "x,y"},
      {"data:,cut?here#and", "", false, "cut"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DataURI uri(c.text);
    EXPECT_EQ(uri.MediaType(), StringRef(c.media_type));
    EXPECT_EQ(uri.IsBase64(), c.base64);
    EXPECT_EQ(uri.Data(), StringRef(c.data));
  }
  // A missing comma, a host part and a broken escape all end in the same exception.
  for (const char* bad : {"data:no-comma", "data://host/,x", "data:,%zz"}) {
    SCOPED_TRACE(bad);
    try {
      DataURI uri(bad);
      ADD_FAILURE() << "no failure";
    } catch (const Common::Exception& e) {
      EXPECT_STREQ(e.GetMessage(), "Invalid data URI");
      EXPECT_STREQ(e.GetFunction(), "DataURI");
    }
  }
}

TEST(URIDataProvider, DataURIs) {
  EXPECT_EQ(Fetch("data:,hello"), "hello");
  EXPECT_EQ(Fetch("data:text/plain;base64,aGVsbG8="), "hello");
  // The scheme may be in capitals but the base64 marker may not, so the payload comes back
  // undecoded.
  EXPECT_EQ(Fetch("DATA:text/plain;BASE64,aGVsbG8="), "aGVsbG8=");
  EXPECT_EQ(Fetch("data:,"), "");
  // Missing padding is accepted: the last group "bG8" still holds two whole bytes. A single
  // character, as in the next case, carries 6 bits and cannot make one byte.
  EXPECT_EQ(FailureOf("data:;base64,aGVsbG8"), "<no failure>");
  EXPECT_EQ(FailureOf("data:;base64,a"), "Invalid base64 data!");
  // Only the start of the message is compared; rfind with position 0 matches nowhere else.
  EXPECT_EQ(FailureOf("data:;base64,a*bc").rfind("Invalid Base64 character", 0), 0u);
}

TEST(URIDataProvider, SchemeFailures) {
  struct Case {
    const char* uri;
    const char* message;
  } cases[] = {
      {"relative/a.png", "URI is missing a scheme."},
      {"/abs/a.png", "URI is missing a scheme."},
      {"", "URI is missing a scheme."},
      {"C:/fonts/a.ttf", "Unrecognized URI scheme: 'C'."},
      {"gopher://h/x", "Unrecognized URI scheme: 'gopher'."},
      {"file://otherhost/tmp/a", "File URI must use localhost or empty hostname: 'file://otherhost/tmp/a'."},
      {"file://LOCALHOST/tmp/a", "File URI must use localhost or empty hostname: 'file://LOCALHOST/tmp/a'."},
  };
  // Two rows are easy to misjudge: a drive letter is reported as an unknown scheme 'C' here, and
  // the host comparison respects case, so LOCALHOST is refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(FailureOf(c.uri), c.message);
  }
  // The table above already requires this URI to fail; this block looks at where the exception
  // says it came from.
  try {
    Fetch("gopher://h/x");
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetFileName(), "URIUtil");
    EXPECT_STREQ(e.GetFunction(), "GetDataForPath");
  }
  // A blob names nothing this process can fetch.
  EXPECT_EQ(Fetch("blob:https://127.0.0.1/uuid"), "");
}

// Lays out a permitted folder with one file in it, a second file beside that folder, and a link
// inside that leads to the outer file.
class FileURIs : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = m_dir.Path() + "/root";
    mkdir(m_root.c_str(), 0700);
    m_dir.Write("root/with space.txt", "spaced");
    m_dir.Write("outside.txt", "secret");
    symlink((m_dir.Path() + "/outside.txt").c_str(), (m_root + "/link.txt").c_str());
    URIDataProvider::SetFileRoot(m_root);
  }
  // The root is static and would outlive the fixture, so later tests would otherwise still have
  // this folder as their root.
  void TearDown() override { URIDataProvider::SetFileRoot(""); }

  testing_support::TempDir m_dir;
  std::string m_root;
};

TEST_F(FileURIs, FilesInsideThePermittedFolder) {
  EXPECT_EQ(Fetch("file://" + m_root + "/with%20space.txt"), "spaced");
  EXPECT_EQ(Fetch("file://localhost" + m_root + "/with%20space.txt"), "spaced");
  EXPECT_EQ(Fetch("file://" + m_root + "/with%20space.txt?query#fragment"), "spaced");
}

TEST_F(FileURIs, EverythingElseIsRefused) {
  // These try a plain path outside, a climb with "..", the link, a missing name and an encoded
  // NUL. If the decoded NUL ended the name, the last one would reach the existing "with
  // space.txt".
  for (const std::string& uri : {
           "file://" + m_dir.Path() + "/outside.txt",
           "file://" + m_root + "/../outside.txt",
           "file://" + m_root + "/link.txt",
           "file://" + m_root + "/missing.txt",
           "file://" + m_root + "/with%20space.txt%00.png",
       }) {
    SCOPED_TRACE(uri);
    // The message is the same for a forbidden file and a missing one, and it quotes the URI as
    // given, with its escapes.
    EXPECT_EQ(FailureOf(uri), "File URI is outside the permitted folder or does not exist: '" + uri + "'.");
  }
  URIDataProvider::SetFileRoot("");
  // This URI is served in the test above while the root is set. Here some failure is required, but
  // no particular message.
  EXPECT_NE(FailureOf("file://" + m_root + "/with%20space.txt"), "<no failure>");
}

}  // namespace
}  // namespace zel
