// Tunes the ranking of suggestions on a list of real misspellings: the
// top-1 and top-5 hit rates of Suggester for given weights, or a search
// for better ones, one weight at a time. In-process, so that a setting
// costs a fraction of a second.
//
//   suggest_tune MAIN.DCT PAIRS [--weights W1,W2,...] [--search]
//                [--misses] [--from N] [--count N]
//
// PAIRS holds "misspelling correction" lines (UTF-8). The weights, in
// hundredths of an edit: Plain, Missing, Double, Swap, FirstLetter,
// SoundsAlike, PerFrequencyStep. --from and --count
// take a part of the list (to tune on one part and check on another).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "dictionary/dictionary.h"
#include "lxvdict/lxvdict.h"
#include "lxvdict/suggest.h"
#include "platform/exit_chain.h"

namespace lxv {
namespace {

struct Pair {
  std::string Wrong, Right;  // code page 437
};

std::vector<int*> Fields(RankWeights* w) {
  return {&w->Typing.Plain,    &w->Typing.Missing,     &w->Typing.Double,
          &w->Typing.Swap,     &w->Typing.FirstLetter, &w->SoundsAlike,
          &w->PerFrequencyStep};
}

std::string Show(RankWeights w) {
  std::string s;
  for (int* f : Fields(&w)) {
    if (!s.empty()) s += ',';
    s += std::to_string(*f);
  }
  return s;
}

struct Score {
  int Top1 = 0, Top5 = 0;
  double Seconds = 0;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(c));
  return s;
}

Score Evaluate(Suggester* s, const std::vector<Pair>& pairs, RankWeights w,
               bool misses) {
  SuggestOptions o;
  o.Weights = w;
  Score score;
  const auto start = std::chrono::steady_clock::now();
  for (const Pair& p : pairs) {
    std::vector<std::string> got = s->Suggest(p.Wrong, o);
    const std::string right = Lower(p.Right);
    int rank = 0;
    for (size_t k = 0; k < got.size(); ++k) {
      if (Lower(got[k]) == right) {
        rank = static_cast<int>(k) + 1;
        break;
      }
    }
    if (rank == 1) ++score.Top1;
    if (rank >= 1 && rank <= 5) ++score.Top5;
    if (misses && rank != 1) {
      std::cout << Cp437ToUtf8(p.Wrong) << " " << Cp437ToUtf8(p.Right) << " "
                << rank << ":";
      for (size_t k = 0; k < got.size() && k < 6; ++k) {
        std::cout << " " << Cp437ToUtf8(got[k]);
      }
      std::cout << "\n";
    }
  }
  score.Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  return score;
}

int Main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: suggest_tune MAIN.DCT PAIRS [--weights W,...] "
                 "[--search] [--misses] [--from N] [--count N]\n";
    return 2;
  }
  RankWeights w;
  bool search = false, misses = false;
  size_t from = 0, count = SIZE_MAX;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--search") {
      search = true;
    } else if (a == "--misses") {
      misses = true;
    } else if (a == "--from" && i + 1 < argc) {
      from = std::stoul(argv[++i]);
    } else if (a == "--count" && i + 1 < argc) {
      count = std::stoul(argv[++i]);
    } else if (a == "--weights" && i + 1 < argc) {
      std::stringstream in(argv[++i]);
      for (int* f : Fields(&w)) {
        std::string v;
        if (!std::getline(in, v, ',')) break;
        *f = std::stoi(v);
      }
    } else {
      std::cerr << "unknown argument " << a << "\n";
      return 2;
    }
  }
  std::vector<Pair> pairs;
  std::ifstream in(argv[2]);
  for (std::string wrong, right; in >> wrong >> right;) {
    Pair p;
    if (Utf8ToCp437(wrong, &p.Wrong) != TextError::kOk ||
        Utf8ToCp437(right, &p.Right) != TextError::kOk) {
      continue;
    }
    pairs.push_back(p);
  }
  if (from < pairs.size()) {
    pairs.erase(pairs.begin(), pairs.begin() + static_cast<long>(from));
  }
  if (count < pairs.size()) pairs.resize(count);

  std::unique_ptr<Env> env = NewPosixEnv(DriveMap());
  UpcaseTable upcase;
  InitUpcaseTable(&upcase);
  // The exit chain goes first, so that its step runs while lib exists.
  DictionaryLibrary lib;
  ExitChain exits;
  InitDictionaryLibrary(&lib, env.get(), &upcase, &exits);
  Status st;
  if (!OpenDictionary(&lib, argv[1], true, &st)) {
    std::cerr << "cannot open " << argv[1] << ": " << st.ToString() << "\n";
    return 1;
  }
  Suggester suggester(&lib);
  const auto opened = std::chrono::steady_clock::now();
  st = suggester.UseMainDictionary(argv[1]);
  std::printf("suggestion file read in %.1f ms\n",
              std::chrono::duration<double, std::milli>(
                  std::chrono::steady_clock::now() - opened)
                  .count());
  if (!st.ok()) std::cerr << "warning: " << st.ToString() << "\n";

  Score best = Evaluate(&suggester, pairs, w, misses && !search);
  auto report = [&](const Score& s, RankWeights at) {
    std::printf("%s: top-1 %.2f %% top-5 %.2f %% (%zu pairs, %.0f words/s)\n",
                Show(at).c_str(), 100.0 * s.Top1 / pairs.size(),
                100.0 * s.Top5 / pairs.size(), pairs.size(),
                pairs.size() / s.Seconds);
    std::fflush(stdout);
  };
  report(best, w);
  if (!search) return 0;
  auto value = [](const Score& s) { return s.Top1 + s.Top5; };
  for (int round = 0; round < 4; ++round) {
    bool moved = false;
    for (size_t f = 0; f < Fields(&w).size(); ++f) {
      for (int step : {-20, -10, -5, 5, 10, 20}) {
        RankWeights t = w;
        int* field = Fields(&t)[f];
        *field += step;
        if (*field < 0) continue;
        const Score s = Evaluate(&suggester, pairs, t, false);
        if (value(s) > value(best)) {
          best = s;
          w = t;
          moved = true;
          report(best, w);
        }
      }
    }
    if (!moved) break;
  }
  return 0;
}

}  // namespace
}  // namespace lxv

int main(int argc, char** argv) { return lxv::Main(argc, argv); }
