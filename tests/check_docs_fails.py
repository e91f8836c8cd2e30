#!/usr/bin/env python3
"""Shows that check_docs.py fails when a text reaches the programs without its entry.

  check_docs_fails.py --source DIR --flash PROGRAM --work DIR

Copies what the check reads into WORK, checks that the copy passes as it is, then
makes one change at a time (a message in the update's table, a notice, a line of
the command line, a sentence of the page, an exit code, an option in --help, a
broken link) and expects the check to fail and name it.
"""

import argparse
import os
import shutil
import stat
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_docs.py")
COPIED = ("app", "cli", "device", "monitor", "sim", "system", "ui", "update", "web", "docs",
          "resources/linux/man", "README.md", "CONTRIBUTING.md")


def copy_tree(source, work):
  if os.path.exists(work):
    shutil.rmtree(work)
  for item in COPIED:
    src = os.path.join(source, item)
    dst = os.path.join(work, item)
    if not os.path.exists(src):
      continue
    if os.path.isdir(src):
      shutil.copytree(src, dst, ignore=shutil.ignore_patterns("tests"))
    else:
      os.makedirs(os.path.dirname(dst), exist_ok=True)
      shutil.copy(src, dst)


def edit(path, old, new):
  with open(path, encoding="utf-8") as f:
    text = f.read()
  if old not in text:
    sys.exit(f"check_docs_fails: '{old}' is not in {path}: the case needs updating")
  with open(path, "w", encoding="utf-8") as f:
    f.write(text.replace(old, new, 1))


def run(check, work, flash):
  r = subprocess.run([sys.executable, CHECK, check, "--source", work, "--flash", flash],
                     capture_output=True, text=True)
  return r.returncode, r.stdout + r.stderr


def main():
  parser = argparse.ArgumentParser()
  parser.add_argument("--source", required=True)
  parser.add_argument("--flash", required=True)
  parser.add_argument("--work", required=True)
  a = parser.parse_args()
  work = os.path.join(a.work, "tree")

  # A program whose --help lists one option more than the real one's.
  more_help = os.path.join(a.work, "flash-with-more-options")
  os.makedirs(a.work, exist_ok=True)
  with open(more_help, "w") as f:
    f.write('#!/bin/sh\n"$0.real" "$@" | sed "s/^  -h, --help /      --frobnicate      frobnicate the controller\\n&/"\n')
  os.chmod(more_help, os.stat(more_help).st_mode | stat.S_IXUSR)
  shutil.copy(a.flash, more_help + ".real")

  cases = [
      # (name, check, files and edits, the text the failure must name, program)
      ("a message added to the update's table", "messages",
       [("update/update_outcome.h", 'N_("Firmware version error!"), N_("Error")},',
         'N_("Firmware version error!"), N_("Error")},\n    {UpdateStep::FINAL_VERSION, N_("Device went silent!"), N_("Error")},')],
       "Device went silent!", a.flash),
      ("a line added to a message of the table", "messages",
       [("update/update_outcome.h", '"Device Rom Write error!"', '"Device Rom Write error!\\nUnplug it now."')],
       "Unplug it now.", a.flash),
      ("a notice added", "messages",
       [("sim/demo_controller.h", "inline constexpr const char* DEMO_NOTICE",
         'inline constexpr const char* EMPTY_NOTICE = "Plug in the controller and wait a moment.";\n'
         "inline constexpr const char* DEMO_NOTICE")],
       "Plug in the controller and wait a moment.", a.flash),
      ("a step's name changed", "messages",
       [("update/update_outcome.cpp", 'return "checksum-mismatch";', 'return "checksum-differs";')],
       "`checksum-differs`", a.flash),
      ("a recovery line changed", "messages",
       [("update/update_outcome.cpp", "Nothing was written: the controller's firmware is as it was.",
         "Nothing was written; the controller is untouched.")],
       "Nothing was written; the controller is untouched.", a.flash),
      ("a command-line line added", "messages",
       [("cli/flash_command.cpp", 'Say(Tr("waiting for a controller..."));',
         'Say(Tr("waiting for a controller...")); Say(path + Tr(": the bench lamp is lit again"));')],
       "the bench lamp is lit again", a.flash),
      ("a page sentence added", "messages",
       [("web/page.js", "function refuse(text) {",
         "function refuse(text) {\n    if (!text) text = 'This page cannot open the controller here.';")],
       "This page cannot open the controller here.", a.flash),
      ("an exit code added", "messages",
       [("cli/flash_command.h", "EXIT_NEWER_REFUSED = 5,", "EXIT_NEWER_REFUSED = 5,\n  EXIT_CURRENT = 6,")],
       "exit status 6", a.flash),
      ("an option added to --help", "options", [], "--frobnicate", more_help),
      ("a link to a missing guide", "links",
       [("docs/linux.md", "# On Linux\n", "# On Linux\n\nSee [the kiosk guide](kiosk.md).\n")],
       "kiosk.md", a.flash),
      ("a link to a missing heading", "links",
       [("README.md", "(docs/troubleshooting.md)", "(docs/troubleshooting.md#no-such-heading)")],
       "#no-such-heading", a.flash),
  ]

  copy_tree(a.source, work)
  faults = []
  for check in ("messages", "options", "links"):
    code, out = run(check, work, a.flash)
    if code != 0:
      faults.append(f"the unchanged copy fails '{check}':\n{out}")
  code, out = run("options", work, more_help.replace("flash-with-more-options", "flash-with-more-options.real"))
  if code != 0:
    faults.append(f"the wrapped program's own --help fails 'options':\n{out}")
  if faults:
    print("\n".join(faults))
    return 1

  for name, check, edits, named, program in cases:
    copy_tree(a.source, work)
    for path, old, new in edits:
      edit(os.path.join(work, path), old, new)
    code, out = run(check, work, program)
    if code == 0:
      faults.append(f"{name}: the check passed")
    elif named not in out:
      faults.append(f"{name}: the check failed without naming '{named}':\n{out}")
    else:
      print(f"{name}: fails, naming {named}")
  shutil.rmtree(work, ignore_errors=True)
  if faults:
    print("\n".join(faults))
    return 1
  return 0


if __name__ == "__main__":
  sys.exit(main())
