/*
 * Writes one comment as keyed values into an object the caller has already opened, and leaves that
 * object open. Optional parts are left out by key instead of being written empty, while the id and
 * the resolved state are always present.
 */
#include "Layout/FlowDocument/RC/CommentRecord.h"

#include <cstdio>
#include <string>

#include "Common/KeyValueSerializerBase.h"
#include "Layout/FlowDocument/Comments.h"

namespace zel {
namespace Layout {

namespace {

// Microseconds to days, printed with six decimals.
std::string DaysText(Int64 microseconds) {
  // 129600000000 microseconds give "1.500000". The largest 64-bit value is about 107 million days,
  // so the buffer has ample room.
  char text[64];
  std::snprintf(text, sizeof(text), "%f", static_cast<double>(microseconds) / 86400000000.0);
  return text;
}

}  // namespace

void SerializeCommentRecord(const iComment& comment, Common::KeyValueSerializerBase& serializer) {
  serializer.PutUInt32("id", static_cast<UInt32>(comment.Id()));
  if (const iAuthor* author = comment.Author()) serializer.PutText("author", author->Name());
  // Only a date of exactly zero counts as unset; reactions below write theirs even when it is
  // zero.
  if (static_cast<double>(comment.Date()) / 86400000000.0 != 0.0) serializer.PutText("date", DaysText(comment.Date()));
  serializer.PutBool("resolved", comment.IsResolved());
  if (const iCommentThread* thread = comment.Thread()) {
    if (const iComment* root = const_cast<iCommentThread*>(thread)->RootComment())
      serializer.PutUInt32("parent", static_cast<UInt32>(root->Id()));
  }
  if (!comment.Reactions().empty()) {
    serializer.StartArray("reactions");
    for (const Reaction& reaction : comment.Reactions()) {
      serializer.StartObject(StringRef());
      serializer.PutText("date", DaysText(reaction.date));
      // Unlike the comment's own author, a missing one here still writes the key.
      serializer.PutText("author", reaction.author != nullptr ? reaction.author->Name() : StringRef());
      serializer.EndObject();
    }
    serializer.EndArray();
  }
}

}  // namespace Layout
}  // namespace zel
