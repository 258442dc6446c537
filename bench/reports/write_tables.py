#!/usr/bin/env python3
"""Writes measured tables into the documentation pages.

A page holds each table that a script measures between two marker lines,
alone on their lines (outside fenced code blocks):

    <!-- begin table: NAME -->
    ...
    <!-- end table: NAME -->

Markdown shows neither marker. The report scripts print their tables
between the same markers, so one run of a script is also the new text of
its tables:

    bash bench/reports/performance_report.sh | tee report.md
    python3 bench/reports/write_tables.py doc/*.md <report.md

replaces, for every table NAME in the report, the text between the markers
of NAME in the one page that holds them, and leaves the rest of every page
as it was. With --table NAME, stdin is the text of that one table (without
markers). --dry-run prints what would change and writes nothing.

Fails, and writes nothing, when a table of the report is in no page or in
more than one, when a page's markers of a name are not one begin line
followed by one end line, or when the report's markers are unbalanced.
"""
import argparse
import re
import sys

BEGIN = re.compile(r"^<!-- begin table: ([A-Za-z0-9_.-]+) -->$")
END = re.compile(r"^<!-- end table: ([A-Za-z0-9_.-]+) -->$")


def blocks(lines, source):
    """{name: (begin index, end index)} of the marked blocks in lines."""
    found, open_name, open_at, fence = {}, None, None, None
    for i, line in enumerate(lines):
        line = line.rstrip("\n")
        # Markers shown inside a fenced code block are an example, not a table.
        opening = re.match(r"^ {0,3}(`{3,}|~{3,})", line)
        if opening and (fence is None or opening.group(1).startswith(fence)):
            fence = opening.group(1) if fence is None else None
            continue
        if fence is not None:
            continue
        begin, end = BEGIN.match(line), END.match(line)
        if begin:
            if open_name is not None:
                raise ValueError(f"{source}:{i + 1}: table {begin.group(1)} begins inside table {open_name}")
            if begin.group(1) in found:
                raise ValueError(f"{source}:{i + 1}: table {begin.group(1)} is marked twice")
            open_name, open_at = begin.group(1), i
        elif end:
            if end.group(1) != open_name:
                raise ValueError(f"{source}:{i + 1}: end of table {end.group(1)} without its begin")
            found[open_name] = (open_at, i)
            open_name = None
    if open_name is not None:
        raise ValueError(f"{source}:{open_at + 1}: table {open_name} has no end marker")
    return found


def tables_of_report(text):
    lines = text.splitlines(keepends=True)
    return {name: "".join(lines[b + 1:e]) for name, (b, e) in blocks(lines, "<stdin>").items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("pages", nargs="+", help="the pages that may hold the tables")
    parser.add_argument("--table", help="stdin is this one table's text, without markers")
    parser.add_argument("--dry-run", action="store_true", help="say what would change, write nothing")
    args = parser.parse_args()

    text = sys.stdin.read()
    try:
        tables = {args.table: text} if args.table else tables_of_report(text)
        pages = {}
        for page in args.pages:
            with open(page, encoding="utf-8") as f:
                lines = f.readlines()
            pages[page] = (lines, blocks(lines, page))
    except (ValueError, OSError) as err:
        sys.exit(f"write_tables: {err}")
    if not tables:
        sys.exit("write_tables: the input holds no marked table")

    changes = {}
    for name, body in tables.items():
        holders = [page for page, (_, found) in pages.items() if name in found]
        if len(holders) != 1:
            where = "no page" if not holders else "more than one page: " + ", ".join(holders)
            sys.exit(f"write_tables: table {name} is in {where}")
        if body and not body.endswith("\n"):
            body += "\n"
        changes.setdefault(holders[0], []).append((name, body))

    for page, replacements in changes.items():
        lines, found = pages[page]
        # From the last block up, so that earlier indices stay valid.
        for name, body in sorted(replacements, key=lambda r: -found[r[0]][0]):
            begin, end = found[name]
            old = "".join(lines[begin + 1:end])
            state = "unchanged" if old == body else "rewritten"
            print(f"{page}: table {name} {state}", file=sys.stderr)
            lines[begin + 1:end] = body.splitlines(keepends=True)
        if not args.dry_run:
            with open(page, "w", encoding="utf-8") as f:
                f.writelines(lines)


if __name__ == "__main__":
    main()
