// The resources a document's pages really use. The collector reads each
// selected page (and every form, pattern, soft mask, Type 3 glyph and
// annotation appearance it reaches) with an element reader and strikes each
// object the content uses off lists of candidates taken from the resource
// dictionaries; what is left is erased from the dictionaries that name it.
// Construction performs the whole run.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "PDF/ElementReader.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class PDFDoc;
class Page;

class UsedResourceCollector : public ElementReader {
 public:
  // Runs over every page of `doc`: each page's resources are made private,
  // and the pages whose flag is set are collected and cleaned.
  UsedResourceCollector(PDFDoc& doc, const std::vector<bool>& page_flags);

  // The objects struck off during the run.
  const std::set<const SDF::Obj*>& UsedObjects() const noexcept { return m_used; }

 private:
  using Entry = std::pair<SDF::Obj*, std::string>;  // category dictionary, key
  using Candidates = std::map<const SDF::Obj*, std::vector<Entry>>;

  void Run(PDFDoc& doc, const std::vector<bool>& page_flags);
  void CollectPage(const Page& page);
  void CollectAppearances(SDF::Obj* annot);
  void CollectStream(SDF::Obj* stream);
  void Walk();
  void RegisterNested(SDF::Obj* resources);
  void StrikeOff(SDF::Obj* obj);
  void StrikeOffDefaultSpaces(SDF::Obj* resources);
  void EnterPattern(GState& gs, bool fill);
  // Marks `obj` as walked on this page and in progress; false when it was
  // walked before, and with a soft check when it is being walked (content
  // that draws itself), so that it is not entered again.
  bool BeginVisit(SDF::Obj* obj);
  void EndVisit(SDF::Obj* obj) { m_in_progress.erase(obj); }
  static void Erase(Candidates& candidates);

  Candidates m_nested;
  Candidates m_page;
  std::set<const SDF::Obj*> m_used;
  std::set<const SDF::Obj*> m_registered;
  std::set<const SDF::Obj*> m_visited_content;
  std::set<const SDF::Obj*> m_visited_type3;
  std::set<const SDF::Obj*> m_in_progress;
};

}  // namespace PDF
}  // namespace zel
