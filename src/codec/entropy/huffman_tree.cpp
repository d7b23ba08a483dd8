#include "codec/entropy/huffman_tree.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace pimora {
namespace {

int32_t LeafOf(int32_t symbol) { return symbol | ~TOVAKHuffmanTree::kSymbolMask; }

}  // namespace

void TOVAKHuffmanTree::Initialize() {
  ++shape;
  symbol_index.fill(kNoNode);
  escape_index = kNoNode;
  free_index = kRoot;
  nodes[kRoot] = {0, kNoNode, kNoNode};
}

int TOVAKHuffmanTree::FindLeaf(int32_t symbol) const {
  const int32_t leaf = LeafOf(symbol);
  const int hint = symbol_index[symbol & 0xFF];
  if (hint != kNoNode && nodes[hint].child == leaf) return hint;
  for (int node = kRoot - 1; node >= free_index; --node) {
    if (nodes[node].child == leaf) return node;
  }
  return kNoNode;
}

void TOVAKHuffmanTree::AddNewEntry(int32_t symbol) {
  ++shape;
  if (free_index <= 0) {
    // Only a tree of run lengths fills up. The rarest one gives way.
    nodes[nodes[0].child == kEscapeLeaf ? 1 : 0].child = LeafOf(symbol);
    return;
  }

  const bool was_empty = IsEmpty();
  free_index -= 2;
  const int leaf = free_index;
  const int sibling = leaf + 1;
  const auto parent = static_cast<uint16_t>(leaf + 2);

  // The lightest leaf so far (or the new escape) moves down, and its place becomes their parent.
  nodes[leaf] = {1, parent, LeafOf(symbol)};
  nodes[sibling] = was_empty ? Node{1, parent, kEscapeLeaf}
                             : Node{nodes[parent].weight, parent, nodes[parent].child};
  RepairLinksTo(leaf);
  RepairLinksTo(sibling);
  nodes[parent].child = leaf;
  RecountOccurrence(parent);
  UpdateAncestors(parent);
}

void TOVAKHuffmanTree::Normalize() {
  if (IsEmpty()) return;
  ++shape;

  // The halved leaves keep their order, which is by weight.
  std::array<Node, kRoot / 2 + 1> leaves;
  size_t leaf_count = 0;
  for (int node = free_index; node < kRoot; ++node) {
    const Node& leaf = nodes[node];
    if (leaf.IsLeaf()) {
      leaves[leaf_count++] = {static_cast<uint16_t>((leaf.weight + 1) / 2), 0, leaf.child};
    }
  }

  // The tree is rebuilt from the bottom, always joining the two lightest items, and a joined pair
  // goes in front of every item of the same weight. As their weights never decrease, the pairs
  // wait in a queue of their own, and one that ties with the last ones steps in front of them.
  std::array<Node, kRoot / 2> pairs;
  size_t next_leaf = 0;
  size_t next_pair = 0;
  size_t pair_count = 0;
  const auto take_lightest = [&]() -> const Node& {
    if (next_pair < pair_count &&
        (next_leaf == leaf_count || pairs[next_pair].weight <= leaves[next_leaf].weight)) {
      return pairs[next_pair++];
    }
    return leaves[next_leaf++];
  };
  for (int pair = free_index; pair < kRoot; pair += 2) {
    nodes[pair] = take_lightest();
    nodes[pair + 1] = take_lightest();
    RepairLinksTo(pair);
    RepairLinksTo(pair + 1);

    const auto weight = static_cast<uint16_t>(nodes[pair].weight + nodes[pair + 1].weight);
    size_t slot = pair_count++;
    for (; slot > next_pair && pairs[slot - 1].weight == weight; --slot) {
      pairs[slot] = pairs[slot - 1];
    }
    pairs[slot] = {weight, kNoNode, pair};
  }
  nodes[kRoot] = pairs[next_pair];
  RepairLinksTo(kRoot);
}

const TOVAKHuffmanLookup& TOVAKHuffmanTree::MakeLookup() {
  constexpr int kBits = TOVAKHuffmanLookup::kBits;
  if (!lookup) lookup = std::make_unique<TOVAKHuffmanLookup>();

  // Depth first from the root. A leaf above the table's depth fills all the entries that begin
  // with its code; a node at that depth fills one.
  struct Visit {
    int node;
    int depth;
    uint32_t code;
  };
  std::array<Visit, kBits + 2> stack;
  size_t pending = 0;
  stack[pending++] = {kRoot, 0, 0};
  while (pending > 0) {
    const Visit visit = stack[--pending];
    const Node& node = nodes[visit.node];
    if (node.IsLeaf() || visit.depth == kBits) {
      const uint32_t entry =
          static_cast<uint32_t>(visit.node) << TOVAKHuffmanLookup::kLengthBits | visit.depth;
      const int spare_bits = kBits - visit.depth;
      const uint32_t first = visit.code << spare_bits;
      std::fill_n(&lookup->entries[first], size_t{1} << spare_bits, entry);
      continue;
    }
    for (const int bit : {1, 0}) {
      stack[pending++] = {node.child + bit, visit.depth + 1, visit.code << 1 | bit};
    }
  }
  lookup->shape = shape;
  return *lookup;
}

void TOVAKHuffmanTree::RecountOccurrence(int node) {
  const int child = nodes[node].child;
  nodes[node].weight = static_cast<uint16_t>(nodes[child].weight + nodes[child + 1].weight);
}

// Swaps a node with the last of the lighter ones above it, and returns its new index. The search
// ends at its parent at the latest, which weighs at least as much.
int TOVAKHuffmanTree::OvertakeLighterNodes(int node) {
  ++shape;  // Also when UpdateAncestors() is called on its own.
  int last = node + 1;
  while (nodes[last + 1].weight < nodes[node].weight) ++last;
  std::swap(nodes[node].weight, nodes[last].weight);
  std::swap(nodes[node].child, nodes[last].child);
  RepairLinksTo(node);
  RepairLinksTo(last);
  return last;
}

void TOVAKHuffmanTree::RepairLinksTo(int node) {
  const int32_t child = nodes[node].child;
  const auto index = static_cast<uint16_t>(node);
  if (child == kEscapeLeaf) {
    escape_index = node;
  } else if (nodes[node].IsLeaf()) {
    symbol_index[child & 0xFF] = index;
  } else {
    nodes[child].parent = index;
    nodes[child + 1].parent = index;
  }
}

}  // namespace pimora
