#!/usr/bin/python3
"""Runs the examples of README.md, bench/README.md and docs/*.md that are marked as runnable, and checks that each
prints what the page says.

    check_examples.py SOURCE_DIR BUILD_DIR [PAGE ...]

A fenced block is run when the line just before its fence is `<!-- run -->`. A block that
cannot run is marked `<!-- not run: REASON -->` (a cluster address, a command that installs,
a name another change brings); every other block is an illustration and is not read. Each kind
of block is run in its own way, from a scratch folder that holds the checkout's files and a
link `build` to BUILD_DIR, so that nothing is written into the checkout:

- console: each `$ ` line is a command for bash; the lines up to the next `$ ` are what it
  prints (stdout and stderr together). `cmake -S . -B build && cmake --build build ...  && `
  at the start of a command is taken as done: the check runs inside that build.
- pycon: Python's doctest, in a virtual environment of /usr/bin/python3 into which the
  package is installed as docs/python.md says; the blocks of a page share one session.
- r: the lines that start with `#> ` are the output of the code above them; the blocks of a
  page run in one Rscript session, with the package installed as docs/r.md says. Warnings,
  which R writes to stderr, are not compared.
- c (and cpp): a whole program, compiled against include/ and BUILD_DIR/libbrelvik.so; what
  it prints on stdout is the text of the comment `/* Output:` ... `*/` at its end.

In expected output a line `...` stands for any number of lines; trailing blanks are ignored.
Every relative link and picture of a page must name a file that exists. Exit status 0 when every runnable block printed what the page says, 1 otherwise.
"""

import difflib
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

BUILT = re.compile(r'^cmake -S \. -B build && cmake --build build -j"\$\(nproc\)" && ')
FENCE = re.compile(r"^```(\w*)\s*$")
LINK = re.compile(r"\]\(([^)\s]+)\)")


def blocks(path):
    """(language, marker, first line number, lines) of every fenced block of a page."""
    lines = open(path, encoding="utf-8").read().split("\n")
    found, i = [], 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if m and m.group(1):
            marker = lines[i - 1].strip() if i > 0 else ""
            j = i + 1
            while j < len(lines) and lines[j].strip() != "```":
                j += 1
            found.append((m.group(1), marker, i + 1, lines[i + 1:j]))
            i = j
        i += 1
    return found


def matches(expected, actual):
    """Whether the actual lines fit the expected ones, `...` standing for any lines."""
    expected = [e.rstrip() for e in expected]
    actual = [a.rstrip() for a in actual]
    while actual and not actual[-1]:
        actual.pop()
    while expected and not expected[-1]:
        expected.pop()
    pattern = "".join(".*" if e == "..." else re.escape(e + "\n") for e in expected)
    return re.fullmatch(pattern, "".join(a + "\n" for a in actual), re.S) is not None


