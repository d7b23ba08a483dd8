# Strings: building a line piece by piece with +=, then splitting it at its commas.
def main():
    names = ["north", "east", "south", "west", "up", "down"]
    seed = 1
    total = 0
    for round in range(1, 20001):
        line = ""
        for i in range(1, 13):
            seed = seed * 48271 % 2147483647
            line += names[seed % 6]
            line += str(seed % 100)
            line += ","
        for index, field in enumerate(line.split(",")):
            total += len(field) * (index + 1)
    print(total)


main()
