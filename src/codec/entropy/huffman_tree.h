// An adaptive Huffman code. Encoder and decoder each keep a tree and change it in the same way
// after every symbol, so the code is never transmitted; a symbol that is new is sent as the escape
// leaf's code and a literal. Every tie-break here is therefore part of the stream format.
//
// The nodes in use run from `free_index` up to the root in order of weight, and siblings are
// neighbours, the one for bit 0 at the even index.
//
// A tree that no longer counts its symbols changes only when a new one is added, so its decoder
// looks the first bits of each code up in a table made from it, which the tree's `shape` stamp
// marks as stale after any change.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace pimora {

struct TOVAKHuffmanLookup {
  static constexpr int kBits = 10;

  // For each value of the next kBits bits: the node where they lead, or the leaf reached before
  // them, in the high bits, and how many of the bits it took in the low byte.
  static constexpr int kLengthBits = 8;
  std::array<uint32_t, 1 << kBits> entries;
  uint64_t shape = 0;
};

struct TOVAKHuffmanTree {
  static constexpr int kRoot = 512;
  static constexpr int kNoNode = 0x8000;
  static constexpr int32_t kEscapeLeaf = -1;
  static constexpr int32_t kSymbolMask = 0x7FFFFFFF;
  // The root weight at which all weights are halved; a tree that is never halved stops one short.
  static constexpr int kMaxWeight = 0x4000;

  struct Node {
    uint16_t weight = 0;
    uint16_t parent = 0;
    // The index of the first child, or for a leaf the symbol with the sign bit set.
    int32_t child = 0;

    bool IsLeaf() const { return child < 0; }
  };

  TOVAKHuffmanTree() { Initialize(); }

  void Initialize();
  bool IsEmpty() const { return free_index == kRoot; }

  // The leaf of a symbol, or kNoNode.
  int FindLeaf(int32_t symbol) const;

  // Counts one more use of a node, and halves the tree when it has grown too heavy.
  void IncreaseOccurrence(int node) {
    ++shape;
    ++nodes[node].weight;
    UpdateAncestors(node);
    if (nodes[kRoot].weight >= kMaxWeight) Normalize();
  }

  // Restores the order after a node's weight has grown by one, and passes the growth upwards.
  void UpdateAncestors(int node) {
    int weight = nodes[node].weight;
    while (node < kRoot) {
      if (nodes[node + 1].weight < weight) [[unlikely]] {
        node = OvertakeLighterNodes(node);
      }
      node = nodes[node].parent;
      weight = ++nodes[node].weight;
    }
  }

  // Starts loading the heaviest nodes, where every walk begins, ahead of a walk that will need
  // them.
  void PrefetchTop() const {
    constexpr int kNodesPerLine = 64 / sizeof(Node);
    for (int line = 0; line < kPrefetchedLines; ++line) {
      __builtin_prefetch(&nodes[kRoot - line * kNodesPerLine]);
    }
  }

  void AddNewEntry(int32_t symbol);
  void Normalize();
  // Sets an inner node's weight to that of its children.
  void RecountOccurrence(int node);

  // The lookup table of the tree as it is now. Only worth making for a tree that has stopped
  // counting. The tree must not be empty.
  const TOVAKHuffmanLookup& CurrentLookup() {
    if (!lookup || lookup->shape != shape) [[unlikely]] {
      return MakeLookup();
    }
    return *lookup;
  }

  std::array<Node, kRoot + 1> nodes;
  // By the low byte of the symbol, so only a hint in a tree of run lengths.
  std::array<uint16_t, 256> symbol_index;
  int escape_index;
  int free_index;
  uint64_t shape = 0;  // Changes whenever the tree does, and never comes back to a value.
  std::unique_ptr<TOVAKHuffmanLookup> lookup;

 private:
  static constexpr int kPrefetchedLines = 8;

  const TOVAKHuffmanLookup& MakeLookup();
  int OvertakeLighterNodes(int node);
  void RepairLinksTo(int node);
};

}  // namespace pimora
