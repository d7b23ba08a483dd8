# An inventory: items found by name in a dictionary of objects, moved between a bag and a chest,
# and the bag kept in order by a comparison of worth, then of name.
class Item:
    def __init__(self, name):
        self.name = name
        self.weight = 0
        self.value = 0
        self.count = 0

    def worth(self):
        return self.value * self.count


# Whether the first item is listed before the second: the worthier one first, ties by name.
def listed_before(first, second):
    if first.worth() != second.worth():
        return first.worth() > second.worth()
    return first.name < second.name


def sort_bag(bag):
    for i in range(1, len(bag)):
        moving = bag[i]
        j = i
        while j > 0 and listed_before(moving, bag[j - 1]):
            bag[j] = bag[j - 1]
            j -= 1
        bag[j] = moving


def main():
    kinds = ["sword", "shield", "potion", "arrow", "ring", "scroll", "gem", "key"]
    makers = ["iron", "oak", "elder", "storm", "frost", "ember"]
    catalogue = {}
    names = []
    seed = 1
    for kind in kinds:
        for maker in makers:
            name = maker + " " + kind
            seed = seed * 48271 % 2147483647
            item = Item(name)
            catalogue[name] = item
            item.weight = seed % 20 + 1
            item.value = seed % 97 + 3
            names.append(name)
    bag = []
    chest = []
    for n in names:
        chest.append(catalogue[n])
    check = 0
    for turn in range(1, 15001):
        seed = seed * 48271 % 2147483647
        found = catalogue[names[seed % len(names)]]
        found.count += 1
        place = -1
        for i, held in enumerate(chest):
            if held is found:
                place = i
                break
        if place >= 0:
            bag.append(found)
            del chest[place]
        if len(bag) > 24:
            dropped = bag[-1]
            chest.append(dropped)
            bag.pop()
        sort_bag(bag)
        carried = 0
        for held in bag:
            carried += held.weight * held.count
        check = (check * 31 + carried + bag[0].worth()) % 1000000007
    print(check, bag[0].name)


main()
