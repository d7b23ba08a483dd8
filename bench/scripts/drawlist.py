# A draw list: sprites whose depths drift in every frame, kept in order by an insertion sort that
# compares two sprites by a function.
class Sprite:
    __slots__ = ("id", "depth", "drift")

    def __init__(self, id, depth, drift):
        self.id = id
        self.depth = depth
        self.drift = drift


# Whether the first sprite is drawn after the second: the deeper one first, ties by id.
def drawn_after(first, second):
    if first.depth != second.depth:
        return first.depth < second.depth
    return first.id > second.id


def sort_draw_list(order, sprites):
    for i in range(1, len(order)):
        moving = order[i]
        j = i
        while j > 0 and drawn_after(sprites[order[j - 1]], sprites[moving]):
            order[j] = order[j - 1]
            j -= 1
        order[j] = moving


def main():
    sprites = []
    order = []
    seed = 1
    for i in range(300):
        seed = seed * 48271 % 2147483647
        sprites.append(Sprite(i, seed % 1000, seed % 11 - 5))
        order.append(i)
    checksum = 0
    for frame in range(1, 3001):
        for sprite in sprites:
            sprite.depth += sprite.drift
            if sprite.depth < 0 or sprite.depth >= 1000:
                sprite.drift = -sprite.drift
        sort_draw_list(order, sprites)
        checksum = (checksum * 31 + sprites[order[0]].id * 7 + sprites[order[299]].id) % 1000000007
    print(checksum)


main()
