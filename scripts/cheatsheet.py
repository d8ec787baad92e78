#!/usr/bin/env python3
"""Makes docs/cheatsheet.md: every public class, function and handler of
Kitewire, one line each, grouped by subsystem.

    python3 scripts/cheatsheet.py            # prints it
    python3 scripts/cheatsheet.py --write    # writes docs/cheatsheet.md
    python3 scripts/cheatsheet.py --check    # fails when docs/cheatsheet.md is out of date
    ... --headers PREFIX/include/kitewire    # from an installed tree instead

The headers are kitewire.h and every header it includes, directly or not, from
the folder given (the repository, or an install's include/kitewire, which
holds the same files): the installed headers are the public API. Each header
gives its top comment's first sentence; each declaration its signature
(default arguments kept, bodies, KW_API and deleted members left out) and the
first sentence of the comment right above it. Virtual members are the
application's handlers. Only the standard library is used: the parser knows
the shape of our own headers (declarations at file level or in a class, no
macros but KW_API), not C++ at large.
"""

import argparse
import difflib
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CHEATSHEET = os.path.join(ROOT, "docs", "cheatsheet.md")
COMMAND = "python3 scripts/cheatsheet.py --write"

# Subsystems in the order the layers stack up; other folders follow by name.
SUBSYSTEMS = [
    ("runtime", "Application and window"),
    ("graphics", "Graphics"),
    ("sound", "Sound"),
    ("video", "Video"),
    ("capture", "Capture"),
    ("communication", "Communication"),
    ("utils", "Utilities"),
]


def public_headers(folder):
    """kitewire.h and what it includes within folder, each header before its includes."""
    order = []

    def visit(relative):
        if relative in order:
            return
        order.append(relative)
        with open(os.path.join(folder, relative), encoding="utf-8") as f:
            for match in re.finditer(r'^\s*#\s*include\s+"([^"]+)"', f.read(), re.M):
                if os.path.isfile(os.path.join(folder, match.group(1))):
                    visit(match.group(1))

    visit("kitewire.h")
    return order


def lex(text):
    """Comments and code of a header, preprocessor lines dropped: a list of
    (kind, text, blank_line_before) with kind "comment" (one per line),
    "trailing" (a comment after code on its line) or "code" (one character
    at a time, strings kept whole)."""
    items = []
    i, n = 0, len(text)
    blank = False
    line_start = True
    code_on_line = False
    while i < n:
        c = text[i]
        if line_start:
            end = text.find("\n", i)
            end = n if end < 0 else end
            line = text[i:end]
            if not line.strip():
                blank = True
                i = end + 1
                continue
            if line.lstrip().startswith("#"):
                while line.rstrip().endswith("\\") and end < n:
                    nxt = text.find("\n", end + 1)
                    end = n if nxt < 0 else nxt
                    line = text[i:end]
                i = end + 1
                continue
            line_start = False
            code_on_line = False
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            kind = "trailing" if code_on_line else "comment"
            items.append((kind, text[i + 2:end].strip(), blank))
            blank = False
            i = end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end
            for line in text[i + 2:end].splitlines():
                items.append(("comment", line.strip(" *"), blank))
                blank = False
            i = end + 2
            continue
        if c == "\n":
            line_start = True
            i += 1
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            items.append(("code", text[i:j + 1], blank))
            blank = False
            code_on_line = True
            i = j + 1
            continue
        if not c.isspace():
            items.append(("code", c, blank))
            blank = False
            code_on_line = True
        else:
            items.append(("code", " ", False))
        i += 1
    return items


