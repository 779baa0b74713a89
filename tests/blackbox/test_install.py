"""The install rules and the Debian package: both programs and both manual
pages land where they should, and the installed programs work."""
import glob
import os
import shutil
import subprocess
import unittest

import harness
from harness import crlf

BUILD = os.environ.get("SIFTONE_BUILD") or os.path.dirname(harness.SIFTONE)

PROGRAMS = ["bin/siftone", "bin/patchopt"]
PAGES = ["share/man/man1/siftone.1", "share/man/man1/patchopt.1"]

# Every switch the help names, and the ones it leaves out.
SWITCHES = ["/COLUMNS", "/LINES", "/OVERWRITE", "/APPEND", "/-OVERWRITE", "/OVERASK",
            "/V", "/-V", "/I", "/-I", "/C", "/-C", "/IN", "/UNIQUE", "/DUPLICATES",
            "/GROUP=", "/Q", "/DEBUG", "/?", "/HELP", "HELP"]


def tool(command, **kwargs):
    """Runs a build or packaging tool (cmake, cpack, dpkg-deb, man)."""
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=600, **kwargs)


def need(name):
    harness.skip_unless(shutil.which(name) is not None, name)


class InstalledTree(harness.TestCase):
    """Checks a tree laid out under `root`: the two programs and two pages."""

    def assert_programs_work(self, root):
        siftone = os.path.join(root, "bin", "siftone")
        patchopt = os.path.join(root, "bin", "patchopt")
        result = harness.run(["in.txt", "out.txt"], binary=siftone,
                             files={"in.txt": crlf("a", "a", "b")})
        self.assertEqual(result.status, 0, result.console)
        self.assertEqual(result.file("out.txt"), crlf("a", "b"))

        shown = harness.run([siftone], stdin=None, binary=patchopt)
        self.assertEqual((shown.status, shown.raw), (0, b"/-V /-I /UNIQUE ****\n"),
                         shown.stderr)
        patched = harness.run([siftone, "/DUP", "/Q"], stdin=None, binary=patchopt)
        self.assertEqual(patched.status, 0, patched.stderr)
        result = harness.run(["in.txt", "out.txt"], binary=siftone,
                             files={"in.txt": crlf("a", "a", "b")})
        self.assertEqual(result.status, 0, result.console)
        self.assertIn(b"Writing out DUPLICATES\n", result.console)
        self.assertEqual(result.file("out.txt"), crlf("a"))


class CmakeInstall(InstalledTree):
    @classmethod
    def setUpClass(cls):
        need("cmake")
        cls.prefix = harness.make_tempdir("siftone-install-", cls.addClassCleanup)
        cls.install = tool(["cmake", "--install", BUILD, "--prefix", cls.prefix])

    def test_installs_both_programs_and_both_pages(self):
        self.assertEqual(self.install.returncode, 0, self.install.stderr)
        for name in PROGRAMS:
            path = os.path.join(self.prefix, name)
            self.assertTrue(os.path.isfile(path), name)
            self.assertTrue(os.access(path, os.X_OK), name)
        for name in PAGES:
            self.assertTrue(os.path.isfile(os.path.join(self.prefix, name)), name)

    def test_installed_programs_work(self):
        self.assertEqual(self.install.returncode, 0, self.install.stderr)
        self.assert_programs_work(self.prefix)

    def test_pages_render_without_warnings(self):
        need("man")
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        rendered = {}
        for name in PAGES:
            with self.subTest(page=name):
                result = tool(["man", "--warnings", "-l", os.path.join(self.prefix, name)],
                             env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, b"")
                for heading in (b"NAME", b"SYNOPSIS", b"DESCRIPTION", b"EXIT STATUS",
                                b"EXAMPLES", b"SEE ALSO"):
                    self.assertIn(b"\n" + heading + b"\n", result.stdout)
                rendered[name] = result.stdout.decode("utf-8")
        siftone_page = rendered[PAGES[0]]
        for heading in ("SEARCH EXPRESSION", "CONSOLE", "FILES",
                        "DIFFERENCES FROM THE DOS PROGRAM"):
            self.assertIn("\n" + heading + "\n", siftone_page)
        words = set(siftone_page.replace(",", " ").replace("[", " ").replace("]", " ").split())
        for switch in SWITCHES:
            self.assertTrue(any(w.startswith(switch) for w in words), switch)


class DebianPackage(InstalledTree):
    @classmethod
    def setUpClass(cls):
        need("cpack")
        need("dpkg-deb")
        cls.work = harness.make_tempdir("siftone-deb-", cls.addClassCleanup)
        cls.cpack = tool(["cpack", "-G", "DEB", "--config",
                          os.path.join(BUILD, "CPackConfig.cmake"), "-B", cls.work])
        cls.debs = glob.glob(os.path.join(cls.work, "*.deb"))

    def setUp(self):
        self.assertEqual(self.cpack.returncode, 0, self.cpack.stdout + self.cpack.stderr)
        self.assertEqual(len(self.debs), 1, self.debs)
        self.deb = self.debs[0]

    def test_package_holds_the_programs_and_the_pages(self):
        listing = tool(["dpkg-deb", "-c", self.deb])
        self.assertEqual(listing.returncode, 0, listing.stderr)
        files = {line.split()[-1] for line in listing.stdout.decode().splitlines()
                 if not line.startswith("d")}
        self.assertEqual(files, {"./usr/" + name for name in PROGRAMS + PAGES})
        for line in listing.stdout.decode().splitlines():
            if line.endswith("/bin/siftone") or line.endswith("/bin/patchopt"):
                self.assertTrue(line.startswith("-rwxr-xr-x"), line)

    def test_package_fields(self):
        for field, value in (("Package", b"siftone"), ("Maintainer", b"SIFTONE developers"),
                             ("Section", b"utils")):
            with self.subTest(field=field):
                result = tool(["dpkg-deb", "-f", self.deb, field])
                self.assertEqual(result.stdout.strip(), value)
        description = tool(["dpkg-deb", "-f", self.deb, "Description"]).stdout
        self.assertIn(b"patchopt", description)

    def test_packaged_programs_work(self):
        root = self.tempdir("siftone-deb-root-")
        extract = tool(["dpkg-deb", "-x", self.deb, root])
        self.assertEqual(extract.returncode, 0, extract.stderr)
        self.assert_programs_work(os.path.join(root, "usr"))


if __name__ == "__main__":
    unittest.main()
