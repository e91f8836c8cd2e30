#!/usr/bin/env python3
"""Keeps the owners' documents true to the programs.

  check_docs.py messages --source DIR [--flash PROGRAM]
      every text the programs can show an owner (the update's message table,
      the step names, the notices and hints, the recovery line, the command
      line's own lines, the page's refusals) and every exit status is in
      docs/troubleshooting.md
  check_docs.py options --source DIR --flash PROGRAM
      every option `PROGRAM --help` lists is in the manual page and in
      docs/bench.md
  check_docs.py links --source DIR
      every link and picture between README.md, CONTRIBUTING.md and docs/*.md
      resolves: the file exists, and a #fragment names a heading there

The texts are read from the code (and --help from the program), so a text
added to the programs fails this check until the guide explains it.
"""

import argparse
import glob
import os
import re
import subprocess
import sys

# What the command line, the window and the page show, and where the code keeps it.
SOURCE_DIRS = ("app", "cli", "device", "monitor", "sim", "system", "ui", "update")
# C++ constants whose text an owner reads: notices and hints under the window's
# controls, on standard error and on the page, and the Device field's texts.
NOTICE_NAME = re.compile(r"^(?:[A-Z0-9_]*_(?:NOTICE|HINT|ADVICE)|UNKNOWN_DEVICE)$")
# A printf conversion, which the guide shows with an example value.
PRINTF = re.compile(r"%[-+ #0]*(?:\d+|\*)?(?:\.\d+)?(?:hh|h|ll|l|z|j|t)?[diouxXeEfFgGcsp]")


def c_unescape(text):
  return re.sub(r'\\(["\'\\?abfnrtv])',
                lambda m: {"n": "\n", "t": "\t", "a": "", "b": "", "f": "", "r": "", "v": ""}.get(m.group(1), m.group(1)),
                text)


def strip_comments(code):
  # Line comments outside string literals; block comments.
  code = re.sub(r"/\*.*?\*/", " ", code, flags=re.S)
  out = []
  for line in code.split("\n"):
    in_string, quote, i = False, "", 0
    while i < len(line):
      c = line[i]
      if in_string:
        if c == "\\":
          i += 1
        elif c == quote:
          in_string = False
      elif c in "\"'":
        in_string, quote = True, c
      elif line.startswith("//", i):
        line = line[:i]
        break
      i += 1
    out.append(line)
  return "\n".join(out)


STRING = re.compile(r'(?<![A-Za-z0-9_])"((?:[^"\\\n]|\\.)*)"')


def literals(code):
  """The string literals of C++ or JavaScript code, adjacent ones ("a" "b", 'a' + 'b') joined."""
  pieces = []
  token = re.compile(r'"((?:[^"\\\n]|\\.)*)"|\'((?:[^\'\\\n]|\\.)*)\'')
  last_end, current = None, None
  for m in token.finditer(code):
    text = c_unescape(m.group(1) if m.group(1) is not None else m.group(2))
    between = code[last_end:m.start()] if last_end is not None else None
    if current is not None and between is not None and re.fullmatch(r"\s*\+?\s*", between):
      current += text
    else:
      if current is not None:
        pieces.append(current)
      current = text
    last_end = m.end()
  if current is not None:
    pieces.append(current)
  return pieces


def read(path):
  with open(path, encoding="utf-8") as f:
    return f.read()


def sources(root, exts):
  files = []
  for d in SOURCE_DIRS:
    for ext in exts:
      files += glob.glob(os.path.join(root, d, "**", "*." + ext), recursive=True)
  return sorted(f for f in files if "/tests/" not in "/" + os.path.relpath(f, root).replace(os.sep, "/"))


def block_after(code, start_pattern):
  """The text from a match of start_pattern to its closing brace."""
  m = re.search(start_pattern, code)
  if not m:
    return None
  i = code.index("{", m.end() - 1) if "{" not in m.group(0) else m.end() - 1
  depth = 0
  for j in range(i, len(code)):
    if code[j] == "{":
      depth += 1
    elif code[j] == "}":
      depth -= 1
      if depth == 0:
        return code[i:j + 1]
  return None


def shown(text):
  """A shown text as the guide is to have it: one line's words, printf values as any value."""
  text = " ".join(text.split())
  return text


