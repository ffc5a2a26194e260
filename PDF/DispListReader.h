// The display-list reader's place holder: until the display-list cache is
// built, beginning a page throws CacheException, so that HybridReader reads
// every page through the content-stream element reader.
#pragma once

#include <exception>
#include <string>

#include "PDF/IElementReader.h"

namespace zel {
namespace PDF {

// A failure of the display-list cache: the reader that meets it falls back
// to parsing the content stream.
class CacheException : public std::exception {
 public:
  CacheException(const char* condition, const char* file, const char* function, const char* message, Int32 line);
  const char* what() const noexcept override { return m_text.c_str(); }
  const std::string& GetCondition() const noexcept { return m_condition; }
  const std::string& GetMessage() const noexcept { return m_message; }

 private:
  std::string m_condition, m_file, m_function, m_message, m_text;
  Int32 m_line;
};

class DispListReader : public IPDFElementReader {
 public:
  explicit DispListReader(UInt32 options = 1) noexcept : m_options(options) {}
  void SetOptions(UInt32 options) noexcept { m_options = options; }

  // Throw CacheException: there is no cache to read from.
  void Begin(SDF::Obj* page, IOCContext* oc) override;
  void Begin(SDF::Obj* stream, SDF::Obj* resources, IOCContext* oc, bool ignore_matrix) override;

  Element* Next() override { return nullptr; }
  Element* Current() override { return nullptr; }
  void FormBegin() override {}
  void SoftMaskBegin(bool) override {}
  void PatternBegin(GState*, bool, bool) override {}
  void Type3FontBegin(UInt32, double, double, SDF::Obj*) override {}
  void FormBeginAsGroup() override {}
  bool End() override { return true; }
  bool IsFormEmpty() override { return true; }
  Matrix2D GetElementBaseMatrix(GState*, bool) override { return Matrix2D(); }
  GState* CurrentGState() override { return nullptr; }
  Int32 ChangesBegin() override { return kGStateAttrEnd; }
  Int32 ChangesNext(Int32) override { return kGStateAttrEnd; }
  bool IsChanged(Int32) override { return false; }
  void ClearChangeList() override {}
  UInt32 GetOperatorCount() override { return 0; }
  SDF::Obj* GetCurrentResources() override { return nullptr; }

 private:
  UInt32 m_options;
};

}  // namespace PDF
}  // namespace zel
