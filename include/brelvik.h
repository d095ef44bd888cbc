/*
 * brelvik: exact finite-sample distribution of supremum goodness-of-fit statistics built on the
 * power divergences K_s.
 *
 * For n independent uniform (0, 1) variables with empirical distribution function F_n, the
 * statistic is S = sup K_s(F_n(x), x), over all x in [0, 1] when s >= 1 and over
 * U_(1) <= x < U_(n) when s < 1. A value lambda of the statistic is a value of K_s itself: no
 * factor n enters anywhere.
 *
 * Extended reals are x86-64 `long double` (80-bit, 64-bit significand). Vectors of the
 * distribution routines are numbered from 1: a vector for n values has entries 1 ... n.
 *
 * Errors: bad input writes a message and gives NaN (or leaves an output untouched). Every
 * message is one whole line: "brelvik: <routine>: <text>" for the library's diagnostics, and the
 * fixed texts of the allocators (and of the kept routines' "Not enough memory to handle n=%d")
 * as they stand; the brelvik_ routines name themselves in that line too.
 *
 * The brelvik_ interface comes first (its entry layer, the forms, many p-values at once), the
 * kept interface of the library's first generation last, under its own banner. A thread
 * reads the last line written for it with brelvik_last_message() and can stop the writing to
 * stderr for itself with brelvik_quiet(). The only routine that does not return is nrerror(),
 * reached from rtsafe() and zbrent() when a host calls them directly with a root that is not
 * bracketed (rtsafe) or a search that does not converge; the library's own routines never end
 * the process.
 *
 * The library's routines call one another by their own definitions: a host that defines a
 * routine of the same name (PofS_n, nrerror, fnKs, ...) does not change their results.
 */
#ifndef BRELVIK_H
#define BRELVIK_H

#include <float.h>

#if LDBL_MANT_DIG != 64
#error "brelvik needs long double with a 64-bit significand (x86-64 80-bit extended)"
#endif

/* Version of this header, that is of the interface it declares. brelvik_version() gives the
 * version of the library that is loaded, so a host can check that the two agree. */
#define BRELVIK_VERSION_MAJOR 0
#define BRELVIK_VERSION_MINOR 1
#define BRELVIK_VERSION_PATCH 0

#if defined(BRELVIK_BUILDING)
#define BRELVIK_API __attribute__((visibility("default")))
#else
#define BRELVIK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif
/* ---------------------------------------------------------------------------------------------
 * Version
 * ------------------------------------------------------------------------------------------- */

/// The library's version, "MAJOR.MINOR.PATCH" in decimal ("0.1.0"), as the BRELVIK_VERSION_*
/// macros of the header it was built with give it. A string in static storage, never NULL.
BRELVIK_API const char *brelvik_version(void);

/* ---------------------------------------------------------------------------------------------
 * Messages for hosts
 *
 * Every exported routine except those of this group clears the calling thread's last message
 * and its lines when it is entered from outside the library, so after a call the message is the
 * last line that call wrote, or "" when it wrote none. These settings
 * belong to the calling thread alone; a thread starts with an empty message and not quiet.
 * ------------------------------------------------------------------------------------------- */

/// The last message the library wrote for the calling thread, without its line end; "" when the
/// thread's latest call wrote none. Never NULL. The text is valid until the thread's next call
/// into the library (those of this group excepted).
BRELVIK_API const char *brelvik_last_message(void);

/// Every line the library wrote for the calling thread during its latest call (its last message
/// included), in order, each ended by '\n'; "" when it wrote none. Never NULL. A batch writes
/// one line per refused or failed item, all kept here. Lines beyond the first 1 MiB of a call,
/// or that cannot be stored for want of memory, are left out (never out of stderr or the last
/// message). Valid until the thread's next call into the library (as brelvik_last_message).
BRELVIK_API const char *brelvik_messages(void);

