#!/usr/bin/env python3
"""Checks that every relative link and picture in the README and in docs/ resolves: the
file is there, and a #fragment names a heading of that file as GitHub makes its anchors.

Usage: doc_links.py SOURCE_DIR"""
import pathlib
import re
import sys

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#{1,6} +(.+?) *$", re.M)
FENCE = re.compile(r"^```.*?^```", re.M | re.S)


def anchor(heading):
    """The anchor GitHub gives a heading: lower case, punctuation dropped, blanks as -."""
    text = re.sub(r"[`*_]", "", heading).strip().lower()
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def anchors(path):
    return {anchor(h) for h in HEADING.findall(FENCE.sub("", path.read_text()))}


def broken_links(doc):
    text = doc.read_text()
    for target in LINK.findall(text):
        if re.match(r"[a-z]+:", target):
            continue  # a web address: not checked here
        file_part, _, fragment = target.partition("#")
        path = (doc.parent / file_part).resolve() if file_part else doc
        if not path.exists():
            yield f"{doc}: {target}: no {path}"
        elif fragment and path.suffix == ".md" and fragment not in anchors(path):
            yield f"{doc}: {target}: no heading #{fragment} in {path.name}"


def main():
    root = pathlib.Path(sys.argv[1])
    docs = [root / "README.md", *sorted((root / "docs").glob("*.md"))]
    problems = [problem for doc in docs for problem in broken_links(doc)]
    for problem in problems:
        print(problem)
    print(f"{len(docs)} documents, {len(problems)} broken links")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
