"""Checks that the README's headless transcript is what `scripts/run` printed:
its lines, in order, at the end of the run's output. The README's path
(/path/to/...) stands for any folder and its version line for the driver's.
Usage: transcript_check.py README OUTPUT. Prints the first line that differs
and fails if any does.
"""

import re
import sys


def transcript(readme):
    """The indented block that starts with the headless run's first line."""
    blocks = re.findall(r"((?:^    \S.*\n)+)", readme, re.MULTILINE)
    for block in blocks:
        lines = [line[4:] for line in block.splitlines()]
        if lines[0].startswith("No display: running"):
            return lines
    sys.exit("transcript_check: the README shows no headless run")


def pattern(line):
    # A GL version line is the driver's own: any other driver prints another.
    if re.match(r"\d+\.\d+ ", line):
        return r"\d+\.\d+.*"
    return re.escape(line).replace(re.escape("/path/to/"), "/.*")


def main():
    with open(sys.argv[1]) as f:
        expected = transcript(f.read())
    with open(sys.argv[2], errors="replace") as f:
        printed = f.read().splitlines()[-len(expected):]
    if len(printed) < len(expected):
        sys.exit(f"transcript_check: the run printed {len(printed)} lines, "
                 f"the README shows {len(expected)}")
    for want, got in zip(expected, printed):
        if not re.fullmatch(pattern(want), got):
            sys.exit(f"transcript_check: the README shows\n  {want}\nthe run printed\n  {got}")
    print(f"the README's {len(expected)} transcript lines are what the run printed")


main()
