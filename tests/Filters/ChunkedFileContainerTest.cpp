/*
 * Builds packed font archives in memory and checks how the container opens and serves them. An
 * archive is three records, for items, names and chunks, each with a length, padding and a CRC.
 * Construction must reject a broken layout, a wrong CRC and offsets outside their record, whereas
 * chunk contents are unpacked only when ReadChunk asks for an item. The container works on a view
 * of the bytes, so each test keeps the archive string alive for as long as the container is used.
 */
#include <brotli/encode.h>
#include <zlib.h>

#include <LzmaEnc.h>
#include <gtest/gtest.h>

#include <boost/thread/mutex.hpp>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Common/AlignedBufferStorage.h"
#include "Common/Exception.h"
#include "Filters/ChunkedFileContainer.h"

namespace zel {
namespace {

using Filters::ChunkedFileContainer;
using View = ChunkedFileContainer::View;

// Writes the low byte first by shifting, so the result does not depend on the machine's byte
// order.
std::string LE32(UInt32 v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

std::string Deflate(const std::string& in) {
  // compressBound gives the worst case, and compress then replaces n with the size actually used.
  uLongf n = compressBound(static_cast<uLong>(in.size()));
  std::string out(n, '\0');
  EXPECT_EQ(Z_OK, compress(reinterpret_cast<Bytef*>(out.data()), &n,
                           reinterpret_cast<const Bytef*>(in.data()), static_cast<uLong>(in.size())));
  out.resize(n);
  return out;
}

std::string Brotli(const std::string& in) {
  std::string out(BrotliEncoderMaxCompressedSize(in.size()) + 16, '\0');
  size_t n = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                                    reinterpret_cast<const uint8_t*>(in.data()), &n,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(n);
  return out;
}

void* Alloc(void*, size_t n) { return std::malloc(n); }
void Free(void*, void* p) { std::free(p); }

// 5 property bytes, then the LZMA data with an end mark.
std::string Lzma(const std::string& in) {
  ISzAlloc alloc = {&Alloc, &Free};
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.dictSize = 1 << 16;
  // A chunk is stored without its packed size, so the end mark is what shows where the LZMA data
  // stops.
  props.writeEndMark = 1;
  std::string out(in.size() + in.size() / 2 + 1024, '\0');
  ::Byte header[LZMA_PROPS_SIZE];
  SizeT header_size = LZMA_PROPS_SIZE, n = out.size();
  EXPECT_EQ(SZ_OK, LzmaEncode(reinterpret_cast<::Byte*>(out.data()), &n,
                              reinterpret_cast<const ::Byte*>(in.data()), in.size(), &props, header,
                              &header_size, 1, nullptr, &alloc, &alloc));
  out.resize(n);
  return std::string(reinterpret_cast<char*>(header), header_size) + out;
}

// Writes archives from the format's description, independently of the reader.
struct ArchiveBuilder {
  // The raw contents of the three records. Offsets handed out by the Add methods are positions in
  // these strings and stay valid because the strings only grow.
  std::string names, chunks, items;

  UInt32 AddName(const std::string& n) {
    const UInt32 at = static_cast<UInt32>(names.size());
    names += n;
    names += '\0';
    return at;
  }
  UInt32 AddChunk(char type, const std::string& payload) {
    // The offset points at the type byte, not at the payload after it.
    const UInt32 at = static_cast<UInt32>(chunks.size());
    chunks += type;
    chunks += payload;
    return at;
  }
  void AddItem(UInt32 name, UInt32 chunk, UInt32 offset, UInt32 size) {
    // Sixteen bytes per item. Offset and size refer to the unpacked chunk, so several items can
    // share one.
    items += LE32(name) + LE32(chunk) + LE32(offset) + LE32(size);
  }
  void Add(const std::string& name, UInt32 chunk, UInt32 offset, UInt32 size) {
    AddItem(AddName(name), chunk, offset, size);
  }

  static std::string Record(const std::string& payload) {
    // The length counts the payload alone, without padding or CRC. Padding then fills up to a
    // multiple of four: a payload of 6 gets 2 bytes.
    std::string r = LE32(static_cast<UInt32>(payload.size())) + payload;
    while ((r.size() - 4) % 4 != 0) r += '\xAA';
    // The CRC skips both the length and the padding, so a changed padding byte goes unnoticed.
    // RecordChecks relies on this.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(payload.data()),
                            static_cast<uInt>(payload.size()));
    return r + LE32(static_cast<UInt32>(crc));
  }
  std::string Build() const {
    std::string scrambled = names;
    // Only whole groups of four are masked; one to three bytes at the end stay as they are. The
    // mask is applied by XOR, so the same step undoes it.
    for (size_t i = 0; i + 4 <= scrambled.size(); i += 4)
      for (size_t k = 0; k < 4; ++k)
        scrambled[i + k] = static_cast<char>(scrambled[i + k] ^ ChunkedFileContainer::kNameMask[k]);
    // The order on disk is items, names, chunks, and the CRC of the names covers their masked
    // form.
    return Record(items) + Record(scrambled) + Record(chunks);
  }
};

// The view only points into the string, which must outlive it and any container built on it.
View ViewOf(const std::string& s) {
  return {reinterpret_cast<const Byte*>(s.data()), static_cast<UInt32>(s.size())};
}

std::string Str(View v) { return std::string(reinterpret_cast<const char*>(v.data), v.size); }

// Six letters make text that packs well but is not trivial. The generator's raw output is used
// because the standard fixes it for a given seed, so the text is the same everywhere.
std::string Text(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>('a' + rng() % 6);
  return s;
}

void ExpectThrows(const std::string& archive, const std::string& message) {
  try {
    // Only the constructor runs here, so the error must be found before any item is read.
    ChunkedFileContainer c(ViewOf(archive));
    FAIL() << "built";
  } catch (const Common::Exception& e) {
    EXPECT_EQ(message, e.GetMessage());
  }
}

TEST(ChunkedFileContainer, ReadsItemsOfEveryChunkKind) {
  const std::string a = Text(5000, 1), b = Text(3000, 2), c = Text(100, 3), d = Text(7000, 4);
  ArchiveBuilder ab;
  const UInt32 stored = ab.AddChunk(0, a + b);
  const UInt32 flate = ab.AddChunk(1, Deflate(c + d));
  const UInt32 lzma = ab.AddChunk(2, Lzma(d));
  const UInt32 brotli = ab.AddChunk(3, Brotli(b));
  // Type 7 is none of the packed kinds above, and its payload is expected back unchanged.
  const UInt32 other = ab.AddChunk(7, c);
  ab.Add("fonts_metadata.json", stored, 0, 5000);
  ab.Add("b", stored, 5000, 3000);
  ab.Add("c", flate, 0, 100);
  ab.Add("d", flate, 100, 7000);
  ab.Add("lzma", lzma, 0, 7000);
  ab.Add("brotli", brotli, 0, 3000);
  ab.Add("other", other, 0, 100);
  // The chunk unpacks to 100 + 7000 = 7100 bytes, so an item starting at 7000 keeps the last 100,
  // which is d from 6900 on.
  ab.Add("cut", flate, 7000, 1000000);  // runs past its chunk: cut at the end
  ab.Add("past", flate, 7101, 5);       // starts past its chunk: empty
  const std::string archive = ab.Build();
  ChunkedFileContainer box(ViewOf(archive));
  EXPECT_EQ(9u, box.GetItemCount());
  // Nine items refer to five different chunk offsets; chunks are numbered from these, and the
  // cache checks below use that number.
  EXPECT_EQ(5u, box.GetChunkCount());

  const struct {
    const char* name;
    std::string expected;
  } cases[] = {{"fonts_metadata.json", a}, {"b", b}, {"c", c},  {"d", d},
               {"lzma", d}, {"brotli", b}, {"other", c}, {"cut", d.substr(6900)}, {"past", ""}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    EXPECT_TRUE(box.Contains(t.name));
    EXPECT_EQ(t.expected, Str(box.ReadChunk(t.name)));
  }
  // Stored chunks are served in place; packed ones once into the cache,
  // where items of one chunk share the buffer.
  const View in_place = box.ReadChunk("b");
  const Byte* begin = reinterpret_cast<const Byte*>(archive.data());
  EXPECT_TRUE(in_place.data >= begin && in_place.data + in_place.size <= begin + archive.size());
  EXPECT_FALSE(box.IsChunkCached(0));
  EXPECT_TRUE(box.IsChunkCached(1));
  // Item c starts at 0 and d at 100 in the same unpacked chunk, so their pointers differ by
  // exactly 100 if the buffer is shared.
  EXPECT_EQ(box.ReadChunk("c").data + 100, box.ReadChunk("d").data);

  const View none = box.ReadChunk("missing");
  EXPECT_EQ(nullptr, none.data);
  EXPECT_EQ(0u, none.size);
  EXPECT_FALSE(box.Contains("missing"));
  // A name that is only the beginning of a stored one must not match.
  EXPECT_FALSE(box.Contains("fonts_metadata.jso"));
}

TEST(ChunkedFileContainer, NamesDuplicatesAndTheInsertionBuffer) {
  ArchiveBuilder ab;
  const UInt32 chunk = ab.AddChunk(0, "0123456789ABCDEFGHIJ");
  // 20 names exercise the merge of recent names; the name table's last
  // group is left partial ("q" + NUL + "xy" + NUL is 5 bytes past a group).
  for (int i = 0; i < 20; ++i) ab.Add("name" + std::to_string(i), chunk, i, 1);
  ab.Add("name7", chunk, 19, 1);  // the later entry wins
  ab.Add("q", chunk, 3, 2);
  ab.Add("xy", chunk, 5, 2);
  // The names take 60 + 70 + 6 + 2 + 3 = 141 bytes, one more than a multiple of four, so the final
  // NUL lies outside the masked groups. The assertion keeps that true if names are changed.
  ASSERT_NE(0u, ab.names.size() % 4);
  const std::string archive = ab.Build();
  ChunkedFileContainer box(ViewOf(archive));
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    // The second name7 entry points at offset 19, so J is expected there instead of 7.
    const char expected = "0123456789ABCDEFGHIJ"[i == 7 ? 19 : i];
    EXPECT_EQ(std::string(1, expected), Str(box.ReadChunk("name" + std::to_string(i))));
  }
  EXPECT_EQ("34", Str(box.ReadChunk("q")));
  EXPECT_EQ("56", Str(box.ReadChunk("xy")));
}

TEST(ChunkedFileContainer, RecordChecks) {
  ArchiveBuilder ab;
  ab.Add("abc", ab.AddChunk(0, "hello"), 0, 5);  // payloads of 16, 4 and 6 bytes
  const std::string good = ab.Build();
  ASSERT_NO_THROW(ChunkedFileContainer(ViewOf(good)));

  try {
    // The three records must use up the whole input; a single byte after them is refused.
    ChunkedFileContainer c(ViewOf(good + "x"));
    FAIL();
  } catch (const Common::Exception& e) {
    EXPECT_STREQ("unexpected data: compressed chunks not in correct format", e.GetMessage());
    EXPECT_STREQ("pair.second.empty()", e.GetCondition());
  }

  // Every single flipped byte: a payload or CRC byte fails the CRC, a
  // padding byte does not matter, a length byte breaks the layout.
  const size_t rec1 = 4 + 16 + 4, rec2 = 4 + 4 + 4;
  const size_t chunk_payload = rec1 + rec2 + 4;  // 6 bytes, then 2 of padding
  for (size_t i = 0; i < good.size(); ++i) {
    SCOPED_TRACE(i);
    std::string bad = good;
    bad[i] ^= 0x01;
    const bool padding = i == chunk_payload + 6 || i == chunk_payload + 7;
    const bool length = i < 4 || (i >= rec1 && i < rec1 + 4) ||
                        (i >= rec1 + rec2 && i < rec1 + rec2 + 4);
    if (padding) {
      EXPECT_NO_THROW(ChunkedFileContainer(ViewOf(bad)));
    } else if (length) {
      // A changed length, such as 17 instead of 16, moves everything behind it, so which check
      // fails first depends on the byte and only the exception type is compared.
      EXPECT_THROW(ChunkedFileContainer(ViewOf(bad)), Common::Exception);
    } else {
      ExpectThrows(bad, "CRC check failed, bad chunked data");
    }
  }
  // Every truncation fails cleanly.
  for (size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_THROW(ChunkedFileContainer(ViewOf(good.substr(0, n))), Common::Exception);
  }
}

TEST(ChunkedFileContainer, RefusesOffsetsOutsideTheirRecords) {
  struct Case {
    const char* name;
    UInt32 name_offset, chunk_offset;
    bool terminate_names;
    const char* message;
  } const cases[] = {
      {"name offset past the table", 100, 0, true,
       "bad chunked data: name offset 100 of item 0 lies outside the name table"},
      {"unterminated name", 0, 0, false, "bad chunked data: name of item 0 is not terminated"},
      {"chunk offset past the data", 0, 7, true,
       "bad chunked data: chunk offset 7 of item 0 lies outside the chunk data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArchiveBuilder ab;
    ab.AddChunk(0, "hello");
    // The explicit length keeps the NUL in the string. Both variants are four bytes long, so they
    // differ only in whether the name is terminated.
    ab.names = c.terminate_names ? std::string("abc\0", 4) : "abcd";
    // The chunk data is a type byte and five letters, so its valid offsets are 0 to 5 and 7 lies
    // outside.
    ab.AddItem(c.name_offset, c.chunk_offset, 0, 1);
    ExpectThrows(ab.Build(), c.message);
  }
}

TEST(ChunkedFileContainer, DamagedPackedChunksNeverCrash) {
  const std::string plain = Text(20000, 9);
  const std::string packed[] = {Deflate(plain), Lzma(plain), Brotli(plain)};
  std::mt19937 rng(3);
  for (int kind = 1; kind <= 3; ++kind)
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " round " << round);
      std::string data = packed[kind - 1];
      if (round % 2 == 0) data.resize(rng() % data.size());
      // XOR with a value from 1 to 255 changes the byte it hits, since 0 is never used.
      for (int k = 0; k < 3; ++k) data[rng() % data.size()] ^= static_cast<char>(1 + rng() % 255);
      ArchiveBuilder ab;
      ab.Add("x", ab.AddChunk(static_cast<char>(kind), data), 0, 20000);
      const std::string archive = ab.Build();
      // The CRC was computed over the damaged bytes, so the archive opens normally and the damage
      // shows only when the chunk is unpacked.
      ChunkedFileContainer box(ViewOf(archive));
      try {
        const View v = box.ReadChunk("x");
        // A stream that ends early may give a shorter item, but never more than the size asked
        // for.
        EXPECT_LE(v.size, 20000u);
      } catch (const Common::Exception&) {
        EXPECT_FALSE(box.IsChunkCached(0));  // a later request tries again
      }
    }
}

