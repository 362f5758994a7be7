#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/<target>/.

The seeds are small sound files of both dictionary formats, a few damaged
ones, and word lists, laid out as the targets read them (fuzz_input.h: a
2-byte little-endian file length, the file, then words one per line).
Run it again only to change the seeds; the files it writes are committed.
The seeds of suggestion_file_fuzz are made with the lxvdict program, and
written only when it is named: make_seeds.py --lxvdict BUILD/bin/lxvdict.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

CODE_ALPHABET = (
    [ord(c) for c in "ABCDEFGHIJKLMNOPQRSTUVWXYZ'`"]
    + list(range(0x80, 0x97)) + list(range(0x98, 0x9B))
    + list(range(0xA0, 0xA6)) + [ord("-"), 32, 32, 32])
OLD_ALPHABET = [ord(c) for c in "ABCDEFGHIJKLMNOPQRSTUVWXYZ'-./_*"]


def trie_lists(words):
    """Lays a trie out as lists: [(letter, end, child_list_index)]."""
    root = {}
    for w in words:
        node = root
        for i, ch in enumerate(w):
            entry = node.setdefault(ch, [False, {}])
            if i == len(w) - 1:
                entry[0] = True
            node = entry[1]
    lists = []

    def place(children):
        index = len(lists)
        lists.append(None)
        items = []
        for ch in sorted(children):
            end, sub = children[ch]
            items.append([ch, end, place(sub) if sub else None])
        lists[index] = items
        return index

    place(root)
    # Children are placed before their parents' list is filled in, so list
    # indexes grow depth-first; positions follow list order.
    starts, pos = [], 1
    for items in lists:
        starts.append(pos)
        pos += len(items)
    nodes = []
    for items in lists:
        for k, (ch, end, child) in enumerate(items):
            nodes.append((ch, end, k == len(items) - 1,
                          starts[child] if child is not None else 0))
    return nodes


def user_header(node_count, capacity, word_count):
    text = b"User Dictionary       \r\n" + b"Lexivore 3.0 user words, kept by UPDATE.  " + b"\r\n\x1a"
    text = text[:69].ljust(69, b"\0")
    return text + struct.pack("<iiiBi", node_count, capacity, word_count, 0, 0)


def current_image(words, capacity=50):
    nodes = trie_lists(words)
    out = bytearray(user_header(len(nodes), capacity, len(words)))
    for ch, end, last, child in nodes:
        code = CODE_ALPHABET.index(ord(ch))
        out += struct.pack("<HB", child, code | (0x40 if last else 0) | (0x80 if end else 0))
    for _ in range(len(nodes), capacity):
        out += b"\xe8\xfd\xc0"
    return bytes(out)


def old_section(words, skipped=0):
    nodes = trie_lists(words)
    head = b"Dictionary Version 2.0\r\n" + b"Older Lexivore words, kept for UPDATE use." + b"\r\n\x1a"
    head = head[:69].ljust(69, b"\0")
    out = bytearray(head + struct.pack("<iiiBi", 0, len(nodes), 0, skipped, 0))
    for ch, end, last, child in nodes:
        v = child | (OLD_ALPHABET.index(ord(ch)) << 17) | (0x400000 if last else 0) | (0x800000 if end else 0)
        out += struct.pack("<I", v)[:3]
    return bytes(out)


def framed(file_bytes, words):
    return struct.pack("<H", len(file_bytes)) + file_bytes + "\n".join(words).encode("latin-1")


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


ANIMALS = ["A", "CAT", "CAB", "CA", "DOG", "DOGS", "DOG'S", "EEL", "EMU"]
ASKED = ["cat", "Cab", "DOGS", "dog's", "emus", "cat's", "x", "HORSE", "a9b",
         "\x81ber", "GNU-LIKE", "AN ODD", "FOO.BAR"]

# The old reader: sections as update meets them, and damaged files.
one = old_section(["CAT", "CATS", "DOG", "A-B", "O'NEIL", "X.Y/Z_*"])
two = old_section(["HORSE", "HORN"])
write("old_reader", "one_section", one)
write("old_reader", "two_sections", one + two)
write("old_reader", "skipped_section", old_section(["SKIP", "ME"], 1) + two)
write("old_reader", "trailing_bytes", one + b"\0" * 6)
write("old_reader", "cut_nodes", (one + two)[:-5])
write("old_reader", "cut_header", one + two[:40])
looping = bytearray(old_section(["AB", "AC"]))
looping[86:89] = struct.pack("<I", 1 | (0 << 17))[:3]  # A -> the root list
write("old_reader", "looping_child", bytes(looping))
write("old_reader", "empty", b"")

