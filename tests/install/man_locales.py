#!/usr/bin/python3
"""A man page reads the same under the C locale as under ru_RU.UTF-8: man
renders it with no warning in both, and every line with Russian text under
ru_RU.UTF-8 is there under C, spelt in Latin letters by the page's own
fallback table (the only way an ASCII terminal can show it).
Usage: man_locales.py PAGE_SOURCE RENDERED_PAGE"""
import os
import re
import subprocess
import sys

source, page = sys.argv[1], sys.argv[2]
# The page's ".fchar \[uXXXX] TEXT" lines: what the ASCII device prints.
table = {}
for line in open(source, encoding="utf-8"):
    m = re.match(r"\.fchar \\\[u([0-9A-F]{4})\] (\S+)$", line.rstrip("\n"))
    if m:
        table[chr(int(m.group(1), 16))] = m.group(2).replace("\\(aq", "'").replace("\\(dq", '"')
# What groff's UTF-8 device prints where the ASCII one prints plain ASCII.
table.update({"\u2212": "-", "\u2010": "-", "\u2013": "-", "\u2014": "--", "\u201c": '"',
              "\u201d": '"', "\u2018": "`", "\u2019": "'", "\u00a0": " ", "\u00b0": "<degree>"})


def render(locale):
    env = dict(os.environ, LC_ALL=locale, MANWIDTH="80",
               MANROFFOPT="-rHY=0")  # no hyphenation, which differs by language
    run = subprocess.run(["man", "--warnings", "-l", page], env=env, capture_output=True)
    if run.returncode != 0 or run.stderr:
        sys.exit(f"FAIL: man under {locale}: exit {run.returncode}: {run.stderr.decode(errors='replace')}")
    return run.stdout.decode("utf-8")


def words(text):
    return " ".join(re.sub(r".\x08", "", text).split())


ascii_text = words(render("C"))
russian = render("ru_RU.UTF-8")
lines = [line for line in russian.splitlines() if re.search("[\u0400-\u04ff]", line)]
if not lines:
    sys.exit(f"FAIL: {page} has no Russian line under ru_RU.UTF-8")
if not ascii_text.isascii():
    sys.exit(f"FAIL: {page} under C is not plain ASCII")
for line in lines:
    want = words("".join(table.get(c, c) for c in line))
    if want not in ascii_text:
        sys.exit(f"FAIL: {page}: under C the line\n  {line.strip()}\nis not there as\n  {want}")
print(f"{os.path.basename(page)}: {len(lines)} Russian lines read the same under C")
