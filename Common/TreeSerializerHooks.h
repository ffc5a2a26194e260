// The node layer over the key/value serializers through which the flow
// engine writes its document tree, styles and property sets.
//
// iTreeSerializer adds node operations to the forwarding serializer. The
// inlining kind writes a node as a nested object of its target; the hashing
// kind does so into its own values-only HashingSerializer; TreeSerializer
// first writes each node into a binary serializer of its level, so that
// identical nodes are stored once and written at the end under "Resources".
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Common/AlignedBufferStorage.h"
#include "Common/BinaryKeyValueSerializer.h"
#include "Common/HashingSerializer.h"
#include "Common/KeyValueSerializerWithImpl.h"
#include "Common/StringStream.h"

namespace zel {
namespace Layout {

class iTreeSerializer : public Common::KeyValueSerializerWithImpl {
 public:
  iTreeSerializer() noexcept = default;
  ~iTreeSerializer() override;

  // Opens a node of a kind (the class that groups shared resources) under
  // the key it has in its parent.
  virtual void BeginNode(const StringRef& kind, const StringRef& key) = 0;
  virtual void BeginNode(const StringRef& kind, Int32 key_id) = 0;
  virtual void EndNode() = 0;
  // Called once after everything else has been written.
  virtual void Finish() = 0;

  // A node whose content depends only on an object that cannot change while
  // it is remembered (`token`) need be written once. PutKnownNode writes,
  // under the key, what EndNode wrote for the node last remembered with
  // that token and kind, and says whether it did; RememberNode, called right
  // after EndNode, remembers that node under the token and keeps the token
  // alive. Serializers that store no nodes remember nothing.
  virtual bool PutKnownNode(const StringRef& kind, Int32 key_id, const void* token);
  virtual void RememberNode(std::shared_ptr<const void> token);

 protected:
  // Scratch text for the writers that drive the serializer.
  FlexStringStream<128> m_scratch;
};

class InliningTreeSerializer : public iTreeSerializer {
 public:
  InliningTreeSerializer() noexcept = default;
  ~InliningTreeSerializer() override;

  // A node is an object under its key (an id as its decimal text); the kind
  // is not written.
  void BeginNode(const StringRef& kind, const StringRef& key) override;
  void BeginNode(const StringRef& kind, Int32 key_id) override;
  void EndNode() override;
  void Finish() override;
};

class HashingTreeSerializer : public InliningTreeSerializer {
 public:
  HashingTreeSerializer() noexcept;
  ~HashingTreeSerializer() override;

  // The digest of what was written, from the values-only hasher.
  Common::HashingSerializer& GetHasher() noexcept { return m_hasher; }
  UInt32 GetHash() noexcept { return m_hasher.GetHash(); }

 private:
  Common::HashingSerializer m_hasher{true};
};

class TreeSerializer : public iTreeSerializer {
 public:
  // Writes into `output`, which is not owned and must outlive this.
  explicit TreeSerializer(Common::KeyValueSerializerBase* output);
  ~TreeSerializer() override;

  // Redirects writing into the binary serializer of the next level.
  void BeginNode(const StringRef& kind, const StringRef& key) override;
  // The key is the id's property name.
  void BeginNode(const StringRef& kind, Int32 key_id) override;
  // Stores the node's content once per distinct content and kind, returns to
  // the parent level and writes there, under the node's key, the name of the
  // stored content: the kind followed by its 1-based place among the
  // resources of that kind. A call with no open node does nothing.
  void EndNode() override;
  // Writes "Resources": per kind in text order, one object per stored
  // content named as EndNode references it, holding the replayed content.
  // Nothing when no node was stored.
  void Finish() override;
  bool PutKnownNode(const StringRef& kind, Int32 key_id, const void* token) override;
  void RememberNode(std::shared_ptr<const void> token) override;

  Int32 GetCurrentLevel() const noexcept { return m_current_level; }
  UInt32 GetLevelSerializerCount() const noexcept { return m_level_serializers.Size(); }
  UInt32 GetStoredCount() const noexcept { return m_stored.Size(); }

 private:
  using BinaryPtr = std::unique_ptr<Common::BinaryKeyValueSerializer>;
  struct StoredRef {
    UInt32 index;     // into m_stored
    UInt32 position;  // 1-based place in its kind's resource list
  };
  using DigestKey = std::pair<std::string, Common::BinaryKeyValueSerializer::Hash>;
  struct DigestKeyHash {
    size_t operator()(const DigestKey& k) const noexcept {
      size_t h = std::hash<std::string>()(k.first);
      for (UInt32 v : k.second) h = h * 1000003u ^ v;
      return h;
    }
  };

  AlignedBufferStorage<BinaryPtr> m_level_serializers;
  AlignedBufferStorage<std::string> m_level_keys;
  AlignedBufferStorage<std::string> m_level_kinds;
  Int32 m_current_level = -1;
  AlignedBufferStorage<BinaryPtr> m_stored;
  std::map<std::string, std::vector<UInt32>> m_resources;
  std::unordered_map<DigestKey, std::vector<StoredRef>, DigestKeyHash> m_digest_index;
  Common::KeyValueSerializerBase* m_output;
  // What the last EndNode wrote, and the remembered nodes by token.
  std::string m_last_kind;
  std::string m_last_name;
  struct KnownNode {
    std::shared_ptr<const void> token;
    std::string kind;
    std::string name;
  };
  std::unordered_map<const void*, KnownNode> m_known;
  // The remembered nodes asked for last (a document's runs take turns
  // among a few styles); nodes of m_known stay put until it is cleared.
  struct RecentKnown {
    const void* token = nullptr;
    const KnownNode* node = nullptr;
  };
  static constexpr UInt32 kRecentKnown = 4;
  RecentKnown m_recent[kRecentKnown];
  UInt32 m_recent_next = 0;
};

}  // namespace Layout
}  // namespace zel