def texts_of(root):
  """(where, text) for every text an owner can be shown. Each text is one line."""
  found = []

  def add(where, text):
    for line in text.split("\n"):
      line = shown(line)
      if line:
        found.append((where, line))

  outcome = strip_comments(read(os.path.join(root, "update", "update_outcome.h")))
  table = block_after(outcome, r"STEP_MESSAGES\s*\[\]\s*=")
  if not table:
    sys.exit("check_docs: no STEP_MESSAGES table in update/update_outcome.h")
  for row in re.findall(r"\{\s*UpdateStep::\w+[^{}]*\}", table):
    for text in literals(row):
      add("the update's message table", text)

  outcome_cpp = strip_comments(read(os.path.join(root, "update", "update_outcome.cpp")))
  names = block_after(outcome_cpp, r"StepName\s*\(\s*UpdateStep\s+\w+\s*\)\s*\{")
  for text in re.findall(r'return\s+"([^"]+)"', names or ""):
    if text != "unknown":
      found.append(("a step's name (JSON, log, journal), as `code`", "`" + text + "`"))
  recovery = block_after(outcome_cpp, r"RecoveryText\s*\([^)]*\)\s*\{")
  for text in literals(recovery or ""):
    add("the recovery line", text)

  for path in sources(root, ("h", "cpp")):
    code = strip_comments(read(path))
    rel = os.path.relpath(path, root)
    for m in re.finditer(r"constexpr\s+(?:const\s+)?char\s*(?:const\s*)?\*?\s*(\w+)\s*(?:\[\])?\s*=\s*((?:\s*\"(?:[^\"\\\n]|\\.)*\")+)", code):
      if NOTICE_NAME.match(m.group(1)):
        for text in literals(m.group(2)):
          add(rel + ": " + m.group(1), text)

  # The command line's own lines: every literal of words it writes (JSON keys
  # and values are single words and stay out).
  for path in sorted(glob.glob(os.path.join(root, "cli", "*.cpp"))):
    code = strip_comments(read(path))
    code = re.sub(r'R"\((.*?)\)"', "", code, flags=re.S)  # --help: checked by the options
    rel = os.path.relpath(path, root)
    for text in literals(code):
      if " " in text.strip() and re.search(r"[a-z]{3}", text):
        text = text.strip(" \n\r,:'(\"")
        if text.count(")") > text.count("("):
          text = text[:-1] if text.endswith(")") else text
        add(rel, text.strip(" :'(\""))

  # The page's own sentences (its refusals, its notices): every literal of the
  # page's scripts that begins a sentence of four words or more.
  scripts = glob.glob(os.path.join(root, "web", "*.js")) + glob.glob(os.path.join(root, "web", "*.js.in"))
  scripts += glob.glob(os.path.join(root, "ui", "web", "*.js")) + glob.glob(os.path.join(root, "device", "*.js"))
  for path in sorted(scripts):
    for text in literals(strip_comments(read(path))):
      if re.match(r"^[A-Z][^\n]*\s\S+\s\S+\s\S+", text):
        add(os.path.relpath(path, root), text)
  return found


def pattern_of(text):
  parts = PRINTF.split(text.replace("%%", "\0"))
  return r".{1,40}?".join(re.escape(p.replace("\0", "%")) for p in parts)


def doc_words(path):
  text = read(path)
  text = text.replace("`", "").replace("**", "").replace("\\|", "|")
  return " ".join(text.split())


def help_of(flash):
  return subprocess.run([flash, "--help"], check=True, capture_output=True, text=True).stdout


def exit_codes(root, flash):
  """(where, code) from the program's enum and, when given, from --help's Exit status."""
  codes = []
  header = read(os.path.join(root, "cli", "flash_command.h"))
  enum = block_after(header, r"enum\s+FlashExit\b[^{]*\{")
  for name, value in re.findall(r"(EXIT_\w+)\s*=\s*(\d+)", enum or ""):
    codes.append(("cli/flash_command.h: " + name, int(value)))
  if not codes:
    sys.exit("check_docs: no FlashExit codes in cli/flash_command.h")
  if flash:
    usage = help_of(flash)
    section = usage.split("Exit status:", 1)
    if len(section) != 2:
      sys.exit("check_docs: --help has no 'Exit status:' section")
    for value in re.findall(r"^\s+(\d+)\s", section[1], flags=re.M):
      codes.append(("--help", int(value)))
  return codes


def outcome(problems, heading, fine):
  """A check's last word: each problem under its heading (status 1), or the one line saying all is well."""
  if problems:
    print(heading)
    print("\n".join(problems))
    return 1
  print(fine)
  return 0