# Lookup: a main dictionary and words to look up.
main = current_image(ANIMALS + ["HORSE", "\x9aBER", "GNU-LIKE"], 0)
write("lookup", "animals", framed(main, ASKED))
write("lookup", "new_user_dictionary", framed(current_image(["A"]), ["A", "AA", "B"]))
shared = bytearray(current_image(["AX", "BX"], 0))
write("lookup", "cut_file", framed(main[:100], ASKED))
write("lookup", "no_last_sibling", framed(bytes(shared[:86]) + b"\x00\x00\x00" * 4, ["AAAA", "AB"]))

# Words in walk order ('+': added to the user dictionary too).
WALK = ["CA", "+CAB", "CAB'S", "CAT", "+CATS", "CATS'S", "+CATTLE", "CATTLE",
        "cat7", "+DOGE", "DOGE", "DOGS", "+E.MU", "EMU", "+" + "Q" * 34, "Q" * 31,
        "X", "+ZEBRA", "ZEBRA'S'S"]
write("lookup", "walk_animals", framed(main, WALK))
write("lookup", "walk_cut_file", framed(main[:100], WALK))
write("lookup", "walk_no_last_sibling", framed(bytes(shared[:86]) + b"\x00\x00\x00" * 4, ["AAAA", "+AAB", "AAB", "AB"]))

# Insertion: user dictionaries and words to add.
write("insertion", "new_dictionary", framed(current_image(["A"]), ["cat", "cab", "dog", "ca", "dogs"]))
write("insertion", "animals", framed(current_image(ANIMALS), ["CATS", "emu", "eels", "\x81ber", "a.b", "X"]))
write("insertion", "full_root", framed(current_image([c for c in "ABCDEFGHIJKLMNOPQRSTUVWXYZ"], 26), ["ZZ", "QUICK"]))
write("insertion", "damaged_count", framed(current_image(["CAT"])[:69] + struct.pack("<i", 999) + current_image(["CAT"])[73:], ["DOG"]))
write("insertion", "long_word", framed(current_image(["A"]), ["ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGH", "abcdefghijklmnopqrstuvwxyzabcd"]))

# The language server: sessions of framed messages (lsp_fuzz.cc takes an
# input that starts with "F" as message bodies separated by zero bytes, each
# framed there; any other input as the bytes of standard input).
def lsp_frame(body):
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


INIT = b'{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{},"trace":"verbose"}}'
INIT8 = (b'{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":'
         b'{"general":{"positionEncodings":["utf-8"]},"workspace":{"workspaceEdit":'
         b'{"documentChanges":true}}},"initializationOptions":{"severity":"hint",'
         b'"ignoreWords":["teh"]}}}')
OPEN_MD = ('{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":'
           '{"uri":"file:///a.md","languageId":"markdown","version":1,"text":'
           '"# Teh wrold\\n\\nna\u00efve \U0001F600 `code` [link](http://x.y) wrold\\n'
           '```\\nwrold\\n```\\n"}}}').encode()
OPEN_C = (b'{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":'
          b'{"uri":"file:///a.c","languageId":"c","version":1,"text":'
          b'"/* parseTehReply */\\nchar *s = \\"wrold %s\\\\n\\"; // x\\nR\\"d(one\\n)d\\""}}}')
CHANGE = (b'{"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":'
          b'{"uri":"file:///a.md","version":2},"contentChanges":[{"range":{"start":'
          b'{"line":0,"character":2},"end":{"line":2,"character":3}},"text":"h\\n```"},'
          b'{"text":"whole wrold"}]}}')
ACTION = (b'{"jsonrpc":"2.0","id":2,"method":"textDocument/codeAction","params":'
          b'{"textDocument":{"uri":"file:///a.md"},"range":{"start":{"line":0,'
          b'"character":0},"end":{"line":9,"character":99}},"context":{"diagnostics":[]}}}')
ADD = (b'{"jsonrpc":"2.0","id":3,"method":"workspace/executeCommand","params":'
       b'{"command":"lexivore.addWord","arguments":["wrold"]}}')
