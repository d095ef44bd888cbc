/*
 * Holds the help texts of the tool as strings built once at program start, and hands them out by
 * reference. The texts of the commands are put together from shared blocks (the form options, the
 * p-value columns, the p-value cost), so a change to a block shows in every command that includes
 * it. The blocks must stay defined above the texts that use them: strings at namespace scope are
 * constructed in the order of their definitions, and a text placed earlier would read a block not
 * yet constructed. Callers go through main_help and command_help, the latter looking a text up by
 * command name.
 */
#include "help.hpp"

#include <map>

namespace app {

namespace {

// The four commands listed here are also the keys of kHelp in command_help, so a new command needs
// an entry in both places. The exit statuses follow the exceptions of the commands: DataError
// gives 1 and UsageError gives 2. A quantile that is not finite counts as unusable because
// checked_quantile throws DataError for it. The adjacent literals are joined into one, so each
// line of output needs its own \n.
const std::string kMainHelp =
    "Usage: brelvik COMMAND [OPTIONS]\n"
    "\n"
    "Exact finite-sample distribution of the supremum power-divergence statistic\n"
    "S = sup K_s(F_n(x), x) of n uniform values (K_s: the Cressie-Read divergences;\n"
    "s = 1 and s = 0 the two Kullback-Leibler forms, s = 2 and s = -1 the chi-square ones).\n"
    "\n"
    "Commands:\n"
    "  test    the statistic of a sample (or of each file or group) and its p-value\n"
    "  pval    p-values P(S >= lambda), accurate however small they are\n"
    "  quant   quantiles: the lambda with P(S >= lambda) = alpha\n"
    "  bands   the band a_i <= U_(i) <= b_i that a lambda or a level alpha implies\n"
    "\n"
    "Options:\n"
    "  -h, --help   this text; 'brelvik COMMAND --help' explains a command\n"
    "  --version    the version\n"
    "\n"
    "Every command takes --format text|csv|json: text (the default) is aligned for reading,\n"
    "rounded to 6 significant digits; csv and json write each number as the shortest decimal\n"
    "that reads back to the same double (0.05, not 0.050000000000000003); json prints an\n"
    "array of objects, with null for a value that is not finite. The field names are the\n"
    "same in the three formats.\n"
    "Large sample sizes take long: each command's help gives its cost against n. On a\n"
    "terminal, work that lasts longer than a second or two is shown on standard error.\n"
    "Exit status: 0 on success, 1 for unusable data or a result that could not be computed\n"
    "(a p-value or quantile that is not a finite number included), 2 for a mistake in the\n"
    "command line.\n";

// The options of the form of the statistic, for the commands that take them.
const std::string kFormHelp =
    "  --alternative A  two-sided (the default), greater or less. greater is the high side:\n"
    "                   only deviations where the empirical distribution function lies above\n"
    "                   the hypothesised one count (an excess of small values); less the low\n"
    "                   side (an excess of large values)\n"
    "  --range F:L      only the order statistics F ... L count; each end a number, n, or a\n"
    "                   fraction of n such as 0.5n (floor(0.5 n), at least 1); an end left\n"
    "                   out is 1 or n: 1:0.5n is the smallest half\n";

// What the p-value columns hold (pvalue_columns.cpp), for the commands that print them.
const std::string kPvalueHelp =
    "The p-value (field pvalue) is P(S >= lambda), summed from the probabilities of\n"
    "crossing the band, so it keeps its relative accuracy (1e-12 or better for n <= 50)\n"
    "however small it is; it is 0 only below the double range (4.9e-324), and 1 when the\n"
    "statistic is 0. With --verbose, the field pvalue_cov is the same probability formed as\n"
    "1 - P(S <= lambda), for comparison: the two differ by about 1e-15 at most, so\n"
    "pvalue_cov is noise below that (s = 1, n = 50, lambda = 1: pvalue 3.0489e-21,\n"
    "pvalue_cov 8.0e-15).\n";

// The costs in the help texts: measured with the tool on one thread, s = 1 at the 5% critical
// value, one run each on a shared 15-core machine (load average 5 to 30): pval --n 10^4 and 10^5
// (s = 2 the same); quant --n 1000 and 10^4, with and without --schedule; test of 10^4 and 10^5
// uniform values, with --alpha and --critical, and of 10^6 whose statistic is infinite (the
// reading and the statistic alone); bands --lambda at n = 10^6 (csv to /dev/null) and --alpha
// at 10^4. Larger n are extrapolated with the growth stated.
const std::string kPvalueCost =
    "Cost: a p-value grows like n^1.5: about 0.15 s at n = 10^4 and 3.3 s at n = 10^5 on\n"
    "one thread, so some 2 minutes at n = 10^6; --verbose adds about 70%. Many rows are\n"
    "spread over --threads threads (default: up to every core the process may use); one large\n"
    "row shares them inside its computation, with no more threads than the idle cores.\n";

// Several statements here mirror code elsewhere and must change with it. The pilot at a sixteenth
// of n from n = 20000 is kPilotShrink and kEstimateFrom in computations.cpp: at n = 20000 the
// pilot runs at 1250, and with kGrowth = 1.3 its share of the cost is 1/16^1.3, about 1/37. The
// refusal with FILE:LINE, --clip and the warning for ties are the work of uniform_scale. The
// decision compares the p-value with A, so it can stand in a row whose critical is nan. "(below)"
// points to kPvalueHelp and the cost paragraphs, which therefore have to follow the options.
const std::string kTestHelp =
    "Usage: brelvik test [OPTIONS] [FILE...|-]\n"
    "\n"
    "Reads a sample from each FILE, or from standard input when FILE is - or missing, maps\n"
    "it through the continuous distribution function F0 of the null hypothesis (--cdf) and\n"
    "prints one row per sample and index s: n, s, the statistic, its p-value, and where the\n"
    "supremum lies (fields i, x, side: the order statistic, its value, and high when F_n is\n"
    "above F0 there, low when below).\n"
    "\n"
    "A file is bare numbers (separated by blanks or line ends, '#' starting a comment) or a\n"
    "table with a header line: csv (commas, quoted fields allowed), tsv (tabs) or columns\n"
    "separated by blanks. Missing values (NA, nan, an empty field) are an error naming\n"
    "FILE:LINE unless --skip-missing. Several files, or the groups of --by, give one row each,\n"
    "in input order. A value outside the support of F0 is an error (FILE:LINE): the data are\n"
    "then not on the scale of F0, and --cdf names the distribution they are on.\n"
    "\n"
    "  --s S[,S...]     the index of the divergence (default 1); one row per index\n"
    "  --cdf CDF        uniform (on (0, 1), the default), uniform:A,B, normal:MEAN,SD or\n"
    "                   exponential:RATE; fixed in advance: parameters estimated from the\n"
    "                   same data make the p-value too large\n"
    "  --column C       the column of values, by header name or number from 1 (needed when\n"
    "                   a table has more than one column besides --by)\n"
    "  --by G           the column that groups the rows into samples, by name or number\n"
    "  --skip-missing   leave missing values out; the field skipped counts them\n"
    "  --clip           take values outside the support to 0 or 1 (F0 there), with a\n"
    "                   warning, instead of refusing them\n" +
    kFormHelp +
    "  --alpha A        add the decision at level A (fields alpha, critical, decision: reject\n"
    "                   when pvalue <= A, else accept); also the level of the band of --svg\n"
    "                   (default 0.05). The decision needs only the p-value\n"
    "  --critical       with --alpha, compute the field critical (the lambda with\n"
    "                   P(S >= lambda) = A) in every case; without it, critical is computed\n"
    "                   only when cheap (below), and is otherwise nan (null in json)\n"
    "  --verbose        add the field pvalue_cov (below)\n"
    "  --threads N      threads for the p-values of many samples, or inside a large one\n"
    "                   (default 0: up to every core the process may use, no more than are idle)\n"
    "  --svg FILE       an SVG picture of the band of level --alpha with the sample: one\n"
    "                   panel per index, up to four; the order statistics outside the band\n"
    "                   are marked (many: that stretch of F_n drawn thick). Several samples\n"
    "                   (--by, or files) give one picture each: FILE with -GROUP (or -NAME of\n"
    "                   the file) before its extension, --svg out.svg --by g: out-a.svg, ...\n"
    "  --title T        the picture's title, in place of the one made from the band\n"
    "  --view V         pp (the default): F_n against F0 with the diagonal; detrended: per\n"
    "                   order statistic i, (i - 1/2)/n - F0(x_(i)) and the band's bounds the\n"
    "                   same way, as steps over i/n: the band's distance from the diagonal,\n"
    "                   which keeps the tails readable at large n\n"
    "  --format F       text, csv or json (fields [file] [group] n s statistic pvalue\n"
    "                   [pvalue_cov] [alpha critical decision] i x side [skipped]; file with\n"
    "                   several files, group with --by)\n"
    "\n" +
    kPvalueHelp +
    "\n"
    "Ties give a warning with their number: the distribution assumes a continuous F0, and the\n"
    "p-value is then approximate. A value at 0 or 1 on the uniform scale, or a tie, gives what\n"
    "the definition gives, often an infinite statistic (p-value 0).\n"
    "Cost: reading and the statistic take about 0.6 s per million values; the p-values far\n"
    "longer at large n (below). A critical value is a quantile search (see quant --help), about\n"
    "5 times the p-value at n = 10^4 and 7 times at 10^5 (0.75 s and 17 s on one thread):\n"
    "--critical computes it, and --alpha alone does only when all of them together cost no\n"
    "more than one search at n = 3000 (about 0.15 s). --svg adds a search for its band.\n"
    "On a terminal, the progress line counts the rows done and estimates the time left; for\n"
    "one large sample (n >= 20000) the estimate comes from a pilot at a sixteenth of n, which\n"
    "costs some 1/30 of the p-value.\n" +
    kPvalueCost +
    "Example: brelvik test --cdf normal:0,1 --alpha 0.05 --svg norm.svg examples/norm200.txt\n";

// One row comes out for each combination of s, n and LAMBDA: the example has one index, one size
// and two values, hence two rows, and its row for lambda = 1 is the case whose digits kPvalueHelp
// quotes (3.0489e-21). The sum starts with a literal and kFormHelp, a std::string; two literals
// cannot be added with +, so a block or another std::string has to be one of the first two
// operands.
const std::string kPvalHelp =
    "Usage: brelvik pval --s S[,S...] --n N[,N...] [OPTIONS] LAMBDA...\n"
    "\n"
    "Prints the p-value P(S >= LAMBDA) for every index s, sample size n and value LAMBDA\n"
    "(fields s, n, lambda, pvalue [, pvalue_cov]). LAMBDA is a value of K_s itself: no\n"
    "factor n enters.\n"
    "\n"
    "  --s S[,S...]     indices of the divergence\n"
    "  --n N[,N...]     sample sizes\n" +
    kFormHelp +
    "  --verbose        add the field pvalue_cov (below)\n"
    "  --threads N      threads for many rows (default 0: up to every core, no more than are idle)\n"
    "  --format F       text, csv or json\n"
    "\n" +
    kPvalueHelp +
    "\n" +
    kPvalueCost +
    "Example: brelvik pval --s 1 --n 50 1 0.3\n";

// The progress described here is what computations.cpp prints: show_evaluation gives the number,
// sample size and trial lambda of each p-value, show_stage the stage and sample size for
// --schedule. That option is limited to the two-sided form over every order statistic because
// schedule_quantile has no parameter for a side or a range. The times agree with kPvalueCost: 5
// times the 0.15 s of one p-value at n = 10^4 is the 0.75 s stated. Levels may come both ways at
// once, as in the example, where 0.05 belongs to --alpha and 0.01 is an argument, giving two rows.
const std::string kQuantHelp =
    "Usage: brelvik quant --s S[,S...] --n N[,N...] --alpha A[,A...] [OPTIONS] [A...]\n"
    "\n"
    "Prints the quantile: the lambda with P(S >= lambda) = alpha, for every index s, sample\n"
    "size n and level alpha in (0, 1) (fields s, n, alpha, quantile), solved at size n to\n"
    "about 1e-12 relative.\n"
    "\n"
    "  --s S[,S...]     indices of the divergence\n"
    "  --n N[,N...]     sample sizes\n"
    "  --alpha A[,A...] levels (also as arguments)\n" +
    kFormHelp +
    "  --schedule       Quant's value instead: its search walks a schedule of sample sizes\n"
    "                   up to n and stops at its own, coarser tolerance, so it differs from\n"
    "                   the default in the last digits (two-sided over every order statistic)\n"
    "  --format F       text, csv or json\n"
    "\n"
    "Large n take a while; on a terminal the search is shown on standard error: each\n"
    "p-value it evaluates (its number, sample size and trial lambda), or with --schedule\n"
    "its stage and sample size.\n"
    "Cost: the search evaluates p-values at size n and a few smaller ones (each about\n"
    "n^1.5): about 0.04 s at n = 1000 and 0.75 s at n = 10^4, some 5 times one p-value.\n"
    "--schedule solves every size up to 100, then 500, each multiple of 1000 and n: about\n"
    "0.15 s at n = 1000, 4.7 s at n = 10^4 and some 25 minutes at n = 10^5.\n"
    "Example: brelvik quant --s 1 --n 20 --alpha 0.05 0.01\n";

// The line in parentheses after kFormHelp continues the description of --range, the last option of
// that block, so nothing may come between them and its indent has to match the block's 19 columns.
// The field i counts from 1, whereas the vectors of form_band are 0-based: a_1 is lower[0]. The
// 0.8 s at n = 10^4 is the search of 0.75 s plus the band, which at 3 s per million entries takes
// about 0.03 s.
const std::string kBandsHelp =
    "Usage: brelvik bands --s S --n N (--lambda L | --alpha A) [OPTIONS]\n"
    "\n"
    "Prints the band that a value L of the statistic implies, or the band of level A (L the\n"
    "quantile): fields i, lower (a_i) and upper (b_i), the sample lying inside when\n"
    "a_i <= U_(i) <= b_i for all i; S <= L exactly for such samples. csv carries s, n,\n"
    "alpha (with --alpha) and lambda on every row, json as fields of one object beside rows.\n"
    "\n"
    "  --s S            the index of the divergence\n"
    "  --n N            the sample size\n"
    "  --lambda L       the value of the statistic\n"
    "  --alpha A        the level: L is the quantile of A\n" +
    kFormHelp +
    "                   (a bound that does not enter is 0 for a_i, 1 for b_i)\n"
    "  --svg FILE       an SVG picture of the band as two step functions\n"
    "  --title T        the picture's title, in place of the one made from the band\n"
    "  --view V         pp (the default) or detrended (see test --help)\n"
    "  --format F       text, csv or json\n"
    "Cost: the band of --lambda grows like n: about 3 s and 25 MB per million entries,\n"
    "written out; --alpha adds the quantile search (see quant --help), which dominates from\n"
    "n = 10^4 (0.8 s in all there).\n"
    "Example: brelvik bands --s 1 --n 20 --alpha 0.05 --svg band.svg\n";

}  // namespace

// The reference is to a string that lives until the program ends, so the caller may keep it
// without a copy. The string is constructed during static initialisation, hence this must not be
// called from the initialiser of a global in another source file, which may run earlier.
const std::string &main_help() { return kMainHelp; }

// The name has to match a key exactly, case included: "pval" finds its text, "Pval" does not. An
// unknown name is no error here; it yields an empty string, which the caller can test for.
const std::string &command_help(const std::string &name) {
  // The map is built on the first call and holds pointers, so the long texts are not copied. It is
  // a separate list from the Command objects of commands.hpp: a command added there without an
  // entry here gets the empty text.
  static const std::map<std::string, const std::string *> kHelp = {
      {"test", &kTestHelp}, {"pval", &kPvalHelp}, {"quant", &kQuantHelp}, {"bands", &kBandsHelp}};
  // Static because the function returns a reference: a local string would be destroyed on return
  // and leave the caller with a dangling one.
  static const std::string kNone;
  // find rather than operator[], which would insert a null pointer for an unknown name and does
  // not compile on a const map.
  const auto it = kHelp.find(name);
  return it == kHelp.end() ? kNone : *it->second;
}

}  // namespace app
