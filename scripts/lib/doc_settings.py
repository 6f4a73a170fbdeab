"""Checks that a Markdown table lists every setting of the server with its default.

Usage: python3 scripts/lib/doc_settings.py server/Settings.h docs/operating.md
Each `std::int64_t name = EXPR;` or `double name = EXPR;` member of the Settings struct must have a row
`| `name` | DEFAULT | ... |` whose default is the same number; a row for a setting that no longer exists fails too.
"""
import ast
import operator
import re
import sys

MEMBER = re.compile(r"^\s*(?:std::int64_t|double)\s+(\w+)\s*=\s*([^;]+);")
ROW = re.compile(r"^\|\s*`(\w+)`\s*\|\s*([^|]+?)\s*\|")
OPERATORS = {ast.Mult: operator.mul, ast.Add: operator.add, ast.Sub: operator.sub, ast.LShift: operator.lshift}


def value(expression):
    """The value of a default written as C++ arithmetic on literals (`3 * 24 * 3600`, `2 << 20`, `0.05`)."""
    def walk(node):
        if isinstance(node, ast.Expression):
            return walk(node.body)
        if isinstance(node, ast.Constant) and isinstance(node.value, (int, float)):
            return node.value
        if isinstance(node, ast.BinOp) and type(node.op) in OPERATORS:
            return OPERATORS[type(node.op)](walk(node.left), walk(node.right))
        raise ValueError(expression)
    return walk(ast.parse(expression.replace("'", "").strip(), mode="eval"))


def main(header, page):
    settings = {}
    inside = False
    for line in open(header, encoding="utf-8"):
        if line.startswith("struct Settings"):
            inside = True
        elif inside and line.startswith("};"):
            break
        elif inside and (m := MEMBER.match(line.split("//")[0])):
            settings[m.group(1)] = value(m.group(2))
    documented = {}
    for line in open(page, encoding="utf-8"):
        if m := ROW.match(line):
            documented[m.group(1)] = m.group(2).replace(",", "")
    problems = []
    for name, default in settings.items():
        if name not in documented:
            problems.append(f"{page}: setting {name} (default {default:g}) is missing from the settings table")
            continue
        try:
            shown = float(documented[name])
        except ValueError:
            problems.append(f"{page}: setting {name}: default '{documented[name]}' is no number")
            continue
        if shown != float(default):
            problems.append(f"{page}: setting {name}: the table says {documented[name]}, {header} says {default:g}")
    names = set(settings)
    in_table = False
    for line in open(page, encoding="utf-8"):
        if line.startswith("| Setting |"):
            in_table = True
        elif in_table and not line.startswith("|"):
            in_table = False
        elif in_table and (m := ROW.match(line)) and m.group(1) not in names:
            problems.append(f"{page}: the settings table lists {m.group(1)}, which {header} does not have")
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        return 1
    print(f"doc settings: the {len(settings)} settings of {header} are in {page} with their defaults")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
