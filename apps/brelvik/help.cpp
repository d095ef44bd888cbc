/*
 * Holds the help texts as constant strings and hands them out by reference, the general one
 * directly and those of the commands by name. Passages shared by several commands are separate
 * strings, joined in while the constants are initialised. Those pieces must therefore stay above
 * the texts that use them, since the constants of one source file are initialised in order of
 * definition. For the same reason, neither function should be called from the initialiser of a
 * global in another source file, which might run first.
 */
#include "help.hpp"

#include <map>

namespace app {

namespace {

const std::string kMainHelp =
    "Usage: brelvik COMMAND [OPTIONS]\n"
    "\n"
    "Exact finite-sample distribution of the supremum power-divergence statistic\n"
    "S = sup K_s(F_n(x), x) of n uniform values (K_s: the Cressie-Read divergences;\n"
    "s = 1 and s = 0 the two Kullback-Leibler forms, s = 2 and s = -1 the chi-square ones).\n"
    "\n"
    "Commands:\n"
    "  test    the statistic of a sample and its p-value\n"
    "  pval    p-values P(S > lambda), accurate however small they are\n"
    "  quant   quantiles: the lambda that S exceeds with probability alpha\n"
    "  bands   the band a_i < U_(i) <= b_i that a lambda or a level alpha implies\n"
    "\n"
    "Options:\n"
    "  -h, --help   this text; 'brelvik COMMAND --help' explains a command\n"
    "  --version    the version\n"
    "\n"
    "Every command takes --format text|csv|json: text (the default) is aligned for reading,\n"
    "csv and json carry 17 significant digits; json prints an array of objects, with null\n"
    "for a value that is not finite.\n"
    "Large sample sizes take long: each command's help gives its cost against n. On a\n"
    "terminal, work that lasts longer than a second or two is shown on standard error.\n"
    "Exit status: 0 on success, 1 for unusable data or a result that could not be computed\n"
    "(a p-value or quantile that is not a finite number included), 2 for a mistake in the\n"
    "command line.\n";

// What the p-value columns hold (pvalue_columns.cpp), for the commands that print them.
const std::string kPvalueHelp =
    "The p-value (field pvalue, column p-value) is P(S > lambda) summed from the\n"
    "probabilities of crossing the band, so it keeps its relative accuracy (1e-14 or better\n"
    "for n <= 50) however small it is; it is 0 only below the double range (4.9e-324).\n"
    "The field pvalue_cov (column 1-coverage) is the same probability formed as\n"
    "1 - P(S <= lambda), for comparison: the two differ by about 1e-15 at most, so\n"
    "pvalue_cov is noise below that (s = 1, n = 50, lambda = 1: pvalue 3.0489e-21,\n"
    "pvalue_cov 8.0e-15).\n";

// The costs in the help texts: measured with the tool, s = 1 near the 5% quantile, one run
// each on one core (pval --n 10^4 and 10^5; quant --n 1000 and 10^4; bands --n 10^6 and 10^7
// with csv written to /dev/null), and extrapolated with the growth stated.
const std::string kPvalueCost =
    "Cost: the two p-values of a row grow like n^1.5: together about 0.6 s at n = 10^4 and\n"
    "16 s at n = 10^5, so some 8 minutes at n = 10^6 and hours at n = 10^7 (pvalue takes\n"
    "three quarters of it).\n";

// Adjacent literals merge before any + is applied, so a plus sign is needed only next to a shared
// std::string piece. The option list is written by hand and nothing ties it to the list in
// kTestCommand, so a change to one does not reach the other.
const std::string kTestHelp =
    "Usage: brelvik test [--s S[,S...]] [--cdf CDF] [--svg FILE [--alpha A]] [--format F] [FILE|-]\n"
    "\n"
    "Reads numbers from FILE, or from standard input when FILE is - or missing: separated by\n"
    "blanks or line ends, '#' starting a comment. Maps each through the continuous distribution\n"
    "function CDF of the null hypothesis and prints n, s, the statistic and its p-value\n"
    "computed two ways (below). A number beyond the double range, too large (1e999) or too\n"
    "small to be told from 0 (1e-400), is an error, as is any line that cannot be read.\n"
    "\n"
    "  --s S[,S...]  the index of the divergence (default 1); one row per index\n"
    "  --cdf CDF     uniform (on (0, 1), the default), uniform:A,B, normal:MEAN,SD or\n"
    "                exponential:RATE; fixed in advance: parameters estimated from the same\n"
    "                data make the p-value too large\n"
    "  --svg FILE    an SVG picture of the band of level --alpha with the sample inside\n"
    "  --alpha A     the level of the band in the picture (default 0.05)\n"
    "  --format F    text, csv or json (fields n, s, statistic, pvalue, pvalue_cov)\n"
    "\n" +
    kPvalueHelp +
    "\n"
    "A value at 0 or 1 on the uniform scale, or a tie, gives what the definition gives,\n"
    "often an infinite statistic (p-value 0).\n"
    "Cost: reading and the statistic take a few tenths of a second per million values; the\n"
    "p-values far longer at large n (below). --svg adds the quantile search (quant --help).\n" +
    kPvalueCost +
    "Example: brelvik test --s 0,1,2 examples/sample.txt\n";

// The shared cost text extrapolates by n^1.5, a factor of about 31.6 for each tenfold n: 16 s at
// 10^5 becomes about 506 s, the 8 minutes stated for 10^6, and about 4.4 hours at 10^7. A new
// measurement means recomputing the figures that follow from it.
const std::string kPvalHelp =
    "Usage: brelvik pval --s S[,S...] --n N[,N...] [--format F] LAMBDA...\n"
    "\n"
    "Prints the p-value P(S > LAMBDA) for every index s, sample size n and value LAMBDA\n"
    "(fields s, n, lambda, pvalue, pvalue_cov). LAMBDA is a value of K_s itself: no factor\n"
    "n enters.\n"
    "\n" +
    kPvalueHelp +
    "\n" +
    kPvalueCost +
    "Example: brelvik pval --s 1 --n 50 1 0.3\n";

// By the rule stated in the text, n = 2500 solves sizes 1 to 100, then 500, 1000, 2000 and 2500.
// The number of large solves grows like n and each costs about m^1.5, hence n^2.5: ten times the
// size costs about 316 times as much, which takes 6 s at 10^4 to some 30 minutes at 10^5.
const std::string kQuantHelp =
    "Usage: brelvik quant --s S[,S...] --n N[,N...] --alpha A[,A...] [--format F] [A...]\n"
    "\n"
    "Prints the quantile: the lambda that S exceeds with probability alpha, for every index s,\n"
    "sample size n and level alpha in (0, 1). Large n take a while; on a terminal the stages\n"
    "of the search are shown on standard error.\n"
    "Cost: the search solves every size up to 100, then 500, each multiple of 1000 and n,\n"
    "each solve costing about m^1.5 at size m: about 0.3 s at n = 1000, 6 s at n = 10^4 and\n"
    "some 30 minutes at n = 10^5 (n^2.5 beyond n = 1000).\n"
    "Example: brelvik quant --s 1 --n 20 --alpha 0.05 0.01\n";

// The figures scale linearly from one million entries: 10^8 is 100 times as many, so 3 s becomes
// 300 s, or 5 minutes, and 25 MB becomes 2.5 GB.
const std::string kBandsHelp =
    "Usage: brelvik bands --s S --n N (--lambda L | --alpha A) [--svg FILE] [--format F]\n"
    "\n"
    "Prints the band that a value L of the statistic implies, or the band of level A (L the\n"
    "quantile): i, a_i and b_i, the sample lying inside when a_i < U_(i) <= b_i for all i.\n"
    "S <= L exactly for such samples.\n"
    "\n"
    "  --svg FILE   an SVG picture of the band as two step functions\n"
    "  --format F   text, csv or json (an object with s, n, lambda, alpha and the rows)\n"
    "Cost: the band of --lambda grows like n: about 3 s and 25 MB per million entries,\n"
    "written out (some 5 minutes and 2.5 GB at n = 10^8); --alpha adds the quantile search\n"
    "(see quant --help), which dominates from n = 10^4.\n"
    "Example: brelvik bands --s 1 --n 20 --alpha 0.05 --svg band.svg\n";

}  // namespace

const std::string &main_help() { return kMainHelp; }

// An unknown name gives an empty string rather than an error, so the caller can test for empty to
// tell whether the command exists. The reference stays valid after the call because what it refers
// to has static storage.
const std::string &command_help(const std::string &name) {
  // Built on the first call and kept. It stores pointers, so the long texts are not copied. A new
  // command needs an entry here, or its help comes back empty.
  static const std::map<std::string, const std::string *> kHelp = {
      {"test", &kTestHelp}, {"pval", &kPvalHelp}, {"quant", &kQuantHelp}, {"bands", &kBandsHelp}};
  // Static because a reference to it is returned; a plain local would be destroyed on return and
  // leave that reference dangling.
  static const std::string kNone;
  const auto it = kHelp.find(name);
  return it == kHelp.end() ? kNone : *it->second;
}

}  // namespace app
