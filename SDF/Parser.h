// The library's one PDF lexer: bytes of PDF syntax become objects.
//
// A Parser reads tokens through a FilterReader over an input filter it does
// not own and builds objects on its operand stack. Numbers, names, booleans
// and nulls stay inline on the stack until a container or the caller asks
// for objects, so content-stream operands cost no allocation. Derived
// parsers (objects, object streams, cross-references, rebuilding, content
// streams) fill in the virtual hooks.
#pragma once

#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Exception.h"
#include "Common/SlabAllocator.h"
#include "Filters/FilterReader.h"

namespace zel {
namespace SDF {

class Name;
class Obj;
class SDFDoc;
class SDFDocImpl;
class Parser;

// Thrown only for the three dictionary faults of the lexer.
ZEL_DECLARE_EXCEPTION(ParseException, "ParseException");

// Character classes of PDF syntax, one entry per byte value.
enum CharClass : Byte {
  kCharWhite = 1,      // NUL, TAB, LF, FF, CR, SPACE
  kCharSeparator = 2,  // ends a token (whitespace, '%' and delimiters)
  kCharRegular = 4,    // other printable bytes
  kCharDelimiter = 8,  // ( ) < > [ ] { } /
};
extern const Byte kPdfCharClass[256];
// 1 for the six whitespace bytes, 0 otherwise (the reader's skip table).
extern const Byte kPdfWhiteTable[256];
// 1 for the bytes that end a token (class kCharSeparator), 0 otherwise.
extern const Byte kPdfSeparatorTable[256];

inline bool IsPdfWhite(int c) noexcept { return c >= 0 && (kPdfCharClass[c] & kCharWhite); }
inline bool IsPdfSeparator(int c) noexcept { return c >= 0 && (kPdfCharClass[c] & kCharSeparator); }
inline bool IsPdfDelimiter(int c) noexcept { return c >= 0 && (kPdfCharClass[c] & kCharDelimiter); }

// Most arrays and dictionaries that may be open at once, plus one.
inline constexpr Int32 gl_max_levels = 1000;

// The operands lexed so far, as tagged entries. Numbers, names, booleans
// and nulls are always inline; with inline containers (the content reader's
// mode) strings and arrays are too: a string's bytes lie in the stack's
// arena, an array's items in its item store. An entry becomes an object
// only when someone asks for one (GetObjAt, PopObj).
class OperandStack {
 public:
  enum EntryType : Int32 { eNone = 0, eObject = 1, eNumber = 2, eName = 3, eBool = 4, eNull = 5, eString = 6, eArray = 7 };
  struct Entry {
    Int32 m_type;
    UInt32 m_len;  // eString: its bytes; eArray: its items; eName: its text's length
    union {
      Obj* obj;
      double num;
      const char* name;
      bool flag;
      const Byte* bytes;  // eString
      UInt64 first;       // eArray: the index of its first item in the item store
    };
  };
  static constexpr UInt32 kMaxEntries = 0x0FFFFF00;

  explicit OperandStack(Parser& parser);
  ~OperandStack();
  OperandStack(const OperandStack&) = delete;
  OperandStack& operator=(const OperandStack&) = delete;

  UInt32 size() const noexcept { return static_cast<UInt32>(m_values.size()); }
  bool empty() const noexcept { return m_values.empty(); }
  const Entry& EntryAt(UInt32 i) const { return m_values[i]; }
  // A new name object with the text of an eName entry.
  static Name* NameOf(const Entry& e);
  // The items of an eArray entry.
  const Entry* ItemsOf(const Entry& array) const { return m_items.data() + array.first; }

