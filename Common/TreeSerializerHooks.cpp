#include "Common/TreeSerializerHooks.h"

#include "Common/Exception.h"
#include "Common/FlowPropertyKeys.h"

namespace zel {
namespace Layout {

iTreeSerializer::~iTreeSerializer() = default;

bool iTreeSerializer::PutKnownNode(const StringRef&, Int32, const void*) { return false; }

void iTreeSerializer::RememberNode(std::shared_ptr<const void>) {}

InliningTreeSerializer::~InliningTreeSerializer() = default;

void InliningTreeSerializer::BeginNode(const StringRef&, const StringRef& key) { StartObject(key); }

void InliningTreeSerializer::BeginNode(const StringRef&, Int32 key_id) { StartObject(key_id); }

void InliningTreeSerializer::EndNode() { EndObject(); }

void InliningTreeSerializer::Finish() {}

HashingTreeSerializer::HashingTreeSerializer() noexcept { SetImpl(&m_hasher); }

HashingTreeSerializer::~HashingTreeSerializer() { ResetImpl(); }

TreeSerializer::TreeSerializer(Common::KeyValueSerializerBase* output) : m_output(output) {
  SetImpl(output);
}

// The storages destroy their items last first.
TreeSerializer::~TreeSerializer() {
  ResetImpl();
  m_known.clear();
  m_digest_index.clear();
  m_resources.clear();
  m_stored.DestroyItems();
  m_level_serializers.DestroyItems();
  m_level_kinds.DestroyItems();
  m_level_keys.DestroyItems();
}

void TreeSerializer::BeginNode(const StringRef& kind, const StringRef& key) {
  const UInt32 level = static_cast<UInt32>(m_current_level + 1);
  if (level < m_level_serializers.Size()) {
    m_level_serializers.Data()[level]->Reset();
  } else {
    m_level_serializers.EmplaceBack(std::make_unique<Common::BinaryKeyValueSerializer>());
    m_level_keys.EmplaceBack();
    m_level_kinds.EmplaceBack();
  }
  m_current_level = static_cast<Int32>(level);
  m_level_keys.Data()[level].assign(key.Data() != nullptr ? key.Data() : "", key.size());
  m_level_kinds.Data()[level].assign(kind.Data() != nullptr ? kind.Data() : "", kind.size());
  SetImpl(m_level_serializers.Data()[level].get());
}

void TreeSerializer::BeginNode(const StringRef& kind, Int32 key_id) {
  BeginNode(kind, PropertyKeyName(static_cast<UInt32>(key_id)));
}

void TreeSerializer::EndNode() {
  m_last_name.clear();
  if (m_current_level < 0) return;
  const UInt32 level = static_cast<UInt32>(m_current_level);
  Common::BinaryKeyValueSerializer& content = *m_level_serializers.Data()[level];
  const std::string& kind = m_level_kinds.Data()[level];

  // Equal digests are confirmed byte for byte before contents are shared.
  std::vector<StoredRef>& candidates = m_digest_index[DigestKey(kind, content.GetHash())];
  const StoredRef* found = nullptr;
  for (const StoredRef& ref : candidates) {
    if (m_stored.Data()[ref.index]->GetData() == content.GetData()) {
      found = &ref;
      break;
    }
  }
  StoredRef ref{};
  if (found != nullptr) {
    ref = *found;
  } else {
    std::vector<UInt32>& list = m_resources[kind];
    ref.index = m_stored.Size();
    ref.position = static_cast<UInt32>(list.size()) + 1;
    m_stored.EmplaceBack(std::make_unique<Common::BinaryKeyValueSerializer>(content.GetData()));
    list.push_back(ref.index);
    candidates.push_back(ref);
  }

  --m_current_level;
  if (m_current_level >= 0)
    SetImpl(m_level_serializers.Data()[m_current_level].get());
  else
    SetImpl(m_output);

  m_last_kind = kind;
  m_last_name = kind;
  m_last_name += std::to_string(ref.position);
  PutText(StringRef(m_level_keys.Data()[level]), StringRef(m_last_name));
}

bool TreeSerializer::PutKnownNode(const StringRef& kind, Int32 key_id, const void* token) {
  if (token == nullptr) return false;
  const KnownNode* node = nullptr;
  for (const RecentKnown& recent : m_recent) {
    if (recent.token == token) {
      node = recent.node;
      break;
    }
  }
  if (node == nullptr) {
    const auto it = m_known.find(token);
    if (it == m_known.end()) return false;
    node = &it->second;
    m_recent[m_recent_next] = RecentKnown{token, node};
    m_recent_next = (m_recent_next + 1) % kRecentKnown;
  }
  if (!(StringRef(node->kind) == kind)) return false;
  PutText(PropertyKeyName(static_cast<UInt32>(key_id)), StringRef(node->name));
  return true;
}

void TreeSerializer::RememberNode(std::shared_ptr<const void> token) {
  if (token == nullptr || m_last_name.empty()) return;
  const void* key = token.get();
  KnownNode& known = m_known[key];
  known.token = std::move(token);
  known.kind = m_last_kind;
  known.name = m_last_name;
}

void TreeSerializer::Finish() {
  if (m_resources.empty() || m_output == nullptr) return;
  m_output->StartObject(StringRef("Resources"));
  for (const auto& entry : m_resources) {
    const std::vector<UInt32>& indices = entry.second;
    for (size_t i = 0; i < indices.size(); ++i) {
      const UInt32 index = indices[i];
      ZEL_VERIFY(index < m_stored.Size(), "Resource index %u is out of range", index);
      const std::string name = entry.first + std::to_string(i + 1);
      m_output->StartObject(StringRef(name));
      m_stored.Data()[index]->Replay(*m_output);
      m_output->EndObject();
    }
  }
  m_output->EndObject();
}

}  // namespace Layout
}  // namespace zel
