# Every command of the guide as a user types it: each ```sh block of
# README.md and docs/*.md runs in a fresh folder holding a copy of docs/,
# examples/ and the fuzz seeds, with build/ (and build-web/, build-san/ when
# they exist) linking to the real build trees. How each command is run, and
# what was shortened or not run, is the table in doc_commands.py.
import hashlib
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.request
from pathlib import Path

import pytest

import doc_commands as docs
from doc_commands import Block, Command
from conftest import setting

# The checkout this file is in, whose guide it reads.
SOURCE = Path(__file__).resolve().parents[2]
BLOCKS = docs.guide_blocks(SOURCE)
COMMANDS = [c for b in BLOCKS for c in b.commands]

# A window and a program that runs until stopped are kept running this long
# at the least: options it refuses end it at once (status 2), long before.
HOLD_SECONDS = 3
WINDOW_TITLE = "Sarn TQ-20 Simulator"
WINDOW_WAIT_SECONDS = 30
STOP_WAIT_SECONDS = 15
# Why a file of a build is missing, by the build's folder.
NOT_BUILT = {
    "build-san": "which ./tq20.sh test builds after this test has run",
    "build-web": "which ./tq20.sh web builds (./tq20.sh test: before this test)",
    "build": "not built in this tree",
}


# ---- reading the guide ---------------------------------------------------------

@pytest.mark.parametrize("markdown,expected", [
    pytest.param("text\n```sh\necho a\n```\n", [["echo a"]], id="a block"),
    pytest.param("```sh\n# a note\n\n  # indented note\necho a   # what it does\n```\n", [["echo a"]],
                 id="comment lines, blank lines and trailing comments are not commands"),
    pytest.param("```sh\ncmake -S . \\\n  -B b \\\n  -G Ninja\nls\n```\n", [["cmake -S . -B b -G Ninja", "ls"]],
                 id="a backslash joins the next line"),
    pytest.param("```sh\necho \"a # b\" 'c # d' e\\#f # g\n```\n", [["echo \"a # b\" 'c # d' e\\#f"]],
                 id="a quoted or escaped # is not a comment"),
    pytest.param("```sh\nx &\ny\n```\nand\n```sh\nz\n```\n", [["x &", "y"], ["z"]], id="two blocks"),
    pytest.param("```python\n```sh\nprint()\n```\n```\nls\n```\n```html\n<p>\n```\n", [],
                 id="other fences are skipped whole, a ```sh line inside one too"),
    pytest.param("```sh\n```\n", [[]], id="an empty block"),
])
def test_commands_are_read_as_the_shell_reads_them(markdown, expected):
    assert [[c.text for c in b.commands] for b in docs.blocks_of("p.md", markdown)] == expected


def test_commands_keep_their_first_line():
    (block,) = docs.blocks_of("p.md", "a\n\n```sh\n# note\none \\\n  two\nthree\n```\n")
    assert block.line == 3
    assert [(c.where, c.text) for c in block.commands] == [("p.md:5", "one two"), ("p.md:7", "three")]


@pytest.mark.parametrize("markdown", [
    pytest.param("```sh\necho a\n", id="a fence never closed"),
    pytest.param("```sh\necho \\\n```\n", id="a block ending inside a continued command"),
])
def test_a_broken_block_is_an_error(markdown):
    with pytest.raises(ValueError):
        docs.blocks_of("p.md", markdown)


# Commands a reader might write into the guide one day that no row may take
# unseen: the rows match whole commands, not parts of them.
@pytest.mark.parametrize("text", [
    "build/bin/tq20-sim --fullscreen",
    "build/bin/tq20-sim --replay docs/sample-flight.igc --replay-speed 10 --udp 1",
    "./tq20.sh bench",
    "python3 -m http.server 8001",
    "PYTHONPATH=build/python python3 -m pytest examples/python tests/python",
    "ctest --test-dir build -L bench -V",
    "rm -rf build",
])
def test_a_command_no_row_knows_has_no_rule(text):
    assert docs.rules_for(Command("p.md", 1, text)) == []


WEB_BUILD = ("emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DTQ20_BUILD_WEB=ON "
             "-DTQ20_BUILD_APP=OFF -DTQ20_BUILD_TESTS=OFF -DTQ20_BUILD_BENCH=OFF")