  // Removes the top entry, deleting a direct object it owns.
  void Pop() {
    if (m_values.empty()) return;
    if (m_values.back().m_type == eObject) {
      PopObject();
      return;
    }
    m_values.pop_back();
    if (m_values.empty()) ClearStorage();
  }
  // Pops every entry. Most operators leave only inline numbers, and the
  // reader clears before each: the common cases cost no call.
  void Clear() {
    if (!m_values.empty()) ClearEntries();
    if (!m_items.empty() || m_arena.CurrentSlab() != nullptr) ClearStorage();
  }
  // The top entry as an object, removed without deleting: the caller owns it.
  Obj* PopObj();
  // Turns entry i into an object in place and returns it (null for eNone).
  Obj* GetObjAt(UInt32 i);
  Obj* operator[](UInt32 i) { return GetObjAt(i); }
  Obj* BackRef() { return empty() ? nullptr : GetObjAt(size() - 1); }
  // Marks entry i as taken: the stack no longer owns its object.
  void Release(UInt32 i) { m_values[i].m_type = eNone; }

  void PushObj(Obj* obj);
  void PushNumber(double v) {
    Entry e;
    e.m_type = eNumber;
    e.num = v;
    Push(e);
  }
  // Pushes a name; its text is copied into the stack's arena.
  void PushName(const char* text, UInt32 len);
  void PushBool(bool v);
  void PushNull();
  // Pushes a string whose bytes are copied into the arena.
  void PushString(const Byte* bytes, UInt32 len);
  // Turns the entries from `first` up into one eArray entry.
  void MakeArray(UInt32 first);

  bool TopIsName() const { return !empty() && IsNameAt(size() - 1); }
  bool IsNameAt(Int64 i) const;
  // Inline numbers, most operands, are answered here.
  bool IsNumberAt(Int64 i) const {
    if (i < 0 || i >= static_cast<Int64>(m_values.size())) return false;
    const Entry& e = m_values[static_cast<size_t>(i)];
    return e.m_type == eNumber || (e.m_type == eObject && IsNumberObject(e.obj));
  }
  double TopNumber() const { return GetNumberAt(size() - 1); }
  double GetNumberAt(UInt32 i) const {
    const Entry& e = m_values[i];
    return e.m_type == eNumber ? e.num : NumberOfObject(e.obj);
  }
  const char* GetNameAt(Int64 i) const;
  Int32 GetIntAt(Int64 i) const;
  Int32 GetNonNegativeIntAt(Int64 i) const;
  Int32 GetPositiveIntAt(Int64 i) const;
  // The object number of a reference whose number and generation are
  // entries i and i + 1. Either entry that is no number raises as GetIntAt
  // and GetNonNegativeIntAt do; a number that no object can have (outside
  // the 32-bit range, or a negative generation) answers false, and the
  // reference then reads as null.
  bool GetReferenceAt(UInt32 i, Int32& num) const;

  static Int32 ToInt(double raw_num);
  static Int32 ToNonNegativeInt(double raw_num);
  static Int32 ToPositiveInt(double raw_num);

 private:
  // Every operand passes here: kept inline in the lexer's loops.
  [[gnu::always_inline]] void Push(const Entry& e) {
    if (m_values.size() >= kMaxEntries) ThrowFull();
    m_values.push_back(e);
  }
  [[noreturn]] static void ThrowFull();
  // A direct object that is a number (a reference is never taken as one).
  static bool IsNumberObject(const Obj* o);
  static double NumberOfObject(const Obj* o);
  // An object made of an inline entry; the entry keeps nothing.
  Obj* Materialize(Entry& e);
  // Empties the arena and the item store.
  void ClearStorage();
  // Deletes the direct objects the entries own and drops the entries.
  void ClearEntries();
  // Pop for an eObject entry.
  void PopObject();