/// on != 0: the calling thread's messages are kept for brelvik_last_message() but no longer
/// written to stderr; on == 0 writes them again. The fatal report of nrerror() is always written.
BRELVIK_API void brelvik_quiet(int on);

/// Sets the calling thread's interrupt hook (NULL removes it). While it is set, the long
/// computations of a call made on this thread (p-values, bands, quantiles, batches, on any
/// number of threads) call poll(ctx) on this thread, about every 25 ms of work; a nonzero
/// answer stops the call within a step of the walk, which frees what it took and returns its
/// failure signal (NaN, or -1 and NaN items) with the message "interrupted". The next call
/// starts afresh and gives the bits it would have given. poll must not call into the library.
BRELVIK_API void brelvik_interrupt_hook(int (*poll)(void *ctx), void *ctx);

/* ---------------------------------------------------------------------------------------------
 * The entry layer of the brelvik_ routines
 *
 * brelvik_pvalue, brelvik_statistic, brelvik_band and brelvik_quantile[_monitored] check their
 * arguments in one order, and the first check that fails gives the routine's failure signal
 * with one message naming the routine:
 *   1. the value: lambda (or alpha) NaN, then (lambda) not finite;
 *   2. the index s: NaN, then not finite, then the tolerance below;
 *   3. the size: for a sample a NULL u, then n < 1; otherwise n negative or above INT_MAX - 2;
 *   4. the form: side, then the range;
 *   5. the value's own domain: alpha in (0, 1) and not below 1e-4900; lambda >= 0 for a band;
 *   6. the outputs and the sample's values (NULL lower or upper; a value NaN or outside [0, 1]).
 * The edge values are decided in one place, before and after the computation: lambda <= 0 gives
 * p = 1, n = 0 gives 0 above it; a p-value is clamped into [0, 1] and is 0 below 1e-4900, the
 * floor that the quantile shares (levels below it are refused); a level at or above P(S > 0),
 * or within 1e-9 relative below it, is refused by the quantile (no lambda that the p-value
 * resolves attains it).
 *
 * The tolerance on s, 1e-9. Near s = 0 and s = 1 the power form of K_s cancels: its absolute
 * error of about 1e-19 is divided by |s| (or |s - 1|), and at |s| = 1e-17 any result came out.
 * The p-value moves from its limit by about 5.5 |s| relative near 0 (2.4 |s - 1| above 1), and
 * the power form keeps that slope to 1e-3 of itself down to |s| = 1e-8 but not below 1e-9. So:
 * |s| < 1e-9 is taken as s = 0 and 1 < s < 1 + 1e-9 as s = 1, the same statistics (the
 * result differs from the exact one by at most about 6e-9 relative, less than the power form
 * would lose there); 1 - 1e-9 < s < 1 is refused with a message, since every s < 1 takes the
 * supremum over U_(1) <= x < U_(n) only, whose limit is not the s = 1 statistic (its p-value
 * differs by 16 % at n = 50), and K_s there cannot be evaluated to the accuracy of either. The
 * kept routines (last in this header) take s as it is handed.
 *
 * The floating-point environment: every exported routine computes with the x87 precision
 * control at 64 bits, round to nearest (x87 and SSE), gradual underflow and every exception
 * masked, whatever the host set, and gives the host its own control modes back on every path
 * out (the sticky flags the call raised stay raised, as after any computation; a host that
 * unmasks an x87 exception finds the x87 flags cleared, so that no trap is left pending). A
 * host in another rounding mode or precision gets the same bits. Threads started inside a call
 * start in the caller's modes. The guard costs about 6 ns per call in the library's modes, and
 * about 23 ns when it has to change them (bench/call_guard_bench.cpp).
 * ------------------------------------------------------------------------------------------- */

