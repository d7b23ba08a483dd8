# Binary trees of class instances, built by a recursive function and walked.
class Node:
    def __init__(self):
        self.left = None
        self.right = None
        self.value = 0


def build(depth, value):
    node = Node()
    node.value = value
    if depth > 0:
        node.left = build(depth - 1, value * 2)
        node.right = build(depth - 1, value * 2 + 1)
    return node


def check(node):
    if node.left is None:
        return node.value % 7
    return node.value % 7 + check(node.left) - check(node.right)


def main():
    total = 0
    for round in range(1, 41):
        tree = build(12, round)
        total += check(tree)
    print(total)


main()
