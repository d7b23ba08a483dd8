// The adaptive Huffman byte code. Each byte is a symbol of the tree chosen by the byte before it,
// and a zero is followed by the length of its run, in a tree of its own.
#include <algorithm>

#include "base/io/byte_order.h"
#include "codec/entropy/coder_tables.h"
#include "codec/entropy/decode_context.h"
#include "codec/entropy/encode_context.h"

namespace pimora {
namespace {

using Tree = TOVAKHuffmanTree;

// The longest run whose symbol differs from the escape leaf.
constexpr size_t kMaxZeroRun = Tree::kSymbolMask - 1;

// With a tree per byte, trees adapt for ever; otherwise they freeze just before their first
// halving.
bool IsFrozen(const Tree& tree, bool tree_per_byte) {
  return !tree_per_byte && tree.nodes[Tree::kRoot].weight >= Tree::kMaxWeight - 1;
}

void CountLeaf(Tree& tree, int leaf, bool tree_per_byte) {
  if (!IsFrozen(tree, tree_per_byte)) tree.IncreaseOccurrence(leaf);
}

int32_t SymbolOf(int32_t leaf) {
  return leaf == Tree::kEscapeLeaf ? leaf : leaf & Tree::kSymbolMask;
}

}  // namespace

// A symbol, kNoHuffmanSymbol, or Tree::kEscapeLeaf when a literal follows.
inline int32_t TOVAKDecodeContext::DecodeHuffmanLeaf(Tree& tree) {
  if (tree.IsEmpty()) return Tree::kEscapeLeaf;
  if (IsFrozen(tree, tree_per_byte_)) return DecodeFrozenLeaf(tree);

  const int leaf = WalkToLeaf(tree, Tree::kRoot);
  if (leaf == Tree::kNoNode) return kNoHuffmanSymbol;
  const int32_t symbol = SymbolOf(tree.nodes[leaf].child);
  tree.IncreaseOccurrence(leaf);
  return symbol;
}

// The first bits come from the table when the buffer holds enough of them without reading more
// input than the walk alone would.
inline int32_t TOVAKDecodeContext::DecodeFrozenLeaf(Tree& tree) {
  constexpr int kBits = TOVAKHuffmanLookup::kBits;
  if (bit_count_ < kBits && buffer_end_ - buffer_position_ >= kWordSize) LoadWord();
  int node = Tree::kRoot;
  if (bit_count_ >= kBits) {
    const uint32_t entry = tree.CurrentLookup().entries[bits_ >> (64 - kBits)];
    const int length = static_cast<int>(entry & ((1 << TOVAKHuffmanLookup::kLengthBits) - 1));
    node = static_cast<int>(entry >> TOVAKHuffmanLookup::kLengthBits);
    bits_ <<= length;
    bit_count_ -= length;
  }
  if (!tree.nodes[node].IsLeaf()) node = WalkToLeaf(tree, node);
  return node == Tree::kNoNode ? kNoHuffmanSymbol : SymbolOf(tree.nodes[node].child);
}

// Follows the bits from an inner node, one at a time. kNoNode if the input ends first.
inline int TOVAKDecodeContext::WalkToLeaf(const Tree& tree, int node) {
  // The walk keeps the bit register in locals, which stores to the tree cannot disturb.
  uint64_t bits = bits_;
  int bit_count = bit_count_;
  int32_t child = tree.nodes[node].child;
  do {
    if (bit_count == 0) [[unlikely]] {
      bits_ = 0;
      bit_count_ = 0;
      if (!LoadWord()) return Tree::kNoNode;
      bits = bits_;
      bit_count = bit_count_;
    }
    node = child + static_cast<int>(bits >> 63);
    bits <<= 1;
    --bit_count;
    child = tree.nodes[node].child;
  } while (child >= 0);
  bits_ = bits;
  bit_count_ = bit_count;
  return node;
}

int32_t TOVAKDecodeContext::DecodeHuffmanSymbol(Tree& tree) { return DecodeByteSymbol(tree); }

inline int32_t TOVAKDecodeContext::DecodeByteSymbol(Tree& tree) {
  const int32_t symbol = DecodeHuffmanLeaf(tree);
  if (symbol != Tree::kEscapeLeaf) return symbol;
  if (!HaveBits(8)) return kNoHuffmanSymbol;
  const auto literal = static_cast<int32_t>(TakeBits(8));
  tree.AddNewEntry(literal);
  return literal;
}

int32_t TOVAKDecodeContext::DecodeHuffmanLength(Tree& tree) {
  const int32_t symbol = DecodeHuffmanLeaf(tree);
  return symbol != Tree::kEscapeLeaf ? symbol : ReadLengthLiteral(tree);
}

// The literal after an escape, or in an empty tree.
int32_t TOVAKDecodeContext::ReadLengthLiteral(Tree& tree) {
  const int32_t literal = ReadGammaCode();
  if (literal == kNoGammaCode || literal == kNoHuffmanSymbol) return kNoHuffmanSymbol;
  tree.AddNewEntry(literal);
  return literal;
}

void TOVAKDecodeContext::PrepareHuffmanDecoder(bool tree_per_byte) {
  Select(&TOVAKDecodeContext::DecodeHuffmanBytes);
  if (!huffman_) huffman_ = std::make_unique<HuffmanTables>();
  huffman_->Reset(tree_per_byte);
  tree_per_byte_ = tree_per_byte;
}

size_t TOVAKDecodeContext::DecodeHuffmanBytes(void* destination, size_t count) {
  if (!huffman_) return 0;
  HuffmanTables& tables = *huffman_;
  auto* bytes = static_cast<uint8_t*>(destination);
  size_t done = 0;
  while (done < count) {
    if (pending_ > 0) {
      const size_t zeros = std::min(pending_, count - done);
      std::fill_n(bytes + done, zeros, 0);
      done += zeros;
      pending_ -= zeros;
      continue;
    }
    if (tree_per_byte_) {
      bool ended = false;
      const size_t quick = DecodeAdaptiveBytes(tables, bytes + done, count - done, ended);
      done += quick;
      if (ended) break;
      if (quick > 0) continue;
    } else if (const size_t quick = DecodeFrozenBytes(tables, bytes + done, count - done);
               quick > 0) {
      done += quick;
      continue;
    }

    const int32_t symbol = DecodeByteSymbol(tables.CurrentTree());
    if (symbol == kNoHuffmanSymbol) break;
    tables.previous_byte = static_cast<uint8_t>(symbol);
    if (tree_per_byte_) tables.CurrentTree().PrefetchTop();
    bytes[done++] = tables.previous_byte;
    if (symbol == 0) {
      const int32_t length = DecodeHuffmanLength(tables.zero_runs);
      if (length == kNoHuffmanSymbol) break;
      pending_ = static_cast<size_t>(length) - 1;
    }
  }
  return done;
}

// With a tree for each byte, trees adapt for ever. While the buffer holds the bits of the next
// symbol, this loop decodes it and its run length with the bit register in locals, which stores to
// the trees cannot disturb. It stops, having taken none of the next symbol's bits, when the buffer
// runs short, and sets `ended` when the input ends inside a run length.
size_t TOVAKDecodeContext::DecodeAdaptiveBytes(HuffmanTables& tables, uint8_t* bytes, size_t count,
                                               bool& ended) {
  constexpr int kLiteralBits = 8;
  uint64_t bits = bits_;
  int bit_count = bit_count_;
  // Far more than a code and a literal take: a tree's weight stays below 2^15, which keeps its
  // codes short. A longer code is left to the ordinary readers all the same.
  const auto have_enough_bits = [&] {
    if (bit_count >= 32) return true;
    if (buffer_end_ - buffer_position_ < kWordSize) return false;
    bits |= uint64_t{LoadBig<uint32_t>(&buffer_[buffer_position_])} << (32 - bit_count);
    buffer_position_ += kWordSize;
    bit_count += 32;
    return true;
  };
  // The leaf of the code at the top of the register, or kNoNode for one longer than `longest`.
  const auto take_code = [&](const Tree& tree, int longest) {
    uint64_t code = bits;
    int length = 0;
    int leaf = Tree::kRoot;
    int32_t child = tree.nodes[leaf].child;
    do {
      leaf = child + static_cast<int>(code >> 63);
      code <<= 1;
      ++length;
      child = tree.nodes[leaf].child;
    } while (child >= 0 && length < longest);
    if (child >= 0) [[unlikely]] {
      return static_cast<int>(Tree::kNoNode);
    }
    bits = code;
    bit_count -= length;
    return leaf;
  };

  size_t done = 0;
  while (done < count) {
    if (!have_enough_bits()) break;
    Tree& tree = tables.CurrentTree();
    int32_t symbol = Tree::kEscapeLeaf;  // An empty tree sends literals only.
    if (!tree.IsEmpty()) {
      const int leaf = take_code(tree, bit_count - kLiteralBits);
      if (leaf == Tree::kNoNode) break;
      symbol = SymbolOf(tree.nodes[leaf].child);
      // The next tree is known now, and loads while this one is updated.
      if (symbol != Tree::kEscapeLeaf) tables.TreeAfter(symbol).PrefetchTop();
      tree.IncreaseOccurrence(leaf);
    }
    if (symbol == Tree::kEscapeLeaf) {
      symbol = static_cast<int32_t>(bits >> (64 - kLiteralBits));
      bits <<= kLiteralBits;
      bit_count -= kLiteralBits;
      tree.AddNewEntry(symbol);
      tables.TreeAfter(symbol).PrefetchTop();
    }
    tables.previous_byte = static_cast<uint8_t>(symbol);
    bytes[done++] = tables.previous_byte;
    if (symbol != 0) continue;

    // A run length that is new to its tree, or whose code the register does not hold, is left to
    // the ordinary readers.
    Tree& runs = tables.zero_runs;
    int32_t run = Tree::kEscapeLeaf;
    const int leaf =
        have_enough_bits() && !runs.IsEmpty() ? take_code(runs, bit_count) : Tree::kNoNode;
    if (leaf != Tree::kNoNode) {
      run = SymbolOf(runs.nodes[leaf].child);
      runs.IncreaseOccurrence(leaf);
    }
    if (run == Tree::kEscapeLeaf) {
      bits_ = bits;
      bit_count_ = bit_count;
      run = leaf != Tree::kNoNode ? ReadLengthLiteral(runs) : DecodeHuffmanLength(runs);
      bits = bits_;
      bit_count = bit_count_;
      if (run == kNoHuffmanSymbol) {
        ended = true;
        break;
      }
    }
    pending_ = static_cast<size_t>(run) - 1;
    const size_t zeros = std::min(pending_, count - done);
    std::fill_n(bytes + done, zeros, 0);
    done += zeros;
    pending_ -= zeros;
  }
  bits_ = bits;
  bit_count_ = bit_count;
  return done;
}

// Once the trees of a shared table have stopped adapting, most symbols and run lengths come whole
// from their lookup tables, and this loop decodes them with the bit register in locals. It stops
// before anything else, having taken none of its bits: an escape, a code longer than the table, a
// run length from a tree that still adapts, or bits that the buffer does not hold yet.
size_t TOVAKDecodeContext::DecodeFrozenBytes(HuffmanTables& tables, uint8_t* bytes, size_t count) {
  constexpr int kBits = TOVAKHuffmanLookup::kBits;
  constexpr uint32_t kLengthMask = (1 << TOVAKHuffmanLookup::kLengthBits) - 1;
  Tree& tree = tables.CurrentTree();
  Tree& runs = tables.zero_runs;
  if (tree.IsEmpty() || !IsFrozen(tree, tree_per_byte_)) return 0;
  const uint32_t* const symbol_codes = tree.CurrentLookup().entries.data();
  const bool runs_frozen = !runs.IsEmpty() && IsFrozen(runs, tree_per_byte_);
  const uint32_t* const run_codes = runs_frozen ? runs.CurrentLookup().entries.data() : nullptr;
  // A leaf that the table reaches, or null.
  const auto leaf_of = [](const Tree& from, uint32_t entry) -> const Tree::Node* {
    const Tree::Node& node = from.nodes[entry >> TOVAKHuffmanLookup::kLengthBits];
    return node.IsLeaf() && node.child != Tree::kEscapeLeaf ? &node : nullptr;
  };

  uint64_t bits = bits_;
  int bit_count = bit_count_;
  size_t done = 0;
  while (done < count) {
    // Enough for a symbol and its run length.
    if (bit_count < 2 * kBits) {
      if (buffer_end_ - buffer_position_ < kWordSize) break;
      bits |= uint64_t{LoadBig<uint32_t>(&buffer_[buffer_position_])} << (32 - bit_count);
      buffer_position_ += kWordSize;
      bit_count += 32;
    }
    const uint32_t entry = symbol_codes[bits >> (64 - kBits)];
    const Tree::Node* leaf = leaf_of(tree, entry);
    if (!leaf) break;
    const int length = static_cast<int>(entry & kLengthMask);
    const auto symbol = static_cast<uint8_t>(leaf->child);
    if (symbol != 0) {
      bits <<= length;
      bit_count -= length;
      bytes[done++] = symbol;
      continue;
    }

    if (!run_codes) break;
    const uint32_t run_entry = run_codes[(bits << length) >> (64 - kBits)];
    const Tree::Node* run = leaf_of(runs, run_entry);
    if (!run) break;
    const int run_length = static_cast<int>(run_entry & kLengthMask);
    bits = bits << length << run_length;
    bit_count -= length + run_length;
    bytes[done++] = 0;
    pending_ = static_cast<size_t>(run->child & Tree::kSymbolMask) - 1;
    const size_t zeros = std::min(pending_, count - done);
    std::fill_n(bytes + done, zeros, 0);
    done += zeros;
    pending_ -= zeros;
  }
  if (done > 0) tables.previous_byte = bytes[done - 1];  // A run's zeros follow a symbol 0.
  bits_ = bits;
  bit_count_ = bit_count;
  return done;
}

// Writes the symbol's code. If it has none, writes the escape (if any) and returns false.
bool TOVAKEncodeContext::PutHuffmanLeaf(Tree& tree, int32_t symbol) {
  if (tree.IsEmpty()) return false;
  const int found = tree.FindLeaf(symbol);
  const int leaf = found != Tree::kNoNode ? found : tree.escape_index;

  // Weights this small keep a tree under 24 levels, so the path fits one word.
  uint32_t code = 0;
  int length = 0;
  for (int node = leaf; node != Tree::kRoot; node = tree.nodes[node].parent) {
    code |= static_cast<uint32_t>(node & 1) << length++;
  }
  PutBits(code, length);
  CountLeaf(tree, leaf, tree_per_byte_);
  return found != Tree::kNoNode;
}

void TOVAKEncodeContext::PutHuffmanSymbol(Tree& tree, uint8_t symbol) {
  if (PutHuffmanLeaf(tree, symbol)) return;
  PutBits(symbol, 8);
  tree.AddNewEntry(symbol);
}

void TOVAKEncodeContext::PutHuffmanLength(Tree& tree, uint32_t length) {
  if (PutHuffmanLeaf(tree, static_cast<int32_t>(length))) return;
  PutGammaCode(length);
  tree.AddNewEntry(static_cast<int32_t>(length));
}

ZAMError TOVAKEncodeContext::EncodeHuffmanSymbol(Tree& tree, uint8_t symbol) {
  PutHuffmanSymbol(tree, symbol);
  return Status();
}

ZAMError TOVAKEncodeContext::EncodeHuffmanLength(Tree& tree, uint32_t length) {
  if (length == 0 || length > kMaxZeroRun) return zamErrGeneral;
  PutHuffmanLength(tree, length);
  return Status();
}

void TOVAKEncodeContext::PrepareHuffmanEncoder(bool tree_per_byte) {
  if (!huffman_) huffman_ = std::make_unique<HuffmanTables>();
  huffman_->Reset(tree_per_byte);
  tree_per_byte_ = tree_per_byte;
  routine_ = &TOVAKEncodeContext::EncodeHuffmanBytes;
  finish_routine_ = &TOVAKEncodeContext::FlushBits;
}

size_t TOVAKEncodeContext::EncodeHuffmanBytes(const void* data, size_t count) {
  if (!huffman_) return 0;
  HuffmanTables& tables = *huffman_;
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < count) {
    const uint8_t byte = bytes[done];
    PutHuffmanSymbol(tables.CurrentTree(), byte);
    tables.previous_byte = byte;
    size_t length = 1;
    if (byte == 0) {
      const size_t limit = std::min(count - done, kMaxZeroRun);
      while (length < limit && bytes[done + length] == 0) ++length;
      PutHuffmanLength(tables.zero_runs, static_cast<uint32_t>(length));
    }
    if (output_failed_) break;
    done += length;
  }
  return done;
}

}  // namespace pimora
