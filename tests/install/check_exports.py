#!/usr/bin/env python3
"""Checks that an installed Kitewire exports exactly its public API.

Usage: check_exports.py LIBRARY INCLUDE_DIR

Every symbol the shared library defines for others must name a function or
class declared in an installed header, and every function the installed
headers declare with KW_API (free or member, not defined inline) must be
defined by the library.
"""
import pathlib
import re
import subprocess
import sys

library, include_dir = sys.argv[1], pathlib.Path(sys.argv[2])

exported = subprocess.run(["nm", "-DC", "--defined-only", library], check=True,
                          capture_output=True, text=True).stdout.splitlines()
# The linker's own markers are not part of anybody's API.
linker_marks = {"_edata", "_end", "__bss_start", "_init", "_fini"}
names = set()
for line in exported:
    symbol = line.split(" ", 2)[2]
    if symbol in linker_marks:
        continue
    symbol = re.sub(r"^(typeinfo name for|typeinfo for|vtable for) ", "", symbol)
    symbol = re.sub(r"\[abi:\w+\]", "", symbol)
    names.add(symbol.split("(")[0])

# Declarations in the installed headers: KW_API free functions, and the
# members of KW_API classes, each taken with the class it belongs to.
declared = set()
required = set()
for header in include_dir.rglob("*.h"):
    text = re.sub(r"//[^\n]*", "", header.read_text())
    for match in re.finditer(r"KW_API\s+[\w:<>\*&\s]*?\b(kw\w+)\s*\(([^;{]*)\)\s*(;|\{)", text):
        declared.add(match.group(1))
        if match.group(3) == ";":
            required.add(match.group(1))
    for match in re.finditer(r"class\s+KW_API\s+(\w+)[^{]*\{(.*?)\n\};", text, re.S):
        cls, body = match.group(1), match.group(2)
        # Inline bodies define nothing the library must export.
        while re.search(r"\{[^{}]*\}", body):
            body = re.sub(r"\{[^{}]*\}", "@", body)
        declared.add(cls)
        for member in re.finditer(r"(operator\s*[^\s(]+|~?\b\w+)\s*\(([^;@()]*)\)\s*(const)?\s*(override)?\s*(=\s*\w+)?\s*(;|@)", body):
            name = member.group(1)
            if name in ("if", "for", "while", "return", "sizeof", "operator") or member.group(5):
                continue
            qualified = cls + "::" + re.sub(r"\s+", "", name)
            declared.add(qualified)
            if member.group(6) == ";":
                required.add(qualified)

# A standard template instantiated on one of Kitewire's types takes the
# type's visibility: a build that does not inline (Debug) exports such
# instantiations (std::vector<kwColor>'s copy helpers, for instance), weak and
# the same in every library that makes them. They name no API of ours.
standard = re.compile(r"(^|[\s*&])(std|__gnu_cxx)::")
undeclared = sorted(n for n in names if n not in declared and not standard.search(n))
missing = sorted(n for n in required if n not in names)
for n in undeclared:
    print(f"exported but not in an installed header: {n}")
for n in missing:
    print(f"declared in an installed header but not exported: {n}")
print(f"{len(names)} exported names, {len(required)} declared out-of-line")
sys.exit(1 if undeclared or missing else 0)
