#!/usr/bin/python3
"""Enchant's own clients against the provider of the build.

enchant-lsmod-2, Enchant's pipe (enchant-2 -a) and Python's enchant binding
(Debian's python3-enchant), each a real program loading the provider
through Enchant, on the English dictionaries of the build (XDG_DATA_DIRS
names the build's share/ directory). Run by tests/enchant/with_provider,
which puts the provider into Enchant's module directory for this process
alone; every run has its own ENCHANT_CONFIG_DIR (the ordering file that
makes Lexivore answer for English) and its own XDG_DATA_HOME.

  clients_test.py BUILD_SHARE_DIR LXVDICT TEST_NAME

Exit code 77 when the English dictionaries were not built (no wamerican or
wbritish at build time).
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

SHARE = BIN = None

# Real English, then the same sentences with the misspellings people make.
PARAGRAPH = """\
The kernel has a scheduler that decides which process runs next. When a
program asks for memory, the system finds a free page and maps it into the
address space of that process. Most people never think about this work,
but every editor, browser and terminal depends on it. Writers who keep
their own word lists want those lists to follow them from one program to
another, and they don't want to lose a single word when they move.
The kernal has a schedular that decides wich proccess runs next. When a
programm asks for memmory, the sytem finds a free page and maps it into the
adress space of that proccess. It's a recieve of teh work.
"""
MISSPELLED = ["kernal", "schedular", "wich", "proccess", "programm",
              "memmory", "sytem", "adress", "proccess", "recieve", "teh"]


class EnchantClients(unittest.TestCase):
    def setUp(self):
        for program in ("enchant-2", "enchant-lsmod-2"):
            if shutil.which(program) is None:
                print("skipped: no %s (Debian: enchant-2)" % program,
                      file=sys.stderr)
                sys.exit(77)
        if subprocess.run(["/usr/bin/python3", "-c", "import enchant"],
                          stderr=subprocess.DEVNULL).returncode != 0:
            print("skipped: no Python enchant binding (Debian: "
                  "python3-enchant)", file=sys.stderr)
            sys.exit(77)
        for name in ("en_US", "en_GB"):
            if not os.path.exists(os.path.join(SHARE, "lexivore", name,
                                               "VORNE.DCT")):
                print("skipped: no %s dictionary in the build (wamerican and "
                      "wbritish make them)" % name, file=sys.stderr)
                sys.exit(77)
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)
        self.data = os.path.join(self.tmp, "data")
        self.env = dict(os.environ, XDG_DATA_DIRS=SHARE,
                        XDG_DATA_HOME=self.data,
                        HOME=os.path.join(self.tmp, "home"),
                        LC_ALL="C.UTF-8")
        self.env.pop("LXV_DICTIONARY", None)
        self.env["ENCHANT_CONFIG_DIR"] = self.enchant_config("config")

    # An Enchant configuration directory whose ordering makes Lexivore
    # answer for English, as the README tells users to write it.
    def enchant_config(self, name):
        path = os.path.join(self.tmp, name)
        os.mkdir(path)
        with open(os.path.join(path, "enchant.ordering"), "w") as f:
            f.write("en_US:lexivore,aspell,hunspell,nuspell\n"
                    "en_GB:lexivore,aspell,hunspell,nuspell\n")
        return path

    def run_program(self, args, text="", env=None):
        done = subprocess.run(args, input=text.encode(), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=env or self.env,
                              timeout=60)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def python(self, code, env=None):
        status, out, err = self.run_program(["/usr/bin/python3", "-c", code],
                                            env=env)
        self.assertEqual(status, 0, err)
        return out

    def test_lsmod_lists_the_languages(self):
        status, out, err = self.run_program(["enchant-lsmod-2"])
        self.assertEqual(status, 0, err)
        self.assertIn("lexivore (Lexivore Provider)\n", out)
        status, out, err = self.run_program(["enchant-lsmod-2", "-list-dicts"])
        self.assertEqual(status, 0, err)
        self.assertIn("en_GB (lexivore)\n", out)
        self.assertIn("en_US (lexivore)\n", out)

    def test_enchants_pipe_answers_as_lxvdict_pipe(self):
        for name in ("en_US", "en_GB"):
            status, enchant, err = self.run_program(
                ["enchant-2", "-d", name, "-a"], PARAGRAPH)
            self.assertEqual(status, 0, err)
            status, lxvdict, err = self.run_program(
                [BIN, "pipe", "-d", name], PARAGRAPH)
            self.assertEqual(status, 0, err)
            # Enchant's pipe ends with one empty line more.
            enchant_lines = enchant.rstrip("\n").split("\n")
            lxvdict_lines = lxvdict.rstrip("\n").split("\n")
            self.assertIn("(but really Enchant ", enchant_lines[0])
            # After the version lines, the same answers: each word known or
            # unknown alike, the same offsets and the same suggestions in
            # the same order.
            self.assertEqual(enchant_lines[1:], lxvdict_lines[1:])
            flagged = [line.split()[1] for line in enchant_lines
                       if line.startswith(("&", "#"))]
            self.assertEqual(flagged, MISSPELLED)
            self.assertEqual(len([l for l in enchant_lines if l == "*"]),
                             len(PARAGRAPH.split()) - len(MISSPELLED))

    def test_python_checks_suggests_and_adds_a_word(self):
        _, pipe, _ = self.run_program([BIN, "pipe", "-d", "en_US"],
                                      "^kernal\n")
        pipe_suggestions = pipe.split("\n")[1].split(": ", 1)[1].split(", ")
        out = self.python(
            "import enchant\n"
            "d = enchant.Dict('en_US')\n"
            "print(d.provider.name)\n"
            "print(d.check('kernel'), d.check('Kernel'), d.check('kernal'))\n"
            "print('|'.join(d.suggest('kernal')))\n"
            "print(d.check('Zorblat'))\n"
            "d.add('Zorblat')\n"
            "print(d.check('Zorblat'), d.check('zorblat'))\n")
        self.assertEqual(out, "lexivore\nTrue True False\n%s\nFalse\n"
                              "True True\n" % "|".join(pipe_suggestions))
        user = os.path.join(self.data, "lexivore", "en_US", "VORNE1.USR")
        status, words, err = self.run_program([BIN, "words", user])
        self.assertEqual((status, words), (0, "ZORBLAT\nA\n"), err)
        self.assertEqual(stat.S_IMODE(os.stat(user).st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.dirname(user))
                                      .st_mode), 0o700)
        # A new process knows it from the user dictionary alone: its Enchant
        # configuration is a fresh one, without Enchant's own word list.
        fresh = dict(self.env, ENCHANT_CONFIG_DIR=self.enchant_config("fresh"))
        out = self.python("import enchant\n"
                          "d = enchant.Dict('en_US')\n"
                          "print(d.provider.name, d.check('zorblat'))\n",
                          env=fresh)
        self.assertEqual(out, "lexivore True\n")
        status, out, err = self.run_program([BIN, "pipe", "-d", "en_US"],
                                            "zorblat\n")
        self.assertEqual(out.split("\n")[1:], ["*", "", ""], err)
        # The British dictionary has its own words.
        out = self.python("import enchant\n"
                          "print(enchant.Dict('en_GB').check('zorblat'))\n",
                          env=fresh)
        self.assertEqual(out, "False\n")

    def test_a_damaged_dictionary_gives_enchants_error(self):
        own = os.path.join(self.data, "lexivore", "xx")
        os.makedirs(own)
        with open(os.path.join(own, "VORNE.DCT"), "w") as f:
            f.write("the\ncat\nsat\n")
        out = self.python(
            "import enchant\n"
            "try:\n"
            "    enchant.Dict('xx')\n"
            "except enchant.errors.DictNotFoundError as e:\n"
            "    print(e)\n")
        self.assertIn("Lexivore: %s/VORNE.DCT is damaged as a main dictionary"
                      " (lxvdict check tells how); no word was looked up\n"
                      % own, out)


if __name__ == "__main__":
    SHARE, BIN = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
