/*
 * Checks the entropy codes by encoding into memory, decoding again and comparing with frozen
 * fingerprints or streams, so that a change of format is noticed even when both sides change
 * alike. Encoder and Decoder join a context to its own memory file, and a StreamCode names the
 * calls that prepare both for one code. The parameterized tests run on each such code; the others
 * look at trees, bits, models carried between blocks, and reading ahead. Samples come from
 * generators with fixed seeds, on which the fingerprints depend.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "codec/entropy/decode_context.h"
#include "codec/entropy/encode_context.h"
#include "samples.h"
#include "support/fingerprint.h"
#include "support/printers.h"

namespace pimora::test {
namespace {

struct Encoder : TOVAKEncodeContext {
  Encoder() : TOVAKEncodeContext(61) { AttachOutputFile(&file); }

  Bytes Finished() {
    EXPECT_OK(Finish());
    Bytes stream = BytesOf(file);
    // Empties the file but leaves the context's models alone, so that one encoder can write
    // several blocks and each is returned by itself.
    file.Create();
    return stream;
  }

  EMemoryFile file;
};

struct Decoder : TOVAKDecodeContext {
  explicit Decoder(Bytes stream) : TOVAKDecodeContext(61), file(std::move(stream)) {
    AttachInputFile(&file);
  }
  // Members are destroyed before the base class, so data being read ahead must be dropped here,
  // while the file still exists.
  ~Decoder() override { DiscardPrefetchedData(); }

  // Asks for at most one piece at a time until nothing comes back, either because the stream has
  // ended or because nothing is left to ask for. 5000 bytes in pieces of 7 take 714 full reads and
  // one of 2. The result is shortened to what was really decoded.
  Bytes Take(size_t count, size_t piece = SIZE_MAX) {
    Bytes bytes(count);
    size_t done = 0;
    while (const size_t got =
               ReadPrefetchedData(bytes.data() + done, std::min(piece, count - done))) {
      done += got;
    }
    bytes.resize(done);
    return bytes;
  }

  EMemoryFile file;
};

// Takes two digits for each byte, so "48B7" gives 0x48 and 0xB7; the number of digits must be
// even.
Bytes FromHex(const std::string& digits) {
  Bytes bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

struct StreamCode {
  const char* name;
  std::function<void(TOVAKEncodeContext&)> prepare_encoder;
  std::function<void(TOVAKDecodeContext&)> prepare_decoder;
  uint32_t fingerprint;  // Of the coded sample. Stored files depend on it.
};

// GoogleTest finds this through the argument's namespace, and so it has to stay in the same one as
// StreamCode.
void PrintTo(const StreamCode& code, std::ostream* out) { *out << code.name; }

const StreamCode kGamma = {"Gamma", [](auto& out) { out.PrepareGammaEncoder(); },
                           [](auto& in) {
                             // Unlike the other codes, this one needs a second call before the
                             // first byte can be decoded.
                             in.PrepareGammaDecoder();
                             in.InitializeGammaDecoder();
                           },
                           0xE053DDFE};
const StreamCode kHuffman = {"Huffman", [](auto& out) { out.PrepareHuffmanEncoder(true); },
                             [](auto& in) { in.PrepareHuffmanDecoder(true); }, 0xA0FB5B8E};
const StreamCode kSharedHuffman = {"SharedHuffman",
                                   [](auto& out) { out.PrepareHuffmanEncoder(false); },
                                   [](auto& in) { in.PrepareHuffmanDecoder(false); }, 0x4872D254};
const StreamCode kArithmetic = {"Arithmetic", [](auto& out) { out.PrepareArithmeticEncoder(); },
                                [](auto& in) { in.PrepareArithmeticDecoder(); }, 0x124A9284};
const StreamCode kDictionary = {"Dictionary", [](auto& out) { out.PrepareDictionaryEncoder(); },
                                [](auto& in) { in.PrepareDictionaryDecoder(); }, 0xBD41821E};
// Repetitions are the encoder's choice alone; the same decoder reads both kinds of stream. This
// must stay below kDictionary, whose function it copies during initialization.
const StreamCode kRepetitions = {
    "DictionaryWithRepetitions",
    [](auto& out) { out.PrepareDictionaryEncoder(kDictionaryCopies | kDictionaryRepetitions); },
    kDictionary.prepare_decoder, 0xE093C948};
const StreamCode kCipher = {"Cipher", [](auto& out) { out.PrepareCipherEncoder("secret"); },
                            [](auto& in) { in.PrepareCipherDecoder("secret"); }, 0x5BC30AB7};

Bytes Encoded(const StreamCode& code, const Bytes& plain) {
  Encoder out;
  code.prepare_encoder(out);
  EXPECT_EQ(out.Encode(plain.data(), plain.size()), plain.size());
  return out.Finished();
}

// Long enough to wrap the window, use up the contexts, fill the tree of run lengths, and halve or
// freeze trees and models.
Bytes LongSample() {
  Bytes sample = MixedBytes(100'000);
  // The standard fixes this generator's output for a given seed, so the sample is the same on
  // every platform. Another seed would change all the fingerprints.
  std::mt19937 random(2);
  for (int i = 0; i < 20'000; ++i) {
    sample.push_back(7);
    // Both operands must have a bit set for it to survive, so low values are frequent: the bytes
    // lie between 8 and 23, and 8 itself comes up 81 times in 256.
    sample.push_back(static_cast<uint8_t>(8 + (random() % 16 & random() % 16)));
  }
  // The 1 after each run keeps neighbouring runs apart, so every length from 1 to 299 occurs.
  for (size_t run = 1; run < 300; ++run) {
    sample.insert(sample.end(), run, 0);
    sample.push_back(1);
  }
  return sample;
}

class StreamCodeTest : public testing::TestWithParam<StreamCode> {};

TEST_P(StreamCodeTest, KeepsItsFormatAndDecodesInAnyPieces) {
  const Bytes plain = LongSample();
  const Bytes stream = Encoded(GetParam(), plain);
  EXPECT_EQ(Fingerprint(stream), GetParam().fingerprint);

  Decoder in(stream);
  for (const size_t piece : {size_t{7}, plain.size()}) {
    in.file.Seek(0);
    // Bits left over from the first pass would otherwise be read ahead of the rewound file.
    in.ClearBitBuffer();
    GetParam().prepare_decoder(in);
    EXPECT_TRUE(in.Take(plain.size(), piece) == plain) << piece;
  }
}

TEST_P(StreamCodeTest, TruncatedStreamGivesAShortPrefix) {
  const Bytes plain = MixedBytes(5000);
  Bytes stream = Encoded(GetParam(), plain);
  // Keeps about half of the stream, rounded down to whole words of four bytes: 1003 bytes become
  // 1003 / 8 * 4 = 500.
  stream.resize(stream.size() / 8 * 4);
  Decoder in(stream);
  GetParam().prepare_decoder(in);
  const Bytes decoded = in.Take(plain.size());
  EXPECT_GT(decoded.size(), 0u);
  EXPECT_LT(decoded.size(), plain.size());
  EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), plain.begin()));
}

TEST_P(StreamCodeTest, FinishReportsAnEarlierFailedWrite) {
  struct Flaky : TOVAKEncodeContext {
    using TOVAKEncodeContext::TOVAKEncodeContext;
    // Only the second write fails. Later ones succeed again, so Finish() can report the failure
    // only if the context has remembered it.
    size_t WriteNextData(const void*, size_t count) override { return ++calls == 2 ? 0 : count; }
    int calls = 0;
  } out(64);
  GetParam().prepare_encoder(out);
  const Bytes plain = MixedBytes(5000);
  out.Encode(plain.data(), plain.size());
  EXPECT_TRUE(out.Finish().Failed());
}

INSTANTIATE_TEST_SUITE_P(All, StreamCodeTest,
                         testing::Values(kGamma, kHuffman, kSharedHuffman, kArithmetic, kDictionary,
                                         kRepetitions, kCipher),
                         [](const auto& test) { return test.param.name; });

TEST(EntropyTest, KnownStreams) {
  // Two streams traced: {0, 0, 5, 0xFD} becomes 0 100 100 0 10110 1 110, which is an opening bit,
  // two runs of length 2, then a sign and a size for 5 and for -3. {0x41, 0x41, 0x41, 0x42}
  // becomes two plain bytes, one bit for the third 0x41, one bit for the escape, and 0x42 as a
  // plain byte. Zeros fill up the last 32-bit word.
  const struct {
    const StreamCode& code;
    Bytes plain;
    bool end_code;
    const char* stream;
  } cases[] = {
      {kGamma, {0, 0, 5, 0xFD}, false, "48B70000"},
      {kHuffman, {0x41, 0x41, 0x41, 0x42}, false, "41411080"},
      {kArithmetic, {65}, false, "000040BF00000000"},
      {kArithmetic, BytesOf("abc"), false, "000061009ED90000"},
      {kArithmetic, {5, 0, 0, 0, 7}, false, "000004FB0202D900"},
      {kDictionary, {}, false, "00000000"},
      {kDictionary, BytesOf("abc"), false, "000061013CAA0000"},
      {kDictionary, BytesOf("abc"), true, "000061013DA3FF0B00000000"},
      {kDictionary, BytesOf("abcabcabcabc"), true, "000061013CAB4AC22BB6736000000000"},
      {kDictionary, BytesOf("abcdefgh-abcdefgh"), true, "000061013D0D6D5ACEC610E10FA80D1C0E1C0000"},
  };
  for (const auto& [code, plain, end_code, stream] : cases) {
    SCOPED_TRACE(stream);
    Encoder out;
    code.prepare_encoder(out);
    out.Encode(plain.data(), plain.size());
    if (end_code) out.EncodeDictionaryEnd();
    EXPECT_EQ(out.Finished(), FromHex(stream));

    Decoder in(FromHex(stream));
    code.prepare_decoder(in);
    // With an end code, more is asked for than there is, and decoding must stop by itself. Without
    // one nothing marks the end, so exactly the plain length is asked for.
    EXPECT_EQ(in.Take(plain.size() + (end_code ? 100 : 0)), plain);
    EXPECT_EQ(in.IsEndOfStream(), end_code);
  }
}

// Shared trees stop adapting, and are then decoded from tables. With this many runs the tree of
// run lengths stops too, and a symbol and its run are read together, also across the buffer's end.
TEST(EntropyTest, FrozenSharedTreesDecodeRunsAndNewSymbols) {
  std::mt19937 random(3);
  Bytes plain;
  // Zeros are rare and their runs varied, so that a symbol and its run often take more than ten
  // bits between them.
  for (int i = 0; i < 20'000; ++i) {
    for (int j = 0; j < 8; ++j) plain.push_back(static_cast<uint8_t>(1 + random() % 200));
    plain.insert(plain.end(), 1 + random() % 200, 0);
  }
  // New symbols and run lengths, once both trees are frozen.
  for (int symbol = 201; symbol < 256; ++symbol) {
    plain.push_back(static_cast<uint8_t>(symbol));
    plain.insert(plain.end(), symbol, 0);
  }
  const Bytes stream = Encoded(kSharedHuffman, plain);
  EXPECT_EQ(Fingerprint(stream), 0x963E50E1u);

  for (const size_t piece : {size_t{7}, plain.size()}) {
    Decoder in(stream);
    kSharedHuffman.prepare_decoder(in);
    EXPECT_TRUE(in.Take(plain.size(), piece) == plain) << piece;
  }
  Bytes cut = stream;
  cut.resize(stream.size() / 8 * 4);  // Whole words, as a partial one is filled with zeros.
  Decoder in(cut);
  kSharedHuffman.prepare_decoder(in);
  const Bytes prefix = in.Take(plain.size());
  EXPECT_LT(prefix.size(), plain.size());
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), plain.begin()));
}

// A frozen tree that its owner reorders through UpdateAncestors() must not be decoded from the
// table made before: the encoder, which walks the tree, has moved on to the new codes.
TEST(EntropyTest, ReorderedFrozenTreeIsNotDecodedFromItsOldTable) {
  const auto count = [](TOVAKHuffmanTree& tree, int symbol, int times) {
    for (int i = 0; i < times; ++i) {
      // Looked up afresh each time, because UpdateAncestors() may move the leaf to another node.
      const int leaf = tree.symbol_index[symbol];
      ++tree.nodes[leaf].weight;
      tree.UpdateAncestors(leaf);
    }
  };
  // Symbols 1 and 2 are heavy enough to freeze the tree; then 3 overtakes them both.
  const auto frozen = [&](TOVAKHuffmanTree& tree) {
    for (const int symbol : {1, 2, 3}) tree.AddNewEntry(symbol);
    count(tree, 1, 0x2000);
    count(tree, 2, 0x2000);
  };
  // 20,480 is more than the other two together (16,384), and the total still fits in a 16-bit
  // weight.
  constexpr int kOvertaking = 0x5000;

  Encoder out;
  out.PrepareHuffmanEncoder(false);
  TOVAKHuffmanTree written;
  frozen(written);
  for (int i = 0; i < 2; ++i) EXPECT_OK(out.EncodeHuffmanSymbol(written, 1));
  count(written, 3, kOvertaking);
  EXPECT_OK(out.EncodeHuffmanSymbol(written, 3));
  EXPECT_OK(out.EncodeHuffmanSymbol(written, 2));

  Decoder in(out.Finished());
  in.PrepareHuffmanDecoder(false);
  TOVAKHuffmanTree read;
  frozen(read);
  // The first symbol is walked, as no bits are in hand yet; the second comes from the table.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(in.DecodeHuffmanSymbol(read), 1);
  // Must happen at the same point of the stream as in the encoder, after two symbols, or the two
  // trees would assign different codes.
  count(read, 3, kOvertaking);
  EXPECT_EQ(in.DecodeHuffmanSymbol(read), 3);
  EXPECT_EQ(in.DecodeHuffmanSymbol(read), 2);
}

// The byte code's own loop must read exactly what the symbol decoders read one at a time, with a
// tree for each preceding byte and one for the runs of zeros.
TEST(EntropyTest, ByteCodeDecodesLikeItsSymbols) {
  const Bytes plain = LongSample();
  Decoder in(Encoded(kHuffman, plain));
  in.PrepareHuffmanDecoder(true);
  // The index is the preceding byte, and 0 for the first one. The trees fill up as symbols are
  // decoded, so none may be skipped or shared.
  std::vector<TOVAKHuffmanTree> trees(256);
  TOVAKHuffmanTree runs;
  Bytes decoded;
  while (decoded.size() < plain.size()) {
    const int32_t symbol = in.DecodeHuffmanSymbol(trees[decoded.empty() ? 0 : decoded.back()]);
    ASSERT_NE(symbol, TOVAKDecodeContext::kNoHuffmanSymbol);
    decoded.push_back(static_cast<uint8_t>(symbol));
    // The length counts the zero already appended: five zeros are stored as the symbol 0 and the
    // length 5, which adds four more.
    if (symbol == 0) decoded.insert(decoded.end(), in.DecodeHuffmanLength(runs) - 1, 0);
  }
  EXPECT_TRUE(decoded == plain);
}

// Damaged or cut short, a stream still decodes byte for byte as the symbol decoders read it, up to
// where they fail: in the middle of a code, of a literal or of a run length, or at a run length
// that is too long to be a gamma code.
TEST(EntropyTest, ByteCodeDecodesDamagedInputLikeItsSymbols) {
  static constexpr size_t kLimit = 1 << 17;
  const auto by_symbols = [](const Bytes& stream) {
    Decoder in(stream);
    in.PrepareHuffmanDecoder(true);
    std::vector<TOVAKHuffmanTree> trees(256);
    TOVAKHuffmanTree runs;
    Bytes decoded;
    while (decoded.size() < kLimit) {
      const int32_t symbol = in.DecodeHuffmanSymbol(trees[decoded.empty() ? 0 : decoded.back()]);
      if (symbol == TOVAKDecodeContext::kNoHuffmanSymbol) break;
      decoded.push_back(static_cast<uint8_t>(symbol));
      if (symbol != 0) continue;
      const int32_t length = in.DecodeHuffmanLength(runs);
      if (length == TOVAKDecodeContext::kNoHuffmanSymbol) break;
      // A damaged length can be close to 2^31, so the run is cut to the room left before any
      // memory is taken for it.
      decoded.insert(decoded.end(), std::min<size_t>(length - 1, kLimit - decoded.size()), 0);
    }
    decoded.resize(std::min(decoded.size(), kLimit));
    return decoded;
  };
  const auto by_bytes = [](const Bytes& stream) {
    Decoder in(stream);
    in.PrepareHuffmanDecoder(true);
    Bytes decoded(kLimit);
    decoded.resize(in.ReadPrefetchedData(decoded.data(), decoded.size()));
    return decoded;
  };

  const Bytes whole = Encoded(kHuffman, LongSample());
  std::vector<Bytes> streams;
  std::mt19937 random(5);
  for (size_t cut = 1; cut < 200; cut += 3)
    streams.emplace_back(whole.begin(), whole.begin() + cut);
  // Every cut within the last 64 bytes is tried, so the stream ends at each offset within a word.
  for (size_t cut = whole.size() - 64; cut < whole.size(); ++cut) {
    streams.emplace_back(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
  }
  // A zero whose run length never ends, with bits to spare behind it.
  Bytes endless_run = {0x01, 0x00};
  // In empty trees, 0x01 and 0x00 are read as plain bytes. The 304 one bits that follow then stand
  // where the length of the zero's run is expected, and none of them ends it.
  endless_run.resize(40, 0xFF);
  endless_run.insert(endless_run.end(), whole.begin(), whole.begin() + 100);
  streams.push_back(std::move(endless_run));
  for (int i = 0; i < 60; ++i) {
    Bytes damaged(whole.begin(), whole.begin() + 4000);
    for (int flip = 0; flip < 3; ++flip) damaged[random() % damaged.size()] ^= 1 << random() % 8;
    streams.push_back(std::move(damaged));
    Bytes noise(random() % 600);
    // About a quarter of the bytes are forced to 0xFF, as long rows of ones are what overlong
    // lengths are made of.
    for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random() % 4 == 0 ? 0xFF : random());
    streams.push_back(std::move(noise));
  }
  for (size_t i = 0; i < streams.size(); ++i) {
    SCOPED_TRACE(i);
    const Bytes expected = by_symbols(streams[i]);
    const Bytes decoded = by_bytes(streams[i]);
    ASSERT_EQ(decoded.size(), expected.size());
    EXPECT_TRUE(decoded == expected);
  }
}

// Halving rebuilds the tree as one queue would, lightest first, with each joined pair in front of
// the items of its weight. These trees have many equal weights, and so many ties.
TEST(EntropyTest, HalvedTreesAreRebuiltAsByAQueue) {
  using Tree = TOVAKHuffmanTree;
  // A plain model to compare Normalize() with. It copies the leaves out first, so the node array
  // can be overwritten from free_index upwards. As the number of leaves stays the same, the pairs
  // exactly fill the nodes below the root.
  const auto rebuild_by_queue = [](Tree& tree) {
    const auto repair_links_to = [&](int node) {
      // A negative child marks a leaf with its symbol in the low byte; otherwise it is the first
      // of two neighbouring children. The escape leaf has no symbol and is sorted out first.
      const int32_t child = tree.nodes[node].child;
      if (child == Tree::kEscapeLeaf) {
        tree.escape_index = node;
      } else if (child < 0) {
        tree.symbol_index[child & 0xFF] = static_cast<uint16_t>(node);
      } else {
        tree.nodes[child].parent = tree.nodes[child + 1].parent = static_cast<uint16_t>(node);
      }
    };
    std::vector<Tree::Node> queue;
    for (int node = tree.free_index; node < Tree::kRoot; ++node) {
      const Tree::Node leaf = tree.nodes[node];
      if (leaf.IsLeaf())
        queue.push_back({static_cast<uint16_t>((leaf.weight + 1) / 2), 0, leaf.child});
    }
    for (int pair = tree.free_index; pair < Tree::kRoot; pair += 2) {
      tree.nodes[pair] = queue[0];
      tree.nodes[pair + 1] = queue[1];
      repair_links_to(pair);
      repair_links_to(pair + 1);
      queue.erase(queue.begin(), queue.begin() + 2);
      const Tree::Node joined = {
          static_cast<uint16_t>(tree.nodes[pair].weight + tree.nodes[pair + 1].weight),
          Tree::kNoNode, pair};
      // "Not lighter" rather than "heavier" decides ties. From leaves 1, 1 and 2, the joined pair
      // of weight 2 goes before the leaf of weight 2, and the two then form a root of 4.
      const auto heavier = std::ranges::find_if(
          queue, [&](const Tree::Node& item) { return item.weight >= joined.weight; });
      queue.insert(heavier, joined);
    }
    tree.nodes[Tree::kRoot] = queue[0];
    repair_links_to(Tree::kRoot);
  };

  for (const int spread : {1, 3, 40, 256}) {
    SCOPED_TRACE(spread);
    Tree halved;
    Tree by_queue;
    std::mt19937 random(static_cast<unsigned>(spread));
    for (int i = 0; i < 6000; ++i) {
      // Skewed, so that light and heavy leaves mix.
      const auto symbol = static_cast<int32_t>(random() % spread * (random() % spread) / spread);
      for (Tree* tree : {&halved, &by_queue}) {
        const int leaf = tree->FindLeaf(symbol);
        if (leaf != Tree::kNoNode) {
          tree->IncreaseOccurrence(leaf);
          continue;
        }
        // A new symbol is counted as one use of the escape leaf, which an empty tree does not have
        // yet. Both trees get the same steps, so they differ only in how they are rebuilt.
        if (!tree->IsEmpty()) tree->IncreaseOccurrence(tree->escape_index);
        tree->AddNewEntry(symbol);
      }
    }
    halved.Normalize();
    rebuild_by_queue(by_queue);
    for (int node = halved.free_index; node <= Tree::kRoot; ++node) {
      EXPECT_EQ(halved.nodes[node].weight, by_queue.nodes[node].weight) << node;
      EXPECT_EQ(halved.nodes[node].child, by_queue.nodes[node].child) << node;
      EXPECT_EQ(halved.nodes[node].parent, by_queue.nodes[node].parent) << node;
    }
    EXPECT_EQ(halved.symbol_index, by_queue.symbol_index);
    EXPECT_EQ(halved.escape_index, by_queue.escape_index);
  }
}

TEST(EntropyTest, BitsAndGammaCodesCrossWordsAndEndCleanly) {
  Encoder out;
  // Bits are taken from the top: 0xA is 1010, so 101 is written. These three bits push the next 32
  // across a word boundary.
  EXPECT_OK(out.WriteBits(0xAFFFFFFF, 3));
  EXPECT_OK(out.WriteBits(0x12345678, 32));
  for (const uint32_t value : {1, 65536, INT32_MAX}) EXPECT_OK(out.WriteGammaCode(value));
  Decoder in(out.Finished());
  // A set bit is returned as -1, not 1.
  EXPECT_EQ(in.ReadBit(), -1);
  EXPECT_EQ(in.ReadBits(2), 1u);
  EXPECT_EQ(in.ReadBits(32), 0x12345678u);
  for (const int32_t value : {1, 65536, INT32_MAX}) EXPECT_EQ(in.ReadGammaCode(), value);

  Decoder partial(Bytes(6, 0xFF));
  EXPECT_EQ(partial.ReadBits(32), 0xFFFFFFFFu);
  // Six bytes hold 48 ones, so the second word has 16 of them and is filled up with zeros.
  EXPECT_EQ(partial.ReadBits(32), 0xFFFF0000u);
  EXPECT_EQ(partial.ReadBit(), TOVAKDecodeContext::kNoBit);
  EXPECT_EQ(partial.ReadBits(8), 0u);
  EXPECT_EQ(partial.ReadGammaCode(), TOVAKDecodeContext::kNoGammaCode);

  Decoder endless(Bytes(100, 0xFF));
  // 800 ones never finish a gamma code, and this must end in failure rather than in an overflowing
  // value.
  EXPECT_EQ(endless.ReadGammaCode(), TOVAKDecodeContext::kNoGammaCode);

  const Bytes plain = MixedBytes(3000);
  // The estimate is in bits, while streams end on whole words: 17 bits would take (17 + 31) / 32 *
  // 4 = 4 bytes.
  const size_t bits = TOVAKEncodeContext::EstimateGammaBytesLength(plain.data(), plain.size());
  EXPECT_EQ((bits + 31) / 32 * 4, Encoded(kGamma, plain).size());
}

// The last symbols of such a stream take no bits, so they are decoded after the input has ended.
TEST(EntropyTest, WellPredictedSymbolsSurviveTheEndOfTheInput) {
  for (size_t count = 320; count < 400; ++count) {
    const Bytes plain(count, 65);
    Decoder in(Encoded(kArithmetic, plain));
    in.PrepareArithmeticDecoder();
    ASSERT_EQ(in.Take(count), plain);
    // Although such symbols take no bits, decoding past the end must stop at some point and not go
    // on forever.
    EXPECT_LT(in.Take(100'000).size(), 100'000u);
  }
}

TEST(EntropyTest, WordModelsCarryOverFromBlockToBlock) {
  std::vector<int16_t> words = {0, 256, -1, 300, 127, 128, -128, -129, INT16_MIN, INT16_MAX};
  words.resize(600);
  Encoder out;
  out.PrepareArithmeticEncoder();
  std::vector<Bytes> blocks;
  for (int block = 0; block < 3; ++block) {
    out.EncodeArithmeticWords(words.data(), words.size());
    blocks.push_back(out.Finished());
  }

  Decoder in(blocks[0]);
  in.PrepareArithmeticDecoder();
  for (const Bytes& block : blocks) {
    in.file.Open(block);
    in.ClearBitBuffer();
    // Starts on the new block's first bits, so it comes after the file and the bit buffer are
    // replaced. Preparing the decoder again instead would lose the models learned from earlier
    // blocks.
    in.InitializeArithmeticDecoder();
    // Filled with ones because most of the expected words are zero, and words left undecoded would
    // go unnoticed.
    std::vector<int16_t> decoded(words.size(), 1);
    EXPECT_EQ(in.DecodeArithmeticWords(decoded.data(), decoded.size()), words.size());
    EXPECT_EQ(decoded, words);
  }
}

TEST(EntropyTest, LaterMessagesCopyFromEarlierOnes) {
  const Bytes message = BytesOf("<move piece=\"knight\" from=\"g1\" to=\"f3\"/>\r\n");
  Encoder out;
  out.PrepareDictionaryEncoder();
  Decoder in({});
  in.PrepareDictionaryDecoder();
  for (int round = 0; round < 3; ++round) {
    out.Encode(message.data(), message.size());
    out.EncodeDictionaryEnd();
    const Bytes stream = out.Finished();
    // The first message has nothing to copy from and stays above half its size; the later ones
    // must fall below it.
    EXPECT_EQ(stream.size() < message.size() / 2, round > 0);

    in.file.Open(stream);
    in.ClearBitBuffer();
    // Begins a new stream but keeps the earlier text, to which the copies in this message refer.
    in.RestartDictionaryDecoder();
    EXPECT_EQ(in.Take(1000, 32), message);
    EXPECT_TRUE(in.IsEndOfStream());
  }
}

// The password determines the key, so a changed fingerprint means that data enciphered earlier
// could no longer be read. The longer passwords have 31 and 42 characters.
TEST(EntropyTest, CipherKeysAreFrozen) {
  const std::pair<std::string, uint32_t> cases[] = {{"", 0x21568CF7},
                                                    {"~", 0x21568CF7},
                                                    {std::string(31, 'k'), 0x6B284ACF},
                                                    {std::string(40, 'k') + "ey", 0xF58413B6}};
  const Bytes plain = MixedBytes(2000);
  for (const auto& [password, fingerprint] : cases) {
    Encoder out;
    out.PrepareCipherEncoder(password);
    out.Encode(plain.data(), plain.size());
    EXPECT_EQ(Fingerprint(out.Finished()), fingerprint) << password;
  }
}

TEST(ReadAheadThreadTest, ServesPrefetchedBytesThenDecodesTheRest) {
  const Bytes plain = MixedBytes(20'000);
  Decoder in(Encoded(kHuffman, plain));
  in.BeginPrefetch();
  for (int pass = 0; pass < 2; ++pass) {
    in.PrepareHuffmanDecoder(true);
    Bytes decoded;
    for (size_t line = 0; line < 100; ++line) {
      // The first 50 lines request more than the 100 bytes they take, and the others only 20, so
      // the remaining 80 have to be decoded on the spot.
      in.RequestPrefetch(line < 50 ? 150 : 20);
      const Bytes piece = in.Take(100);
      decoded.insert(decoded.end(), piece.begin(), piece.end());
    }
    EXPECT_TRUE(decoded == Bytes(plain.begin(), plain.begin() + 10'000));

    // An abandoned request must not leak into the next stream.
    in.RequestPrefetch(5000);
    // The second pass starts from the beginning of the same stream and must give the same bytes,
    // with none of the 5000 requested above.
    in.ClearBitBuffer();
    in.file.Seek(0);
  }
}

}  // namespace
}  // namespace pimora::test
