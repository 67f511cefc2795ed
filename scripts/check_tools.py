#!/usr/bin/env python3
"""Checks that every program our scripts and tests call comes from a package that the
test command installs (the install_deps.sh groups named in scripts/test.sh, with their
dependencies) or from a package that a fresh machine already has.

usage: scripts/check_tools.py [--groups GROUP...] [--without PKG]...

The verdict never depends on what happens to be installed here: a program that some
hand-installed package provides fails the check unless that package is one of the
test command's or of the fresh image's. The fresh image is the package list in
../shared/fresh-image-packages.txt when that exists, else the copy kept in
.ci/fresh-image-packages.txt.

--groups checks against other install_deps.sh groups than the test command's, and
--without drops a package from them, to show what would break without it. Exits 1
naming each program and the package that provides it; exits 0 when every program is
covered.

Programs are found in two ways: the command words of every shell script under
scripts/, bench/ and .ci/ (heredoc bodies skipped), and the programs that the
Python scripts and the test programs start, listed in OTHER_CALLERS below. Keep
that list up to date when a test starts a new program.
"""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Programs started from Python scripts or from test code rather than from a shell
# script, with the file that starts them.
OTHER_CALLERS = {
    "bench/run": ["cmake", "strace", "/usr/bin/time", "du", "gdu", "find", "findmnt", "git",
                  "c++"],
    "bench/make_workspace": ["python3"],
    "tests (CTest)": ["ctest", "cmake", "ninja"],
    "scripts/check_package.sh (bash -c)": ["strace", "xwininfo", "readlink"],
}
OPTIONAL_CALLERS = {
    # Called only when present; a missing one is skipped with a note by the caller.
    "bench/run": ["ncdu", "fdfind", "hyperfine"],
}

# Package to suggest when a program is not installed at all (dpkg cannot say then).
KNOWN_PROVIDERS = {
    "wine": "wine", "wineboot": "wine", "wineserver": "wine", "wine64": "wine64",
    "xvfb-run": "xvfb", "xauth": "xauth", "trash-list": "trash-cli", "trash-restore": "trash-cli",
    "gdu": "gdu", "strace": "strace", "hyperfine": "hyperfine", "/usr/bin/time": "time",
    "x86_64-w64-mingw32-g++": "g++-mingw-w64-x86-64", "ninja": "ninja-build", "cmake": "cmake",
    "ctest": "cmake", "python3": "python3", "import": "imagemagick", "convert": "imagemagick",
    "xwininfo": "x11-utils", "xprop": "x11-utils", "desktop-file-validate": "desktop-file-utils",
    "appstreamcli": "appstream", "lintian": "lintian", "dpkg-shlibdeps": "dpkg-dev",
    "clang++": "clang", "ncdu": "ncdu", "fdfind": "fd-find", "git": "git", "findmnt": "mount",
    "xdotool": "xdotool", "makensis": "nsis", "openbox": "openbox", "Xvfb": "xvfb",
    "winepath": "wine", "x86_64-w64-mingw32-strip": "binutils-mingw-w64-x86-64",
}

KEYWORDS = {"if", "then", "else", "elif", "fi", "for", "while", "until", "do", "done", "case",
            "esac", "in", "function", "select", "time", "{", "}", "[[", "]]", "!", "(", ")"}
# Words after which the next word is again a command.
WRAPPERS = {"exec", "command", "nice", "timeout", "sudo", "env", "xvfb-run", "flock", "nohup",
            "ionice", "stdbuf"}
SEPARATORS = {";", "|", "||", "&&", "&", "(", ")", "$(", "`", "{", "}", "!"}


SCRIPT_FOLDERS = ("scripts", "bench", ".ci", "tests")


def candidate_files():
    """The files of the script folders that git tracks or would track (generated benchmark
    workspaces and build folders can hold millions of files), or every file outside a
    checkout."""
    r = subprocess.run(["git", "-C", REPO, "ls-files", "-z", "--cached", "--others",
                        "--exclude-standard", "--"] + list(SCRIPT_FOLDERS),
                       capture_output=True)
    if r.returncode == 0 and r.stdout:
        return [os.path.join(REPO, name.decode()) for name in r.stdout.split(b"\0") if name]
    files = []
    for folder in SCRIPT_FOLDERS:
        for dirpath, dirnames, names in os.walk(os.path.join(REPO, folder)):
            dirnames[:] = [d for d in dirnames if d not in ("build", "work", "corpus")]
            files += [os.path.join(dirpath, name) for name in names]
    return files


def shell_scripts():
    found = []
    for path in candidate_files():
        try:
            with open(path, "rb") as f:
                head = f.readline()
        except OSError:
            continue
        if path.endswith(".sh") or (head.startswith(b"#!") and b"sh" in head and
                                    b"python" not in head):
            found.append(path)
    return sorted(found)


