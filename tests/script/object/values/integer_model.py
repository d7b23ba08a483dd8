"""An independent model of script Integers, in unbounded arithmetic.

Prints one case a line: operation, mask, value, operand, then the expected value and mask.
"""

import random

SIGN = 1 << 63
WIDTHS = [(64, True), (1, True), (8, True), (8, False), (16, True), (16, False), (32, True), (32, False)]


def signed(value, bits=64):
    return (value + (1 << bits - 1)) % (1 << bits) - (1 << bits - 1)


def narrow(value, bits, has_sign):
    value = signed(value)
    if not has_sign:
        return value % 2**bits
    return value % 2 ** (bits - 1) - (2 ** (bits - 1) if value < 0 else 0)


def quotient(a, b):
    return abs(a) // abs(b) * (1 if (a < 0) == (b < 0) else -1)


def rotate(value, count, bits, has_sign):
    digits = format(value % 2**bits, f"0{bits}b")
    count %= bits
    rotated = int(digits[count:] + digits[:count], 2)
    return signed(rotated, bits) if has_sign else rotated


def results(a, b, bits, has_sign):
    yield "move", b
    yield from [("unary0", a), ("unary1", -a), ("unary2", ~a), ("unary3", -(a == 0))]
    yield from [("binary0", a + b), ("binary1", a - b), ("binary2", a * b)]
    if b != 0:
        yield from [("binary3", quotient(a, b)), ("binary4", a - quotient(a, b) * b)]
    yield from [("binary5", a & b), ("binary6", a | b), ("binary7", a ^ b)]
    yield from [("binary8", -bool(a and b)), ("binary9", -bool(a or b))]
    yield from [("binary10", a >> b % 256), ("binary11", a << b % 256)]
    yield from [("ShiftRight", a >> b % 256), ("ShiftLeft", a << b % 256)]
    yield from [("SetBit", a | 1 << b % 256), ("ResetBit", a & ~(1 << b % 256))]
    yield "RotateLeft", rotate(a, b, bits, has_sign)
    yield "RotateRight", rotate(a, -b, bits, has_sign)


def cases():
    random.seed(5)
    edges = [0, 1, -1, 63, 64, 200, -129, 256, -(2**31), SIGN - 1, -SIGN]
    for bits, has_sign in WIDTHS:
        mask = (SIGN | 2 ** (bits - 1) - 1) if has_sign else 2**bits - 1
        values = edges + [signed(random.getrandbits(64)) for _ in range(2)]
        for a in {narrow(value, bits, has_sign) for value in values}:
            for b in values:
                for name, result in results(a, b, bits, has_sign):
                    new_mask = SIGN if name in ("unary3", "binary8", "binary9") else mask
                    yield f"{name} {mask} {a} {b} {narrow(result, bits, has_sign)} {new_mask}"


print("\n".join(cases()))
