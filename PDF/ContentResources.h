// The stack of resource dictionaries through which content operators
// resolve names: the innermost content first, then the contents around it,
// the page (level 0) last. A level without resources is a null entry.
#pragma once

#include <string>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

class ContentResources {
 public:
  void SetDoc(SDF::SDFDoc* doc) noexcept { mp_doc = doc; }
  SDF::SDFDoc* GetDoc() const noexcept { return mp_doc; }

  void Push(SDF::Obj* resources) {
    m_resources.push_back(resources);
    ForgetFont();
  }
  void Pop() {
    if (!m_resources.empty()) m_resources.pop_back();
    ForgetFont();
  }
  void Clear() {
    m_resources.clear();
    ForgetFont();
  }
  size_t Size() const noexcept { return m_resources.size(); }
  SDF::Obj* Innermost() const noexcept { return m_resources.empty() ? nullptr : m_resources.back(); }
  std::vector<SDF::Obj*>& ContentStack() noexcept { return m_contents; }

  // The value of `name` in `category`, or null; `level` receives the index
  // of the dictionary that held it (-1 when missing).
  SDF::Obj* LookupResource(const char* category, const char* name, Int32* level = nullptr) const;
  // Whether some level holds a dictionary of `category`: when none does,
  // no name is found in it.
  bool HasCategory(const char* category) const;
  // As LookupResource, reporting a miss to the conformance recorder.
  SDF::Obj* FindResource(const char* category, const char* name, Int32* level = nullptr);
  // As FindResource, throwing "Missing resource" on a miss.
  SDF::Obj* GetResource(const char* category, const char* name, Int32* level = nullptr);
  // A font by name. A miss gives, with `replace`, a Helvetica dictionary put
  // into the innermost resources under the name; without it the document's
  // one default font, shared by every reader of the document ("Missing
  // resource" when there is no document). The last font found is kept
  // until the stack changes: text sets the same font again and again.
  SDF::Obj* GetFont(const char* name, bool replace);

 private:
  void ReportMissing();
  void ForgetFont() noexcept {
    mp_last_font = nullptr;
    m_last_font_name.clear();
  }

  std::vector<SDF::Obj*> m_resources;
  std::vector<SDF::Obj*> m_contents;
  SDF::SDFDoc* mp_doc = nullptr;
  std::string m_last_font_name;
  SDF::Obj* mp_last_font = nullptr;
};

}  // namespace PDF
}  // namespace zel
