import sys


def main():
    total = 0
    with open(sys.argv[1], encoding="cp932") as file:
        while line := file.readline():
            total += len(line)


main()