def statements(items):
    """Splits lexed items into statements at one level: a list of
    (comment_lines, text, body_items_or_None). A comment belongs to the next
    statement when no blank line comes between them."""
    result = []
    comment, text = [], ""
    i = 0
    while i < len(items):
        kind, value, blank = items[i]
        if kind == "trailing":
            # After a statement on its line: that statement's, unless it has one.
            if not text.strip() and result and not result[-1][0]:
                result[-1] = ([value],) + result[-1][1:]
            i += 1
            continue
        if kind == "comment":
            if blank or (text.strip() and not comment):
                comment = []
            if not text.strip():
                comment.append(value)
            i += 1
            continue
        if blank and not text.strip():
            comment = []
        if value == "{":
            depth, j = 1, i + 1
            while j < len(items) and depth:
                if items[j][0] == "code" and items[j][1] in "{}":
                    depth += 1 if items[j][1] == "{" else -1
                j += 1
            body = items[i + 1:j - 1]
            # A class or an enum ends with ';', a function's body with '}'.
            k = j
            while k < len(items) and items[k][0] == "code" and items[k][1] == " ":
                k += 1
            if k < len(items) and items[k][1] == ";":
                j = k + 1
            result.append((comment, text, body))
            comment, text = [], ""
            i = j
            continue
        if value == ";":
            result.append((comment, text, None))
            comment, text = [], ""
            i += 1
            continue
        if value == ":" and re.fullmatch(r"\s*(public|private|protected)\s*", text):
            result.append(([], text.strip() + ":", None))
            comment, text = [], ""
            i += 1
            continue
        text += value
        i += 1
    return result


def squash(text):
    text = re.sub(r"\bKW_API\b", "", text)
    text = re.sub(r"\s+", " ", text).strip()
    text = re.sub(r"\( ", "(", text)
    text = re.sub(r" \)", ")", text)
    text = re.sub(r" ,", ",", text)
    return text


def first_sentence(lines):
    """The first sentence of a comment, when it is prose (not a code example)."""
    prose = []
    for line in lines:
        if not line or line.startswith("  "):
            break
        prose.append(line)
    text = " ".join(prose).strip()
    match = re.match(r"(.+?[.!?])(\s|$)", text)
    return match.group(1) if match else text


def describe(signature, comment):
    sentence = first_sentence(comment)
    return f"- `{signature}`" + (f": {sentence}" if sentence else "")


def class_lines(comment, text, body):
    """One line for the class, then one per public member function."""
    head = squash(text)
    match = re.match(r"(class|struct|union)\s+(\w+)\s*(?::\s*(.*))?$", head)
    if not match:
        return []
    kind, name, bases = match.groups()
    access = "public" if kind != "class" else "private"
    fields, lines = [], []
    for member_comment, member, member_body in statements(body):
        member = squash(member)
        if member in ("public:", "private:", "protected:"):
            access = member[:-1]
            continue
        if access != "public" or not member or member.startswith(("friend ", "using ")):
            continue
        if "(" not in member:
            if member_body is None:
                field = re.sub(r"\s*=.*$", "", member)
                fields.append(re.split(r"[\s*&]+", field)[-1].split("[")[0])
            continue
        if re.search(r"=\s*delete$", member) or re.match(r"(virtual\s+)?~", member):
            continue
        handler = member.startswith("virtual ")
        member = re.sub(r"^virtual\s+", "", member)
        member = re.sub(r"\s+(override|final)\b", "", member)
        member = re.sub(r"\s*=\s*default$", "", member)
        # Qualify the name: the part before the parameter list's '('.
        paren = member.index("(")
        words = member[:paren]
        cut = max(words.rfind(" "), words.rfind("*"), words.rfind("&")) + 1
        if words[cut:].startswith("operator") and " " in words[:cut].strip():
            cut = words.rfind(" ", 0, words.rfind("operator")) + 1
        member = member[:cut] + name + "::" + member[cut:]
        prefix = "handler " if handler else ""
        lines.append(describe(member, member_comment).replace("- `", f"- {prefix}`", 1))
    summary = f"- {kind} `{name}" + (f" : {bases}`" if bases else "`")
    sentence = first_sentence(comment)
    if sentence:
        summary += f": {sentence}"
    if fields:
        summary += (" Fields: " if sentence else ": fields ") + ", ".join(f"`{f}`" for f in fields) + "."
    return [summary] + lines


