/*
 * Pins down how Name and Str hold their bytes and how both are written out as PDF tokens. A Name
 * either uses a text of the shared predefined table or owns a private copy, and the first tests
 * check that choice through construction, copying and SetName(). The table look-up is also tested
 * on its own, by address as well as by text, because IsPredefinedNamePointer() goes by address.
 * The Str tests place strings under a document's indirect object wherever the result depends on
 * document settings, encryption or the dirty flag.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "SDF/Objects.h"
#include "SDF/PredefinedNames.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDFTestUtil.h"

using namespace zel;
using namespace zel::SDF;
using zel::SDF::test::WriteToString;

TEST(Name, InterningFollowsThePredefinedTable) {
  struct Case {
    const char* text;
    bool interned;
  } cases[] = {
      {"Type", true},
      {"Subtype", true},
      {"Length", true},
      {"Filter", true},
      {".notdef", true},
      {"thumbnail_size_in_bytes", true},
      {"Page Element", true},
      {"Foo", false},
      {"Types", false},                       // predefined name plus one byte
      {"Typ", false},                         // a prefix of one
      {"thumbnail_size_in_bytesX", false},    // 24 + 1 bytes
      {"OutputConditionIdentifierX", false},  // 26 bytes: never interned
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Name n(c.text);
    EXPECT_EQ(n.IsInterned(), c.interned);
    EXPECT_STREQ(n.GetName(), c.text);
    Name copy(n);
    EXPECT_EQ(copy.IsInterned(), c.interned);
    EXPECT_TRUE(copy.Equals(n));
  }
  EXPECT_EQ(std::strlen("OutputConditionIdentifierX"), 26u);
}

// Keys index the table from 0, so kPredefinedNameCount is the first key without an entry. The
// look-up then answers nullptr, while a Name built from such a key reads as the empty text, so
// GetName() can still be used as a C string.
TEST(Name, KeysNameTableEntries) {
  EXPECT_STREQ(Name(kNameType).GetName(), "Type");
  EXPECT_STREQ(Name(kNamePage_Element).GetName(), "Page Element");
  EXPECT_STREQ(GetPredefinedName(kName_notdef), ".notdef");
  EXPECT_EQ(GetPredefinedName(kPredefinedNameCount), nullptr);
  EXPECT_STREQ(Name(NameKey(100000)).GetName(), "");
  // Every key finds its own entry again.
  for (UInt32 k = 0; k < kPredefinedNameCount; ++k) {
    const char* text = GetPredefinedName(k);
    // Both sides are const char*, so this compares addresses: the look-up must return the table's
    // own copy, and two keys with the same text would fail here.
    ASSERT_EQ(FindPredefinedName(text, static_cast<UInt32>(std::strlen(text))), text) << text;
  }
}

TEST(Name, TextsOutsideTheTableAreNotFound) {
  struct Case {
    const char* text;
    UInt32 length;
  } cases[] = {
      {"Typ", 3},             // a prefix of an entry
      {"Types", 5},           // an entry and more
      {"type", 4},            // another case
      {"Type\0", 5},          // an entry followed by a zero byte
      {"Ty\0e", 4},           // a zero byte inside
      {"", 0},                // empty
      {"OutputConditionIdentifierX", 26},  // longer than any entry
      {"NoSuchNameAnywhere", 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FindPredefinedName(c.text, c.length), nullptr);
  }
  EXPECT_EQ(FindPredefinedName(nullptr, 4), nullptr);
  // A text that is not the table's own copy still finds the entry.
  const std::string copy = "Font";
  EXPECT_TRUE(IsPredefinedNamePointer(FindPredefinedName(copy.data(), 4)));
}

// Every byte of every entry takes part in the look-up: an entry with one
// byte changed, or cut short by one byte, is found only when it is itself
// another entry's text.
TEST(Name, EveryByteOfAnEntryDecides) {
  std::set<std::string> entries;
  for (UInt32 k = 0; k < kPredefinedNameCount; ++k) entries.insert(GetPredefinedName(k));
  for (UInt32 k = 0; k < kPredefinedNameCount; ++k) {
    const std::string text = GetPredefinedName(k);
    for (std::size_t at = 0; at < text.size(); ++at) {
      // 0x01 flips the lowest bit, 0x20 the ASCII letter case, and 0x80 leaves ASCII: the T of
      // "Type" becomes U, t or the byte 0xD4.
      for (int flip : {0x01, 0x20, 0x80}) {
        std::string changed = text;
        changed[at] = static_cast<char>(changed[at] ^ flip);
        const char* found = FindPredefinedName(changed.data(), static_cast<UInt32>(changed.size()));
        if (entries.count(changed)) {
          ASSERT_NE(found, nullptr) << changed;
          EXPECT_EQ(found, changed);
        } else {
          ASSERT_EQ(found, nullptr) << text << " changed at " << at;
        }
      }
    }
    const std::string shorter = text.substr(0, text.size() - 1);
    const char* found = FindPredefinedName(shorter.data(), static_cast<UInt32>(shorter.size()));
    EXPECT_EQ(found != nullptr, entries.count(shorter) == 1) << text;
  }
}

TEST(Name, SetNameSwapsBetweenHeapAndTable) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* owner = doc->CreateIndirectArray();
  auto* n = static_cast<Name*>(owner->PushBackNew<Name>("Custom1"));
  // Adding the element may have set the flag, so it is cleared for the check after SetName() to
  // prove something.
  owner->ClearDirty();
  // ASan reports a double free or a leak if a heap text is mishandled.
  n->SetName("Type");
  EXPECT_TRUE(n->IsInterned());
  EXPECT_TRUE(owner->IsDirty());
  n->SetName("Custom2");
  EXPECT_FALSE(n->IsInterned());
  EXPECT_STREQ(n->GetName(), "Custom2");
  n->SetName("Custom3");
  EXPECT_STREQ(n->GetName(), "Custom3");
}

// The length is an upper bound and a zero byte ends the text earlier: six bytes give "Type", which
// is then found in the table. Without a zero byte the length cuts, so "Lengthy" with 6 gives
// "Length".
TEST(Name, FromStringStopsAtZeroByte) {
  const char bytes[] = {'T', 'y', 'p', 'e', 0, 'X'};
  ObjPtr n(Name::FromString(bytes, sizeof(bytes)));
  EXPECT_STREQ(n->GetName(), "Type");
  EXPECT_TRUE(static_cast<Name*>(n.get())->IsInterned());
  ObjPtr m(Name::FromString("Lengthy", 6));
  EXPECT_STREQ(m->GetName(), "Length");
}

// An irregular byte becomes # and two upper-case hex digits. That covers blanks, delimiters, % and
// bytes outside printable ASCII, and also # itself, because a plain # in the output would read as
// the start of an escape.
TEST(Name, WriteEscapesIrregularBytes) {
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {"Type", "/Type"},
      {"Page Element", "/Page#20Element"},
      {"a#b", "/a#23b"},
      {"caf\xE9", "/caf#E9"},
      {"(x)/<y>[z]{w}%", "/#28x#29#2F#3Cy#3E#5Bz#5D#7Bw#7D#25"},
      {"\x7F\x01", "/#7F#01"},
      {"", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    Name n(c.text);
    EXPECT_EQ(WriteToString(n), c.written);
  }
}

TEST(Name, PdfTextTakesBytesAsLatin1) {
  EXPECT_EQ(Name("caf\xE9").GetAsPDFText(), "caf\xC3\xA9");
  EXPECT_EQ(Name("plain").GetAsPDFText(), "plain");
}

TEST(Name, DictionaryKeysSortByBytes) {
  Dict d;
  d.PutNew<Number>(Name("a"), 1);
  d.PutNew<Number>(Name("B"), 2);
  d.PutNew<Number>(Name("A"), 3);
  std::string order;
  for (auto it = d.DictBegin(); it != d.DictEnd(); ++it) order += it->first->GetName();
  EXPECT_EQ(order, "ABa");
  EXPECT_TRUE(Obj::NameCompare(&*std::make_unique<Name>("B"), &*std::make_unique<Name>("a")));
}

TEST(Name, KeysOfHighBytesSortAfterAscii) {
  // Bytes compare unsigned, whether the first byte decides or a later one,
  // for table texts and own copies alike.
  const char* keys[] = {"\xC3\xA9", "z", "Type", "\x7F", "A\xE9", "Ab", "\x01", "Typ\xFF", "Typ"};
  Dict d;
  for (const char* k : keys) d.PutNew<Number>(Name(k), 1);
  std::vector<std::string> order;
  for (auto it = d.DictBegin(); it != d.DictEnd(); ++it) order.push_back(it->first->GetName());
  // A prefix comes first, so "Typ" precedes "Type", and e (0x65) precedes 0xFF. With signed bytes
  // 0xC3 would be negative and its key would move to the front.
  EXPECT_EQ(order, (std::vector<std::string>{"\x01", "Ab", "A\xE9", "Typ", "Type", "Typ\xFF", "z", "\x7F",
                                             "\xC3\xA9"}));
  for (const char* k : keys) EXPECT_NE(d.FindObj(Name(k)), nullptr) << k;
}

TEST(Name, TablePointerTestCoversExactlyTheTable) {
  EXPECT_TRUE(IsPredefinedNamePointer(GetPredefinedName(0)));
  EXPECT_TRUE(IsPredefinedNamePointer(GetPredefinedName(kPredefinedNameCount - 1)));
  EXPECT_TRUE(IsPredefinedNamePointer(kPredefinedTextBegin + kPredefinedTextSize - 1));
  EXPECT_FALSE(IsPredefinedNamePointer(kPredefinedTextBegin + kPredefinedTextSize));
  const char own[] = "Type";
  EXPECT_FALSE(IsPredefinedNamePointer(own));
  EXPECT_FALSE(IsPredefinedNamePointer(nullptr));
  // A copy of an own text is an own text again, a copy of the empty name
  // too.
  const Name empty(kPredefinedNameCount + 5);
  const Name empty_copy(empty);
  EXPECT_STREQ(empty_copy.GetName(), "");
  EXPECT_FALSE(empty_copy.IsInterned());
}

// Bytes with a short escape use it; other control and high bytes are written in octal. The octal
// number is as short as possible unless a digit follows: 0x1B alone is \33, but before a 7 it
// needs all three digits, as \337 would read back as the single byte 0xDF.
TEST(Str, LiteralFormEscapes) {
  struct Case {
    std::string bytes;
    const char* written;
  } cases[] = {
      {std::string("a(b)\\\n"), "(a\\(b\\)\\\\\\n)"},
      {std::string("\b\t\f\r"), "(\\b\\t\\f\\r)"},
      {std::string("\x01"), "(\\1)"},
      {std::string("\x1B"), "(\\33)"},
      {std::string("\x1B" "7"), "(\\0337)"},
      {std::string("\x01" "5"), "(\\0015)"},
      {std::string("\xE9"), "(\\351)"},
      {std::string("\x7F"), "(\\177)"},
      {std::string("\0", 1), "(\\0)"},
      {std::string(), "()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    Str s(StringRef(c.bytes.data(), static_cast<UInt32>(c.bytes.size())));
    EXPECT_EQ(WriteToString(s), c.written);
  }
}

TEST(Str, EmptyStringHasNoBuffer) {
  Str s;
  EXPECT_EQ(s.GetBuffer(), nullptr);
  EXPECT_EQ(s.Size(), 0u);
  Str t(StringRef("ab"));
  ASSERT_NE(t.GetBuffer(), nullptr);
  EXPECT_EQ(t.GetBuffer()[1], 'b');
}

// The option belongs to the document and takes effect at the time of writing, through the string's
// owner: the same object changes form when the option is switched.
TEST(Str, HexadecimalFormOnDocumentOption) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* owner = doc->CreateIndirectArray();
  Obj* s = owner->PushBackNew<Str>(StringRef("A\xFF"));
  Obj* e = owner->PushBackNew<Str>();
  doc->GetImpl().SetHexStrings(true);
  EXPECT_EQ(WriteToString(*s), "<41FF>");
  EXPECT_EQ(WriteToString(*e), "<>");
  doc->GetImpl().SetHexStrings(false);
  EXPECT_EQ(WriteToString(*s), "(A\\377)");
}

TEST(Str, EncryptedWhenSavedWithSecurity) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* owner = nullptr;
  for (int i = 0; i < 5; ++i) owner = doc->CreateIndirectArray();
  ASSERT_EQ(owner->GetObjNum(), 6u);
  owner = doc->CreateIndirectArray();
  ASSERT_EQ(owner->GetObjNum(), 7u);
  Obj* s = owner->PushBackNew<Str>(StringRef("AB"));
  auto handler = std::make_unique<test::XorSecurityHandler>();
  auto* h = handler.get();
  doc->GetImpl().SetSavingSecurityHandler(std::move(handler));
  // 'A' ^ 7 = 0x46, 'B' ^ 7 = 0x45
  EXPECT_EQ(WriteToString(*s), "<4645>");
  // A direct string has no number of its own, so the handler must get that of the indirect array
  // holding it.
  EXPECT_EQ(h->last_num, 7u);
  EXPECT_EQ(h->last_gen, 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s->GetBuffer()), 2), "AB") << "the object itself stays in the clear";
  // Object-stream contents are encrypted as a whole: strings are not.
  doc->GetImpl().SetStringEncryption(false);
  EXPECT_EQ(WriteToString(*s), "(AB)");
}

TEST(Str, PdfTextConversions) {
  struct EncodeCase {
    UString text;
    std::string bytes;
  } encode[] = {
      {UString(StringRef("Hello")), "Hello"},
      {UString(StringRef("\xE4\xB8\xAD")), std::string("\xFE\xFF\x4E\x2D")},
  };
  // The constructor and SetString() must encode alike. "Hello" keeps one byte per character;
  // U+4E2D does not fit and gives the mark FE FF followed by big-endian UTF-16.
  for (const EncodeCase& c : encode) {
    Str s(c.text);
    EXPECT_EQ(std::string(s.begin(), s.end()), c.bytes);
    Str t;
    t.SetString(c.text);
    EXPECT_EQ(std::string(t.begin(), t.end()), c.bytes);
  }
  // A leading mark selects the encoding: FE FF big-endian UTF-16, FF FE little-endian, EF BB BF
  // UTF-8. Without one the text ends at a zero byte, so 41 00 42 gives "A".
  struct DecodeCase {
    std::string bytes;
    std::string utf8;
  } decode[] = {
      {std::string("\xFE\xFF\x00\x41", 4), "A"},
      {std::string("\x41\x00\x42", 3), "A"},
      {std::string("\xFF\xFE\x41\x00", 4), "A"},
      {std::string("\xEF\xBB\xBF\xC3\xA9"), "\xC3\xA9"},
      {std::string(), ""},
  };
  for (const DecodeCase& c : decode) {
    SCOPED_TRACE(c.utf8);
    Str s(StringRef(c.bytes.data(), static_cast<UInt32>(c.bytes.size())));
    EXPECT_EQ(s.GetAsPDFText(), c.utf8);
  }
}

// The new bytes equal the old ones, so this fails if SetString() skips the mark for unchanged
// content.
TEST(Str, SetStringAlwaysMarksDirty) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* owner = doc->CreateIndirectArray();
  Obj* s = owner->PushBackNew<Str>(StringRef("same"));
  owner->ClearDirty();
  s->SetString(reinterpret_cast<const Byte*>("same"), 4);
  EXPECT_TRUE(owner->IsDirty());
}

// A Str on the stack belongs to no indirect object, so the call must throw. The condition text and
// line number are part of the expected result and have to change together with the code that
// raises it.
TEST(Str, RawBufferNeedsAnIndirectOwner) {
  Str s(StringRef("x"));
  try {
    s.GetRawBuffer();
    FAIL() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "The parent object is not indirect");
    EXPECT_STREQ(e.GetCondition(), "mp_ref_obj && mp_ref_obj->IsIndirect()");
    EXPECT_EQ(e.GetLine(), 131);
  }
}

TEST(Str, Utf16HexForm) {
  Filters::MemoryFilter sink(64, false);
  Filters::FilterWriter writer(sink);
  // This form carries no byte-order mark, unlike the bytes of a Str made from such text: A gives
  // 0041, U+4E2D gives 4E2D.
  WriteUTF16Hex(writer, UString(StringRef("A\xE4\xB8\xAD")));
  writer.Flush();
  sink.SwitchToInput();
  Filters::FilterReader reader(sink);
  std::vector<Byte> out;
  reader.ReadAll(out);
  EXPECT_EQ(std::string(out.begin(), out.end()), "<00414E2D>");
}
