#!/usr/bin/env python3
"""Checks of an installed tree as a distribution would make it, and of the
build tree's binaries.

The tree is $KVX_INSTALL_ROOT: `cmake --install --prefix /usr` into a DESTDIR,
or the Debian packages unpacked with dpkg-deb -x ($KVX_PACKAGED set). Its programs run from there, that is from
a folder they were never built for, so they must find their libraries and
their help from their own place. $KVX_BUILD_DIR is the build tree (for the
first-paint probe and the readelf checks), $KVX_SOURCE_DIR the sources.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = os.environ.get("KVX_BUILD_DIR", "")
SOURCE = os.environ.get("KVX_SOURCE_DIR", "")
ROOT = os.environ.get("KVX_INSTALL_ROOT", "")
LIBDIR = os.environ.get("KVX_INSTALL_LIBDIR", "lib")
PACKAGED = bool(os.environ.get("KVX_PACKAGED"))
VERSION = os.environ.get("KVX_VERSION", "")
PREFIX = "/usr"
WATCHDOG = 60  # seconds; a start-up takes well under one


def installed(*parts):
    return os.path.join(ROOT, PREFIX.lstrip("/"), *parts)


def run(argv, **kwargs):
    kwargs.setdefault("timeout", WATCHDOG)
    return subprocess.run(argv, capture_output=True, text=True, **kwargs)


def elf_files(folder):
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path) and not os.path.islink(path):
            with open(path, "rb") as f:
                if f.read(4) == b"\x7fELF":
                    yield path


def installed_libraries():
    """The driver by its SONAME and the VISA library in its private folder."""
    return [installed(LIBDIR, "libkvx7720.so.1"), installed(LIBDIR, "kvx7720", "liblanvisa.so")]


def search_path_entries(path):
    """The RPATH and RUNPATH entries of an ELF file, each entry as written."""
    out = run(["readelf", "-d", path]).stdout
    entries = []
    for m in re.finditer(r"\((?:RPATH|RUNPATH)\)\s+Library r(?:un)?path: \[(.*)\]", out):
        entries.extend(m.group(1).split(":"))
    return entries


def unsafe_entries(entries):
    """Entries that make the loader search a folder that depends on where the
    program is started from: empty ones (the current folder) and relative ones."""
    return [e for e in entries if not (e.startswith("/") or e.startswith("$ORIGIN"))]


class SearchPaths(unittest.TestCase):
    def test_the_check_sees_an_empty_entry(self):
        # The padding that CMake leaves in an unused build RUNPATH.
        for entries, unsafe in [("::::".split(":"), ["", "", "", "", ""]),
                                (["/usr/lib", ""], [""]),
                                (["lib", "$ORIGIN/../lib"], ["lib"]),
                                (["$ORIGIN/../lib", "/opt/x/lib"], [])]:
            self.assertEqual(unsafe_entries(entries), unsafe, entries)

    def test_build_tree_binaries_search_no_folder_that_depends_on_the_caller(self):
        files = list(elf_files(os.path.join(BUILD, "bin"))) + list(elf_files(os.path.join(BUILD, "lib")))
        self.assertTrue(any(f.endswith("/kvx7720-sfp") for f in files), files)
        for path in files:
            with self.subTest(path=path):
                self.assertEqual(unsafe_entries(search_path_entries(path)), [])


@unittest.skipUnless(ROOT, "needs an installed tree")
class InstalledLayout(unittest.TestCase):
    def test_files_lie_where_a_distribution_expects_them(self):
        # A package's man pages are compressed, and its licence is in the
        # copyright file of each package.
        man = ".gz" if PACKAGED else ""
        licence = (["share/doc/kvx7720-sfp/copyright", "share/doc/libkvx7720-1/copyright"]
                   if PACKAGED else ["share/doc/kvx7720-sfp/LICENSE"])
        for part in ["bin/kvx7720-sfp", "bin/kvx7720-sim", "bin/kvx7720-scpi",
                     f"{LIBDIR}/libkvx7720.so.1", f"{LIBDIR}/libkvx7720.so",
                     f"{LIBDIR}/kvx7720/liblanvisa.so",
                     f"{LIBDIR}/pkgconfig/kvx7720.pc",
                     "include/kvx7720/kvx7720.h", "include/kvx7720/kvx7720_visatypes.h",
                     "share/kvx7720-sfp/kvx7720.html",
                     "share/applications/org.kvx7720.sfp.desktop",
                     "share/icons/hicolor/scalable/apps/kvx7720-sfp.svg",
                     "share/metainfo/org.kvx7720.sfp.metainfo.xml",
                     f"share/man/man1/kvx7720-sfp.1{man}", f"share/man/man1/kvx7720-sim.1{man}",
                     f"share/man/man1/kvx7720-scpi.1{man}",
                     f"share/man/man3/kvx7720.3{man}"] + licence:
            self.assertTrue(os.path.isfile(installed(part)), part)
        # liblanvisa is loaded by path only: nothing of it lies in the
        # loader's search path.
        self.assertFalse(os.path.lexists(installed(LIBDIR, "liblanvisa.so")))
        # What only the benchmarks and tests use stays in the build tree.
        for root, _, names in os.walk(ROOT):
            for name in names:
                self.assertNotRegex(name, r"firstpaint|fakevisa|_tests?$|^lib(sfp|simengine)")

    def test_installed_binaries_carry_no_folder_that_depends_on_the_caller(self):
        for path in [installed("bin/kvx7720-sfp"), installed("bin/kvx7720-sim"), installed("bin/kvx7720-scpi")] + installed_libraries():
            with self.subTest(path=path):
                self.assertEqual(unsafe_entries(search_path_entries(path)), [])

    def test_the_driver_has_a_versioned_soname_and_exports_only_its_interface(self):
        driver = installed(LIBDIR, "libkvx7720.so.1")
        self.assertRegex(run(["readelf", "-d", driver]).stdout, r"\(SONAME\)\s+Library soname: \[libkvx7720\.so\.1\]")
        self.assertEqual(os.path.realpath(installed(LIBDIR, "libkvx7720.so")), os.path.realpath(driver))
        symbols = run(["nm", "-D", "--defined-only", driver]).stdout.split("\n")
        names = [line.split()[-1] for line in symbols if line.strip()]
        self.assertIn("kvx7720_init@@KVX7720_1", names)
        self.assertEqual([n for n in names if not re.fullmatch(r"kvx7720_\w+@@KVX7720_1|KVX7720_1", n)], [])
        with open(os.path.join(SOURCE, "driver", "kvx7720.h")) as f:
            declared = set(re.findall(r"\b(kvx7720_\w+)\(", f.read()))
        self.assertEqual({n.split("@")[0] for n in names if n != "KVX7720_1"}, declared)

    def test_help_and_version_print_and_leave_without_a_display(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        for program, usage in [("kvx7720-sfp", "Usage: kvx7720-sfp [-a DESCRIPTOR] [-n] [-r] [Qt options]"),
                               ("kvx7720-sim", "Usage: kvx7720-sim [options]"),
                               ("kvx7720-scpi", "Usage: kvx7720-scpi -a RESOURCE [--timeout MS] [--check] COMMAND...")]:
            with self.subTest(program=program):
                helped = run([installed("bin", program), "--help"], env=env)
                self.assertEqual((helped.returncode, helped.stderr), (0, ""))
                self.assertTrue(helped.stdout.startswith(usage + "\n"), helped.stdout)
                self.assertIn("--version", helped.stdout)
                told = run([installed("bin", program), "--version"], env=env)
                self.assertEqual((told.returncode, told.stdout, told.stderr), (0, f"{program} {VERSION}\n", ""))

    def test_the_program_finds_its_files_by_relative_paths_only(self):
        # The names of the help and of the libraries, in 8-bit and in UTF-16
        # (QStringLiteral) text, outside the debug information.
        with tempfile.TemporaryDirectory() as tmp:
            stripped = os.path.join(tmp, "kvx7720-sfp")
            self.assertEqual(run(["objcopy", "--strip-debug", installed("bin/kvx7720-sfp"), stripped]).returncode, 0)
            texts = run(["strings", "-a", stripped]).stdout.splitlines()
            texts += run(["strings", "-a", "-e", "l", stripped]).stdout.splitlines()
        named = [t for t in texts if re.search(r"kvx7720\.html|lib(kvx7720|lanvisa)\.so", t)]
        self.assertTrue(any("kvx7720.html" in t for t in named), named)
        folders = (os.path.realpath(BUILD), os.path.realpath(SOURCE))
        self.assertEqual([t for t in named if t.startswith("/") and not t.startswith("/..")
                          or any(f in t for f in folders)], [])

    def test_desktop_entry_is_valid_and_starts_the_installed_program(self):
        entry = installed("share/applications/org.kvx7720.sfp.desktop")
        check = run(["desktop-file-validate", entry])
        self.assertEqual((check.returncode, check.stdout + check.stderr), (0, ""))
        with open(entry) as f:
            fields = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        self.assertEqual(fields["Exec"], f"{PREFIX}/bin/kvx7720-sfp")
        # The window's class is the program's name (its application name),
        # and the program names this entry as its desktop file.
        self.assertEqual(fields["StartupWMClass"], "kvx7720-sfp")
        texts = run(["strings", "-a", "-e", "l", installed("bin/kvx7720-sfp")]).stdout.splitlines()
        self.assertIn(os.path.basename(entry).removesuffix(".desktop"), texts)
        self.assertTrue(os.path.isfile(installed(f"share/icons/hicolor/scalable/apps/{fields['Icon']}.svg")))

    def test_metainfo_is_valid_and_launches_the_installed_entry(self):
        metainfo = installed("share/metainfo/org.kvx7720.sfp.metainfo.xml")
        check = run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo])
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        with open(metainfo) as f:
            text = f.read()
        launchable = re.search(r'<launchable type="desktop-id">([^<]+)<', text).group(1)
        self.assertTrue(os.path.isfile(installed("share/applications", launchable)), launchable)
        # The screenshots are the guide's own pictures, at the home page.
        images = re.findall(r"<image>https://[^<]+/screenshots/([^</]+)</image>", text)
        self.assertGreaterEqual(len(images), 1, text)
        for image in images:
            self.assertTrue(os.path.isfile(os.path.join(SOURCE, "docs", "images", image)), image)

    def test_man_pages_format_without_warnings(self):
        for program, section, synopsis in [("kvx7720-sfp", 1, r"kvx7720-sfp \["),
                                           ("kvx7720-sim", 1, r"kvx7720-sim \["),
                                           ("kvx7720-scpi", 1, r"kvx7720-scpi -a"),
                                           ("kvx7720", 3, r"#include <kvx7720/kvx7720\.h>")]:
            page = installed(f"share/man/man{section}/{program}.{section}")
            with self.subTest(page=program):
                if PACKAGED:
                    with tempfile.NamedTemporaryFile("w", suffix=f".{section}", delete=False) as plain:
                        plain.write(run(["gzip", "-dc", page + ".gz"]).stdout)
                    self.addCleanup(os.unlink, plain.name)
                    page = plain.name
                check = run(["groff", "-man", "-ww", "-z", page])
                self.assertEqual((check.returncode, check.stderr), (0, ""))
                shown = run(["man", "-l", page], env=dict(os.environ, MANWIDTH="80"))
                self.assertEqual(shown.returncode, 0, shown.stderr)
                text = re.sub(".\b", "", shown.stdout)  # no overstruck bold or underline
                self.assertRegex(text, rf"NAME\n\s+{program}\S*\s")
                self.assertRegex(text, rf"SYNOPSIS\n\s+{synopsis}")


class Simulator:
    """The installed kvx7720-sim on a free loopback port, logging to a file."""

    def __init__(self, program, log):
        self.process = subprocess.Popen([program, "--port", "0", "--no-rpcbind", "--log", log],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.port = 0
        for line in self.process.stdout:  # a handful of lines, then "ready"
            words = line.split()
            if words[:1] == ["port"]:
                self.port = int(words[1])
            if words == ["ready"]:
                break

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()


def probe_environment(home):
    """The environment of a program run with the first-paint probe, which
    answers start-up message boxes and quits once the window has painted."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("KVX7720_") and k not in ("LD_LIBRARY_PATH", "LD_PRELOAD")}
    env.update(QT_QPA_PLATFORM="offscreen", HOME=home, XDG_CONFIG_HOME=home,
               LD_PRELOAD=os.path.join(BUILD, "lib", "libkvx7720-firstpaint.so"),
               # A sanitizer build accepts the probe ahead of its runtime.
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
    return env


def loaded_files(loader_trace):
    """The files that the dynamic loader opened, from an LD_DEBUG=files trace."""
    return [os.path.realpath(m.group(1)) for m in re.finditer(r"file=(\S+) \[\d+\];\s+(?:dynamically loaded|needed)", loader_trace)]


def pkg_config_flags(*what):
    """The flags that pkg-config gives for the installed driver, as a compiler
    on the installed system would use them, and the driver's folder.

    Under /usr the .pc file names the system's folders, which pkg-config
    leaves out: the flags are just -lkvx7720, and the tree's include and lib
    folders stand in for the system's. Elsewhere it finds its prefix from its
    own place, and its flags name the tree's folders."""
    env = dict(os.environ, PKG_CONFIG_PATH=installed(LIBDIR, "pkgconfig"))
    asked = run(["pkg-config", *what, "kvx7720"], env=env)
    assert asked.returncode == 0, asked.stderr
    flags = asked.stdout.split()
    prefix = run(["pkg-config", "--variable=prefix", "kvx7720"], env=env).stdout.strip()
    libdir = run(["pkg-config", "--variable=libdir", "kvx7720"], env=env).stdout.strip()
    if prefix == PREFIX:
        assert flags == (["-lkvx7720"] if "--libs" in what else []), flags
        assert libdir == f"{PREFIX}/{LIBDIR}", libdir
        return ["-I", installed("include"), "-L", installed(LIBDIR)] + flags, installed(LIBDIR)
    assert os.path.realpath(libdir) == os.path.realpath(installed(LIBDIR)), libdir
    return flags, libdir


class Hardening(unittest.TestCase):
    """hardening-check on every program and library of the tree (the build
    tree without $KVX_INSTALL_ROOT): PIE, stack protector, fortified calls,
    read-only relocations and immediate binding."""

    def test_every_binary_passes_hardening_check(self):
        if ROOT:
            files = [installed("bin/kvx7720-sfp"), installed("bin/kvx7720-sim"), installed("bin/kvx7720-scpi")] + installed_libraries()
        else:
            files = [os.path.join(BUILD, part) for part in
                     ["bin/kvx7720-sfp", "bin/kvx7720-sim", "bin/kvx7720-scpi", "lib/libkvx7720.so.1",
                      "lib/liblanvisa.so"]]
        for path in files:
            with self.subTest(path=path):
                # Not control-flow protection: Debian 12's C start files
                # carry no IBT/SHSTK marks, so no program linked with them
                # can have it.
                check = run(["hardening-check", "--nocfprotection", path])
                self.assertEqual(check.returncode, 0, check.stdout + check.stderr)


@unittest.skipUnless(ROOT, "needs an installed tree")
class InstalledProgram(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="kvx7720-install-")
        self.log = os.path.join(self.tmp, "sim.log")
        self.sim = Simulator(installed("bin/kvx7720-sim"), self.log)
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.addCleanup(self.sim.stop)
        self.assertNotEqual(self.sim.port, 0, "the installed simulator did not report its port")

    def test_goes_live_on_the_installed_simulator_with_the_installed_libraries(self):
        env = probe_environment(self.tmp)
        env["LD_DEBUG"] = "files"
        resource = f"TCPIP0::127.0.0.1::{self.sim.port}::SOCKET"
        # Started from an unrelated folder: nothing may be found through it.
        done = run([installed("bin/kvx7720-sfp"), "-a", resource], env=env, cwd=self.tmp)
        self.assertEqual(done.returncode, 0, done.stderr[-4000:])
        self.assertIn("first-paint", done.stdout)

        with open(self.log) as f:
            asked = [line.strip() for line in f]
        # The companion probe, then the Main panel's read, from the panel.
        for query in ["OUTP2:STAT:ACT?", "SOUR:FUNC?", "SOUR:FREQ?", "OUTP:FILT:LPAS:STAT?"]:
            self.assertTrue(any(line.startswith(query) for line in asked), (query, asked))
        self.assertLess(next(i for i, l in enumerate(asked) if l.startswith("OUTP2:STAT:ACT?")),
                        next(i for i, l in enumerate(asked) if l.startswith("SOUR:FUNC?")))

        files = loaded_files(done.stderr)
        build_lib = os.path.realpath(os.path.join(BUILD, "lib"))
        for library in installed_libraries():
            with self.subTest(library=library):
                real = os.path.realpath(library)
                paths = {p for p in files if os.path.basename(p).split(".so")[0] == os.path.basename(real).split(".so")[0]}
                self.assertEqual(paths, {real})
        self.assertEqual([p for p in files if p.startswith(build_lib + "/") and "firstpaint" not in p], [])

    def test_other_programs_build_on_the_driver_through_pkg_config(self):
        flags, libdir = pkg_config_flags("--cflags", "--libs")
        source = os.path.join(self.tmp, "idn.c")
        with open(source, "w") as f:
            f.write(r'''
#include <kvx7720/kvx7720.h>
#include <stdio.h>
int main(int argc, char** argv) {
    ViSession vi = 0;
    char reply[256];
    if (argc < 2 || kvx7720_init(argv[1], 1, 0, &vi) < 0)
        return 1;
    ViStatus status = kvx7720_cmdString_Q(vi, "*IDN?", sizeof reply, reply);
    kvx7720_close(vi);
    printf("%s", reply);
    return status < 0 ? 2 : 0;
}
''')
        program = os.path.join(self.tmp, "idn")
        built = run(["cc", "-std=c11", "-Wall", "-Wextra", "-Wpedantic", "-Werror", source, "-o", program,
                     f"-Wl,-rpath,{libdir}"] + flags)
        self.assertEqual(built.returncode, 0, built.stderr)
        env = {k: v for k, v in os.environ.items() if not k.startswith("KVX7720_")}
        # A sanitizer build's driver brings its runtime along.
        env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
        asked = run([program, f"TCPIP0::127.0.0.1::{self.sim.port}::SOCKET"], env=env)
        self.assertEqual(asked.returncode, 0, asked.stdout + asked.stderr)
        self.assertTrue(asked.stdout.startswith("ZORVANTIX,Q7720,"), asked.stdout)

    def test_the_installed_scpi_tool_talks_to_the_installed_simulator(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith("KVX7720_")}
        env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
        resource = f"TCPIP0::127.0.0.1::{self.sim.port}::SOCKET"
        asked = run([installed("bin/kvx7720-scpi"), "-a", resource, "--check", "SOUR:FREQ 1234",
                     "SOUR:FREQ?"], env=env)
        self.assertEqual((asked.returncode, asked.stdout, asked.stderr), (0, "+1.23400000E+003\n", ""))

    def test_the_header_goes_with_a_vendor_style_visa_header(self):
        # A program that includes a visa.h of its own (this project's stands in
        # for a vendor's: the same types) and the driver's header, in either order.
        flags, _ = pkg_config_flags("--cflags")
        for order in (["visa.h", "kvx7720/kvx7720.h"], ["kvx7720/kvx7720.h", "visa.h"]):
            for language, standard in (("c", "-std=c11"), ("c++", "-std=c++20")):
                with self.subTest(order=order, language=language):
                    text = "".join(f"#include <{h}>\n" for h in order)
                    text += "int main(void) { ViSession vi = VI_NULL; return kvx7720_close(vi) == VI_SUCCESS; }\n"
                    check = run(["cc" if language == "c" else "c++", "-x", language, standard, "-Wall",
                                 "-Wpedantic", "-Werror", "-fsyntax-only", "-I", os.path.join(SOURCE, "visa"),
                                 "-"] + flags, input=text)
                    self.assertEqual(check.returncode, 0, check.stderr)


def run_in_own_home():
    """Every program these checks start gets a home of this run, never the
    user's: nothing is read from or written to the real one."""
    home = tempfile.mkdtemp(prefix="kvx-install-home-")
    os.environ.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                      XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                      XDG_STATE_HOME=os.path.join(home, ".local", "state"),
                      XDG_CACHE_HOME=os.path.join(home, ".cache"))
    return home


if __name__ == "__main__":
    own_home = run_in_own_home()
    try:
        outcome = unittest.main(argv=sys.argv[:1] + sys.argv[1:], verbosity=2, exit=False).result
    finally:
        shutil.rmtree(own_home, ignore_errors=True)
    sys.exit(0 if outcome.wasSuccessful() else 1)