def header_lines(text):
    """The declarations of one header, one line each."""
    lines = []
    for comment, statement, body in statements(lex(text)):
        head = squash(statement)
        if not head or head.startswith(("namespace", "static_assert", "#")):
            continue
        if re.match(r"(class|struct|union)\s+\w+$", head) and body is None:
            continue  # forward declaration
        if re.match(r"(class|struct|union)\b", head) and body is not None:
            lines += class_lines(comment, statement, body)
        elif re.match(r"enum\b", head) and body is not None:
            names = [squash(re.sub(r"=.*", "", part)) for part in
                     "".join(v for k, v, _ in body if k == "code").split(",")]
            values = ", ".join(f"`{v}`" for v in names if v)
            name = re.sub(r"\s*:.*$", "", head)
            lines.append(f"- `{name}`: {values}")
        elif body is not None or "(" in head:
            signature = re.sub(r"^(inline|static)\s+", "", head)
            if body is not None and "(" not in head:  # a variable with braces
                signature += " {...}"
            lines.append(describe(signature, comment))
        else:
            lines.append(describe(head, comment))
    return lines


def banner(text):
    comment = []
    for kind, value, _ in lex(text):
        if kind != "comment":
            break
        comment.append(value)
    return first_sentence(comment)


def cheatsheet(folder):
    groups = {}
    for relative in public_headers(folder):
        with open(os.path.join(folder, relative), encoding="utf-8") as f:
            text = f.read()
        lines = header_lines(text)
        if not lines:
            continue
        subsystem = relative.split("/")[0] if "/" in relative else ""
        groups.setdefault(subsystem, []).append((relative, banner(text), lines))
    known = [name for name, _ in SUBSYSTEMS]
    titles = dict(SUBSYSTEMS)
    out = [
        "# Kitewire cheatsheet",
        "",
        "Every public class, function and handler, one line each, grouped by subsystem:",
        "what the installed headers declare (`kitewire.h` includes them all).",
        "Handlers are the members an application overrides. Made from the headers",
        f"by `{COMMAND}`: do not edit it by hand.",
    ]
    for subsystem in known + sorted(g for g in groups if g not in known):
        if subsystem not in groups:
            continue
        out += ["", f"## {titles.get(subsystem, subsystem.capitalize() or 'Kitewire')}"]
        for relative, about, lines in groups[subsystem]:
            out += ["", f"### `{relative}`" + (f": {about}" if about else ""), ""]
            out += lines
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--headers", default=ROOT,
                        help="folder with kitewire.h and its headers (default: the repository)")
    action = parser.add_mutually_exclusive_group()
    action.add_argument("--write", action="store_true", help="write docs/cheatsheet.md")
    action.add_argument("--check", action="store_true", help="compare with docs/cheatsheet.md")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.headers, "kitewire.h")):
        print(f"cheatsheet: no kitewire.h in {args.headers}", file=sys.stderr)
        return 2
    made = cheatsheet(args.headers)
    if args.write:
        os.makedirs(os.path.dirname(CHEATSHEET), exist_ok=True)
        with open(CHEATSHEET, "w", encoding="utf-8") as f:
            f.write(made)
        return 0
    if args.check:
        try:
            with open(CHEATSHEET, encoding="utf-8") as f:
                kept = f.read()
        except OSError:
            kept = ""
        if kept == made:
            print(f"cheatsheet: docs/cheatsheet.md matches the headers in {args.headers}")
            return 0
        diff = difflib.unified_diff(kept.splitlines(), made.splitlines(),
                                    "docs/cheatsheet.md", "from the headers", lineterm="", n=0)
        print("\n".join(list(diff)[:40]))
        print(f"cheatsheet: docs/cheatsheet.md is out of date with the headers in {args.headers}: "
              f"run `{COMMAND}`")
        return 1
    sys.stdout.write(made)
    return 0


if __name__ == "__main__":
    sys.exit(main())
