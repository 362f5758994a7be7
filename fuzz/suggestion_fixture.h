// The word list and frequency list (UTF-8) of which suggestion_file_fuzz
// builds its main dictionary and suggestion file with `lxvdict build`;
// make_seeds.py reads the two lists (the raw strings) from this file
// to build the same files for the seeds.
#ifndef LXV_FUZZ_SUGGESTION_FIXTURE_H_
#define LXV_FUZZ_SUGGESTION_FIXTURE_H_

namespace lxv::fuzz {

// Names (with capitals, some also in lower case), words that sound alike,
// words beyond ASCII, a hyphen, apostrophes, and long words.
inline constexpr const char kSuggestionWordList[] = R"(a
I
the
ten
tea
world
word
would
hello
halo
cat
cats
on
well
known
well-known
café
naïve
don't
zebra
Paris
pairs
McDonald
iPhone
phone
O'Brien
Zürich
polish
Polish
physics
fiscal
photograph
knight
night
write
right
rite
psychology
separate
necessary
cell
sell
judge
nation
exceed
quick
accept
élan
antidisestablishmentarianism
internationalizations
counterrevolutionaries
)";

// How common some of them are ("word count").
inline constexpr const char kSuggestionFrequencies[] = R"(the 5000000
world 300000
would 900000
word 200000
well 400000
on 3000000
right 500000
write 100000
night 80000
hello 20000
Paris 30000
cat 15000
)";

}  // namespace lxv::fuzz

#endif  // LXV_FUZZ_SUGGESTION_FIXTURE_H_