@pytest.mark.parametrize("check,command,holds", [
    (docs.same_as_web_preset, WEB_BUILD, True),
    (docs.same_as_web_preset, WEB_BUILD.replace("-DTQ20_BUILD_TESTS=OFF", "-DTQ20_BUILD_TESTS=ON"), False),
    (docs.same_as_web_preset, WEB_BUILD.replace(" -DTQ20_BUILD_BENCH=OFF", ""), False),
    (docs.same_as_web_preset, WEB_BUILD + " -DTQ20_FUZZ=ON", False),
    (docs.same_as_web_preset, WEB_BUILD.replace("-B build-web", "-B build-page"), False),
    (docs.same_as_web_preset, WEB_BUILD.replace("-G Ninja", "-G 'Unix Makefiles'"), False),
    (docs.same_as_web_preset, WEB_BUILD + " --fresh", False),
    (docs.tq20_sh_knows, "./tq20.sh run", True),
    (docs.tq20_sh_knows, "./tq20.sh web", True),
    (docs.tq20_sh_knows, "./tq20.sh bench", False),
])
def test_commands_read_instead_of_run_are_compared_with_what_they_stand_for(check, command, holds):
    if holds:
        check(command, SOURCE)
    else:
        with pytest.raises(AssertionError):
            check(command, SOURCE)


def test_the_guide_has_commands():
    # Guards the reading itself: the README's two set-up lines at the least,
    # and a block on most pages.
    assert len(COMMANDS) >= 30
    pages = {b.page for b in BLOCKS}
    assert {"README.md", "docs/flying.md", "docs/web.md", "docs/performance.md"} <= pages


def test_every_command_has_exactly_one_rule():
    unknown = [f"{c.where}: {c.text}" for c in COMMANDS if not docs.rules_for(c)]
    assert not unknown, "commands no rule of doc_commands.RULES knows:\n  " + "\n  ".join(unknown)
    several = [f"{c.where}: {c.text}" for c in COMMANDS if len(docs.rules_for(c)) > 1]
    assert not several, "commands more than one rule matches:\n  " + "\n  ".join(several)
    for c in COMMANDS:
        docs.rules_for(c)[0].as_run(c)  # every shortening still applies


@pytest.mark.parametrize("rule", docs.RULES, ids=[r.pattern[:40] for r in docs.RULES])
def test_each_rule_says_how_and_why(rule):
    assert rule.why
    assert rule.how in (docs.ELSEWHERE, docs.NOT_RUN, docs.CHECKED, docs.RUN, docs.WINDOW, docs.HELD, docs.SERVER)
    if rule.how == docs.ELSEWHERE:
        assert rule.tests, "names the test that runs it"
    if rule.how == docs.CHECKED:
        assert rule.check, "a command read instead of run is compared with something"
    if rule.check:
        assert rule.how in (docs.CHECKED, docs.NOT_RUN)
    if rule.shorten or rule.expect or rule.afterwards:
        assert rule.how == docs.RUN, "only a command run once is shortened or has its output read"


def test_every_rule_is_used():
    unused = [r.pattern for r in docs.RULES if not any(r.matches(c) for c in COMMANDS)]
    assert not unused, "rules for commands the guide no longer has:\n  " + "\n  ".join(unused)


# ---- the session ---------------------------------------------------------------

def tree_digest(root: Path) -> dict:
    # Caches that Python and pytest runs beside this one may add are no part
    # of what the guide's commands could change.
    return {p.relative_to(root).as_posix(): hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(root.rglob("*"))
            if p.is_file() and not {"__pycache__", ".pytest_cache"} & set(p.parts)}


@pytest.fixture(scope="session")
def checkout_unchanged():
    # The commands run in copies; this holds should a command or a
    # shortening ever reach the checkout itself (the golden references
    # are written where the test program was compiled to find them).
    watched = [SOURCE / "README.md", SOURCE / "docs", SOURCE / "examples", SOURCE / "tests" / "golden"]
    before = {str(p): tree_digest(p) if p.is_dir() else p.read_bytes() for p in watched}
    yield
    after = {str(p): tree_digest(p) if p.is_dir() else p.read_bytes() for p in watched}
    changed = [p for p in before if before[p] != after[p]]
    assert not changed, f"the guide's commands changed the checkout: {changed}"


