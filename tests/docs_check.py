"""Checks that what the README, CONTRIBUTING and docs/ name still exists:
files and folders of the tree, the targets of their links, the presets, the
options of the scripts they show, the build options and the single tests.
Usage: docs_check.py SOURCE_DIR. Prints every stale name and fails if any.
"""

import glob
import json
import os
import re
import sys

root = sys.argv[1]
docs = ["README.md", "CONTRIBUTING.md"] + sorted(
    os.path.relpath(p, root) for p in glob.glob(os.path.join(root, "docs", "*.md")))
# What a path in the docs may start with to be one of the tree's; anything
# under build*/ or PREFIX/ is made by a build or an install.
tree_tops = {entry for entry in os.listdir(root) if not entry.startswith("build")} - {".git"}


def presets():
    with open(os.path.join(root, "CMakePresets.json")) as f:
        data = json.load(f)
    return {p["name"] for kind, entries in data.items() if kind.endswith("Presets")
            for p in entries}


def sources(pattern):
    """The text of the tree's files matching pattern, build folders left out
    (a build running beside this check makes and removes files there)."""
    text = ""
    for path in glob.glob(os.path.join(root, pattern), recursive=True):
        if os.path.relpath(path, root).split(os.sep)[0] not in tree_tops:
            continue
        with open(path, errors="replace") as f:
            text += f.read()
    return text


def stale_names(doc, text):
    known_presets = presets()
    test_sources = sources("tests/**/*.cpp")
    cmake_sources = sources("**/CMakeLists.txt") + sources("cmake/*.cmake")
    # Inline code, and each line of an indented block (a command to type).
    blocks = re.findall(r"^    (\S.*)$", text, re.MULTILINE)
    for code in re.findall(r"`([^`\n]+)`", text) + blocks:
        words = code.split()
        first = words[0].rstrip(",;")
        if "/" in first and first.split("/")[0] in tree_tops:
            if not glob.glob(os.path.join(root, first)):
                yield f"no such path: {first}"
            elif first.startswith("scripts/") and os.path.isfile(os.path.join(root, first)):
                with open(os.path.join(root, first), errors="replace") as f:
                    script = f.read()
                for option in words[1:]:
                    if option.startswith("--") and option not in script:
                        yield f"{first} has no option {option}"
        for i, word in enumerate(words[:-1]):
            if word == "--preset" and words[i + 1] not in known_presets:
                yield f"no such preset: {words[i + 1]}"
        for option in re.findall(r"\bVANTOREL_[A-Z_]+\b", code):
            if option.startswith("VANTOREL_BUILD") or option == "VANTOREL_INSTALL":
                if option not in cmake_sources:
                    yield f"no such build option: {option}"
        for suite, case in re.findall(r"\b([A-Z]\w+Test)\.(\w+)\b", code):
            if not re.search(rf"TEST(_F|_P)?\(\s*{suite}\s*,\s*{case}\s*\)", test_sources):
                yield f"no such test: {suite}.{case}"
    for target in re.findall(r"\]\(([^)\s#]+)", text):
        if re.match(r"[a-z]+:", target):
            continue
        if not os.path.exists(os.path.join(root, os.path.dirname(doc), target)):
            yield f"link to a missing file: {target}"


failures = 0
for doc in docs:
    with open(os.path.join(root, doc)) as f:
        text = f.read()
    for problem in stale_names(doc, text):
        print(f"{doc}: {problem}")
        failures += 1
sys.exit(1 if failures else 0)
