#!/usr/bin/env python3
"""Fails when a layer includes one it does not use, or a system library outside platform/."""
import re
import sys
from pathlib import Path

SOURCE = Path(__file__).resolve().parent.parent / "src"
LAYER = re.compile(r"^pimora_layer\((\S+?)(?: USES (.*?))?(?: (?:PACKAGES|HEADERS) .*)?\)$", re.M)
INCLUDE = re.compile(r'^\s*#\s*include\s*(["<])(.+?)[">]', re.M)
PORTABLE = re.compile(r"[a-z_]+$|hwy/|pimora/")


def read_layers():
    """Maps each layer to every layer it may include."""
    reach = {}
    for name, uses in LAYER.findall((SOURCE / "CMakeLists.txt").read_text()):
        reach[name] = {name}.union(*(reach[used] for used in uses.split()))
    return reach


def find_faults(reach):
    def layer_of(path):
        return next((name for name in reach if path.startswith(name + "/")), None)

    for file in sorted([*SOURCE.rglob("*.cpp"), *SOURCE.rglob("*.h")]):
        path = file.relative_to(SOURCE).as_posix()
        layer = layer_of(path)
        if layer is None:
            yield f"src/{path}: belongs to no layer"
            continue
        for bracket, included in INCLUDE.findall(file.read_text(encoding="utf-8")):
            if PORTABLE.match(included):
                continue
            allowed = layer == "platform" if bracket == "<" else layer_of(included) in reach[layer]
            if not allowed:
                yield f"src/{path}: {layer} may not include {included}"


if __name__ == "__main__":
    faults = list(find_faults(read_layers()))
    sys.exit("\n".join(faults) if faults else 0)