  Parser& m_parser;
  std::vector<Entry> m_values;
  // The items of inline arrays; objects among them are owned here.
  std::vector<Entry> m_items;
  // Keeps the arena's slabs from one operator to the next.
  SlabPool m_slabs;
  SlabAllocator m_arena;
};

class Parser {
 public:
  Parser(SDFDocImpl* doc, Filters::Filter* input);
  explicit Parser(SDFDocImpl* doc);
  virtual ~Parser();
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Hooks of derived parsers.
  virtual bool AcceptBadNumber() { return false; }
  virtual bool ContainerOperator(const char* token) { return false; }
  // Faults the lexer can step over: a ')' outside any string (dropped), a
  // literal string cut off by the end of the data (kept as read) and a
  // dictionary entry whose key is no name ("Bad key": dropped). True,
  // after whatever report the hook makes, steps over; false fails with
  // `message`.
  virtual bool StepOverLexFault(const char* message) { return false; }
  virtual Obj* NewNull();
  // Under inline containers the lexer's fast road pushes plain literal
  // strings without calling it: a parser that decrypts keeps them off.
  virtual void DecryptString(std::vector<Byte>& bytes) {}
  // An override must call KeepNumberText, or the lexer's fast road passes it by.
  virtual void PushNumber(double value) { m_operand_stack.PushNumber(value); }
  // Told once per operand budget when a string or an array was cut short.
  virtual void OnOperandCut(const char* message);

  // Bounds on what operands may hold since the last ResetOperandBudget:
  // bytes kept in strings and items kept in arrays (counted at every
  // depth). The bytes and items beyond are lexed and dropped, so reading
  // goes on after them. 0 is no bound, as for the objects of a file.
  void SetOperandLimits(UInt32 max_string_bytes, UInt32 max_array_items) noexcept {
    m_max_string_bytes = max_string_bytes;
    m_max_array_items = max_array_items;
  }
  void ResetOperandBudget() noexcept {
    m_string_bytes_used = m_array_items_used = 0;
    m_cut_reported = false;
  }

  // Reads the next token into the token buffer; "" at the end of input.
  // GetObj leaves the buffer to the caller only when it answers false:
  // after an object it may hold any text.
  const char* ReadToken();
  // Reads a token and, when it starts an object, lexes and pushes it.
  bool GetObj();
  // Empties the stack and lexes objects up to the first token that is no
  // object; returns that token.
  const char* ReadObjects();

  bool LexArray();
  bool LexDict();
  // The dictionary's entries from `first` up, when some key is no name and
  // StepOverLexFault allowed stepping over it.
  bool LexDictSkippingBadKeys(UInt32 first, bool closed);
  void LexLiteralString();
  void LexHexString();
  void LexName();
  // Lexes the numeric token; a token of glued numbers ("4-2") pushes each.
  void LexNumeric();
  // GetObj for the tokens that lie wholly in the reader's window and need
  // no general rule: plain numbers, names without escapes and keywords.
  // 1 or 0 as GetObj answers; -1 when the general road decides (nothing
  // is consumed then but white space).
  int LexInWindow();
  // LexInWindow over every token up to the first it does not push: 0 when
  // that is a keyword (the token), -1 when the general road must read it.
  int LexRunInWindow();
  // GetObj past LexInWindow: reads the token and lexes what it starts.
  bool GetObjGeneral();
  // GetObj until it answers false; returns the token that is no object.
  const char* LexUpToKeyword();
  // The token: `n` bytes of the window from `first` (room checked).
  void SetTokenFromWindow(const Byte* first, std::size_t n) noexcept;

  // Finds the header in the first 4096 bytes and positions the input after
  // its version; throws when there is none.
  void SkipHeader();
  // Finds the header in the first 1024 bytes; the offset of its '%', 0 when
  // none. Never throws.
  UInt64 CheckHeader();

  int GetAfterEOL();
  int SkipEOL();
  // Skips whitespace and %-comments; the next byte (not consumed) or -1.
  int SkipWhiteAndComments();

  // The keyword scan of cross-reference rebuilding.
  const char* ScanRebuildToken(Int64& p0, Int64& p1, bool& stop);
  const char* ScanToKeyword(Int64& first_pos);

  void ResetInput();
  // Inline containers: strings and arrays stay entries of the stack instead
  // of objects (see OperandStack). Off by default.
  void SetInlineContainers(bool on) noexcept { m_inline_containers = on; }
  // Binds the reader to another filter (not owned).
  void SetInput(Filters::Filter* input) { m_stream.AttachFilter(input); }

