/*
 * Sorts the indirect objects it is shown into groups and later hands each group to the packer. A
 * visit marks an object, adds it to the last group unless it is a stream, and queues it for the
 * caller, who visits its target. Nothing is packed until Finish runs, which the destructor also
 * calls.
 */
#include "SDF/ObjStreamVisitor.h"

#include "Common/Exception.h"
#include "SDF/Objects.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

ObjStreamVisitor::ObjStreamVisitor(std::set<UInt32>& numbers, Packer packer)
    : m_numbers(numbers), m_packer(std::move(packer)) {}

ObjStreamVisitor::~ObjStreamVisitor() {
  try {
    Finish();
  } catch (const std::exception& e) {
    Common::OnSoftAssertion("false", __LINE__, "SDF/ObjStreamVisitor", "~ObjStreamVisitor", e.what());
  }
}

void ObjStreamVisitor::VisitIndirect(Indirect& obj) {
  const UInt32 num = obj.GetObjNum();
  if (num == 0) return;
  if (obj.IsFree()) {
    // A reference to a free object: the object becomes an in-use null.
    SDFDocImpl* doc = obj.GetDocImpl();
    Obj* null_obj = doc ? static_cast<Obj*>(doc->GetSharedNull()) : new Null();
    obj.SetRefObj(null_obj);
    obj.SetEntryKind(Indirect::e_in_use);
    obj.SetDirty(true);
    obj.SetMark(true);
    return;
  }
  if (obj.IsMarked()) return;
  if (!obj.IsStream()) {
    if (m_groups.empty() || m_groups.back().size() >= kMaxGroupSize) {
      m_groups.emplace_back();
      m_groups.back().reserve(kMaxGroupSize);
    }
    m_groups.back().push_back(&obj);
    m_numbers.insert(num);
    obj.SetGenNum(0);
  }
  obj.SetMark(true);
  m_work.push_back(&obj);
}

void ObjStreamVisitor::Finish() {
  std::vector<std::vector<Indirect*>> groups;
  // The groups leave the member before packing, so a second Finish, such as the destructor's after
  // a throw, does not pack one twice.
  groups.swap(m_groups);
  for (const auto& group : groups) {
    if (group.empty() || !m_packer) continue;
    if (Indirect* stream = m_packer(group)) m_numbers.insert(stream->GetObjNum());
  }
  m_work.clear();
}

}  // namespace SDF
}  // namespace zel