class Checker:
    def __init__(self, source, build):
        self.source, self.build = os.path.abspath(source), os.path.abspath(build)
        self.scratch = tempfile.mkdtemp(prefix="brelvik-docs-")
        for entry in os.listdir(self.source):
            if entry in ("build", ".git", "bindings", "src", "include") or entry.startswith("build-"):
                continue
            os.symlink(os.path.join(self.source, entry), os.path.join(self.scratch, entry))
        os.symlink(self.build, os.path.join(self.scratch, "build"))
        # The packages are built from copies, so that their builds write nothing into the checkout.
        for entry in ("bindings", "src", "include"):
            shutil.copytree(os.path.join(self.source, entry), os.path.join(self.scratch, entry),
                            ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
        self.failures, self.ran = 0, 0
        self.python = self.r_library = None

    def fail(self, where, expected, actual):
        self.failures += 1
        print("FAILED %s" % where)
        diff = difflib.unified_diff([e.rstrip() for e in expected], [a.rstrip() for a in actual],
                                    "the page", "the run", lineterm="")
        print("\n".join(diff))

    def run(self, command, **kw):
        return subprocess.run(command, cwd=self.scratch, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, **kw)

    def console(self, where, lines):
        commands = []
        for line in lines:
            if line.startswith("$ "):
                commands.append((line[2:], []))
            elif commands:
                commands[-1][1].append(line)
        for command, expected in commands:
            done = self.run(["bash", "-c", BUILT.sub("", command)])
            if not matches(expected, done.stdout.split("\n")):
                self.fail("%s: $ %s" % (where, command), expected, done.stdout.split("\n"))

    def c(self, where, lines, compiler):
        text = "\n".join(lines)
        m = re.search(r"/\* Output:\n(.*?)\*/\s*$", text, re.S)
        expected = m.group(1).split("\n") if m else []
        source = os.path.join(self.scratch, "example." + ("c" if compiler == "cc" else "cpp"))
        program = os.path.join(self.scratch, "example")
        with open(source, "w") as f:
            f.write(text + "\n")
        built = self.run([compiler, "-O2", "-ffp-contract=off", "-I", os.path.join(self.source, "include"),
                          source, os.path.join(self.build, "libbrelvik.so"), "-Wl,-rpath," + self.build,
                          "-lm", "-o", program])
        if built.returncode != 0:
            self.fail(where + " (compile)", [], built.stdout.split("\n"))
            return
        done = subprocess.run([program], cwd=self.scratch, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
        if not matches(expected, done.stdout.split("\n")):
            self.fail(where, expected, (done.stdout + done.stderr).split("\n"))

    def python_environment(self):
        if self.python is None:
            venv = os.path.join(self.scratch, ".venv")
            made = self.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", venv])
            pip = self.run([os.path.join(venv, "bin", "pip"), "install", "--no-index",
                            "--no-build-isolation", "./bindings/python"])
            if made.returncode or pip.returncode:
                print(made.stdout + pip.stdout)
                raise SystemExit("the Python package did not install as docs/python.md says")
            self.python = os.path.join(venv, "bin", "python")
        return self.python

    def pycon(self, where, chunks):
        text = os.path.join(self.scratch, "session.txt")
        with open(text, "w") as f:
            f.write("\n\n".join("\n".join(lines) for lines in chunks) + "\n")
        done = self.run([self.python_environment(), "-m", "doctest", "-o", "ELLIPSIS",
                         "-o", "NORMALIZE_WHITESPACE", text])
        if done.returncode != 0:
            self.fail(where, [], done.stdout.split("\n"))

    def r_environment(self):
        if self.r_library is None:
            library = os.path.join(self.scratch, "r-library")
            os.mkdir(library)
            done = self.run(["R", "CMD", "INSTALL", "--library=" + library, "bindings/r"],
                            env=dict(os.environ, MAKEFLAGS="-j4"))
            if done.returncode != 0:
                print(done.stdout)
                raise SystemExit("the R package did not install as docs/r.md says")
            self.r_library = library
        return self.r_library

    def r(self, where, chunks):
        script, expected = [], []
        for k, lines in enumerate(chunks):
            script.append('cat("<<<%d>>>\\n")' % k)
            expected.append([])
            for line in lines:
                if line.startswith("#>"):
                    expected[-1].append(line[3:])
                else:
                    script.append(line)
        path = os.path.join(self.scratch, "session.R")
        with open(path, "w") as f:
            f.write("\n".join(script) + "\n")
        env = dict(os.environ, R_LIBS=self.r_environment())
        done = subprocess.run(["Rscript", path], cwd=self.scratch, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, env=env)
        parts = re.split(r"<<<\d+>>>\n", done.stdout)[1:]
        if done.returncode != 0 or len(parts) != len(chunks):
            self.fail(where, [], (done.stdout + done.stderr).split("\n"))
            return
        for k, (want, got) in enumerate(zip(expected, parts)):
            if not matches(want, got.split("\n")):
                self.fail("%s, R block %d" % (where, k + 1), want, got.split("\n"))

    def links(self, path, name):
        for target in LINK.findall(open(path, encoding="utf-8").read()):
            if re.match(r"^[a-z]+:", target) or target.startswith("#"):
                continue
            if not os.path.exists(os.path.join(os.path.dirname(path), target.split("#")[0])):
                self.fail("%s: the link %s names no file" % (name, target), [], [])

    def page(self, path):
        name = os.path.relpath(path, self.source)
        self.links(path, name)
        pycon, r = [], []
        skipped = 0
        for language, marker, line, lines in blocks(path):
            where = "%s:%d" % (name, line)
            if marker.startswith("<!-- not run:"):
                skipped += 1
                continue
            if marker != "<!-- run -->":
                continue
            self.ran += 1
            if language == "console":
                self.console(where, lines)
            elif language in ("c", "cpp"):
                self.c(where, lines, "cc" if language == "c" else "c++")
            elif language == "pycon":
                pycon.append(lines)
            elif language == "r":
                r.append(lines)
            else:
                self.fail(where + ": no way to run a block of " + language, [], [])
        if pycon:
            self.pycon(name + " (Python blocks)", pycon)
        if r:
            self.r(name + " (R blocks)", r)
        print("%s: %d runnable blocks, %d marked not run" % (name, self.ran, skipped))
        self.ran = 0


def main():
    source, build = sys.argv[1], sys.argv[2]
    pages = sys.argv[3:] or ([os.path.join(source, "README.md"), os.path.join(source, "bench", "README.md")]
                             + sorted(glob.glob(os.path.join(source, "docs", "*.md"))))
    checker = Checker(source, build)
    try:
        for page in pages:
            checker.page(os.path.abspath(page))
    finally:
        shutil.rmtree(checker.scratch, ignore_errors=True)
    if checker.failures:
        print("%d failures: examples that do not print what their page says, or links to no file" % checker.failures)
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main())
