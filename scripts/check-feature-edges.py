#!/usr/bin/env python3
"""Checks which folders of src/ include which.

Every folder directly under src/ declares in cmake/feature-edges.txt the
other folders (or single headers of them) that its files may include. The
check fails when a file includes a folder or header its folder does not
declare, when a folder other than window/ includes window/, and when a folder
under src/ has no line at all. Declared edges that no file uses any more are
listed, so the list can shrink with the code.

Usage: check-feature-edges.py [SOURCE_DIR]   (default: the repository root)
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCES = ('.h', '.cpp')
# The window places and wires the features; main() starts the window.
WIRING = {'window', '.'}


def read_edges(path):
    edges = {}
    errors = []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            folder, sep, targets = line.partition(':')
            folder = folder.strip()
            if not sep or not folder:
                errors.append('%s:%d: expected "folder: allowed ..."' % (path, number))
                continue
            if folder in edges:
                errors.append('%s:%d: %s is declared twice' % (path, number, folder))
            edges[folder] = set(targets.split())
    return edges, errors


def included_edges(src):
    """Yields (folder, target, file) for each include of another src folder."""
    folders = {d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d))}
    for root, _, files in os.walk(src):
        rel = os.path.relpath(root, src)
        folder = rel.split(os.sep)[0]
        for name in sorted(files):
            if not name.endswith(SOURCES):
                continue
            path = os.path.join(root, name)
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
            for header in INCLUDE.findall(text):
                first = header.split('/', 1)[0]
                if '/' not in header or first not in folders or first == folder:
                    continue
                # Only headers that are there: a folder of the same name
                # elsewhere on the include path (kelmora-common's hint/) is
                # not a folder of src/.
                if not os.path.exists(os.path.join(src, header)):
                    continue
                yield folder, header, os.path.relpath(path, os.path.dirname(src))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    src = os.path.join(root, 'src')
    edges, errors = read_edges(os.path.join(root, 'cmake', 'feature-edges.txt'))

    for folder in sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d))):
        if folder not in edges:
            errors.append('src/%s/ has no line in cmake/feature-edges.txt' % folder)
    for folder in sorted(edges):
        if folder != '.' and not os.path.isdir(os.path.join(src, folder)):
            errors.append('cmake/feature-edges.txt names src/%s/, which does not exist' % folder)

    for folder in sorted(edges):
        if folder not in WIRING and any(t == 'window' or t.startswith('window/') for t in edges[folder]):
            errors.append('cmake/feature-edges.txt lets src/%s/ include window/' % folder)

    used = set()
    for folder, header, path in included_edges(src):
        target = header.split('/', 1)[0]
        allowed = edges.get(folder, set())
        if folder in WIRING:
            continue
        if '~' + target in allowed or '~' + header in allowed:
            print('warning: %s includes "%s", an edge being cut' % (path, header))
            used.add((folder, '~' + (target if '~' + target in allowed else header)))
        elif target == 'window':
            errors.append('%s includes "%s": features do not reach into the window' % (path, header))
        elif target in allowed:
            used.add((folder, target))
        elif header in allowed:
            used.add((folder, header))
        else:
            errors.append('%s includes "%s": src/%s/ does not declare %s' % (path, header, folder, target))

    for folder in sorted(edges):
        if folder in WIRING:
            continue
        for target in sorted(edges[folder]):
            if (folder, target) not in used:
                print('note: %s declares %s, which none of its files includes' % (folder, target))

    for error in errors:
        print('error: ' + error)
    if errors:
        print('%d error(s); the allowed edges are in cmake/feature-edges.txt' % len(errors))
        return 1
    print('feature edges: ok')
    return 0


if __name__ == '__main__':
    sys.exit(main())