@pytest.fixture(scope="session")
def build_dirs() -> dict:
    build = setting("TQ20_DOCS_BUILD_DIR")
    web_site = setting("TQ20_DOCS_WEB_SITE")
    # ./tq20.sh's own choice of folder for the sanitizer build.
    san = SOURCE / os.environ.get("TQ20_SAN_BUILD_DIR", "build-san")
    return {"build": build, "build-web": web_site.parent, "build-san": san}


@pytest.fixture(scope="session")
def registered(build_dirs) -> set:
    listing = subprocess.run([os.environ.get("TQ20_DOCS_CTEST", "ctest"), "--test-dir", str(build_dirs["build"]),
                              "--show-only=json-v1"], capture_output=True, text=True, timeout=120, check=True)
    return {t["name"] for t in json.loads(listing.stdout)["tests"]}


@pytest.fixture(scope="session")
def display():
    """An X display of the test's own for the windows, or None without Xvfb."""
    if not shutil.which("Xvfb"):
        yield None
        return
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              start_new_session=True)
    os.close(write)
    try:
        with os.fdopen(read) as f:
            number = f.readline().strip()
        assert number.isdigit(), f"Xvfb gave no display (status {server.poll()})"
        yield f":{number}"
    finally:
        stop_group(server)


def stop_group(process: subprocess.Popen) -> None:
    """Ends a process started in a session of its own, and whatever it left."""
    for sig, wait in ((signal.SIGTERM, 5), (signal.SIGKILL, 5)):
        if process.poll() is None:
            try:
                os.killpg(process.pid, sig)
            except ProcessLookupError:
                pass
            try:
                process.wait(timeout=wait)
            except subprocess.TimeoutExpired:
                continue
    try:
        os.killpg(process.pid, signal.SIGKILL)  # children the program left behind
    except (ProcessLookupError, PermissionError):
        pass


def port_free(port: int, kind: int) -> bool:
    with socket.socket(socket.AF_INET, kind) as s:
        if kind == socket.SOCK_STREAM:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)  # as http.server does
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return False
        return True


def links_of(command: Command) -> list:
    """The pseudo-terminals a socat command makes (link=PATH), or tq20-run's
    (--serial-pty PATH)."""
    return re.findall(r"link=([^,\s]+)", command.text) + re.findall(r"--serial-pty (/[^\s]+)", command.text)


def tail(path: Path, lines: int = 30) -> str:
    text = path.read_text(errors="replace").splitlines()
    return "\n".join(text[-lines:])


class Skip(Exception):
    pass


