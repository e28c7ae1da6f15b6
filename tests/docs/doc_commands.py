"""The commands of the guide and the one table that says how each is run.

A command is a line of a ```sh block of README.md or docs/*.md, with the
lines a trailing backslash continues joined to it; blank lines and `#`
comment lines are not commands, and a trailing `# ...` is not part of one.
Every command must match exactly one row of RULES (the whole command, as a
regular expression), so that a command added to the guide, or one changed
under a row, fails the test until someone decides how it is checked.
"""

import json
import re
import shlex
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Optional


@dataclass(frozen=True)
class Command:
    page: str  # as a reader names it: README.md, docs/flying.md
    line: int  # the command's first line in the page
    text: str  # continuation lines joined, the trailing comment left off

    @property
    def where(self) -> str:
        return f"{self.page}:{self.line}"


@dataclass(frozen=True)
class Block:
    page: str
    line: int  # of the opening fence
    commands: tuple

    @property
    def where(self) -> str:
        return f"{self.page}:{self.line}"


def strip_comment(line: str) -> str:
    """The line without a trailing shell comment: a `#` that starts a word
    outside quotes, as the shell reads it."""
    quote = None
    escaped = False
    for i, c in enumerate(line):
        if escaped:
            escaped = False
        elif c == "\\" and quote != "'":
            escaped = True
        elif quote:
            if c == quote:
                quote = None
        elif c in "'\"":
            quote = c
        elif c == "#" and (i == 0 or line[i - 1] in " \t"):
            return line[:i].rstrip()
    return line.rstrip()


def blocks_of(page: str, markdown: str) -> list:
    """The ```sh blocks of a Markdown text with their commands, in order.
    Fences of other languages are skipped whole, so a ```sh line quoted
    inside one is not taken for a block."""
    blocks = []
    fence = None  # the language of the open fence, "" for a bare one
    opened = 0
    commands = []
    pending = None  # (first line, text so far) of a command ending in "\"
    for number, line in enumerate(markdown.splitlines(), 1):
        if fence is None and line.startswith("```"):
            fence, opened, commands = line[3:].strip(), number, []
            continue
        if fence is not None and line.rstrip() == "```":  # a closing fence has no language
            if pending:
                raise ValueError(f"{page}:{pending[0]}: the block ends inside a continued command")
            if fence == "sh":
                blocks.append(Block(page, opened, tuple(commands)))
            fence = None
            continue
        if fence != "sh":
            continue
        if pending:
            first, text = pending
            line = text + " " + line.lstrip()
        else:
            first = number
            if not line.strip() or line.lstrip().startswith("#"):
                continue
        if line.endswith("\\") and not line.endswith("\\\\"):
            pending = (first, line[:-1].rstrip())
            continue
        pending = None
        commands.append(Command(page, first, strip_comment(line).strip()))
    if fence is not None:
        raise ValueError(f"{page}:{opened}: a fence that is never closed")
    return blocks


def guide_pages(source: Path) -> list:
    return [source / "README.md"] + sorted((source / "docs").glob("*.md"))


def guide_blocks(source: Path) -> list:
    blocks = []
    for path in guide_pages(source):
        blocks += blocks_of(path.relative_to(source).as_posix(), path.read_text(encoding="utf-8"))
    return blocks


# ---- checks of commands that are read instead of run -------------------------


def tq20_sh_knows(command: str, source: Path) -> None:
    """The word after ./tq20.sh is one of the script's own commands."""
    word = shlex.split(command)[1]
    known = re.findall(r"^  ([a-z]+)\)$", (source / "tq20.sh").read_text(), re.MULTILINE)
    assert word in known, f"./tq20.sh has no command {word!r} (it has {', '.join(known)})"