  const char* Token() const noexcept { return m_token.data(); }
  // The stack entries lexed inside the innermost open array or dictionary
  // (the whole stack outside any). An operator met in a container takes
  // its operands from these only: one that reached below would pull an
  // object out of the enclosing level, e.g. make a table entry the value
  // of an object.
  UInt32 ContainerOperandCount() const noexcept {
    const UInt32 n = m_operand_stack.size();
    return n > m_container_start ? n - m_container_start : 0;
  }
  UInt32 TokenLength() const noexcept { return static_cast<UInt32>(m_token_len); }
  SDFDocImpl* GetDocImpl() const noexcept { return mp_doc; }
  OperandStack& GetOperandStack() noexcept { return m_operand_stack; }
  Filters::FilterReader& GetReader() noexcept { return m_stream; }

  // The first object number that follows the header, as CheckHeader found it.
  UInt32 GetFirstObjNum() const noexcept { return m_first_obj_num; }
  const std::string& GetHeaderText() const noexcept { return m_header_text; }

 protected:
  // Lexes the token as one number and pushes it.
  void LexOneNumber();
  // The body of LexInWindow, kept inline in the loops over tokens.
  int LexOne();
  // LexOne without the conformance test, for loops that make it once.
  int LexOneToken();
  void ClearToken() noexcept {
    m_token_len = 0;
    m_token[0] = '\0';
  }
  void AppendToken(char c) {
    if (m_token_len + 2 > m_token.size()) m_token.resize(2 * m_token.size());
    m_token[m_token_len++] = c;
    m_token[m_token_len] = '\0';
  }
  // Called by a parser whose PushNumber does more than push the value (it
  // may read the number's text): the lexer's fast road then keeps every
  // number's text in the token buffer and goes through PushNumber, which
  // it otherwise bypasses.
  void KeepNumberText() noexcept { m_number_text = true; }
  // The document whose shared null the parser hands out (null for none),
  // for parsers of the layers above.
  void SetDocument(SDFDoc* doc) noexcept;
  // Skips whitespace and comments before a hex-string digit.
  int SkipHexSpace();
  // How many more string bytes the budget allows; all ones without a bound.
  size_t StringRoom() const noexcept;
  // Charges `kept` string bytes, reporting a cut when `dropped` is true.
  void ChargeString(size_t kept, bool dropped);
  // Charges the items pushed above `from` to the array budget, in their
  // order; those past it leave the stack (the cut reported).
  void TakeArrayItemsFrom(UInt32 from);
  void ReportCut(const char* message);
  // Pushes a lexed string: inline or as a Str object.
  void PushStringOperand(const std::vector<Byte>& bytes);
  void StoreHeader(const Byte* start, UInt32 len);
  // The conformance level of the document being read, 0 without one.
  Int32 CheckedLevel() const noexcept;
  // Records a conformance finding in the document when its level lies in
  // the window `lo` to `hi`.
  void NoteFinding(Int32 code, Int32 lo, Int32 hi);
  // The findings a read number, name or string gives under a level.
  void CheckNumber(double& value, bool read);
  // CheckName (mp_doc set) answers true when the name is to be read as
  // /null: it is not UTF-8 and the findings' name-repair switch is on.
  bool CheckName(const char* text, std::size_t n);
  void CheckStringLength(std::size_t n);

  OperandStack m_operand_stack;
  Filters::FilterReader m_stream;
  // The token's bytes and a final 0; the vector's size is its room.
  std::vector<char> m_token;
  std::size_t m_token_len = 0;
  std::vector<Byte> m_string_buf;
  SDFDocImpl* mp_doc;
  Int32 m_max_nesting = 0;
  // Where the entries of the innermost open container begin on the stack.
  UInt32 m_container_start = 0;
  bool m_create_missing = false;
  UInt32 m_first_obj_num = 0;
  std::string m_header_text;
  UInt32 m_max_string_bytes = 0;
  UInt32 m_max_array_items = 0;
  UInt64 m_string_bytes_used = 0;
  UInt64 m_array_items_used = 0;
  bool m_cut_reported = false;
  bool m_inline_containers = false;
  bool m_number_text = false;
};

}  // namespace SDF
}  // namespace zel
