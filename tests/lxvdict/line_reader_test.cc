// The line reader against a plain split of the same bytes, read in pieces
// of many sizes: the lines, their numbers, and the lines too long, cut.
#include "lxvdict/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace lxv {
namespace {

struct Line {
  std::string Text;
  bool TooLong = false;
  int64_t Number = 0;
  bool operator==(const Line& o) const {
    return Text == o.Text && TooLong == o.TooLong && Number == o.Number;
  }
};

// What the reader must give: the bytes split at each '\n', a last line
// without one if it holds anything, each cut to kMaxLineBytes.
std::vector<Line> Split(const std::string& bytes) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    const size_t length = end - start;
    lines.push_back({bytes.substr(start, std::min(length, kMaxLineBytes)),
                     length > kMaxLineBytes,
                     static_cast<int64_t>(lines.size()) + 1});
    start = end + 1;
  }
  return lines;
}

// The reader's lines, the input handed over in pieces of the given sizes
// in turn.
std::vector<Line> Read(const std::string& bytes,
                       const std::vector<size_t>& pieces) {
  size_t at = 0;
  size_t turn = 0;
  LineReader reader([&](char* b, size_t n, size_t* got) {
    *got = std::min({n, pieces[turn++ % pieces.size()], bytes.size() - at});
    std::copy_n(bytes.data() + at, *got, b);
    at += *got;
    return Status::OK();
  });
  std::vector<Line> lines;
  std::string_view line;
  bool too_long = false;
  while (reader.Next(&line, &too_long)) {
    lines.push_back({std::string(line), too_long, reader.LineNumber()});
  }
  EXPECT_TRUE(reader.status().ok());
  return lines;
}

TEST(LineReaderTest, GivesTheLinesOfAPlainSplitWhateverThePieces) {
  std::mt19937 rng(5);
  // Bytes next to a line end in value, so that a line end found by bits
  // is told from them.
  const std::string kBytes = std::string("ab\t\r \x0B\x09\x8A\xCA\x00\x7F", 11);
  const std::vector<std::vector<size_t>> kPieces = {
      {65536}, {1}, {7, 64, 3}, {63, 65, 4096}, {100000}, {65535, 2}};
  for (int round = 0; round < 60; ++round) {
    std::string bytes;
    const int lines = static_cast<int>(rng() % 200);
    const bool long_lines = round % 2 == 0;
    for (int i = 0; i < lines; ++i) {
      size_t length = rng() % 40;
      switch (long_lines ? rng() % 24 : 2 + rng() % 22) {
        case 0:  // about as long as a line may be
          length = kMaxLineBytes - 2 + rng() % 5;
          break;
        case 1:  // longer by far
          length = kMaxLineBytes * (1 + rng() % 3) + rng() % 1000;
          break;
        case 2:
          length = 0;
          break;
      }
      for (size_t k = 0; k < length; ++k) {
        bytes.push_back(kBytes[rng() % kBytes.size()]);
      }
      if (i + 1 < lines || rng() % 2 == 0) bytes.push_back('\n');
    }
    const std::vector<Line> expected = Split(bytes);
    for (const std::vector<size_t>& pieces : kPieces) {
      // Small pieces only of the short inputs, for the time they take.
      if (pieces[0] < 8 && long_lines) continue;
      ASSERT_EQ(Read(bytes, pieces), expected)
          << "round " << round << ", first piece " << pieces[0];
    }
  }
}

TEST(LineReaderTest, FindsLineEndsAsBitsOnAnyProcessor) {
  std::mt19937 rng(9);
  std::string bytes(64, '\0');
  for (int round = 0; round < 2000; ++round) {
    uint64_t expected = 0;
    for (int i = 0; i < 64; ++i) {
      bytes[i] = "\n\x0B\x8A\x00x"[rng() % 5];
      if (bytes[i] == '\n') expected |= uint64_t{1} << i;
    }
    ASSERT_EQ(LineEnds64Portable(bytes.data()), expected) << round;
    ASSERT_EQ(LineEnds64(bytes.data()), expected) << round;
  }
}

}  // namespace
}  // namespace lxv
