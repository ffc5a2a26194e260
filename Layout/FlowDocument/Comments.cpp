/*
 * Keeps review comments in a map ordered by id, interns authors by name and links comments into
 * threads through raw pointers. A comment takes its rich-text body from the document's allocator
 * and gives it back when destroyed, so the document has to outlive the manager. Replies made to a
 * reply are forwarded to the thread it belongs to. Removal unlinks a comment from its thread
 * before the object goes, since roots and replies point at one another without owning.
 */
#include "Layout/FlowDocument/Comments.h"

#include "Layout/FlowDocument/ElementIterator.h"
#include "Layout/FlowDocument/SimpleGroup.h"
#include "Layout/FlowDocument/TextRun.h"

namespace zel {
namespace Layout {

namespace {

constexpr UInt32 kPalette[20] = {
    0xFFD13438, 0xFF0078D4, 0xFF5C2E91, 0xFF498205, 0xFFCC3595, 0xFF7160E8, 0xFF038387,
    0xFF6D5700, 0xFFCF0F1F, 0xFF4E6AED, 0xFFB146C2, 0xFF394146, 0xFF0B6A0B, 0xFFCA5010,
    0xFF750B1C, 0xFF5D5A58, 0xFF881798, 0xFF69797E, 0xFF005B70, 0xFF8E562E,
};

class StaticAuthor final : public iAuthor {
 public:
  StringRef Name() const override { return "Presenter"; }
  // 4294967295 % 20 is 15, so the presenter takes entry 15, 0xFF5D5A58. Registry ids count up from
  // 0, far from this one.
  UInt32 Color() const override { return kPalette[0xFFFFFFFFu % 20]; }
  UInt32 Id() const override { return 0xFFFFFFFFu; }
};

}  // namespace

const iAuthor& PresenterAuthor() noexcept {
  static const StaticAuthor presenter;
  return presenter;
}

UInt32 iAuthorManager::Author::Color() const { return kPalette[m_id % 20]; }

iAuthorManager::~iAuthorManager() = default;

const iAuthorManager::Author& iAuthorManager::GetAuthor(StringRef name) {
  std::string key = name.ToStdString();
  auto it = m_authors.find(key);
  if (it != m_authors.end()) return *it->second;
  // The entry goes in with a null author first, because the author's name must point at the key
  // held by the map, not at the caller's text. Map nodes don't move when later names come in.
  auto inserted = m_authors.emplace(std::move(key), nullptr).first;
  const std::string& stored = inserted->first;
  // The size already counts the new entry, hence the minus one: the first name gets id 0, the
  // second id 1.
  inserted->second = std::make_unique<Author>(static_cast<UInt32>(m_authors.size() - 1),
                                              StringRef(stored.data(), static_cast<UInt32>(stored.size())));
  return *inserted->second;
}

iCommentThread::~iCommentThread() = default;
iComment::~iComment() = default;
iCommentManager::~iCommentManager() = default;

CommentBase::CommentBase(SimpleCommentManager& manager, Int64 date, Int32 id, const iAuthor* author, bool resolved)
    : m_date(date), m_id(id), m_author(author), m_resolved(resolved), m_manager(manager) {
  iResourceProvider* document = manager.Document();
  BasicAllocator& allocator = document->GetAllocator();
  void* memory = allocator.Allocate(sizeof(SimpleGroup));
  if (memory == nullptr)
    throw LayoutException("(memory)", __LINE__, "Layout/FlowDocument/Comments", "CreateComment", "Bad Allocation");
  m_body = new (memory) SimpleGroup(document);
  iContentElement* element = m_body;
  // Stores how far the iContentElement part lies from the start of the block, as the two addresses
  // can differ.
  element->SetAllocationOffset(static_cast<Int16>(reinterpret_cast<Byte*>(element) - static_cast<Byte*>(memory)));
}

CommentBase::~CommentBase() {
  if (m_body != nullptr) iContentNodeBase::DestroyElement(*m_manager.Document(), m_body);
}

std::string CommentBase::PlainText() const {
  std::string text;
  for (ElementIterator it(m_body, 0); !it.Empty(); it.Advance()) {
    iContentElement* e = it.Current();
    const TypeMaskBits mask = e->TypeMask();
    if (IsOfKind(mask, TypeMask::kTextRun)) {
      if (const auto* run = dynamic_cast<const iTextRun*>(e)) {
        const StringRef t = run->Text();
        text.append(t.Data() != nullptr ? t.Data() : "", t.size());
      }
    }
    // While the text is still empty no line feed is added, so empty paragraphs at the front leave
    // no blank lines.
    if (IsOfKind(mask, TypeMask::kParagraphKind) && !text.empty()) text += '\n';
  }
  return text;
}

// Authors are matched by id, not by address. A second reaction by the same author is refused and
// the first keeps its tag; to change it, remove it first. The returned pointer goes into the
// vector and holds until the next add or remove.
const Reaction* CommentBase::AddReaction(const iAuthor* author, Int64 date, UInt8 tag) {
  if (author == nullptr) return nullptr;
  for (const Reaction& r : m_reactions)
    if (r.author != nullptr && r.author->Id() == author->Id()) return nullptr;
  m_reactions.push_back(Reaction{author, tag, date});
  return &m_reactions.back();
}

bool CommentBase::RemoveReaction(const iAuthor* author) {
  if (author == nullptr) return false;
  for (auto it = m_reactions.begin(); it != m_reactions.end(); ++it) {
    if (it->author != nullptr && it->author->Id() == author->Id()) {
      m_reactions.erase(it);
      return true;
    }
  }
  return false;
}

const std::vector<iComment*>& CommentBase::Replies() const {
  if (m_thread != nullptr && m_thread != this) return m_thread->Replies();
  return m_replies;
}

// If 5 replies to 2, adding 7 to 5 puts 7 in the list of 2 and sets its thread to 2. The forwarded
// call repeats the self test, so a root can't become its own reply this way.
void CommentBase::AddReply(iComment* comment) {
  if (comment == nullptr || comment == this) return;
  if (m_thread != nullptr && m_thread != this) {
    m_thread->AddReply(comment);
    return;
  }
  m_replies.push_back(comment);
  comment->SetThread(AsThread());
}

void CommentBase::ForgetReply(const iComment* comment) noexcept {
  for (auto it = m_replies.begin(); it != m_replies.end(); ++it) {
    if (*it == comment) {
      m_replies.erase(it);
      return;
    }
  }
}

SimpleCommentManager::~SimpleCommentManager() {
  // Bodies go back to the document allocator, last comment first.
  while (!m_comments.empty()) m_comments.erase(std::prev(m_comments.end()));
}

iComment* SimpleCommentManager::CreateComment(const iAuthor* author, Int32 id, Int64 date, bool resolved) {
  if (m_comments.count(id) != 0) return nullptr;
  auto comment = std::make_unique<CommentBase>(*this, date, id, author, resolved);
  CommentBase* made = comment.get();
  m_comments.emplace(id, std::move(comment));
  return made;
}

iComment* SimpleCommentManager::FindComment(Int32 id) {
  auto it = m_comments.find(id);
  return it != m_comments.end() ? it->second.get() : nullptr;
}

const iComment* SimpleCommentManager::FindComment(Int32 id) const {
  auto it = m_comments.find(id);
  return it != m_comments.end() ? it->second.get() : nullptr;
}

std::vector<iComment*> SimpleCommentManager::Comments() {
  std::vector<iComment*> out;
  out.reserve(m_comments.size());
  for (auto& [id, c] : m_comments) out.push_back(c.get());
  return out;
}

std::vector<const iComment*> SimpleCommentManager::Comments() const {
  std::vector<const iComment*> out;
  out.reserve(m_comments.size());
  for (const auto& [id, c] : m_comments) out.push_back(c.get());
  return out;
}

// For a reply, Replies() answers the whole list of its thread, so the loop below also meets its
// siblings; the Thread() test keeps those attached. The erase comes last because it destroys the
// comment and its body.
void SimpleCommentManager::RemoveComment(Int32 id) {
  auto it = m_comments.find(id);
  if (it == m_comments.end()) return;
  CommentBase* comment = it->second.get();
  // A reply leaves the thread it was in.
  if (iCommentThread* thread = comment->Thread()) {
    if (auto* root = dynamic_cast<CommentBase*>(thread->RootComment())) root->ForgetReply(comment);
  }
  // Its own replies stay, as comments that reply to nothing.
  for (iComment* reply : comment->Replies())
    if (reply->Thread() == comment->AsThread()) reply->SetThread(nullptr);
  m_comments.erase(it);
}

// Gaps are not filled: ids 0, 1 and 7 give 8. The id is not reserved until CreateComment uses it.
Int32 SimpleCommentManager::NextCommentId() const {
  if (m_comments.empty()) return 0;
  const Int32 last = m_comments.rbegin()->first;
  // The largest id has no successor: the id space is used up.
  if (last == 2147483647)
    throw LayoutException("(last < INT32_MAX)", __LINE__, "Layout/FlowDocument/Comments", "NextCommentId",
                          "no comment id is left");
  return last + 1;
}

}  // namespace Layout
}  // namespace zel
