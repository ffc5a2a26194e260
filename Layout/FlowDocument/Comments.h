// Review comments of a flow document, kept beside the element tree: each
// has an author, a date, a resolved mark, a body group of rich text,
// reactions and a place in a thread (replies gather under the comment that
// started the thread). Authors are interned by name per registry.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

class SimpleGroup;
class SimpleCommentManager;

class iAuthor {
 public:
  virtual StringRef Name() const = 0;
  // Entry (id modulo 20) of a fixed palette.
  virtual UInt32 Color() const = 0;
  virtual UInt32 Id() const = 0;

 protected:
  ~iAuthor() = default;
};

// The author of speaker notes, in no registry.
const iAuthor& PresenterAuthor() noexcept;

class iAuthorManager {
 public:
  class Author final : public iAuthor {
   public:
    Author(UInt32 id, StringRef name) noexcept : m_id(id), m_name(name) {}
    StringRef Name() const override { return m_name; }
    UInt32 Color() const override;
    UInt32 Id() const override { return m_id; }

   private:
    UInt32 m_id;
    StringRef m_name;  // the registry's copy of the name
  };

  iAuthorManager() = default;
  iAuthorManager(const iAuthorManager&) = delete;
  iAuthorManager& operator=(const iAuthorManager&) = delete;
  virtual ~iAuthorManager();
  // The author of that name, made with the next id when new.
  const Author& GetAuthor(StringRef name);
  UInt32 AuthorCount() const noexcept { return static_cast<UInt32>(m_authors.size()); }

 private:
  std::map<std::string, std::unique_ptr<Author>> m_authors;
};

struct Reaction {
  const iAuthor* author = nullptr;
  UInt8 tag = 0;
  Int64 date = 0;  // microseconds
};

class iComment;

class iCommentThread {
 public:
  virtual iComment* RootComment() = 0;
  virtual ~iCommentThread();
  virtual const std::vector<iComment*>& Replies() const = 0;
  virtual void AddReply(iComment* comment) = 0;
};

class iComment {
 public:
  virtual Int64 Date() const = 0;
  virtual const iAuthor* Author() const = 0;
  virtual SimpleGroup* Content() const = 0;
  // The body as UTF-8: the runs in document order, a line feed between
  // paragraphs.
  virtual std::string PlainText() const = 0;
  virtual Int32 Id() const = 0;
  virtual bool IsResolved() const = 0;
  virtual void SetResolved(bool resolved) = 0;
  virtual void SetThread(iCommentThread* thread) = 0;
  virtual iCommentThread* Thread() const = 0;
  virtual iCommentThread* OwningThread() = 0;
  virtual const iCommentThread* OwningThread() const = 0;
  virtual bool HasReplies() const = 0;
  virtual iCommentThread* AsThread() = 0;
  virtual const std::vector<Reaction>& Reactions() const = 0;
  // One reaction per author id: null when the author has reacted already.
  virtual const Reaction* AddReaction(const iAuthor* author, Int64 date, UInt8 tag) = 0;
  virtual bool RemoveReaction(const iAuthor* author) = 0;
  virtual ~iComment();
};

class CommentBase final : public iComment, public iCommentThread {
 public:
  CommentBase(SimpleCommentManager& manager, Int64 date, Int32 id, const iAuthor* author, bool resolved);
  ~CommentBase() override;
  CommentBase(const CommentBase&) = delete;
  CommentBase& operator=(const CommentBase&) = delete;

  Int64 Date() const override { return m_date; }
  const iAuthor* Author() const override { return m_author; }
  SimpleGroup* Content() const override { return m_body; }
  std::string PlainText() const override;
  Int32 Id() const override { return m_id; }
  bool IsResolved() const override { return m_resolved; }
  void SetResolved(bool resolved) override { m_resolved = resolved; }
  void SetThread(iCommentThread* thread) override { m_thread = thread; }
  iCommentThread* Thread() const override { return m_thread; }
  iCommentThread* OwningThread() override { return HasReplies() ? this : m_thread; }
  const iCommentThread* OwningThread() const override { return HasReplies() ? this : m_thread; }
  bool HasReplies() const override { return !m_replies.empty(); }
  iCommentThread* AsThread() override { return this; }
  const std::vector<Reaction>& Reactions() const override { return m_reactions; }
  const Reaction* AddReaction(const iAuthor* author, Int64 date, UInt8 tag) override;
  bool RemoveReaction(const iAuthor* author) override;

  iComment* RootComment() override { return this; }
  const std::vector<iComment*>& Replies() const override;
  void AddReply(iComment* comment) override;
  // Drops a reply from this thread (the reply's own link is the caller's).
  void ForgetReply(const iComment* comment) noexcept;

 private:
  Int64 m_date;
  Int32 m_id;
  const iAuthor* m_author;
  bool m_resolved;
  SimpleGroup* m_body = nullptr;
  SimpleCommentManager& m_manager;
  std::vector<iComment*> m_replies;
  std::vector<Reaction> m_reactions;
  iCommentThread* m_thread = nullptr;
};

class iCommentManager : public iAuthorManager {
 public:
  ~iCommentManager() override;
  virtual iComment* CreateComment(const iAuthor* author, Int32 id, Int64 date, bool resolved) = 0;
  virtual iComment* CreateComment(const iAuthor* author, Int32 id) = 0;
  virtual iComment* FindComment(Int32 id) = 0;
  virtual const iComment* FindComment(Int32 id) const = 0;
  virtual std::vector<iComment*> Comments() = 0;
  virtual std::vector<const iComment*> Comments() const = 0;
  virtual void RemoveComment(Int32 id) = 0;
  virtual bool HasComments() const = 0;
  virtual bool IncludeComments() const = 0;
  virtual void SetIncludeComments(bool include) = 0;
  virtual Int32 NextCommentId() const = 0;
};

class SimpleCommentManager final : public iCommentManager {
 public:
  // Comment bodies are made with `document` as their owner.
  explicit SimpleCommentManager(iResourceProvider* document) noexcept : m_document(document) {}
  ~SimpleCommentManager() override;

  iComment* CreateComment(const iAuthor* author, Int32 id, Int64 date, bool resolved) override;
  iComment* CreateComment(const iAuthor* author, Int32 id) override { return CreateComment(author, id, 0, false); }
  iComment* FindComment(Int32 id) override;
  const iComment* FindComment(Int32 id) const override;
  std::vector<iComment*> Comments() override;
  std::vector<const iComment*> Comments() const override;
  // A removed reply leaves its thread; replies of a removed comment become
  // comments of their own. No link to the removed comment is left.
  void RemoveComment(Int32 id) override;
  bool HasComments() const override { return !m_comments.empty(); }
  bool IncludeComments() const override { return m_include; }
  void SetIncludeComments(bool include) override { m_include = include; }
  Int32 NextCommentId() const override;

  iResourceProvider* Document() const noexcept { return m_document; }

 private:
  std::map<Int32, std::unique_ptr<CommentBase>> m_comments;
  iResourceProvider* m_document;
  bool m_include = false;
};

}  // namespace Layout
}  // namespace zel