TEST(ChunkedFileContainer, UnpackedChunkSizeIsBounded) {
  ArchiveBuilder ab;
  ab.Add("big", ab.AddChunk(1, Deflate(std::string(1 << 20, 'z'))), 0, 1 << 20);
  const std::string archive = ab.Build();
  // The last argument limits an unpacked chunk to 64 KiB, while this one grows to 1 MiB from very
  // little packed data. The limit applies on reading, so construction still succeeds.
  ChunkedFileContainer box(ViewOf(archive), nullptr, 1 << 16);
  try {
    box.ReadChunk("big");
    FAIL();
  } catch (const StorageCapacityException& e) {
    EXPECT_STREQ("required buffer exceeds maximum size", e.GetMessage());
  }
}

TEST(ChunkedFileContainer, ConcurrentReadersWithAMutex) {
  ArchiveBuilder ab;
  std::vector<std::string> texts;
  for (int i = 0; i < 8; ++i) {
    texts.push_back(Text(4000 + i, 20 + i));
    const std::string packed =
        i % 3 == 0 ? Deflate(texts[i]) : i % 3 == 1 ? Lzma(texts[i]) : Brotli(texts[i]);
    // The type byte follows the same remainder as the packer chosen above: 0 gives 1 for Deflate,
    // 1 gives 2 for LZMA and 2 gives 3 for Brotli.
    ab.Add("t" + std::to_string(i), ab.AddChunk(static_cast<char>(1 + i % 3), packed), 0,
           4000 + i);
  }
  const std::string archive = ab.Build();
  boost::mutex m;
  // The container keeps using the mutex by pointer; declared before it, the mutex is destroyed
  // after it.
  ChunkedFileContainer box(ViewOf(archive), &m);
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 8; ++i) {
        // Each thread starts at a different item and wraps round, so all eight are read by every
        // thread while others may be unpacking the same chunks.
        const int k = (i + t) % 8;
        // Each thread writes only its own counter, so the counters need no lock.
        if (Str(box.ReadChunk("t" + std::to_string(k))) != texts[k]) ++failures[t];
      }
    });
  // The counters may be read only after all threads have finished.
  for (auto& th : threads) th.join();
  EXPECT_EQ(std::vector<int>(4, 0), failures);
}

}  // namespace
}  // namespace zel