/* ---------------------------------------------------------------------------------------------
 * One-sided and range-restricted forms
 *
 * For order statistics U_(1) <= ... <= U_(n) the statistic is the largest of two kinds of
 * deviation of F_n from x, each at one order statistic i:
 *   the high deviation H_i = K_s(i/n, U_(i)),       counted where U_(i) < i/n (an excess of
 *                                                    small values: F_n above x);
 *   the low deviation  L_i = K_s((i-1)/n, U_(i)),   counted where U_(i) > (i-1)/n (F_n below x).
 * For s < 1, L_1 and H_n never enter (the supremum runs over U_(1) <= x < U_(n)). A form
 * (side, first, last) takes both kinds (BRELVIK_TWO_SIDED), the high ones only (BRELVIK_HIGH) or
 * the low ones only (BRELVIK_LOW), of the order statistics first <= i <= last; an empty maximum
 * is 0. first = 0 means 1 and last = 0 means n; otherwise 1 <= first <= last <= n is required.
 * The two-sided form over every order statistic is the statistic of Stat and Pval_tail. The
 * high form with s = 1 is the one-sided Berk-Jones statistic; packages that report it on the
 * scale of a likelihood ratio give sqrt(2 n S).
 *
 * In the band of lambda, H_i <= lambda is U_(i) >= a_i and L_i <= lambda is U_(i) <= b_i, with
 * b_i the upper boundaries of Bands and a_i = 1 - b_(n+1-i); a form keeps the constraints of
 * the deviations that enter and no other. Invalid side or range: a message and NaN (-1 from
 * brelvik_band), like every other bad input.
 * ------------------------------------------------------------------------------------------- */

enum { BRELVIK_LOW = -1, BRELVIK_TWO_SIDED = 0, BRELVIK_HIGH = 1 };

/// p-value P(S >= lambda) of the form: 1 for lambda <= 0 (the restricted forms have an atom at
/// S = 0), otherwise P(S > lambda), summed from crossing terms so that it keeps its relative
/// accuracy (1e-12 or better for n <= 50, as lambda -> 0 too: below lambda = 2^-12 the
/// boundaries come from the series of K_s about its minimum; 2e-16 against the Beta tail of a
/// single order statistic at n <= 400) from 1 down to 1e-4900, and 0 below that; for s = 2 at every finite
/// lambda (1/(n lambda) two-sided beyond about sqrt(LDBL_MAX) / n). Nonincreasing in lambda: on
/// 1e-30 ... 10^-0.1, between neighbours of a grid of 75,600 steps, it rises by at most 1e-18
/// relative; between two lambda closer than that, at and just above 2^-12 (about 2.4e-4), where
/// the boundaries are root searches on K_s and its absolute 1e-19 there moves them, by up to
/// about 1e-16 relative (less as lambda grows). Near the largest value of S (s < 1) one unit in the
/// last place of lambda moves the p-value of a narrow range by a relative eps, about
/// (n + 1 - i) ulp(lambda) / ((1 - s) (K_s(u, 1) - lambda)) for L_i alone (u = (i - 1)/n,
/// 0 <= s < 1; 1 in place of 1 - s for s < 0): the p-value is within 1e-11 + 8 eps of the
/// exact one there. The two-sided form over all order statistics is Pval_tail's value to 1e-15
/// relative (the same walk on the same boundaries, each root search started from its
/// neighbours' and the crossing terms weighted by ratios, which is cheaper; at most 7.8e-16
/// apart on the tests' grid) for every s that a double holds, outside the tolerance on s, for
/// lambda >= 2^-12, and below lambda of about sqrt(LDBL_MAX) / n for s = 2. n = 0 gives 0 for
/// lambda > 0. NaN (with a message) for NaN or infinite lambda or s,
/// 1 - 1e-9 < s < 1, n < 0, a bad side or range, storage that cannot be obtained, or a boundary
/// search that does not converge.
BRELVIK_API long double brelvik_pvalue(long double lambda, long double s, int n, int side,
                                       int first, int last);

