# The user's interrupt during a long call: a child R session starts a p-value or a critical
# value that takes about ten seconds (n = 150000), receives SIGINT a second later, and must
# signal the condition of class "interrupt" within half a second; the session then goes on, and
# its next calls give the same bits as the same calls made before the interrupt.

child_script <- function(call) {
  sprintf('library(brelvik)
before <- c(pbrelvik(0.05, 2000, 2, lower.tail = FALSE), qbrelvik(0.05, 300, 1, lower.tail = FALSE))
cat("ready", Sys.getpid(), "\\n")
answer <- tryCatch({ %s; "finished" }, interrupt = function(e) "interrupted")
cat(answer, "\\n")
after <- c(pbrelvik(0.05, 2000, 2, lower.tail = FALSE), qbrelvik(0.05, 300, 1, lower.tail = FALSE))
cat(if (identical(before, after)) "same" else "changed", "\\n")
', call)
}

# Waits (up to `limit` seconds) until the child's output has a line starting with `word`.
wait_for <- function(path, word, limit) {
  start <- Sys.time()
  repeat {
    lines <- if (file.exists(path)) readLines(path, warn = FALSE) else character(0)
    found <- grep(paste0("^", word), lines, value = TRUE)
    if (length(found)) return(found[1L])
    if (as.numeric(Sys.time() - start, units = "secs") > limit) return(NA_character_)
    Sys.sleep(0.005)
  }
}

interrupt_after_a_second <- function(call) {
  script <- tempfile(fileext = ".R")
  output <- tempfile()
  on.exit(unlink(c(script, output)), add = TRUE)
  writeLines(child_script(call), script)
  system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
          stdout = output, stderr = FALSE, wait = FALSE)
  ready <- wait_for(output, "ready", 60)
  expect_false(is.na(ready))
  pid <- as.integer(strsplit(ready, " ")[[1L]][2L])
  on.exit(tools::pskill(pid, tools::SIGKILL), add = TRUE)
  Sys.sleep(1)
  sent <- Sys.time()
  tools::pskill(pid, tools::SIGINT)
  answer <- wait_for(output, "interrupted|finished", 30)
  waited <- as.numeric(Sys.time() - sent, units = "secs")
  expect_identical(trimws(answer), "interrupted")
  expect_lt(waited, 0.5)
  expect_identical(trimws(wait_for(output, "same|changed", 60)), "same")
}

test_that("an interrupt stops a long p-value within half a second", {
  interrupt_after_a_second("pbrelvik(2e-4, 150000, 2, lower.tail = FALSE)")
})

test_that("an interrupt stops a long critical value within half a second", {
  interrupt_after_a_second("qbrelvik(1e-3, 150000, 2, lower.tail = FALSE)")
})

test_that("an interrupt stops the second of several long p-values", {
  interrupt_after_a_second("pbrelvik(c(0.05, 2e-4, 3e-4), c(2000, 150000, 150000), 2, lower.tail = FALSE)")
})
