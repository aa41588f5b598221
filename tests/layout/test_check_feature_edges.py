#!/usr/bin/env python3
"""The edge check itself: on small made-up trees it passes what is declared
and fails a circle between folders, an undeclared include and a core file
that reaches outside the core library. Run by CTest as feature_edges_checker.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.environ.get('EDGE_CHECK_SCRIPT') or os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts',
                      'check-feature-edges.py')


class EdgeCheck(unittest.TestCase):
    def make_tree(self, edges, files, core=None):
        root = tempfile.mkdtemp(prefix='edges-')
        self.addCleanup(shutil.rmtree, root, True)
        os.makedirs(os.path.join(root, 'cmake'))
        with open(os.path.join(root, 'cmake', 'feature-edges.txt'), 'w') as f:
            f.write(edges)
        if core is not None:
            with open(os.path.join(root, 'cmake', 'core-library.txt'), 'w') as f:
                f.write(core)
        for name, text in files.items():
            path = os.path.join(root, 'src', name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w') as f:
                f.write(text)
        return root

    def run_check(self, root):
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return done.returncode, done.stdout

    def test_declared_edges_pass(self):
        root = self.make_tree(
            'app:\nmap: app\nobjects: app map/geocoder.h\nwindow: *\n',
            {'app/context.h': '', 'map/geocoder.h': '#include "app/context.h"\n',
             'objects/list.cpp': '#include "map/geocoder.h"\n#include "app/context.h"\n',
             'window/window.cpp': '#include "objects/list.cpp"\n'})
        code, out = self.run_check(root)
        self.assertEqual(code, 0, out)
        self.assertIn('feature edges: ok', out)

    def test_circle_between_folders_fails(self):
        root = self.make_tree(
            'alpha: beta\nbeta: gamma/x.h\ngamma: ~alpha\nwindow: *\n',
            {'alpha/a.h': '#include "beta/b.h"\n', 'beta/b.h': '#include "gamma/x.h"\n',
             'gamma/x.h': '#include "alpha/a.h"\n', 'window/w.cpp': ''})
        code, out = self.run_check(root)
        self.assertEqual(code, 1, out)
        self.assertIn('declares a circle: alpha -> beta -> gamma -> alpha', out)

    def test_two_folders_including_each_other_fail(self):
        root = self.make_tree('one: two\ntwo: one\n', {'one/a.h': '', 'two/b.h': ''})
        code, out = self.run_check(root)
        self.assertEqual(code, 1, out)
        self.assertIn('declares a circle: one -> two -> one', out)

    def test_undeclared_include_fails(self):
        root = self.make_tree('app:\nmap:\n', {'app/c.h': '', 'map/m.cpp': '#include "app/c.h"\n'})
        code, out = self.run_check(root)
        self.assertEqual(code, 1, out)
        self.assertIn('src/map/ does not declare app', out)

    def test_core_file_including_outside_the_core_fails(self):
        files = {'session/s.cpp': '#include "session/s.h"\n#include "log.h"\n#include "q.h"\n',
                 'session/s.h': '', 'log.h': '', 'map/view.h': '',
                 'map/coder.cpp': '#include "view.h"\n'}
        edges = 'session:\nmap: session\n'
        ok = self.make_tree(edges, files, core='# core\nsession/\nlog.h\n')
        code, out = self.run_check(ok)
        self.assertEqual(code, 0, out)
        bad = self.make_tree(edges, files, core='session/\nlog.h\nmap/coder.cpp\n')
        code, out = self.run_check(bad)
        self.assertEqual(code, 1, out)
        self.assertIn('src/map/coder.cpp includes "view.h": src/map/view.h is not in the core', out)

    def test_core_list_naming_a_missing_file_fails(self):
        root = self.make_tree('session:\n', {'session/s.h': ''}, core='session/gone.cpp\n')
        code, out = self.run_check(root)
        self.assertEqual(code, 1, out)
        self.assertIn('src/session/gone.cpp does not exist', out)


if __name__ == '__main__':
    unittest.main(verbosity=2)