/// The form's statistic S of the n values u[0] ... u[n-1] (any order, uniform scale; -0 is 0).
/// When where is not NULL it receives +i when S is the high deviation H_i, -i when it is the
/// low deviation L_i, 0 when no deviation is counted (S = 0); a tie in the maximum gives the
/// smallest i, high before low. S is never -0, and S = 0 exactly when *where = 0 (a counted
/// deviation that rounding would take to 0 or below counts as none; L_1 = K_s(0, x) of a tiny
/// x keeps its value, about x/s). Values 0 and 1 give what the definition gives, possibly
/// +infinity. Bad input as Stat (NULL u, n < 1, NaN or infinite s, a value NaN or outside
/// [0, 1]), 1 - 1e-9 < s < 1, and a bad side or range: NaN with a message, *where = 0.
BRELVIK_API long double brelvik_statistic(const double *u, int n, long double s, int side,
                                          int first, int last, int *where);

/// The form's band of lambda, 0-based: lower[i-1] = a_i where H_i enters, else 0; upper[i-1] =
/// b_i where L_i enters, else 1 (b_i as Bands writes it for lambda >= 2^-12, and below that from
/// the series of K_s about its minimum, as brelvik_pvalue's boundaries, where the root searches
/// of Bands see the rounding of K_s; a_i from the distance 1 - b_(n+1-i) computed to its own
/// relative accuracy, so that it keeps its digits near 0). A sample of the
/// form has S <= lambda exactly when lower[i-1] <= U_(i) <= upper[i-1] for every i, up to the
/// accuracy of the boundaries. Returns 0 (n = 0: nothing written), or -1 with a message and
/// nothing written for NaN or infinite lambda or s, 1 - 1e-9 < s < 1, lambda < 0, n < 0, a bad
/// side or range, a NULL lower or upper, storage that cannot be obtained, or a boundary search
/// that does not converge.
BRELVIK_API int brelvik_band(long double lambda, long double s, int n, int side, int first,
                             int last, double *lower, double *upper);

/// The lambda with P(S >= lambda) = alpha for the form, solved directly at size n on
/// brelvik_pvalue: alpha lies between the p-values at q (1 - 1e-12) and q (1 + 1e-12), and
/// P(S >= q) is alpha to 1e-11 relative except where the spacing of extended numbers at q moves
/// the p-value by more: near the largest value of S (s < 1), where one ulp of q moves it by a
/// relative eps (brelvik_pvalue), P(S >= q) is within 1e-11 + 8 eps of alpha. For a bounded S (s < 1) and an alpha below every positive p-value: the
/// largest value of S, with a message. NaN (with a message) for alpha NaN or outside (0, 1) or
/// below 1e-4900 (the p-value's floor), NaN or infinite s, 1 - 1e-9 < s < 1, n < 0, a bad side
/// or range, an alpha at or above P(S > 0) or within 1e-9 relative below it (no lambda > 0
/// that the p-value resolves attains it: the restricted forms have an atom at 0), a p-value
/// that fails
/// (the boundary searches do for |s| of a few hundred) or a quantile beyond the extended range;
/// never a finite number that is not a quantile. Differs from Quant (the two-sided full form
/// solved to about 1.2e-7 over a schedule of sizes) by that tolerance.
BRELVIK_API long double brelvik_quantile(long double alpha, long double s, int n, int side,
                                         int first, int last);

/// brelvik_quantile(alpha, s, n, side, first, last), bit for bit, calling
/// progress(ctx, evaluation, size, lambda) before each p-value the solve evaluates: evaluation
/// counts them from 1 within the call, size is the sample size (n, or one of the smaller sizes
/// n/8, n/16, ... from which the solve takes its start) and lambda the trial value. A NULL
/// progress is never called; ctx is only handed on. Failures as brelvik_quantile.
BRELVIK_API long double brelvik_quantile_monitored(long double alpha, long double s, int n,
                                                   int side, int first, int last,
                                                   void (*progress)(void *ctx, int evaluation,
                                                                    int size, long double lambda),
                                                   void *ctx);