class BlockRun:
    """One block's folder, environment and the processes it started."""

    def __init__(self, root: Path, source: Path, build_dirs: dict, display):
        self.root = root
        self.work = root / "work"
        self.logs = root / "logs"
        self.display = display
        self.processes = []
        self.held = []  # (command, rule, process, started, log)
        self.terminals = []
        self.logs.mkdir()
        # What a clone gives, with the builds beside it.
        for folder in ("docs", "examples", "tests/fuzz/corpus"):
            shutil.copytree(source / folder, self.work / folder)
        for name, target in build_dirs.items():
            if target.is_dir():
                (self.work / name).symlink_to(target.resolve())
        # python3 is the interpreter the module was built for, Debian's,
        # as on the machine the guide is written for, whatever comes first
        # on this one's PATH.
        shims = root / "bin"
        shims.mkdir()
        (shims / "python3").symlink_to(setting("TQ20_DOCS_PYTHON"))
        env = {k: v for k, v in os.environ.items() if not k.startswith(("TQ20_DOCS_", "PYTHON", "PYTEST_"))}
        env.pop("DISPLAY", None)  # never a window on the desktop of whoever runs the tests
        if display:
            env["DISPLAY"] = display
        # The window remembers choices: its own here, none of the user's.
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"):
            folder = root / name.lower()
            folder.mkdir(mode=0o700)
            env[name] = str(folder)
        env["PATH"] = f"{shims}:{os.environ['PATH']}"
        env["PWD"] = str(self.work)
        self.env = env

    def start(self, text: str, log: Path, exec_it: bool = False, stdin=subprocess.DEVNULL) -> subprocess.Popen:
        with open(log, "wb") as out:
            process = subprocess.Popen(["bash", "-c", ("exec " if exec_it else "") + text], cwd=self.work,
                                       env=self.env, stdin=stdin, stdout=out,
                                       stderr=subprocess.STDOUT, start_new_session=True)
        self.processes.append(process)
        return process

    def log(self, command: Command) -> Path:
        return self.logs / f"{command.line}.log"

    def needs(self, command: Command, rule: docs.Rule, registered: set) -> None:
        for tool in rule.tools:
            if not shutil.which(tool, path=self.env["PATH"]):
                raise Skip(f"needs {tool}, not installed")
        for needed in rule.files:
            if not (self.work / needed).exists():
                raise Skip(f"needs {needed}, " + NOT_BUILT[needed.split("/")[0]])
        for test in rule.tests:
            if test not in registered:
                raise Skip(f"{test} is not registered in this build (chromium, chromedriver or python3-selenium missing)")
        if rule.how in (docs.WINDOW,) and not self.display:
            raise Skip("needs Xvfb, not installed")
        udp = re.search(r"--udp (\d+)", command.text)
        if udp and rule.how == docs.WINDOW and not port_free(int(udp[1]), socket.SOCK_DGRAM):
            raise Skip(f"UDP port {udp[1]} is taken on this machine")
        for link in links_of(command) if rule.how == docs.HELD else ():
            if os.path.lexists(link):
                raise Skip(f"{link} exists already: another pair of terminals may be using it")
        if rule.how == docs.SERVER and not port_free(int(command.text.split()[-1]), socket.SOCK_STREAM):
            raise Skip(f"port {command.text.split()[-1]} is taken on this machine")

    def run(self, command: Command, rule: docs.Rule) -> None:
        text = rule.as_run(command)
        log = self.log(command)
        started = time.time()
        process = self.start(text, log)
        try:
            status = process.wait(timeout=rule.timeout)
        except subprocess.TimeoutExpired:
            stop_group(process)
            pytest.fail(f"{command.where}: `{text}` still ran after {rule.timeout} s:\n{tail(log)}")
        finally:
            stop_group(process)
        output = log.read_text(errors="replace")
        assert status == 0, f"{command.where}: `{text}` ended with status {status}:\n{tail(log)}"
        if rule.expect:
            assert re.search(rule.expect, output), \
                f"{command.where}: `{text}` printed no /{rule.expect}/:\n{tail(log)}"
        if rule.afterwards:
            rule.afterwards(self.work, started)

    def hold(self, command: Command, rule: docs.Rule) -> subprocess.Popen:
        text = command.text.removesuffix("&").strip()
        log = self.log(command)
        stdin = subprocess.DEVNULL
        if rule.how == docs.HELD:
            # A terminal program reads the keyboard of a terminal; one that
            # nobody types on keeps it waiting, as a user's would.
            terminal, stdin = os.openpty()
            self.terminals += [terminal, stdin]
        process = self.start(text, log, exec_it=True, stdin=stdin)
        self.held.append((command, rule, process, time.monotonic(), log))
        return process

    def open_window(self, command: Command, rule: docs.Rule) -> None:
        process = self.hold(command, rule)
        log = self.log(command)
        deadline = time.monotonic() + WINDOW_WAIT_SECONDS
        while True:
            if process.poll() is not None:
                pytest.fail(f"{command.where}: `{command.text}` ended with status {process.returncode} "
                            f"before its window showed:\n{tail(log)}")
            if not shutil.which("xdotool"):
                time.sleep(1)  # it shows no refused option in that time: it runs
                break
            # Visible only: Qt makes hidden windows with the same title
            # before the main window shows.
            found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(process.pid),
                                    "--name", WINDOW_TITLE],
                                   env=self.env, capture_output=True, timeout=10)
            if found.returncode == 0:
                break
            assert time.monotonic() < deadline, \
                f"{command.where}: no window of `{command.text}` after {WINDOW_WAIT_SECONDS} s:\n{tail(log)}"
            time.sleep(0.2)
        udp = re.search(r"--udp (\d+)", command.text)
        if udp:
            assert not port_free(int(udp[1]), socket.SOCK_DGRAM), \
                f"{command.where}: the window does not listen on UDP port {udp[1]}"

    def serve(self, command: Command, rule: docs.Rule) -> None:
        process = self.hold(command, rule)
        log = self.log(command)
        port = int(command.text.split()[-1])
        deadline = time.monotonic() + 15
        while True:
            assert process.poll() is None, \
                f"{command.where}: the server ended with status {process.returncode}:\n{tail(log)}"
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=1):
                    break
            except OSError:
                assert time.monotonic() < deadline, f"{command.where}: nothing answers on port {port}"
                time.sleep(0.2)
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/", timeout=10) as answer:
            assert answer.status == 200
            page = answer.read()
        assert page == (self.work / "build-web" / "site" / "index.html").read_bytes(), \
            f"{command.where}: / is not the site's index.html"

    def hold_program(self, command: Command, rule: docs.Rule) -> None:
        process = self.hold(command, rule)
        # The pseudo-terminals exist once socat runs; what follows opens them.
        for link in links_of(command):
            deadline = time.monotonic() + 10
            while not Path(link).exists():
                assert process.poll() is None, \
                    f"{command.where}: ended with status {process.returncode}:\n{tail(self.log(command))}"
                assert time.monotonic() < deadline, f"{command.where}: no {link} after 10 s"
                time.sleep(0.1)

    def finish(self) -> None:
        """Every program still running as it should, then stopped as a user
        stops it; the window must end with status 0."""
        for command, rule, process, started, log in reversed(self.held):
            if rule.how != docs.SERVER:  # the server has answered already
                time.sleep(max(0.0, started + HOLD_SECONDS - time.monotonic()))
            assert process.poll() is None, \
                f"{command.where}: `{command.text}` ended with status {process.returncode} " \
                f"instead of running until stopped:\n{tail(log)}"
            process.send_signal(signal.SIGTERM)
            try:
                status = process.wait(timeout=STOP_WAIT_SECONDS)
            except subprocess.TimeoutExpired:
                pytest.fail(f"{command.where}: `{command.text}` still ran {STOP_WAIT_SECONDS} s after SIGTERM")
            if rule.how == docs.WINDOW:
                assert status == 0, f"{command.where}: the window ended with status {status} on SIGTERM:\n{tail(log)}"

    def close(self) -> None:
        for process in reversed(self.processes):
            stop_group(process)
        for fd in self.terminals:
            os.close(fd)


