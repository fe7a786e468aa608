#!/usr/bin/env python3
"""Fails when a file under src/ includes a header of a layer above its own.

Imports run one way, from the top of LAYERS down; folders on one line are beside each other and may include one
another. kit/ knows nothing of the product, so it includes only kit/.

    python3 scripts/check_layers.py [source folder, default src/]
"""
import pathlib
import re
import sys

# Top first.
LAYERS = [
    ["app"],
    ["features"],
    ["shared"],
    ["services"],
    ["data"],
    ["core", "l10n"],
    ["domain"],
    ["kit"],
]
# Files directly under src/ (main.cpp, the build settings) start the application: the top layer.
TOP_LEVEL = "app"
# Headers that CMake writes into the build folder, by the layer they belong to.
GENERATED = {"build_config.h": "app", "kit/media/media_module_location.h": "kit"}

RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def layer_of(path: pathlib.PurePosixPath) -> str:
    return path.parts[0] if len(path.parts) > 1 else TOP_LEVEL


def may_include(own: str, other: str) -> bool:
    if own == "kit":
        return other == "kit"
    return RANK[other] >= RANK[own]


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src")
    faults = []
    for file in sorted(src.rglob("*")):
        if file.suffix not in {".h", ".cpp", ".in"} or not file.is_file():
            continue
        own_path = pathlib.PurePosixPath(file.relative_to(src).as_posix())
        own = layer_of(own_path)
        if own not in RANK:
            faults.append(f"{own_path}: folder {own}/ has no place in the layer order of {__file__}")
            continue
        text = file.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            name = match.group(1)
            beside = file.parent / name
            if beside.is_file():
                included = pathlib.PurePosixPath(beside.resolve().relative_to(src.resolve()).as_posix())
                other = layer_of(included)
            elif (src / name).is_file():
                included = pathlib.PurePosixPath(name)
                other = layer_of(included)
            elif name in GENERATED:
                included, other = name, GENERATED[name]
            else:
                continue  # not a header of src/ (a system or library header written with quotes)
            if other not in RANK:
                continue
            if not may_include(own, other):
                line = text.count("\n", 0, match.start()) + 1
                faults.append(f"{own_path}:{line}: {own}/ includes {included} from {other}/, a layer above it")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check_layers: {len(faults)} include(s) against the layer order "
              + " -> ".join("/".join(folders) for folders in LAYERS), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
