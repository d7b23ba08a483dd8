# A dict with string keys: counting the words of a made-up text.
def main():
    vocabulary = ["the", "sword", "of", "a", "hero", "and", "dragon", "in",
                  "castle", "dark", "light", "gold", "king", "queen", "tower", "river",
                  "stone", "mountain", "ring", "shadow", "wind", "fire", "iron", "night"]
    counts = {}
    seed = 1
    for i in range(1, 2000001):
        seed = seed * 48271 % 2147483647
        word = vocabulary[seed % 24]
        counts[word] = counts.get(word, 0) + 1
    check = 0
    for word in vocabulary:
        check = (check * 31 + counts.get(word, 0)) % 1000000007
    print(check)


main()