/* ---------------------------------------------------------------------------------------------
 * Many p-values at once
 *
 * threads: 0 means up to every core the process may run on (its affinity mask, which may be
 * smaller than the machine), 1 the calling thread only, N > 1 at most N threads computing (never
 * more than those cores, nor 1024, nor the items) while the calling thread watches them. An
 * item large enough to be computed on all the threads inside its walk (n >= 4000, costing
 * alone more than a T-th of the batch of T threads) takes no more of them than the cores idle
 * at its start, and fewer, down to the calling thread alone, when its team waits longer than
 * it works. The threads are started for the call and joined before it returns; a thread the
 * system refuses makes the team smaller (down to the calling thread alone), never a failure.
 * Nothing is kept between calls, and the results are the same bits for every thread count.
 *
 * Messages: the line of each refused or failed item is the line brelvik_pvalue would write for
 * it, with "item k: " in front; all of them are written by the calling thread after the other
 * threads have stopped, in the order of the items whatever the thread count, and obey its
 * brelvik_quiet. brelvik_last_message() then gives the last of them, and brelvik_messages()
 * every line of the call, one per item in item order.
 * ------------------------------------------------------------------------------------------- */

/// out[k] = brelvik_pvalue(lambda[k], s[k], n[k], side, first, last) rounded to double, for
/// k = 0 ... count - 1, bit for bit, the items spread over the threads, largest n first; first
/// and last apply to every item (0: 1 and that item's n), so a last above an item's n refuses
/// that item. Returns 0, or -1 when some item was refused or failed: each such out[k] is NaN,
/// with its line (above), and the other items are still computed. count = 0 reads and writes
/// nothing and returns 0. -1 with a message, and NaN in every out[k], for a NULL lambda, s or n,
/// threads < 0 or a bad side; -1 with a message and nothing written for count < 0 or a NULL out.
/// Interrupted (brelvik_interrupt_hook): -1, NaN in every item not finished, and after the
/// items' lines the message "brelvik: brelvik_pvalues: interrupted".
BRELVIK_API int brelvik_pvalues(int count, const double *lambda, const double *s, const int *n,
                                int side, int first, int last, int threads, double *out);

/// brelvik_pvalues(count, lambda, s, n, side, first, last, threads, out), bit for bit, calling
/// progress(ctx, done, count) on the calling thread once for each item as it finishes, done
/// counting the finished items from 1 (to count unless interrupted): first the items that the
/// checks decide, then the computed ones. Every call is made before this returns; a NULL
/// progress is never called, and ctx is only handed on. progress must not call into the
/// library. Results, messages and failures as brelvik_pvalues.
BRELVIK_API int brelvik_pvalues_monitored(int count, const double *lambda, const double *s,
                                          const int *n, int side, int first, int last,
                                          int threads, double *out,
                                          void (*progress)(void *ctx, int done, int count),
                                          void *ctx);

/* ---------------------------------------------------------------------------------------------
 * Root-finder callback: f(x, p1, p2, p3, n). The root finders hand p1, p2, p3 and n to every call
 * unchanged; fnKs, dfnKs and PofS_n have this shape.
 * ------------------------------------------------------------------------------------------- */
typedef long double (*brelvik_fn)(long double x, long double p1, long double p2, long double p3,
                                  int n);

/* ---------------------------------------------------------------------------------------------
 * Work vectors and the fatal report
 * ------------------------------------------------------------------------------------------- */

/// Heap block of n uninitialised long doubles (indices 0 ... n-1), or NULL: n = 0 gives NULL
/// silently; n < 0 and a failed allocation write a message and give NULL. Release with free().
BRELVIK_API long double *get_vector(int n);

/// As get_vector(n); the first argument is neither read nor written. The block is the result.
BRELVIK_API long double *get_vector2(void *unused, int n);

