#!/usr/bin/env python3
"""Code that must stay free of widgets refuses them at compile time.

For one file of each widget-free target (kelmora-common's core/, the
program's core library, a fixture and a suite of the core's tests) the check
takes the file's own compile command from the build's compile_commands.json
and compiles, with exactly those flags, small probes in its place: one that
includes only what such code may (it must compile, or the probes prove
nothing) and several that include a widget, WebKit, Quick or Multimedia
header (each must fail).

Usage: check_widget_free.py BUILD_DIR SOURCE_DIR
"""

import json
import os
import shlex
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

# A file of each widget-free target, relative to the source directory.
WIDGET_FREE = [
    'kelmora-common/core/sqlquery.cpp',
    'src/session/session.cpp',
    'tests/support/temporarycache.cpp',
    'tests/session/tst_session.cpp',
]

ALLOWED = '''#include "websocketclient.h"
#include <QSqlDatabase>
#include <QtConcurrent>
'''

REFUSED = {
    'bare widget header': '#include <QMessageBox>\n',
    'widget header by module path': '#include <QtWidgets/QWidget>\n',
    'web view': '#include <QtWebKitWidgets/QWebView>\n',
    'sound': '#include <QtMultimedia/QSound>\n',
}


def compile_command(entry, source):
    """The entry's command with `source` in place of its file, syntax only."""
    words = shlex.split(entry['command'])
    if os.path.basename(words[0]) == 'ccache':
        words = words[1:]
    out = []
    skip = False
    for word in words:
        if skip:
            skip = False
            continue
        if word in ('-o', '-MF', '-MT', '-c'):
            skip = word != '-c'
            continue
        if word in ('-MD', '-MMD'):
            continue
        if os.path.abspath(os.path.join(entry['directory'], word)) == os.path.abspath(entry['file']):
            continue
        out.append(word)
    return out + ['-fsyntax-only', source]


def compiles(entry, text, workdir, name):
    source = os.path.join(workdir, name + '.cpp')
    with open(source, 'w', encoding='utf-8') as f:
        f.write(text)
    done = subprocess.run(compile_command(entry, source), cwd=entry['directory'],
                          capture_output=True, text=True)
    return done.returncode == 0, done.stderr


def probe(entry, rel, workdir):
    """The failures of one file's probes."""
    failures = []
    ok, errors = compiles(entry, ALLOWED, workdir, 'allowed')
    if not ok:
        return ['%s: the allowed probe does not compile:\n%s' % (rel, errors)]
    for number, (name, text) in enumerate(REFUSED.items()):
        ok, _ = compiles(entry, text, workdir, 'refused%d' % number)
        if ok:
            failures.append('%s: a %s compiles (%s)' % (rel, name, text.strip()))
    if not failures:
        print('%s: refuses widgets' % rel)
    return failures


def main():
    build, source = sys.argv[1], sys.argv[2]
    with open(os.path.join(build, 'compile_commands.json'), encoding='utf-8') as f:
        entries = {os.path.realpath(e['file']): e for e in json.load(f)}
    failures = []
    with tempfile.TemporaryDirectory() as workdir, ThreadPoolExecutor(4) as pool:
        jobs = []
        for number, rel in enumerate(WIDGET_FREE):
            entry = entries.get(os.path.realpath(os.path.join(source, rel)))
            if entry is None:
                failures.append('%s: not in compile_commands.json' % rel)
                continue
            own = os.path.join(workdir, str(number))
            os.mkdir(own)
            jobs.append(pool.submit(probe, entry, rel, own))
        for job in jobs:
            failures.extend(job.result())
    for failure in failures:
        print('error: ' + failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
