# Strings and dictionary look-ups: counting made-up words.
def main():
    stems = ["sword", "shield", "potion", "key", "lantern", "map", "rope"]
    counts = {}
    seed = 1
    total = 0
    for i in range(1, 600001):
        seed = seed * 48271 % 2147483647
        word = stems[seed % 7] + "-" + str(seed % 500)
        counts[word] = counts.get(word, 0) + 1
        if word[:3] == "key":
            total += counts[word] + len(word)
    print(total + len(counts))


main()
