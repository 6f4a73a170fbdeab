"""Checks the relative links of Markdown pages: each names an existing file, and an #anchor a heading of it.

Usage: python3 scripts/lib/doc_links.py PAGE.md...   (exit status 1 on a broken link, with one line each)
"""
import os
import re
import sys

README_MOST_LINES = 120

LINK = re.compile(r"(?<!\!)\[(?:[^\]\[]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
FENCE = re.compile(r"^\s*(```|~~~)")


def text_outside_code(lines):
    """The lines outside fenced blocks, with inline code spans blanked (a link inside code is no link)."""
    fenced = False
    for number, line in enumerate(lines, 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if fenced or line.startswith("    "):
            continue
        yield number, re.sub(r"`[^`]*`", "``", line)


def slug(heading):
    """A heading's anchor as the repository's web view makes it: lower case, punctuation dropped, spaces to dashes."""
    text = re.sub(r"`([^`]*)`", r"\1", heading.strip())
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = text.lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path, cache={}):
    if path not in cache:
        found = set()
        seen = {}
        with open(path, encoding="utf-8") as page:
            for _, line in text_outside_code(page.read().split("\n")):
                m = re.match(r"^(#{1,6})\s+(.*?)\s*#*\s*$", line)
                if not m:
                    continue
                base = slug(m.group(2))
                n = seen.get(base, 0)
                seen[base] = n + 1
                found.add(base if n == 0 else f"{base}-{n}")
        cache[path] = found
    return cache[path]


def check(page):
    problems = []
    with open(page, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, line in text_outside_code(lines):
        for m in LINK.finditer(line):
            target = m.group(1)
            if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
                continue  # a web address or mail link: not checked here
            path, _, anchor = target.partition("#")
            where = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            if not os.path.exists(where):
                problems.append(f"{page}:{number}: {target}: no file {where}")
                continue
            if anchor:
                if not where.endswith(".md") or os.path.isdir(where):
                    problems.append(f"{page}:{number}: {target}: an anchor into a file that is no Markdown page")
                elif anchor not in anchors(where):
                    problems.append(f"{page}:{number}: {target}: {where} has no heading #{anchor}")
    if os.path.basename(page) == "README.md" and os.path.dirname(page) == "" and len(lines) > README_MOST_LINES:
        problems.append(f"{page}: {len(lines)} lines; keep it to {README_MOST_LINES} and move the rest into docs/")
    return problems


def main(pages):
    problems = []
    for page in pages:
        if not os.path.exists(page):
            problems.append(f"{page}: missing")
            continue
        problems += check(page)
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"doc links: {len(problems)} broken", file=sys.stderr)
        return 1
    print(f"doc links: {len(pages)} pages, every relative link leads to its file and heading")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