def check_messages(root, flash):
  guide = os.path.join(root, "docs", "troubleshooting.md")
  words = doc_words(guide)
  code_words = " ".join(read(guide).split())
  missing = []
  texts = texts_of(root)
  for where, text in texts:
    if not re.search(pattern_of(text), code_words if text.startswith("`") else words):
      missing.append(f"  {where}: \"{text}\"")
  codes = exit_codes(root, flash)
  raw = read(guide)
  for where, code in codes:
    if not re.search(rf"^\|\s*{code}\s*\|", raw, flags=re.M):
      missing.append(f"  exit status {code} ({where}): no row '| {code} |' in a table")
  return outcome(missing, "docs/troubleshooting.md does not explain these texts of the programs:",
                 f"docs/troubleshooting.md explains all {len(texts)} texts and {len(set(c for _, c in codes))} exit codes")


def long_options(usage):
  return sorted(set(re.findall(r"^\s+(?:-\w, )?(--[a-z][a-z0-9-]*)", usage, flags=re.M)))


def man_words(path):
  text = read(path)
  text = re.sub(r"\\f[BIRP]|\\f\(..|\\&", "", text)
  return text.replace("\\-", "-")


def check_options(root, flash):
  options = long_options(help_of(flash))
  if len(options) < 2:
    sys.exit("check_docs: --help lists no options")
  places = {
      "resources/linux/man/wzk6804-flash.1": man_words(os.path.join(root, "resources", "linux", "man", "wzk6804-flash.1")),
      "docs/bench.md": read(os.path.join(root, "docs", "bench.md")),
  }
  missing = []
  for name, text in places.items():
    for option in options:
      if not re.search(re.escape(option) + r"(?![a-z0-9-])", text):
        missing.append(f"  {name}: {option}")
  return outcome(missing, "options of --help missing from the documents:",
                 f"the manual page and docs/bench.md name all {len(options)} options of --help")


def slug(heading):
  # As GitHub makes a heading's anchor.
  text = re.sub(r"[`*_\[\]]|<[^>]+>", "", heading.strip()).lower()
  text = re.sub(r"\]\([^)]*\)", "", text)
  text = re.sub(r"[^\w\- ]", "", text)
  return text.replace(" ", "-")


def anchors(path):
  found, seen = set(), {}
  in_code = False
  for line in read(path).split("\n"):
    if line.startswith("```"):
      in_code = not in_code
    if in_code:
      continue
    m = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
    if m:
      s = slug(m.group(1))
      n = seen.get(s, 0)
      seen[s] = n + 1
      found.add(s if n == 0 else f"{s}-{n}")
  return found


def check_links(root):
  docs = [os.path.join(root, "README.md"), os.path.join(root, "CONTRIBUTING.md")]
  docs += sorted(glob.glob(os.path.join(root, "docs", "**", "*.md"), recursive=True))
  docs = [d for d in docs if os.path.exists(d)]
  broken, count = [], 0
  link = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
  for doc in docs:
    text = read(doc)
    text = re.sub(r"^```.*?^```", "", text, flags=re.M | re.S)  # code is not linked
    text = re.sub(r"^ {4}.*$", "", text, flags=re.M)
    text = re.sub(r"`[^`\n]*`", "", text)
    for target in link.findall(text):
      if re.match(r"^[a-z]+:", target):  # https:, mailto:
        continue
      count += 1
      file, _, fragment = target.partition("#")
      dest = os.path.normpath(os.path.join(os.path.dirname(doc), file)) if file else doc
      where = os.path.relpath(doc, root)
      if not os.path.exists(dest):
        broken.append(f"  {where}: {target}: no such file")
      elif fragment and dest.endswith(".md") and fragment not in anchors(dest):
        broken.append(f"  {where}: {target}: no heading '#{fragment}' there")
  return outcome(broken, "links that do not resolve:",
                 f"all {count} links between {len(docs)} documents resolve")


def main():
  parser = argparse.ArgumentParser()
  parser.add_argument("check", choices=("messages", "options", "links"))
  parser.add_argument("--source", required=True)
  parser.add_argument("--flash")
  a = parser.parse_args()
  if a.check == "messages":
    return check_messages(a.source, a.flash)
  if a.check == "options":
    if not a.flash:
      sys.exit("check_docs: options needs --flash")
    return check_options(a.source, a.flash)
  return check_links(a.source)


if __name__ == "__main__":
  sys.exit(main())
