/*
 * Records what the key-value serializer interface does with each call and compares the log as
 * text. The base class reduces integers, pairs, addresses, bytes and variables to a few primitives
 * such as Double, Text and StartArray, which the recording serializer logs, separated by
 * semicolons. The forwarder passes calls to a target set with SetImpl and otherwise writes to a
 * shared null serializer. A log grows until it is cleared, so tests that reuse a recorder clear it
 * between checks.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "Common/KeyValueSerializerWithImpl.h"
#include "Common/WorkerVar.h"
#include "RecordingSerializer.h"

namespace zel {
namespace {

using Common::IntPair;
using Common::KeyValueSerializerBase;
using Common::KeyValueSerializerWithImpl;
using Common::RealPair;
using Common::WorkerVar;
using testing_support::RecordingSerializer;

// The call takes the base type, so the generic lambdas of the tables are compiled against
// KeyValueSerializerBase, whichever serializer is passed in. An expected text holds the whole log
// of one case.
struct DefaultCase {
  const char* name;
  std::function<void(KeyValueSerializerBase&)> call;
  const char* expected;
};

TEST(KeyValueSerializerBaseTest, DefaultsBreakCallsIntoPrimitives) {
  const Byte bytes[] = {0x0A, 0xB0};
  const Byte three[] = {0x00, 0xFF, 0x10};
  // Integers travel as doubles, so large ones can be rounded: 2^53 + 1 lies halfway between two
  // doubles and becomes 9007199254740992, the even neighbour. Unsigned values must be converted as
  // unsigned, or 2^63 would come out negative. Keys may also be integer ids, negative ones
  // included, and the log shows them as decimal text. The ids 9, 10, 99 and 100 sit where that
  // text gains a digit.
  const DefaultCase cases[] = {
      {"int64 goes through double", [](auto& s) { s.PutInt64("k", 3); }, "Double(k)=3"},
      {"int8", [](auto& s) { s.PutInt8("k", -5); }, "Double(k)=-5"},
      {"uint32 max", [](auto& s) { s.PutUInt32("k", 0xFFFFFFFFu); }, "Double(k)=4294967295"},
      {"uint64 above 2^63 stays unsigned",
       [](auto& s) { s.PutUInt64("k", 0x8000000000000000ull); }, "Double(k)=9.2233720368547758e+18"},
      {"int64 rounds to nearest even", [](auto& s) { s.PutInt64("k", (Int64{1} << 53) + 1); },
       "Double(k)=9007199254740992"},
      {"int pair", [](auto& s) { s.PutIntPair("p", IntPair{1, -2}); },
       "StartArray(p); Double()=1; Double()=-2; EndArray()"},
      {"real pair", [](auto& s) { s.PutRealPair("p", RealPair{0.5, 2}); },
       "StartArray(p); Double()=0.5; Double()=2; EndArray()"},
      {"bool under key id", [](auto& s) { s.PutBool(7, true); }, "Bool(7)=true"},
      {"array under negative id", [](auto& s) { s.StartArray(-1); }, "StartArray(-1)"},
      {"object under id 0", [](auto& s) { s.StartObject(0); }, "StartObject(0)"},
      {"text under id", [](auto& s) { s.PutText(12, "v"); }, "Text(12)='v'"},
      {"int pair under id", [](auto& s) { s.PutIntPair(3, IntPair{4, 5}); },
       "StartArray(3); Double()=4; Double()=5; EndArray()"},
      {"smallest id", [](auto& s) { s.PutNull(std::numeric_limits<Int32>::min()); },
       "Null(-2147483648)"},
      {"largest id", [](auto& s) { s.PutNull(std::numeric_limits<Int32>::max()); }, "Null(2147483647)"},
      {"ids about the precomputed texts",
       [](auto& s) { s.PutNull(9).PutNull(10).PutNull(99).PutNull(100).PutNull(255).PutNull(256); },
       "Null(9); Null(10); Null(99); Null(100); Null(255); Null(256)"},
      {"c text", [](auto& s) { s.PutCString("k", "abc"); }, "Text(k)='abc'"},
      {"null c text is empty text", [](auto& s) { s.PutCString("k", nullptr); }, "Text(k)=''"},
      {"c text under id", [](auto& s) { s.PutCString(9, "x"); }, "Text(9)='x'"},
      {"address is its bits as uint64",
       [](auto& s) { s.PutAddress("a", reinterpret_cast<const void*>(std::uintptr_t{4096})); },
       "Double(a)=4096"},
      {"bytes as lower-case hex", [bytes](auto& s) { s.PutBytes("b", bytes, 2); }, "Text(b)='0ab0'"},
      {"bytes high nibble first", [three](auto& s) { s.PutBytes("b", three, 3); }, "Text(b)='00ff10'"},
      {"no bytes is empty text", [](auto& s) { s.PutBytes("b", nullptr, 0); }, "Text(b)=''"},
  };
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSerializer rec;
    c.call(rec);
    EXPECT_EQ(rec.Calls(), c.expected);
  }
}

TEST(KeyValueSerializerBaseTest, PutVarWritesEachKind) {
  WorkerVar inner(WorkerVar::kDict);
  inner.SetItem("x", 1);
  WorkerVar array(WorkerVar::kArray);
  // The array members are written without keys, while the dictionary inside the first one keeps
  // its key x. Nested containers are closed before the next member follows.
  array.SetArrayItem(0, inner);
  array.SetArrayItem(1, WorkerVar(2.5));
  array.SetArrayItem(2, WorkerVar::FromStdString("s"));
  array.SetArrayItem(3, WorkerVar::Null());
  array.SetArrayItem(4, WorkerVar(false));

  RecordingSerializer rec;
  rec.PutVar("list", array);
  EXPECT_EQ(rec.Calls(),
            "StartArray(list); StartObject(); Double(x)=1; EndObject(); Double()=2.5; Text()='s'; "
            "Null(); Bool()=false; EndArray()");

  rec.Clear();
  // An undefined variable writes nothing at all, not even its key, whereas the Null member above
  // is written as Null.
  rec.PutVar("nothing", WorkerVar());
  EXPECT_EQ(rec.Calls(), "");

  rec.Clear();
  rec.PutVar(5, WorkerVar(3));
  EXPECT_EQ(rec.Calls(), "Double(5)=3");
}

TEST(KeyValueSerializerBaseTest, PutVarOfArrayBufferWritesAddressAndSize) {
  const WorkerVar buffer = WorkerVar::MakeArrayBuffer(StringRef("abcd"));
  RecordingSerializer rec;
  rec.PutVar("ab", buffer);
  // The address changes from run to run, so the expected text is built from the buffer itself,
  // with 17 digits to match the recorder's number format.
  const double address = static_cast<double>(reinterpret_cast<std::uintptr_t>(buffer.GetArrayBufferData()));
  std::ostringstream expected;
  expected.precision(17);
  expected << "StartObject(ab); Double(__zel_ab_ptr)=" << address
           << "; Double(__zel_ab_size)=4; EndObject()";
  EXPECT_EQ(rec.Calls(), expected.str());
}

TEST(KeyValueSerializerBaseTest, MembersFollowTheDictionaryOrder) {
  WorkerVar dict(WorkerVar::kDict);
  // The text key is set first but the integer key 12 is logged first, so the order comes from the
  // dictionary and not from the order of insertion.
  dict.SetItem(WorkerVar::FromStdString("a"), WorkerVar(true));
  dict.SetItem(WorkerVar(12), WorkerVar::FromStdString("twelve"));
  // A double key is neither an integer nor a text: skipped.
  dict.SetItem(WorkerVar(0.5), WorkerVar(1));

  RecordingSerializer rec;
  rec.PutMembers(dict);
  EXPECT_EQ(rec.Calls(), "Text(12)='twelve'; Bool(a)=true");

  rec.Clear();
  // StartObject with a dictionary writes the members too but leaves the object open, so the caller
  // still has to end it.
  rec.StartObject("o", dict).EndObject();
  EXPECT_EQ(rec.Calls(), "StartObject(o); Text(12)='twelve'; Bool(a)=true; EndObject()");
}

TEST(KeyValueSerializerWithImplTest, FreshForwarderWritesToTheNullSink) {
  KeyValueSerializerWithImpl fwd;
  EXPECT_EQ(fwd.GetImpl(), &KeyValueSerializerWithImpl::SharedNullSerializer());
  // Each call returns the forwarder and not its target, so a chain keeps going through the
  // forwarder.
  KeyValueSerializerBase& r = fwd.PutText("k", "v").StartArray(3).EndArray().PutVar("x", WorkerVar(1));
  EXPECT_EQ(&r, &fwd);
}

TEST(KeyValueSerializerWithImplTest, ForwardsToTheTargetAndReturnsItself) {
  // The recorder is declared before the forwarder that points to it, so it is destroyed after it.
  RecordingSerializer rec;
  KeyValueSerializerWithImpl fwd;
  fwd.SetImpl(&rec);

  // The forwarder passes a call on in the form it received. A pair is therefore broken up by the
  // target, which could handle pairs in its own way.
  const DefaultCase cases[] = {
      {"text", [](auto& s) { s.PutText("k", "v"); }, "Text(k)='v'"},
      {"id form reaches the target's id form", [](auto& s) { s.PutInt32(4, 9); }, "Double(4)=9"},
      {"pair reaches the target's default", [](auto& s) { s.PutIntPair("p", IntPair{1, 2}); },
       "StartArray(p); Double()=1; Double()=2; EndArray()"},
      {"bytes", [](auto& s) { s.PutBytes("b", "\x01", 1); }, "Text(b)='01'"},
      {"object by id", [](auto& s) { s.StartObject(8).EndObject(); }, "StartObject(8); EndObject()"},
  };
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    rec.Clear();
    c.call(fwd);
    EXPECT_EQ(rec.Calls(), c.expected);
  }

  rec.Clear();
  EXPECT_EQ(&fwd.PutNull("n"), &fwd);
  EXPECT_EQ(&fwd.EndObject(), &fwd);
  // Reset stays with the forwarder.
  EXPECT_EQ(&fwd.Reset(), &fwd);
  EXPECT_EQ(rec.Calls(), "Null(n); EndObject()");

  // After ResetImpl the forwarder no longer reaches the recorder, so the log cleared here stays
  // empty.
  fwd.ResetImpl();
  rec.Clear();
  fwd.PutBool("b", true);
  EXPECT_EQ(rec.Calls(), "");
}

}  // namespace
}  // namespace zel
