#!/usr/bin/env python3
"""The command line in the owner's language: what scripts read (the JSON
Lines and the log's lines) is the same in every language, and with the
pseudo-locale no text a person reads is left in English (outside the
pseudo-locale's brackets).
  i18n_output_test.py <wzk6804-flash with --demo>
"""
import concurrent.futures
import os
import shutil
import re
import subprocess
import sys
import tempfile

FLASH = sys.argv[1]
failures = []


def run(args, env, log=None):
    full = dict(os.environ, LANGUAGE='', LC_ALL='C', LANG='C')
    full.update(env)
    if log:
        args = args + ['--log', log]
    done = subprocess.run([FLASH] + args, env=full, capture_output=True, text=True, timeout=120)
    return done.returncode, done.stdout, done.stderr


def stable(json_lines, log_text):
    """What does not depend on time: the JSON without its seconds, the log without its stamps."""
    json_lines = re.sub(r'"seconds":[0-9.e+-]+', '"seconds":_', json_lines)
    log_text = re.sub(r'^\S+ ', '_ ', log_text, flags=re.M)
    log_text = re.sub(r'duration=[0-9.]+s', 'duration=_', log_text)
    return json_lines, log_text


def languages():
    available = subprocess.run(['locale', '-a'], capture_output=True, text=True).stdout.split()
    envs = [{'LANGUAGE': 'en@pseudo', 'LC_ALL': 'C.UTF-8'}]
    # Where the system has them, the locales too: their numbers must not change the JSON or the log.
    for lang, loc in [('de', 'de_DE.utf8'), ('ru', 'ru_RU.utf8'), ('ja', 'ja_JP.utf8')]:
        if loc in available:
            envs.append({'LANGUAGE': lang, 'LC_ALL': loc})
        else:
            envs.append({'LANGUAGE': lang, 'LC_ALL': 'C.UTF-8'})
    return envs


# Each run mostly waits for the simulated controller: all of them at once.
pool = concurrent.futures.ThreadPoolExecutor(max_workers=16)
tmp = tempfile.mkdtemp()


def outputs(env, args, name):
    log = os.path.join(tmp, name)
    code, out, err = run(args, env, log)
    return code, stable(out, open(log).read() if os.path.exists(log) else '')


compared = []
for index, args in enumerate((['--demo', '--json'], ['--demo', '--json', '--all'], ['--demo', '--json', '--list'])):
    english = pool.submit(outputs, {}, args, 'en%d' % index)
    others = [(env, pool.submit(outputs, env, args, 'l%d-%d' % (index, n))) for n, env in enumerate(languages())]
    compared.append((args, english, others))

# Texts left in English under the pseudo-locale: a word outside its brackets.
PSEUDO = {'LANGUAGE': 'en@pseudo', 'LC_ALL': 'C.UTF-8'}
KEPT = re.compile(r'[0-9a-f]{64}|image\.bin|checksums\.txt|wzk6804-flash|sim:[\w-]+|V\d\.\d\d|0x[0-9A-F]+|USB|\d+')


def escaped(text):
    outside, depth = '', 0
    for char in text:
        if char == '[':
            depth += 1
        elif char == ']':
            depth = max(depth - 1, 0)
        elif depth == 0:
            outside += char
    return [w for w in re.findall(r'[A-Za-z]{3,}', KEPT.sub(' ', outside))]


human = [(args, pool.submit(run, args, PSEUDO))
         for args in (['--help'], ['--bogus'], ['--demo', '--wait=1', '--path', 'sim:nothing'], ['--demo'],
                      ['--demo', '--list'], ['--demo', '--all'], ['--list', '--repeat'], ['--version'])]
# A failed update: the simulated controller refuses the erase of block 30.
human.append((['--demo', '(block 30 refused)'],
              pool.submit(run, ['--demo'], dict(PSEUDO, WZK_DEMO_CONTROLLERS='0221:fail=30'))))
human.append((['--demo', '--all', '(block 30 refused)'],
              pool.submit(run, ['--demo', '--all'], dict(PSEUDO, WZK_DEMO_CONTROLLERS='0221:fail=30,0221'))))
for args, english, others in compared:
    for env, other in others:
        if other.result() != english.result():
            failures.append('%s under %s: the JSON or the log differs from English:\n%s\n%s' %
                            (' '.join(args), env, english.result(), other.result()))
for args, done in human:
    code, out, err = done.result()
    for stream, text in (('stdout', out), ('stderr', err)):
        words = escaped(text)
        if words:
            failures.append('%s, %s: English left outside the catalogs: %s\n%s' % (' '.join(args), stream, words, text))

shutil.rmtree(tmp)
for failure in failures:
    print(failure)
print('%d passed, %d failed' % (1 if not failures else 0, 1 if failures else 0))
sys.exit(1 if failures else 0)
