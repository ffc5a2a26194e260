/*
 * Checks how HTML character references are looked up, decoded and delivered as text. The tests go
 * from the name table and its lookup, through decoding a single reference and a whole text, to
 * reading character data from a tokenizer state. A recording handler turns callbacks into strings
 * in the order they arrive, so one comparison covers both content and sequence. The reading tests
 * set the handler, input and total length first, then check both the recorded events and what is
 * left in the input.
 */
#include "Layout/FlowDocument/CharacterReferences.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zel {
namespace Layout {
namespace {

// Messages go into both lists: the decoding test compares message texts alone, while the reading
// tests need their place and offset among the text events.
class RecordingTextHandler : public iHTMLTextHandler {
 public:
  void OnText(StringRef text) override {
    events.push_back("text:" + text.ToStdString());
    // The address is kept so that a test can tell a view of the input from rebuilt text. It is
    // only compared, never read through.
    last_text_data = text.Data();
  }
  void OnPendingText(StringRef text) override { events.push_back("pending:" + text.ToStdString()); }
  void OnMessage(UInt32 offset, StringRef message) override {
    events.push_back("message@" + std::to_string(offset) + ":" + message.ToStdString());
    messages.push_back(message.ToStdString());
  }
  std::vector<std::string> events;
  std::vector<std::string> messages;
  const char* last_text_data = nullptr;
};

TEST(CharacterReferences, TableIsSortedAndComplete) {
  const EntityTable& table = GetEntityTable();
  // Must stop the test on failure, because an empty table would make count - 1 wrap around below.
  ASSERT_EQ(table.count, 256u);
  EXPECT_EQ(table.entries[0].name, StringRef("AElig"));
  EXPECT_EQ(table.entries[table.count - 1].name, StringRef("zwnj"));
  for (UInt32 i = 1; i < table.count; ++i) {
    SCOPED_TRACE(table.entries[i].name.ToStdString());
    // Strictly less, so a duplicate name fails too. The order is by bytes, which puts upper-case
    // names before lower-case ones.
    EXPECT_LT(table.entries[i - 1].name.ToStdString(), table.entries[i].name.ToStdString());
  }
  // Every name is found by the lookup.
  for (UInt32 i = 0; i < table.count; ++i) {
    EXPECT_EQ(LookupEntity(table.entries[i].name), table.entries[i].code_point);
  }
}

// A result of 0 means no match. The misses cover a prefix ("am"), a longer name ("ampx"), and
// names that sort before the first entry ("AAAA") or after the last ("zwnjx", "zzzz").
TEST(CharacterReferences, LookupIsExactAndCaseSensitive) {
  static const struct {
    const char* name;
    UInt32 code_point;
  } kCases[] = {
      {"amp", 38},   {"AMP", 38},   {"GT", 62},     {"LT", 60},   {"QUOT", 34},
      {"lang", 9001}, {"rang", 9002}, {"eacute", 233}, {"Amp", 0},  {"ampx", 0},
      {"am", 0},     {"", 0},       {"zwnjx", 0},   {"AAAA", 0},  {"zzzz", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LookupEntity(c.name), c.code_point);
  }
}

TEST(CharacterReferences, DecodesTextsWithTheirMessages) {
  // A reference that can't be decoded stays in the output as written. A missing semicolon is
  // accepted silently for "&copy", but "&yuml" is left alone and reported. The largest 32-bit
  // value, 4294967295, is still read as a number and rejected as out of range; one more no longer
  // counts as a valid number, so the message changes.
  static const struct {
    const char* input;
    const char* output;
    const char* message;  // empty: none
  } kCases[] = {
      {"a&amp;b", "a&b", ""},
      {"a&ampb", "a&ampb", ""},
      {"a&amp b", "a& b", ""},
      {"&AMP;", "&", ""},
      {"&Amp;", "&Amp;", ""},
      {"&copy", "\u00A9", ""},
      {"&yuml", "&yuml", "Character named reference doesn't have semicolon terminator."},
      {"&hearts x", "&hearts x", "Character named reference doesn't have semicolon terminator."},
      {"&ampx;", "&ampx;", ""},
      {"&#65", "A", "Character reference doesn't have semicolon terminator."},
      {"&#x41;", "A", ""},
      {"&#X41;", "A", ""},
      {"&#;", "&#;", "Invalid decimal numeric character reference."},
      {"&#x;", "&#x;", "Invalid hex numeric character reference."},
      {"&#128;", "&#128;", "Invalid numeric character reference (out of range)."},
      {"&#13;", "&#13;", "Invalid numeric character reference (out of range)."},
      {"&#0;", "&#0;", "Invalid numeric character reference (out of range)."},
      {"&#xD800;", "&#xD800;", "Invalid numeric character reference (out of range)."},
      {"&#160;", "\u00A0", ""},
      {"&#10;", "\n", ""},
      {"&#x10FFFF;", "\xF4\x8F\xBF\xBF", ""},
      {"&#x110000;", "&#x110000;", "Invalid numeric character reference (out of range)."},
      {"&#4294967295;", "&#4294967295;", "Invalid numeric character reference (out of range)."},
      {"&#4294967296;", "&#4294967296;", "Invalid decimal numeric character reference."},
      {"&#x100000000;", "&#x100000000;", "Invalid hex numeric character reference."},
      {"&lang;&rang;", "\u2329\u232A", ""},
      {"tail &", "tail &", ""},
      {"&&amp;", "&&", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    RecordingTextHandler handler;
    HTMLTokenizerState tokenizer;
    tokenizer.handler = &handler;
    // A new builder for each case keeps text from an earlier one out of the result.
    ReferenceTextBuilder builder;
    const StringRef out = DecodeCharacterReferences(tokenizer, c.input, builder);
    EXPECT_EQ(out.ToStdString(), c.output);
    if (*c.message == 0) {
      EXPECT_TRUE(handler.messages.empty());
    } else {
      ASSERT_EQ(handler.messages.size(), 1u);
      EXPECT_EQ(handler.messages[0], c.message);
    }
  }
}

TEST(CharacterReferences, TextWithoutAmpersandIsReturnedAsTheSameView) {
  HTMLTokenizerState tokenizer;
  ReferenceTextBuilder builder;
  const StringRef text("plain text");
  const StringRef out = DecodeCharacterReferences(tokenizer, text, builder);
  EXPECT_EQ(out.Data(), text.Data());
  EXPECT_EQ(out.size(), text.size());
  // Together with the equal address this shows that nothing was copied when there is no ampersand.
  EXPECT_TRUE(builder.empty());
}

TEST(CharacterReferences, FailedReferenceLeavesTheCursor) {
  HTMLTokenizerState tokenizer;
  // The cursor starts just after the ampersand. Success moves it past the semicolon; failure
  // returns 0 and leaves it in place, so the caller can still treat the characters as plain text.
  StringRef cursor("#x;rest");
  EXPECT_EQ(DecodeCharacterReference(tokenizer, cursor), 0u);
  EXPECT_EQ(cursor, StringRef("#x;rest"));
  cursor = StringRef("eacute;rest");
  EXPECT_EQ(DecodeCharacterReference(tokenizer, cursor), 233u);
  EXPECT_EQ(cursor, StringRef("rest"));
}

TEST(CharacterReferences, ReadCharacterDataEndsTextAtItsStops) {
  // Where a text ends, with and without the white-space flag; a text
  // without a reference is handed on as the very bytes of the input (an
  // empty one has no bytes to compare).
  struct Case {
    const char* input;
    bool at_space;
    const char* text;
    const char* rest;
    // False as soon as the text taken holds an ampersand, even if the result reads the same, as in
    // "amp& alone". In "a b&amp;" the text ends at the space before the reference, so it is still
    // a view.
    bool same_bytes;
  } cases[] = {
      {"plain<b>", false, "plain", "<b>", true},
      {"two words<", false, "two words", "<", true},
      {"two words<", true, "two", " words<", true},
      {"tab\there", true, "tab", "\there", true},
      {"ff\fx", true, "ff", "\fx", true},
      {"cr\rx", true, "cr", "\rx", true},
      {"", true, "", "", true},
      {"<", false, "", "<", true},
      {"a&amp;b c", true, "a&b", " c", false},
      {"a b&amp;", true, "a", " b&amp;", true},
      {"amp& alone", false, "amp& alone", "", false},
      {"&lt;&gt;<", false, "<>", "<", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    RecordingTextHandler handler;
    // Owns the bytes that the tokenizer's view points to, and gives the address compared below.
    const std::string input = c.input;
    HTMLTokenizerState tokenizer;
    tokenizer.handler = &handler;
    tokenizer.input = StringRef(input);
    tokenizer.total_length = static_cast<UInt32>(input.size());
    tokenizer.end_text_at_space = c.at_space;
    // Set beforehand so that the last check proves the call clears it. The pending text itself
    // stays empty, so no pending event is expected.
    tokenizer.text_pending = true;
    ReadCharacterData(tokenizer);
    // Exactly one text event is expected even when the text is empty, as for "" and "<".
    ASSERT_EQ(handler.events, (std::vector<std::string>{std::string("text:") + c.text}));
    EXPECT_EQ(tokenizer.input, StringRef(c.rest));
    if (*c.text != '\0') EXPECT_EQ(handler.last_text_data == input.data(), c.same_bytes);
    EXPECT_FALSE(tokenizer.text_pending);
  }
}

TEST(CharacterReferences, ReadCharacterDataStopsAtMarkupAndDeliversPendingTextFirst) {
  RecordingTextHandler handler;
  const std::string input = "a &lt; b<i>";
  HTMLTokenizerState tokenizer;
  tokenizer.handler = &handler;
  tokenizer.input = StringRef(input);
  tokenizer.total_length = static_cast<UInt32>(input.size());
  tokenizer.pending_text = StringRef("before");
  tokenizer.text_pending = true;
  ReadCharacterData(tokenizer);
  // The "<" decoded from "&lt;" doesn't end the text; only the literal one before "i>" does.
  EXPECT_EQ(handler.events, (std::vector<std::string>{"pending:before", "text:a < b"}));
  EXPECT_EQ(tokenizer.input, StringRef("<i>"));
  EXPECT_TRUE(tokenizer.pending_text.empty());
  EXPECT_FALSE(tokenizer.text_pending);

  // With the white-space flag a text also ends at a space; messages carry
  // the offset after the text was taken.
  RecordingTextHandler second;
  const std::string words = "x&#65 y";
  HTMLTokenizerState spaced;
  spaced.handler = &second;
  spaced.input = StringRef(words);
  spaced.total_length = static_cast<UInt32>(words.size());
  spaced.end_text_at_space = true;
  ReadCharacterData(spaced);
  // The input has 7 bytes and " y" remains, so the offset is 7 - 2 = 5, not the position of the
  // reference. The message precedes the text because decoding finishes before the text is
  // delivered.
  EXPECT_EQ(second.events,
            (std::vector<std::string>{
                "message@5:Character reference doesn't have semicolon terminator.", "text:xA"}));
  EXPECT_EQ(spaced.input, StringRef(" y"));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
