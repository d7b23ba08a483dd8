"""Writes a script that checks random Integer expressions against a model of the operator table.

Each expression is computed three ways: compiled with variables, compiled with literals, and by the
constant evaluator. The script prints those that disagree with the model, and then "checked".
"""

import random
import sys

SPELLINGS = {
    "*": ["*"], "/": ["/"], "%": ["%", "mod", "MOD"], "+": ["+"], "-": ["-"],
    "&": ["&", "and"], "|": ["|", "or"], "^": ["^", "Xor"],
    ">>": [">>", "shift_right"], "<<": ["<<", "shift_left"],
    "&&": ["&&", "land"], "||": ["||", "lor"], "~": ["~", "not"], "!": ["!", "lnot"],
}
COMPARISONS = ["==", "!=", "<", "<=", ">", ">="]
LOOSEST_FIRST = [["||"], ["&&"], COMPARISONS, [">>", "<<"], ["^"], ["|"], ["&"], ["+", "-"],
                 ["*", "/", "%"]]
BINARY = [sign for level in LOOSEST_FIRST for sign in level]
VARIABLES = {0: "zero", 1: "one", 2: "two", 3: "three", 7: "seven", -5: "minus", 100: "hundred",
             2**31: "large", -(2**62) - 9: "huge"}


def wrap(value):
    return (value + 2**63) % 2**64 - 2**63


def truth(condition):
    return -1 if condition else 0


def quotient(left, right):
    return abs(left) // abs(right) * (1 if (left < 0) == (right < 0) else -1)


OPERATIONS = {
    "+": lambda a, b: a + b, "-": lambda a, b: a - b, "*": lambda a, b: a * b,
    "/": quotient, "%": lambda a, b: a - quotient(a, b) * b,
    "&": lambda a, b: a & b, "|": lambda a, b: a | b, "^": lambda a, b: a ^ b,
    ">>": lambda a, b: a >> (b & 255), "<<": lambda a, b: a << (b & 255),
    "&&": lambda a, b: truth(a and b), "||": lambda a, b: truth(a or b),
    "==": lambda a, b: truth(a == b), "!=": lambda a, b: truth(a != b),
    "<": lambda a, b: truth(a < b), "<=": lambda a, b: truth(a <= b),
    ">": lambda a, b: truth(a > b), ">=": lambda a, b: truth(a >= b),
}
PREFIXES = {"-": lambda a: -a, "~": lambda a: ~a, "!": lambda a: truth(a == 0)}


# Arithmetic on a value of boolean width stays that narrow. The machine's comparisons give
# full-width results, and the evaluator's boolean ones; nowhere else may the two differ.
BOOLEAN_IN_CODE = ["!"]
BOOLEAN_IN_CONSTANTS = ["!", "&&", "||", *COMPARISONS]


class Model:
    """Recursive descent, one level of the table at a time. Values are (number, is boolean)."""

    def __init__(self, tokens, boolean_results):
        self.tokens = list(tokens)
        self.boolean_results = boolean_results

    def result(self, sign, number, was_boolean):
        if sign in BOOLEAN_IN_CONSTANTS:
            return number, sign in self.boolean_results
        return truth(wrap(number) < 0) if was_boolean else wrap(number), was_boolean

    def level(self, depth=0):
        if depth == len(LOOSEST_FIRST):
            return self.operand()
        number, is_boolean = self.level(depth + 1)
        while self.tokens and self.tokens[0] in LOOSEST_FIRST[depth]:
            sign = self.tokens.pop(0)
            right = self.level(depth + 1)[0]
            number, is_boolean = self.result(sign, OPERATIONS[sign](number, right), is_boolean)
        return number, is_boolean

    def operand(self):
        token = self.tokens.pop(0)
        if token == "(":
            value = self.level()
            self.tokens.pop(0)
            return value
        if token in PREFIXES:
            number, is_boolean = self.operand()
            return self.result(token, PREFIXES[token](number), is_boolean)
        return token, False


def random_tokens(depth):
    tokens = []
    for _ in range(random.randint(2, 4)):
        if random.random() < 0.15:
            tokens.append(random.choice(list(PREFIXES)))
        if depth and random.random() < 0.25:
            tokens += ["(", *random_tokens(depth - 1), ")"]
        else:
            tokens.append(random.choice(list(VARIABLES)))
        tokens.append(random.choice(BINARY))
    return tokens[:-1]


def spell(tokens, number):
    return " ".join(number(token) if isinstance(token, int)
                    else random.choice(SPELLINGS.get(token, [token])) for token in tokens)


def main(seed, count):
    random.seed(seed)
    print('Include "testing.vdh"\nFunction void main()')
    for value, name in VARIABLES.items():
        print(f"Integer {name} := {value}")
    for index in range(count):
        tokens = random_tokens(2)
        try:
            in_code = Model(tokens, BOOLEAN_IN_CODE).level()[0]
            in_constant = Model(tokens, BOOLEAN_IN_CONSTANTS).level()[0]
        except ZeroDivisionError:
            continue
        literal = spell(tokens, str)
        print(f"Constant constant{index} := {literal}")
        for form, expected in [(spell(tokens, VARIABLES.get), in_code), (literal, in_code),
                               (f"constant{index}", in_constant)]:
            print(f'If ({form}) != {expected} Then Print("{form} is not {expected}: {literal}")')
    print('Print("checked")\nEndFunc')


main(int(sys.argv[1]), int(sys.argv[2]))