/// Heap block of n uninitialised ints, or NULL (messages as get_vector).
BRELVIK_API int *get_ivector(int n);

/// Releases a block from get_vector(n); does nothing when n is 0. NULL is harmless.
BRELVIK_API void free_vector(long double *v, int n);

/// Releases a block from get_ivector(n); does nothing when n is 0. NULL is harmless.
BRELVIK_API void free_ivector(int *v, int n);

/// Writes the three-line fatal report carrying text to stderr and ends the process with status 1.
BRELVIK_API void nrerror(const char *text) __attribute__((noreturn));

/* ---------------------------------------------------------------------------------------------
 * Root finders
 * ------------------------------------------------------------------------------------------- */

/// Root of func in [x1, x2] by Brent's method, stopping when the bracket is narrower than about
/// 1.2e-7 |b| + tol; exactly -1.0L when func(x1) and func(x2) have the same strict sign. Ends the
/// process with status 1 after 100 passes without convergence.
BRELVIK_API long double zbrent(brelvik_fn func, long double p1, long double p2, long double p3,
                               int n, long double x1, long double x2, long double tol);

/// Root of f in [x1, x2] by Newton steps safeguarded by bisection (df the derivative of f), to
/// the absolute accuracy xacc. Ends the process with status 1 when f(x1) and f(x2) have the same
/// strict sign or after 100 passes without convergence.
BRELVIK_API long double rtsafe(brelvik_fn f, brelvik_fn df, long double p1, long double p2,
                               long double p3, int n, long double x1, long double x2,
                               long double xacc);

/* ---------------------------------------------------------------------------------------------
 * Divergence family
 * ------------------------------------------------------------------------------------------- */

/// K_s(u, x) - level; n is not read. s = 0 and s = 1 (exactly) take the logarithmic limits.
BRELVIK_API long double fnKs(long double x, long double level, long double u, long double s,
                             int n);

/// dK_s(u, x)/dx; level and n are not read.
BRELVIK_API long double dfnKs(long double x, long double level, long double u, long double s,
                              int n);

/* ---------------------------------------------------------------------------------------------
 * Finite-sample distribution
 *
 * Pval and Pval_tail take s as double, the other routines as long double. The two are what the
 * host entry points Pval_wrapper and Pval_tail_wrapper call, and a host hands s over as a
 * double; the routine widens it, exactly, to long double and computes in extended precision
 * from there. Their s is the double that the host handed over, and the statistic is the same
 * K_s as everywhere else. A long double s that is not a double (1.0L / 3) is rounded to the
 * nearest double on the way in: compare with the other routines at that double.
 * ------------------------------------------------------------------------------------------- */

/// P(lower_i < U_(i) <= upper_i for i = 1 ... n) for n uniform order statistics; entries 1 ... n
/// of each vector are read. lambda is not read. n = 0 gives 1. NaN (with a message) for n < 0,
/// NULL vectors, values outside [0, 1] or NaN, or vectors that are not nondecreasing.
BRELVIK_API long double cover_prob(int n, const long double *lower, const long double *upper,
                                   long double lambda);

/// P(S <= lambda) - (1 - alpha) for the statistic of index s and sample size n; p2 is not read.
/// NaN (with a message) for NaN or infinite lambda, alpha or s, or n < 0.
BRELVIK_API long double PofS_n(long double lambda, long double alpha, long double p2,
                               long double s, int n);

/// p-value P(S > lambda), clamped into [0, 1]; 1 for lambda < 0. NaN (with a message) for NaN
/// or infinite lambda or s, or n < 0.
BRELVIK_API long double Pval(long double lambda, double s, int n);

/// *out = Pval(*stat, *s, *n) rounded to double.
BRELVIK_API void Pval_wrapper(const double *stat, const double *s, const int *n, double *out);

