#!/usr/bin/env python3
"""The documentation's examples and links, checked.

    check_docs.py links ROOT
    check_docs.py examples ROOT OCTAVE_CLI MODULE_DIR

links: every relative link and image of README.md, doc/*.md and
bench/README.md must name a file or folder that exists; a link with
#anchor must name a heading of its Markdown file, by GitHub's rule
(lower case, punctuation dropped, spaces to hyphens, -1, -2, ... for
repeats). Links with a scheme (https:, mailto:) are not followed.

examples: every block fenced as ```octave in README.md and doc/*.md runs
in octave-cli with MODULE_DIR (the built pottsAnneal.oct, the .mex and the
help file) and ROOT/matlab on the path; the blocks of one page run in
order in one session, in a scratch folder, so that a block may use what
an earlier one of its page made. Blocks fenced otherwise (shell commands,
```matlab, output) are not run. Each failing block is named by page and
line, with Octave's message.

Exits with 1 on any failure.
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})\s*([^`\s]*)")
HEADING = re.compile(r"^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
CODE_SPAN = re.compile(r"(`+)(?:.+?)\1")


def pages(root, with_bench=False):
    found = [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "doc", "*.md")))
    if with_bench and os.path.exists(os.path.join(root, "bench", "README.md")):
        found.append(os.path.join(root, "bench", "README.md"))
    return found


def scan(path):
    """(prose lines as (number, text), blocks as (language, first line, text))."""
    prose, blocks, fence, lang, start, body = [], [], None, None, 0, []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            match = FENCE.match(line)
            if fence is None and match:
                fence, lang, start, body = match.group(1), match.group(2).lower(), number, []
            elif fence is not None and line.strip().startswith(fence[0] * len(fence)) and \
                    line.strip().strip(fence[0]) == "":
                blocks.append((lang, start, "".join(body)))
                fence = None
            elif fence is not None:
                body.append(line)
            else:
                prose.append((number, line))
    if fence is not None:
        raise SystemExit(f"{path}:{start}: a fenced block that never ends")
    return prose, blocks


def slug(heading):
    text = CODE_SPAN.sub(lambda m: m.group(0).strip("`"), heading)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)        # links: their text
    text = re.sub(r"<[^>]+>", "", text).lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path, cache={}):
    if path not in cache:
        seen, found = {}, set()
        for _, line in scan(path)[0]:
            match = HEADING.match(line)
            if match:
                base = slug(match.group(2))
                count = seen.get(base, 0)
                seen[base] = count + 1
                found.add(base if count == 0 else f"{base}-{count}")
        cache[path] = found
    return cache[path]


def check_links(root):
    failures = 0
    for page in pages(root, with_bench=True):
        for number, line in scan(page)[0]:
            for target in LINK.findall(CODE_SPAN.sub("", line)):
                if re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:", target):
                    continue
                file_part, _, anchor = target.partition("#")
                resolved = os.path.normpath(os.path.join(os.path.dirname(page), file_part)) if file_part else page
                problem = None
                if not os.path.exists(resolved):
                    problem = "no such file"
                elif anchor:
                    if not resolved.endswith(".md"):
                        problem = "an anchor into a file that is not Markdown"
                    elif anchor not in anchors(resolved):
                        problem = f"no heading with the anchor #{anchor} in {os.path.relpath(resolved, root)}"
                if problem:
                    print(f"{os.path.relpath(page, root)}:{number}: link {target}: {problem}")
                    failures += 1
    return failures


def octave_string(text):
    """text as an Octave expression (a char row), newlines included."""
    parts = ["'" + line.replace("'", "''") + "'" for line in text.split("\n")]
    return "[" + ", char(10), ".join(parts) + "]"


def check_examples(root, octave, module_dir):
    failures, ran = 0, 0
    for page in pages(root):
        blocks = [(start, text) for lang, start, text in scan(page)[1] if lang == "octave"]
        if not blocks:
            continue
        name = os.path.relpath(page, root)
        with tempfile.TemporaryDirectory(prefix="doc-examples-") as scratch:
            driver = [
                f"addpath('{os.path.join(root, 'matlab')}'); addpath('{module_dir}');",
                f"cd('{scratch}');",
                "doc_failures__ = 0;",
            ]
            for index, (start, text) in enumerate(blocks):
                block_file = os.path.join(scratch, f"doc_block_{index}.m")
                with open(block_file, "w", encoding="utf-8") as f:
                    f.write(text)
                driver += [
                    f"fprintf('--- {name}:{start}\\n');",
                    "try",
                    f"  source('{block_file}');",
                    "catch doc_err__",
                    "  doc_line__ = 0;",
                    "  for doc_k__ = 1:numel(doc_err__.stack)",
                    f"    if ~isempty(strfind(doc_err__.stack(doc_k__).file, 'doc_block_{index}.m'))",
                    "      doc_line__ = doc_err__.stack(doc_k__).line; break;",
                    "    end",
                    "  end",
                    f"  if doc_line__ > 0, doc_at__ = sprintf(' (line %d)', {start} + doc_line__);"
                    " else, doc_at__ = ''; end",
                    f"  fprintf(2, 'FAILED: {name}:{start}: the block%s: %s\\n', doc_at__, doc_err__.message);",
                    "  doc_failures__ = doc_failures__ + 1;",
                    "end",
                ]
            driver.append("exit(double(doc_failures__ > 0));")
            script = os.path.join(scratch, "doc_driver__.m")
            with open(script, "w", encoding="utf-8") as f:
                f.write("\n".join(driver) + "\n")
            result = subprocess.run([octave, "-qf", "--no-history", "--no-window-system", script],
                                    cwd=scratch, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            sys.stdout.write(result.stdout)
            bad = result.stdout.count("FAILED: ")
            if result.returncode != 0 and bad == 0:
                print(f"FAILED: {name}: octave-cli exited with {result.returncode}")
                bad = 1
            failures += bad
            ran += len(blocks)
            print(f"{name}: {len(blocks)} blocks, {bad} failed")
    if ran == 0:
        print("no ```octave block found")
        return 1
    return failures


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "links":
        failures = check_links(os.path.abspath(sys.argv[2]))
        print(f"links: {failures} broken")
    elif len(sys.argv) == 5 and sys.argv[1] == "examples":
        failures = check_examples(os.path.abspath(sys.argv[2]), sys.argv[3], os.path.abspath(sys.argv[4]))
    else:
        sys.exit(__doc__)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