def strip_heredocs(lines):
    out, end = [], None
    for line in lines:
        if end is not None:
            if line.strip() == end:
                end = None
            continue
        m = re.search(r"<<-?\s*['\"]?(\w+)['\"]?", line)
        if m:
            end = m.group(1)
        out.append(line)
    return out


def defined_functions(text):
    return set(re.findall(r"^\s*(?:function\s+)?([\w-]+)\s*\(\)", text, re.M))


def library_functions():
    """Functions of the shell libraries that scripts source (scripts/lib/*.sh)."""
    found = set()
    folder = os.path.join(REPO, "scripts", "lib")
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if name.endswith(".sh"):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                found |= defined_functions(f.read())
    return found


def command_words(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = strip_heredocs(f.read().splitlines())
    words = []
    text = "\n".join(lines)
    functions = defined_functions(text) | library_functions()
    in_array = False
    for line in lines:
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        line = re.sub(r"\$\(\(.*?\)\)", "0", line)           # arithmetic
        line = re.sub(r"^[^\s()]+\)\s*", "", line)          # a case pattern
        if in_array:
            in_array = ")" not in line
            continue
        if re.search(r"\w+\+?=\([^)]*$", line):           # an array over several lines
            in_array = True
            continue
        line = re.sub(r"\w+\+?=\([^)]*\)", "", line)        # an array assignment
        # Make the separators their own tokens so that shlex sees them.
        spaced = re.sub(r"(\$\(|&&|\|\||[;|&()`])", r" \1 ", line)
        lex = shlex.shlex(spaced, posix=True, punctuation_chars=False)
        lex.whitespace_split = True
        lex.commenters = "#"
        try:
            tokens = list(lex)
        except ValueError:
            continue
        at_command = True
        skip_args = 0
        for tok in tokens:
            if tok in ("for", "select", "case") and at_command:
                at_command = False          # the loop variable or case word follows
                continue
            if tok in SEPARATORS:
                at_command = True
                continue
            if not at_command:
                continue
            if skip_args:
                skip_args -= 1
                continue
            if tok in KEYWORDS:
                continue
            if re.fullmatch(r"\d*[<>]+&?\d*", tok):   # a redirection; a process substitution
                continue
            if re.match(r"^\w+=", tok):          # VAR=value before a command
                continue
            if tok.startswith("-"):               # options of a wrapper
                if tok in ("-n",):
                    skip_args = 1
                continue
            if re.match(r"^[\d.]+[smh]?$", tok):  # timeout's duration
                continue
            if re.fullmatch(r"\$\{\w+\[@\]\}", tok):   # a command prefix kept in an array
                continue
            if "$" in tok or tok.startswith(("/dev/", "./", "../")) or "=" in tok:
                at_command = False
                continue
            name = tok
            if name in functions:
                at_command = False
                continue
            words.append(name)
            at_command = name in WRAPPERS
    return words


def is_builtin(word):
    r = subprocess.run(["bash", "-c", f"type -t -- {shlex.quote(word)}"], capture_output=True,
                       text=True)
    return r.stdout.strip() in ("builtin", "keyword", "alias")


def dpkg_owner(path):
    for candidate in (path, os.path.realpath(path)):
        r = subprocess.run(["dpkg", "-S", candidate], capture_output=True, text=True)
        if r.returncode == 0:
            return r.stdout.split(":")[0].split(",")[0].strip()
        # Files under /usr/bin may be registered under /bin on a merged-/usr system.
        if candidate.startswith("/usr/bin/"):
            r = subprocess.run(["dpkg", "-S", candidate[4:]], capture_output=True, text=True)
            if r.returncode == 0:
                return r.stdout.split(":")[0].split(",")[0].strip()
    return None


_PACKAGES = None


def installed_packages():
    """Package name -> (Essential, Priority, Depends and Pre-Depends) of every installed package."""
    global _PACKAGES
    if _PACKAGES is None:
        out = subprocess.run(["dpkg-query", "-W", "-f",
                              "${Package}\t${Essential}\t${Priority}\t${Depends},${Pre-Depends}\n"],
                             capture_output=True, text=True).stdout
        _PACKAGES = {}
        for line in out.splitlines():
            name, essential, priority, deps = (line.split("\t") + ["", "", ""])[:4]
            _PACKAGES[name] = (essential, priority, deps)
    return _PACKAGES


def package_field(pkg, field):
    info = installed_packages().get(pkg)
    if not info:
        return ""
    return {"Essential": info[0], "Priority": info[1], "Depends": info[2]}[field]


def dependency_closure(roots):
    seen, todo = set(), list(roots)
    while todo:
        pkg = todo.pop()
        base = pkg.split(":")[0]
        if base in seen:
            continue
        seen.add(base)
        deps = package_field(base, "Depends")
        for alt in deps.split(","):
            for choice in alt.split("|"):
                name = choice.strip().split(" ")[0].split(":")[0]
                if name and name not in seen:
                    todo.append(name)
    return seen


def test_command_groups():
    """The install_deps.sh groups that scripts/test.sh installs."""
    with open(os.path.join(REPO, "scripts", "test.sh"), encoding="utf-8") as f:
        for line in f:
            m = re.search(r"install_deps\.sh((?: [a-z]+)+)\s*(?:;|\}|$)", line)
            if m and not line.lstrip().startswith("#"):
                return m.group(1).split()
    sys.exit("scripts/test.sh has no install_deps.sh line to take the groups from")


def fresh_image_packages():
    for path in (os.path.join(REPO, "..", "shared", "fresh-image-packages.txt"),
                 os.path.join(REPO, ".ci", "fresh-image-packages.txt")):
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                return {line.split()[0].split(":")[0] for line in f if line.strip()}, path
    sys.exit("no list of a fresh machine's packages (.ci/fresh-image-packages.txt)")


def apt_closure(roots):
    """Every package that installing roots brings in, whether installed here or not."""
    r = subprocess.run(["apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests",
                        "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances"]
                       + sorted(roots), capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        return None
    found = set()
    for line in r.stdout.splitlines():
        if line and not line.startswith(" "):
            found.add(line.strip().strip("<>").split(":")[0])
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--groups", nargs="+", help="install_deps.sh groups to check against "
                    "(default: those scripts/test.sh installs)")
    ap.add_argument("--without", action="append", default=[],
                    help="check as if install_deps.sh did not install this package")
    args = ap.parse_args()

    groups = args.groups or test_command_groups()
    listed = subprocess.run([os.path.join(REPO, "scripts", "install_deps.sh"), "--list"] + groups,
                            capture_output=True, text=True, check=True)
    roots = [p for p in listed.stdout.split() if p not in args.without]
    closure = apt_closure(roots)
    if closure is None:
        closure = dependency_closure(roots)
    fresh, fresh_list = fresh_image_packages()
    covered = (closure | fresh) - set(args.without)

    callers = {}
    for script in shell_scripts():
        rel = os.path.relpath(script, REPO)
        for word in command_words(script):
            callers.setdefault(word, set()).add(rel)
    for where, programs in OTHER_CALLERS.items():
        for program in programs:
            callers.setdefault(program, set()).add(where)
    optional = {p for programs in OPTIONAL_CALLERS.values() for p in programs}

    problems, checked = [], 0
    for word in sorted(callers):
        if "/" in word and not word.startswith("/usr/") and not word.startswith("/bin/"):
            continue  # a program of the repository or a build tree
        if "/" not in word and is_builtin(word):
            continue
        where = ", ".join(sorted(callers[word]))
        exe = word if word.startswith("/") else shutil.which(word)
        if not exe or not os.path.exists(exe):
            if word in optional:
                continue
            hint = KNOWN_PROVIDERS.get(word)
            problems.append(f"{word} (called from {where}) is not installed"
                            + (f"; install_deps.sh must install the package {hint}" if hint else
                               "; add the package that provides it to install_deps.sh"))
            continue
        owner = dpkg_owner(exe)
        if owner is None and "/" not in word:
            # A program earlier on PATH than the system's (a pyenv python3, say): the
            # system's own copy is what a fresh machine runs.
            for system_dir in ("/usr/bin", "/bin", "/usr/sbin", "/sbin"):
                candidate = os.path.join(system_dir, word)
                if os.path.exists(candidate):
                    exe, owner = candidate, dpkg_owner(candidate)
                    break
        checked += 1
        if owner is None:
            problems.append(f"{word} (called from {where}) is {exe}, which no Debian package "
                            "provides: install it from a package in install_deps.sh")
            continue
        if owner in covered:
            continue
        problems.append(f"{word} (called from {where}) comes from the package {owner}, which "
                        f"neither a fresh machine has nor the test command installs (groups "
                        f"{' '.join(groups)}): add it to one of those groups in install_deps.sh")

    if problems:
        print("Program check failed:", file=sys.stderr)
        for p in problems:
            print("  " + p, file=sys.stderr)
        return 1
    print(f"Program check passed: {checked} programs, each from a package that install_deps.sh "
          f"{' '.join(groups)} installs or that a fresh machine has ({os.path.relpath(fresh_list, REPO)}).")
    return 0


if __name__ == "__main__":
    sys.exit(main())
