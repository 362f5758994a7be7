// The reader of the peers' word files on byte strings: what each line
// gives, line numbers across the end of the start that the format is found
// from, and files read in chunks of any size.
#include "lxvdict/peer_formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace lxv {
namespace {

// Reads bytes in chunks of chunk bytes and renders every entry as
// "LINE KIND TEXT".
std::vector<std::string> Entries(const std::string& bytes,
                                 PeerFormat* format = nullptr,
                                 size_t chunk = 4096) {
  size_t at = 0;
  PeerFileReader reader([&](char* b, size_t n, size_t* got) {
    *got = std::min({n, chunk, bytes.size() - at});
    std::copy_n(bytes.data() + at, *got, b);
    at += *got;
    return Status::OK();
  });
  std::string problem;
  EXPECT_TRUE(reader.Recognise(&problem)) << problem;
  if (format != nullptr) *format = reader.format();
  std::vector<std::string> entries;
  PeerEntry e;
  static const char* const kKinds[] = {"word", "forbidden", "not-text",
                                       "too-long"};
  while (reader.Next(&e)) {
    entries.push_back(std::to_string(e.Line) + " " + kKinds[e.Type] + " " +
                      testing::Escape(std::string(e.Text)));
  }
  EXPECT_TRUE(reader.status().ok());
  return entries;
}

TEST(PeerFormatsTest, WhatEachLineGives) {
  struct Case {
    const char* Name;
    std::string Bytes;
    PeerFormat Format;
    std::vector<std::string> Entries;
  };
  const Case cases[] = {
      {"hunspell: flags, an escaped slash, a forbidden word, fields",
       "a/b\n*c\nd\\/e/F\ng\tpo:noun\n*\n/x\n",
       PeerFormat::kHunspell,
       {"1 word a", "2 forbidden c", "3 word d\\x5C/e", "4 word g",
        "6 word /x"}},
      {"plain: the first line not in ASCII says ISO-8859-1",
       "ab\ncaf\xE9\n\xC3\xA9t\xC3\xA9\n",
       PeerFormat::kPlain,
       {"1 word ab", "2 word caf\\xC3\\xA9",
        "3 word \\xC3\\x83\\xC2\\xA9t"
        "\\xC3\\x83\\xC2\\xA9"}},
      {"plain: the first line not in ASCII says UTF-8",
       "\xC3\xA9t\xC3\xA9\ncaf\xE9\nx\x01y\n",
       PeerFormat::kPlain,
       {"1 word \\xC3\\xA9t\\xC3\\xA9", "2 not-text ", "3 not-text "}},
      {"aspell: the header is no word, its encoding is taken",
       "personal_ws-1.1 en 2 utf-8\nab\n\xE9\n",
       PeerFormat::kAspell,
       {"2 word ab", "3 not-text "}},
      {"LibreOffice: the header up to ---, = marks dropped",
       "OOoUserDict1\nlang: <none>\ntype: positive\n---\nhy=phen\n=\n---\n"
       "= b\nc =\n",
       PeerFormat::kLibreOffice,
       {"5 word hyphen", "7 word ---", "8 word b", "9 word c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PeerFormat format;
    EXPECT_EQ(Entries(c.Bytes, &format), c.Entries);
    EXPECT_EQ(format, c.Format);
  }
}

TEST(PeerFormatsTest, LinesAcrossTheEndOfTheSampleAndInAnyChunks) {
  // Lines of words to well beyond the 64 KiB the format is found from, one
  // of them cut by the sample's end; a word with flags only after it, so
  // that the file stays a plain list and its slash a letter of a word.
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 1; bytes.size() < 3 * kPeerSampleBytes; ++i) {
    const std::string word = "w" + std::to_string(i);
    bytes += word + "\n";
    expected.push_back(std::to_string(i) + " word " + word);
  }
  bytes += "a/b\n";
  expected.push_back(std::to_string(expected.size() + 1) + " word a/b");
  for (size_t chunk : {size_t{4093}, size_t{65536}, size_t{100000}}) {
    SCOPED_TRACE(chunk);
    PeerFormat format;
    EXPECT_EQ(Entries(bytes, &format, chunk), expected);
    EXPECT_EQ(format, PeerFormat::kPlain);
  }
}

}  // namespace
}  // namespace lxv