def same_as_web_preset(command: str, source: Path) -> None:
    """The web build typed by hand configures what the web preset does, the
    one ./tq20.sh builds."""
    words = shlex.split(command)
    assert words[:2] == ["emcmake", "cmake"], command
    options, defines = {}, {}
    i = 2
    while i < len(words):
        word = words[i]
        if word.startswith("-D"):
            name, _, value = word[2:].partition("=")
            defines[name.split(":")[0]] = value
        elif word in ("-S", "-B", "-G"):
            i += 1
            options[word] = words[i]
        else:
            raise AssertionError(f"an option the check does not know: {word}")
        i += 1
    presets = json.loads((source / "CMakePresets.json").read_text())
    web = next(p for p in presets["configurePresets"] if p["name"] == "web")
    assert options.get("-S") == ".", "the source is the checkout's root"
    assert options.get("-B") == web["binaryDir"].replace("${sourceDir}/", ""), "the build folder"
    assert options.get("-G") == web["generator"], "the generator"
    assert defines == web["cacheVariables"], \
        f"the settings differ from the web preset's: {defines} against {web['cacheVariables']}"


# ---- checks of what a command left behind --------------------------------------


def png_written(relative: str) -> Callable:
    def check(work: Path, started: float) -> None:
        path = work / relative
        assert path.is_file(), f"{relative} was not written"
        assert path.stat().st_mtime >= started, f"{relative} is the copy's old file, not rewritten"
        assert path.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n", f"{relative} is not a PNG"
    return check


def report_written(relative: str, checks: int) -> Callable:
    """A report page of that many checks, all held, every picture it names
    beside it, and no worker's part left over."""
    def check(work: Path, started: float) -> None:
        folder = work / relative
        page = folder / "index.html"
        assert page.is_file() and page.stat().st_mtime >= started, f"{relative}/index.html was not written"
        html = page.read_text(encoding="utf-8")
        assert f"{checks} checks: all held" in html, f"{relative}/index.html: not {checks} checks, all held"
        for picture in re.findall(r'src="([^"]+)"', html):
            assert (folder / picture).is_file(), f"{relative}/{picture} is missing"
        assert not (folder / ".parts").exists(), "the workers' parts were left behind"
    return check


# ---- the rules ---------------------------------------------------------------

# How a command is handled:
ELSEWHERE = "elsewhere"  # another registered test runs it; the rule names it
NOT_RUN = "not run"      # the rule says why
CHECKED = "checked"      # read, not run: `check` compares it with what it stands for
RUN = "run"              # once, in bash; status 0 and `expect` in its output
WINDOW = "window"        # tq20-sim: its window shows and stays open while the rest
                         # of the block runs (HOLD_SECONDS at the least), then SIGTERM
                         # ends it with status 0
HELD = "held"            # a program of another project that runs until stopped:
                         # it must still run at the block's end; SIGTERM ends it
SERVER = "server"        # the web page's static server: / must be index.html


@dataclass(frozen=True)
class Rule:
    pattern: str  # the whole command
    how: str
    why: str  # printed with the command: what is checked, shortened or not run
    shorten: tuple = ()  # (pattern, replacement): the command as it runs here
    expect: str = ""  # a pattern its output must hold
    tools: tuple = ()  # programs of other projects; without them the command is skipped
    files: tuple = ()  # what it needs of other builds (build-web/, build-san/) or of this one
    tests: tuple = ()  # ctest tests it runs or that run it, which must be registered
    check: Optional[Callable] = None  # of a command not run: check(command, checkout)
    afterwards: Optional[Callable] = None  # of a run: afterwards(folder, start time)
    timeout: float = 60  # seconds

    def matches(self, command: Command) -> bool:
        return re.fullmatch(self.pattern, command.text) is not None

    def as_run(self, command: Command) -> str:
        if not self.shorten:
            return command.text
        shortened, count = re.subn(self.shorten[0], self.shorten[1], command.text, count=1)
        assert count == 1, f"the shortening {self.shorten[0]!r} no longer applies to {command.text}"
        return shortened


XVFB_SCREEN = re.escape('xvfb-run -a -s "-screen 0 1024x768x24"')
DOCS_TEST = "DocsExamples.EveryRunnerCommandOfTheDocsRunsInAFreshCopy"