/// p-value P(S > lambda) summed from its crossing terms, so that it keeps its relative
/// accuracy (1e-14 or better for n <= 50) where Pval, formed as 1 - coverage, is noise (below
/// about 1e-15); the boundaries are Pval's, with those near 0 and 1 taken to relative accuracy.
/// 1 for lambda < 0, 0 for n = 0, and 0 (without a message) below 1e-4900, where the terms
/// leave the extended range. NaN (with a message) for NaN or infinite lambda or s, or n < 0.
BRELVIK_API long double Pval_tail(long double lambda, double s, int n);

/// *out = Pval_tail(*stat, *s, *n) rounded to double (so 0 below about 4.9e-324).
BRELVIK_API void Pval_tail_wrapper(const double *stat, const double *s, const int *n,
                                   double *out);

/// Upper band boundaries b_1 ... b_n (largest x with K_s((j-1)/n, x) <= lambda) written as
/// doubles to out[1] ... out[n]; out[0] and entries past n are not touched. Nothing is written
/// for n = 0, nor (with a message) for NaN or infinite lambda or s, lambda < 0 or n < 0.
BRELVIK_API void Bands(long double lambda, long double s, int n, double *out);

/// Bands(*lambda, *s, *n, out).
BRELVIK_API void Bands_wrapper(const double *lambda, const double *s, const int *n, double *out);

/// The statistic S = sup K_s(F_n(x), x) of the n values u[0] ... u[n-1] (any order) on the
/// uniform scale, over x in [0, 1] when s >= 1 and U_(1) <= x < U_(n) when s < 1 (F_n right-
/// continuous; an empty range gives 0). S <= lambda exactly when the sample lies inside the band
/// of lambda, up to the accuracy of the boundaries (for s < 1, when no tie involves the smallest
/// or the largest value). Values of 0 or 1 (-0 is 0) and ties give what the definition gives,
/// possibly +infinity. NaN (with a message) for a NULL u, n < 1, NaN or infinite s, or a value
/// that is NaN or outside [0, 1].
BRELVIK_API long double Stat(const double *u, long double s, int n);

/// *out = Stat(u, *s, *n) rounded to double.
BRELVIK_API void Stat_wrapper(const double *u, const double *s, const int *n, double *out);

/* ---------------------------------------------------------------------------------------------
 * Quantiles
 * ------------------------------------------------------------------------------------------- */

/// First sample size that the quantile search solves: 2 when s >= 1, otherwise 3 (NaN s: 3).
BRELVIK_API int N_start(long double s);

/// Starting value of the quantile search: the quantile of sample size N_start(s) - 1.
BRELVIK_API long double Lambda_start(long double s, long double alpha);

/// The lambda that S exceeds with probability alpha, for index s and sample size n. NaN (with a
/// message) for alpha outside (0, 1), NaN or infinite s, n < N_start(s) - 1, or a search that
/// fails.
BRELVIK_API long double Quant(long double alpha, long double s, int n);

/// As Quant, walking every sample size from 1000 up to n (n >= 1000; NaN with a message below).
BRELVIK_API long double Quant_orig(long double alpha, long double s, int n);

/// *out = Quant(*alpha, *s, *n) rounded to double.
BRELVIK_API void Quant_wrapper(const double *alpha, const double *s, const int *n, double *out);

/// Extension for hosts that show progress: Quant(alpha, s, n), bit for bit, calling
/// progress(ctx, stage, size) before each solve step with the stage of the schedule (1: the sizes
/// N_start(s) ... 100 one by one; 2: n <= 500 from size 100; 3: size 500; 4: n <= 1000 from size
/// 500; 5: the multiples of 1000; 6: n from the last of them) and the sample size it solves. A
/// NULL progress is never called; ctx is only handed on. Failures as Quant.
BRELVIK_API long double Quant_monitored(long double alpha, long double s, int n,
                                        void (*progress)(void *ctx, int stage, int size),
                                        void *ctx);

#ifdef __cplusplus
}
#endif

#endif /* BRELVIK_H */
