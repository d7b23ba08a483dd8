# Score lines: text built from numbers and parts in every frame, then searched, cut and compared.
def main():
    names = ["ann", "bob", "cy", "dee", "eve", "flo", "gus", "hal"]
    seed = 1
    leader = "zz"
    best = "000000"
    shown = ""
    changes = 0
    total = 0
    for frame in range(1, 150001):
        seed = seed * 48271 % 2147483647
        name = names[seed % 8]
        line = name + " " + format(seed % 1000000, "06d") + " x" + str(seed % 20)
        if line != shown:
            shown = line
            changes += 1
        space = line.find(" ")
        digits = line[space + 1:space + 7]
        if digits > best:
            best = digits
        if line[:space] < leader:
            leader = line[:space]
        times = line.find("x", space)
        total += int(line[times + 1:]) + len(line)
    print(leader + " " + best + " " + str(changes) + " " + str(total))


main()