RULES = [
    # The runner's examples: the C++ test takes exactly the lines that hold
    # build/bin/tq20-run and checks status, standard error and the pictures
    # they rewrite, which this test would only repeat.
    Rule(r"(?!.*build/bin/tq20-link)(?!.*--paced).*build/bin/tq20-run\b.*", ELSEWHERE,
         f"by {DOCS_TEST} (tests/runner/docs_examples_test.cpp): status 0, nothing on standard "
         "error, the pictures it rewrites as committed", tests=(DOCS_TEST,)),

    # The set-up script is what runs this test; running it from here would
    # install packages and rebuild the trees the other tests are running from.
    Rule(r"\./tq20\.sh run", NOT_RUN,
         "installs packages, builds build/ and starts the window: the same set-up as ./tq20.sh "
         "test, which runs this test; the window is started below by the tq20-sim commands",
         check=tq20_sh_knows),
    Rule(r"\./tq20\.sh test", NOT_RUN, "the test command itself, which runs this test",
         check=tq20_sh_knows),
    Rule(r"\./tq20\.sh web", NOT_RUN,
         "builds build-web/, which ./tq20.sh test builds before this test runs",
         check=tq20_sh_knows),

    Rule(r"\./tq20\.sh package", NOT_RUN,
         "builds the Debian package, which install.package builds and checks in a scratch folder",
         check=tq20_sh_knows, tests=("install.package",)),
    Rule(r"sudo apt-get install \./build/package/tq20-sim_\*\.deb", NOT_RUN,
         "installs the package into this machine's system; install.package checks the package instead",
         tests=("install.package",)),

    # The window.
    Rule(r"build/bin/tq20-sim --replay docs/sample-flight\.igc --replay-speed 10", WINDOW,
         "the window, under the test's Xvfb"),
    Rule(r"build/bin/tq20-sim --udp 5555 &", WINDOW,
         "the window, in the background of the block's next commands; it must hold UDP port 5555"),
    Rule(r"build/bin/tq20-sim --sensor-model --serial-port /tmp/tq20-a", WINDOW,
         "the window, connected to socat's pseudo-terminal"),

    # Feeding the window.
    Rule(r'echo "4500,700" \| socat - UDP:127\.0\.0\.1:5555', RUN, "one datagram", tools=("socat",)),
    Rule(r'for alt in \$\(seq 0 3000\); do echo "\$alt,600" >/dev/udp/127\.0\.0\.1/5555; sleep 0\.1; done',
         RUN, "seq 0 20 for seq 0 3000: two seconds of readings instead of five minutes",
         shorten=(r"seq 0 3000", "seq 0 20")),
    Rule(r"fgfs --generic=socket,out,10,127\.0\.0\.1,5555,udp,tq20", HELD, "FlightGear sending to the window",
         tools=("fgfs",)),
    Rule(r"socat -d -d pty,raw,echo=0,link=/tmp/tq20-a pty,raw,echo=0,link=/tmp/tq20-b &", HELD,
         "the pseudo-terminal pair, in the background", tools=("socat",)),
    Rule(r"picocom --baud 1200 --imap crcrlf /tmp/tq20-b", HELD, "the terminal program on the other end",
         tools=("picocom",)),

    # The link checker, fed by the runner, and by the window through socat's pair.
    Rule(r"build/bin/tq20-run --serial - docs/receiver\.tq20 \| build/bin/tq20-link --lines --expect-protocol ZEK -",
         RUN, "the summary, the protocol check held",
         expect=r"(?s)protocols +GARMIN AT, MICROAIR, ZEK.*check protocol +held: every sentence from sentence \d+ on is ZEK"),
    Rule(r'build/bin/tq20-run --serial - docs/receiver\.tq20 \| build/bin/tq20-link --lines --expect-altitude 2000 -; '
         r'echo "exit status \$\?"', RUN, "status 3, naming the first sentence that differs",
         expect=r'(?s)check altitude failed: no sentence reads 2000 ft \+- 0; the first: sentence 1 at byte 0 '
                r'"#AL \+00000T\+25D1\\r" reads 0 ft.*exit status 3'),
    Rule(r"build/bin/tq20-sim --play docs/receiver\.tq20 --serial-port /tmp/tq20-a --baud 1200 &", WINDOW,
         "the window, sending to socat's pseudo-terminal while tq20-link reads the other end"),
    Rule(r"build/bin/tq20-link --baud 1200 --duration 10 --expect-protocol ZEK --expect-rate 1 /tmp/tq20-b", RUN,
         "ten seconds of the window's sentences: ZEK at one a second",
         expect=r"check rate +held: rate (0\.9\d|1\.0\d) Hz", timeout=60),

    # tq20-run at an encoder's pace: it runs for the script's minute, so it
    # is held as a program that runs until stopped, and SIGTERM ends it.
    Rule(r"build/bin/tq20-run --paced --serial-pty /tmp/tq20-enc --sentence-rate 10 --fault checksum:every:5 "
         r"docs/encoder\.tq20 &", HELD, "tq20-run as an encoder on a pseudo-terminal, in the background"),
    Rule(r"build/bin/tq20-run --paced --serial-pty /tmp/tq20-check --fault checksum:every:5 docs/receiver\.tq20 &",
         HELD, "tq20-run as an encoder on a pseudo-terminal, in the background, for tq20-link"),
    Rule(r"build/bin/tq20-link --duration 12 --max-errors 2 /tmp/tq20-check", RUN,
         "twelve seconds of the paced sentences: the errors check held with the two checksum errors",
         expect=r"(?s)errors +2 \(checksum 2\).*check errors +held: 2 errors, at most 2 allowed", timeout=60),
    Rule(r"head -c 170 /tmp/tq20-enc \| cat -v", RUN,
         "ten sentences from the pseudo-terminal, two with the wrong checksum",
         expect=r"^(?=.*DF\^M)(#AL \+02470T\+25D[EF]\^M){10}$"),
    Rule(r"ser2net -n -c /tmp/ser2net\.yaml", NOT_RUN,
         "needs ser2net, a configuration file the guide shows but does not write, and a client; "
         "the guide quotes what was measured with it"),

    # Python: Debian's interpreter named, as the module is built for it,
    # whatever python3 comes first on PATH.
    Rule(r"PYTHONPATH=build/python /usr/bin/python3 -c \".*\"", RUN,
         "Debian's interpreter, the one the module is built for", expect=r"(?m)^mainScreen$"),
    Rule(r"PYTHONPATH=build/python /usr/bin/python3 -m pytest examples/python", RUN,
         "Debian's interpreter, the one the module is built for, in a copy of examples/",
         expect=r"\b\d+ passed\b"),
    Rule(r"PYTHONPATH=build/python /usr/bin/python3 -m pytest -n 4 --tq20-report out/pytest examples/python", RUN,
         "the examples on four pytest-xdist workers: the report page names every golden check",
         expect=r"tq20 report: .*out/pytest/index\.html[\s\S]*\b\d+ passed\b",
         afterwards=report_written("out/pytest", checks=2)),

    # Tests and robustness runs.
    Rule(r"TQ20_UPDATE_GOLDEN=1 build/bin/tq20-tests", RUN,
         "--gtest_list_tests added: the references' folder is compiled in, the checkout's "
         "tests/golden, so a run would rewrite the checkout; the listing shows the program "
         "starts with the variable set and holds the golden tests",
         shorten=(r"$", " --gtest_list_tests"), expect=r"(?m)^MainScreenGolden\."),
    Rule(r"TQ20_SOAK_SEED=random TQ20_SOAK_EVENTS=5000000 build-san/bin/tq20-tests --gtest_filter='Soak\.\*'", RUN,
         "TQ20_SOAK_EVENTS=2000 for 5000000: the same soak, a fraction of a second long",
         shorten=(r"TQ20_SOAK_EVENTS=5000000", "TQ20_SOAK_EVENTS=2000"), files=("build-san/bin",),
         expect=r"(?s)soak seed: \d+ \(TQ20_SOAK_SEED=\d+ repeats this run\).*\[  PASSED  \] 1 test"),
    Rule(r"build-san/bin/fuzz_rle -max_total_time=3600 build-san/tests/fuzz/corpus/rle tests/fuzz/corpus/rle",
         RUN, "-max_total_time=2 for an hour", shorten=(r"-max_total_time=3600", "-max_total_time=2"),
         files=("build-san/bin",), expect=r"Done \d+ runs in \d+ second"),

    # Measurements.
    Rule(r"cmake --build build --target tq20-bench && build/bin/tq20-bench", RUN,
         "one benchmark, briefly: --benchmark_filter='^frame/mainMenuScreen$' "
         "--benchmark_min_time=0.01 added (all of them take minutes)",
         shorten=(r"$", " --benchmark_filter='^frame/mainMenuScreen$' --benchmark_min_time=0.01"),
         files=("build/bin/tq20-bench",),
         expect=r"(?m)^frame/mainMenuScreen +\d"),
    Rule(r"cmake --build build --target tq20-link-bench && build/bin/tq20-link-bench", RUN,
         "both benchmarks, a few seconds", expect=r"decode/mixed.*MB_per_s=.*\n.*growth_1h_to_24h_kB=",
         files=("build/bin/tq20-link-bench",), timeout=120),
    Rule(r"cmake --build build --target tq20-gif-bench && build/bin/tq20-gif-bench", RUN,
         "its one benchmark, about a second", expect=r"gif_bytes=",
         files=("build/bin/tq20-gif-bench",)),
    Rule(XVFB_SCREEN + r" build/bin/tq20-app-bench", RUN,
         "TQ20_BENCH_MS=200 and the passRate function alone, of half a minute of functions",
         shorten=(r"^(.*)$", r"TQ20_BENCH_MS=200 \1 passRate"), tools=("xvfb-run",),
         expect=r"TAPE face +serial off +\d+ passes/s"),
    Rule(r"TQ20_SOAK_PASSES=1000000 " + XVFB_SCREEN + r" build/bin/tq20-app-bench soak", RUN,
         "TQ20_SOAK_PASSES=1000 for 1000000, under the soak's least run of 100000 (most of a "
         "minute): the program starts under Xvfb, finds the soak and reports it skipped",
         shorten=(r"TQ20_SOAK_PASSES=1000000", "TQ20_SOAK_PASSES=1000"), tools=("xvfb-run",),
         expect=r"SKIP +: LoopBench::soak\(\)"),
    Rule(r"ctest --test-dir build -L bench -R web\.loop-rate -V", RUN,
         "TQ20_BENCH_MS=1000 added: four measurements of one second instead of eight",
         shorten=(r"^", "TQ20_BENCH_MS=1000 "), files=("build-web/site/index.html",), tests=("web.loop-rate",),
         expect=r"TAPE face, serial on \(2\) +[\d.]+ passes/s", timeout=120),

    # The web page.
    Rule(r"python3 -m http\.server --bind 127\.0\.0\.1 --directory build-web/site 8000", SERVER,
         "serves build-web/site: GET / is its index.html", files=("build-web/site/index.html",)),
    Rule(r"emcmake cmake -S \. -B build-web -G Ninja .*", CHECKED,
         "its settings are the web preset's, with which ./tq20.sh test configures build-web/ "
         "before this test; configuring it again would rebuild the page under the web tests",
         check=same_as_web_preset),
    Rule(r"cmake --build build-web", NOT_RUN,
         "./tq20.sh test builds build-web/ before this test; a build here would rewrite the "
         "page while the web tests load it"),
    Rule(r"TQ20_WEB_SCREENSHOT=\$PWD/docs/web\.png ctest --test-dir build -R web\.page", RUN,
         "the whole browser test, writing the copy's docs/web.png", files=("build-web/site/index.html",),
         tests=("web.page",), afterwards=png_written("docs/web.png"), timeout=180),
]


def rules_for(command: Command) -> list:
    return [rule for rule in RULES if rule.matches(command)]
