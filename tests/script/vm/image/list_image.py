#!/usr/bin/env python3
"""Lists an execution image. It shares no code with the engine, and fails on any byte left over."""
import io
import struct
import sys

INTEGER_TAGS = {4: "int64", 10: "boolean", 11: "int8", 12: "uint8", 13: "int16", 14: "uint16",
                15: "int32", 16: "uint32"}


class Record(io.BytesIO):
    def fields(self, layout):
        return struct.unpack("<" + layout, self.read(struct.calcsize("<" + layout)))

    def word(self):
        return self.fields("i")[0]

    def text(self):
        return self.read(2 * self.word()).decode("utf-16-le")

    def many(self, item):
        return [item() for _ in range(self.word())]

    def offsets(self):
        return self.many(self.word)

    def references(self):
        return self.many(lambda: (self.text(), self.offsets()))

    def value(self):
        tag = self.word()
        if tag in INTEGER_TAGS:
            return f"{INTEGER_TAGS[tag]} {self.fields('q')[0]}"
        return {
            -1: lambda: "void",
            0: lambda: f"class {self.text()}",
            1: lambda: f"ref({self.value()})",
            2: lambda: f"array({', '.join(self.many(self.value))})",
            3: lambda: "hash",
            5: lambda: f"real {self.fields('d')[0]}",
            6: lambda: f"string {self.text()}",
            8: lambda: "function",
            17: lambda: f"{self.value()} {self.offsets()}({', '.join(self.many(self.value))})",
            18: lambda: f"hash<{self.value()}>",
        }[tag]()

    def type(self):
        return self.word(), self.value()

    def variable(self):
        return self.text(), self.value()

    def data_entry(self):
        name, count = self.text(), self.word()
        return name, self.value() if count < 0 else [self.variable() for _ in range(count)]

    def member_function(self):
        return (self.word(), self.text(), self.text(), self.type(), self.many(self.type),
                self.text(), self.fields("10i"))

    def classes(self):
        for _ in self.many(self.text):
            yield self.word(), self.text(), self.text(), self.many(lambda: (self.word(), self.text()))
            yield from self.many(lambda: (self.text(), self.fields("5i")))
            yield from self.many(lambda: (self.text(), self.type()))
            yield from self.many(self.member_function)
            assert self.word() == 0


CONTENTS = {
    "header  ": lambda r: [r.fields("3I")],
    "image   ": lambda r: [r.read().hex()],
    "classinf": Record.classes,
    "function": lambda r: [(r.offsets(), r.offsets(), r.word())],
    "funcinfo": lambda r: r.many(lambda: (r.fields("4i"), r.text())),
    "global  ": lambda r: r.many(r.variable),
    "data    ": lambda r: r.many(r.data_entry),
    "conststr": Record.references,
    "linkinf ": lambda r: [(r.offsets(), r.offsets(), r.references(), r.references())],
    "reffunc ": Record.references,
    "refclass": lambda r: [r.offsets()],
}


def main(path):
    with open(path, "rb") as source:
        file = Record(source.read())
    signature, file_id, _, description = file.fields("8sII48s")
    assert (signature, file_id) == (b"Dawko\x1a\0\0", 0xFFFFFFFF)
    assert description.startswith(b"Vendral Image file\0")
    for name, read_contents in CONTENTS.items():
        stored_name, length = file.fields("8sQ")
        assert stored_name.decode() == name
        record = Record(file.read(length))
        for line in read_contents(record):
            print(name, ascii(line))
        assert record.tell() == length
    assert not file.read()


if __name__ == "__main__":
    main(sys.argv[1])
