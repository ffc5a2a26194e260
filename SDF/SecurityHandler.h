// The interface of security handlers and crypt handlers: permissions, keys
// and the encryption of the strings and streams of one object.
#pragma once

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/Filter.h"

namespace zel {
namespace SDF {

class SDFDoc;
class Obj;

ZEL_DECLARE_EXCEPTION(AuthorizationException, "AuthorizationException");

class SecurityHandler {
 public:
  enum Permission : Int32 {
    e_owner_rights = 1,
    e_doc_open = 2,
    e_modify_contents = 3,
    e_print = 4,
    e_print_high_quality = 5,
    e_extract_content = 6,
    e_annotate = 7,
    e_fill_forms = 8,
    e_extract_accessibility = 9,
    e_assemble = 10,
  };

  SecurityHandler() = default;
  SecurityHandler(std::string filter_name, Int32 key_length_bytes, Int32 version)
      : m_filter_name(std::move(filter_name)), m_v(version), m_key_length(key_length_bytes) {}
  virtual ~SecurityHandler();

  virtual void OnAuthorizationFailed() {}
  virtual bool Authorize(Permission p) = 0;
  virtual bool RequestAuthorizationData(Permission p) = 0;
  virtual bool CustomQuery(Int32 query) = 0;
  virtual Obj* BuildEncryptDict(SDFDoc& doc) = 0;
  virtual void Initialize(SDFDoc& doc, Obj* encrypt_dict, void* custom_data) = 0;
  // Authorize, then up to three rounds of new authorisation data.
  virtual bool GetPermission(Permission p);
  // Pull filters over `source` (taken over), owned by the caller.
  virtual Filters::Filter::Ptr CreateEncryptFilter(Filters::Filter::Ptr source, UInt32 obj_num, UInt16 gen_num) = 0;
  virtual Filters::Filter::Ptr CreateDecryptFilter(Filters::Filter::Ptr source, UInt32 obj_num, UInt16 gen_num) = 0;
  // Change the bytes of a string object in place.
  virtual void EncryptString(std::vector<Byte>& bytes, UInt32 obj_num, UInt16 gen_num) = 0;
  virtual void DecryptString(std::vector<Byte>& bytes, UInt32 obj_num, UInt16 gen_num) = 0;
  virtual SecurityHandler* Clone() const = 0;
  virtual Int32 KeyLengthBytes() const { return m_key_length; }
  virtual Int32 AlgorithmVersion() const { return m_v; }
  virtual const char* FilterName() const { return m_filter_name.c_str(); }
  virtual bool HasChanges() const { return m_changed; }
  virtual void SetChanges(bool changed) { m_changed = changed; }
  virtual bool EncryptsMetadata() const { return true; }

 protected:
  bool m_changed = false;
  std::string m_filter_name = "Standard";
  Int32 m_v = 0;
  Int32 m_key_length = 0;
  bool m_owner = true;
};

}  // namespace SDF
}  // namespace zel
