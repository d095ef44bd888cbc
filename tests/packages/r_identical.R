# The installed R package computes, bit for bit, what the C library computes: the extended
# results of brelvik_pvalue, brelvik_quantile and brelvik_statistic (as "%La" text, through
# the package's internal C_extended) and the bands, against the program extended_values linked
# to the shared library. Usage: Rscript r_identical.R EXTENDED_VALUES
library(brelvik)
program <- commandArgs(trailingOnly = TRUE)[1]
extended <- get("C_extended", envir = asNamespace("brelvik"))

requests <- character()
expected_from_package <- character()
add <- function(request, value) {
  requests <<- c(requests, request)
  expected_from_package <<- c(expected_from_package, value)
}
sides <- c(-1L, 0L, 1L)
forms <- list(c(0L, 0L), c(2L, 5L), c(1L, 3L))
for (s in c(-1, 0, 0.5, 1, 2, 3.5)) {
  for (n in c(1L, 7L, 40L)) {
    for (side in sides) {
      for (form in forms) {
        if (n < form[2]) next
        for (lambda in c(0.05, 0.3, 1.7)) {
          add(sprintf("pvalue %a %a %d %d %d %d", lambda, s, n, side, form[1], form[2]),
              .Call(extended, "pvalue", lambda, s, n, side, form[1], form[2]))
        }
        if (n >= 7L && s %in% c(0.5, 1, 2)) {
          for (alpha in c(0.05, 1e-6)) {
            add(sprintf("quantile %a %a %d %d %d %d", alpha, s, n, side, form[1], form[2]),
                .Call(extended, "quantile", alpha, s, n, side, form[1], form[2]))
          }
          band <- brelvik.band(n, s, lambda = 0.4, alternative = c("less", "two.sided", "greater")[side + 2L],
                               range = if (form[1] == 0L) NULL else form)
          add(sprintf("band %a %a %d %d %d %d", 0.4, s, n, side, form[1], form[2]),
              paste(sprintf("%a 0", c(band$lower, band$upper)), collapse = "\n"))
        }
      }
    }
  }
}
set.seed(11)
for (s in c(-1, 0.5, 1, 2)) {
  for (side in sides) {
    u <- sort(runif(25))
    add(sprintf("statistic %a %d 0 0 %d %s", s, side, length(u), paste(sprintf("%a", u), collapse = " ")),
        .Call(extended, "statistic", u, s, 0L, side, 0L, 0L))
  }
}
library_side <- system2(program, stdout = TRUE, input = requests)
package_side <- unlist(strsplit(expected_from_package, "\n", fixed = TRUE))
if (!identical(length(library_side), length(package_side))) {
  stop("extended_values gave ", length(library_side), " lines for ", length(package_side))
}
different <- which(library_side != package_side)
for (k in head(different, 10)) {
  cat(sprintf("differs: package %s, library %s\n", package_side[k], library_side[k]))
}
cat(sprintf("%d passed, %d failed\n", length(package_side) - length(different), length(different)))
quit(status = if (length(different) == 0) 0 else 1)