CONFIG = (b'{"jsonrpc":"2.0","method":"workspace/didChangeConfiguration","params":'
          b'{"settings":{"lexivore":{"severity":"error","dictionary":null}}}}')
CLOSE = (b'{"jsonrpc":"2.0","method":"textDocument/didClose","params":'
         b'{"textDocument":{"uri":"file:///a.md"}}}')
END = [b'{"jsonrpc":"2.0","id":9,"method":"shutdown"}', b'{"jsonrpc":"2.0","method":"exit"}']

write("lsp", "session", b"F" + b"\0".join([INIT, OPEN_MD, CHANGE, ACTION, ADD, CLOSE] + END))
write("lsp", "source_utf8", b"F" + b"\0".join([INIT8, OPEN_C, CONFIG, ACTION, ADD] + END))
write("lsp", "framing", b"".join([
    lsp_frame(INIT), b"Content-Length 5\r\n\r\n{}", b"Content-Type: x\r\n\r\n",
    lsp_frame(b"[1,{]"), lsp_frame(b'{"jsonrpc":"2.0","id":"a","method":"nope"}'),
    lsp_frame(OPEN_MD), b"Content-Length: 99999999999\r\n\r\n"]))


# The suggestion file (suggestion_file_fuzz.cc): the file `lxvdict build`
# makes of the lists in suggestion_fixture.h, as the body of an input, and
# as edits of it (none: the real file; cuts, flipped bytes). It needs the
# program: make_seeds.py --lxvdict BUILD/bin/lxvdict; without it these
# seeds are left as they are.
def suggestion_seeds(lxvdict):
    import re
    import subprocess
    import tempfile
    with open(os.path.join(HERE, "suggestion_fixture.h"), encoding="utf-8") as f:
        words, counts = re.findall(r'R"\((.*?)\)"', f.read(), re.S)
    with tempfile.TemporaryDirectory() as tmp:
        for name, text in (("words.txt", words), ("counts.txt", counts)):
            with open(os.path.join(tmp, name), "w", encoding="utf-8") as f:
                f.write(text)
        subprocess.run([lxvdict, "build", "words.txt", "VORNE.DCT",
                        "--frequencies", "counts.txt"],
                       cwd=tmp, check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(tmp, "VORNE.SUG"), "rb") as f:
            sug = f.read()
    n, pool_size, trie_size = struct.unpack("<III", sug[24:36])
    order = 40 + 8 * n
    pool = order + 4 * n
    trie = pool + pool_size
    paris = sug.index(b"Paris", pool)

    def edits(how, *changes):
        return bytes([how]) + b"".join(
            struct.pack("<BHB", op, at, value) for op, at, value in changes)

    XOR, CUT = 1, 4
    target = "suggestion_file"
    write(target, "body", b"\0" + sug[24:])
    write(target, "body_cut_in_half", b"\2" + sug[24:len(sug) // 2])
    write(target, "real_file", edits(1))
    write(target, "cut_in_records", edits(3, (CUT, 40 + 8 * 3 + 5, 0)))
    write(target, "cut_in_pool", edits(3, (CUT, pool + pool_size // 2, 0)))
    write(target, "cut_in_key_trie", edits(3, (CUT, trie + trie_size // 2, 0)))
    write(target, "cut_one_short", edits(1, (CUT, len(sug) - 1, 0)))
    write(target, "flipped_word_count", edits(1, (XOR, 24, 1)))
    write(target, "flipped_pool_offset", edits(1, (XOR, 40 + 8 * 5, 3)))
    write(target, "flipped_form_count", edits(1, (XOR, 40 + 8 * 7 + 5, 1)))
    write(target, "flipped_flags", edits(1, (XOR, 40 + 8 * 9 + 7, 1)))
    write(target, "flipped_sounds_order", edits(1, (XOR, order + 4 * 2, 5)))
    write(target, "flipped_key", edits(1, (XOR, pool + 1, 1)))
    write(target, "flipped_form", edits(1, (XOR, paris + 1, 3)))
    write(target, "flipped_key_trie", edits(1, (XOR, trie + 86 + 3 * 4, 0x40),
                                            (XOR, trie + 86 + 3 * 9 + 1, 7)))


if "--lxvdict" in os.sys.argv:
    suggestion_seeds(os.path.abspath(os.sys.argv[os.sys.argv.index("--lxvdict") + 1]))