@pytest.mark.parametrize("block", BLOCKS, ids=[b.where for b in BLOCKS])
def test_block(block: Block, build_dirs, registered, display, outcomes, checkout_unchanged):
    with tempfile.TemporaryDirectory(prefix="tq20-docs-") as root:
        session = BlockRun(Path(root), SOURCE, build_dirs, display)
        skipped_beside = None  # a program the rest of the block runs beside was skipped
        try:
            for command in block.commands:
                rules = docs.rules_for(command)
                assert len(rules) == 1, f"{command.where}: {len(rules)} rules for `{command.text}`"
                (rule,) = rules
                status = outcome(command, rule, session, registered, SOURCE, skipped_beside)
                if status.startswith("skipped") and rule.how in (docs.WINDOW, docs.HELD, docs.SERVER):
                    skipped_beside = command
                outcomes.append(f"{command.where}  {status}: {command.text}")
            session.finish()
        except BaseException:
            outcomes.append(f"{block.where}  FAILED: the block's report ends here")
            raise
        finally:
            session.close()


def outcome(command, rule, session, registered, source, skipped_beside) -> str:
    """Runs, checks or skips one command; says which, and how or why."""
    if rule.how == docs.ELSEWHERE:
        missing = [t for t in rule.tests if t not in registered]
        assert not missing, f"{command.where}: the test that runs it is not registered: {missing}"
        return f"run elsewhere ({rule.why})"
    if rule.how in (docs.NOT_RUN, docs.CHECKED):
        if rule.check:
            rule.check(command.text, source)
        return f"{'checked, ' if rule.how == docs.CHECKED else ''}not run ({rule.why})"
    try:
        if skipped_beside:
            raise Skip(f"runs beside {skipped_beside.where}, which was skipped")
        session.needs(command, rule, registered)
    except Skip as why:
        return f"skipped ({why})"
    if rule.how == docs.RUN:
        session.run(command, rule)
    elif rule.how == docs.WINDOW:
        session.open_window(command, rule)
    elif rule.how == docs.SERVER:
        session.serve(command, rule)
    elif rule.how == docs.HELD:
        session.hold_program(command, rule)
    else:
        raise AssertionError(f"a rule of no known kind: {rule.how}")
    return f"shortened ({rule.why})" if rule.shorten else f"run ({rule.why})"
