// Converts one-page documents with the SVG page writer into a temporary
// folder and checks that what it wrote is well-formed XML.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Expat/XMLParser.h"
#include "Filters/FilterReader.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Page.h"
#include "PDF/ReaderTestUtil.h"
#include "converter/ConverterState.h"
#include "converter/PageWriter.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace zel {
namespace dravik {
namespace test {

using testing_support::ReadFile;

// True when `text` parses as XML to its end.
inline bool IsWellFormedXml(const std::string& text) {
  Filters::MemoryFilter memory(text.size() + 1, false);
  Filters::FilterWriter w(&memory);
  w.WriteBuffer(text.data(), text.size());
  w.Flush();
  memory.SwitchToInput();
  Filters::FilterReader reader(&memory);
  try {
    XML::XMLParser parser(reader, false);
    parser.ParseToEnd();
  } catch (...) {
    return false;
  }
  return true;
}

// Whether libxml2 reads the text with its default limits (no --huge).
inline bool XmllintReads(const std::string& xml) {
  testing_support::TempDir dir;
  const std::string path = dir.Path() + "/page.svg";
  std::ofstream(path, std::ios::binary) << xml;
  return std::system(("xmllint --noout --nonet '" + path + "' 2>/dev/null").c_str()) == 0;
}

inline bool HaveXmllint() { return std::system("command -v xmllint >/dev/null 2>&1") == 0; }

struct PageResult {
  std::string path;  // as answered by the writer
  std::string svg;   // the file's bytes
  std::vector<std::string> messages;
  // Names of every file written beside the page, with their sizes.
  std::map<std::string, std::uintmax_t> files;
  // The part between the opening of the page group and its end.
  std::string Body() const {
    const std::size_t start = svg.find("<g", svg.find("</style>"));
    const std::size_t end = svg.rfind("</g>\n</svg>");
    if (start == std::string::npos || end == std::string::npos || end < start) return std::string();
    const std::size_t open_end = svg.find(">\n", start);
    return svg.substr(open_end + 2, end - open_end - 2);
  }
};

struct PageSpec {
  std::string content;
  std::string resources = "<<>>";
  std::map<int, std::string> extra;
  std::string page_extra;
};

inline void CollectMessage(const char* text, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(text);
}

// Converts the page with the default settings changed by `setup`.
inline PageResult ConvertPage(const PageSpec& spec,
                              const std::function<void(ConverterState&)>& setup = nullptr) {
  testing_support::TempDir dir;
  PDF::test::OnePageDoc d = PDF::test::MakePage({spec.content}, spec.resources, spec.extra, spec.page_extra);
  ConverterState state;
  state.SetOutput(UString::FromUtf8StdString(dir.Path()), UString::FromUtf8StdString("page"));
  state.m_fonts = false;
  state.m_omit_doctype = true;
  PageResult result;
  state.SetMessageFunction(CollectMessage, &result.messages);
  if (setup) setup(state);
  result.path = WriteSvgPage(state, PDF::Page(d.page), "");
  if (!result.path.empty()) result.svg = ReadFile(result.path);
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    if (entry.path() != result.path) result.files[entry.path().filename().string()] = entry.file_size();
  return result;
}

}  // namespace test
}  // namespace dravik
}  // namespace zel
