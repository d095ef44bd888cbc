"""The same data through the three front doors: the tool (brelvik test, brelvik quant), the R
package (brelvik.test, qbrelvik) and the Python package (divergence_test, critical_value). One
table of cases; for each, every door must give the same outcome: the same refusal (naming the
same value), or the same statistic and p-value with the same warnings (a value at the edge of
the support named, ties of the data counted). Prints each door's transcript of each row.
Usage: python doors_table.py BRELVIK RSCRIPT   (with the installed packages on the paths)"""

import math
import os
import re
import subprocess
import sys
import tempfile
import warnings

import brelvik

# The distributions as each door names them: the tool's option, R's function and parameters,
# Python's spelling (the tool's, which Python shares, so that the values are the same bits).
CDFS = {
    "uniform": ("uniform", "punif", "uniform:0,1"),
    "exponential": ("exponential:1", "pexp", "exponential:1"),
    "normal": ("normal:0,1", "pnorm", "normal:0,1"),
}

# (name, data, distribution, s, clip, expected). expected: ("refused", words that every door's
# message holds) or ("value", statistic, p-value, [patterns every door warns with]). A None
# statistic or p-value is only compared across the doors; patterns are regular expressions,
# and a door that warns of anything else fails.
ROWS = [
    ("outside the support", [-0.5, 1, 2], "exponential", 1, False, ("refused", ["-0.5", "outside"])),
    ("outside, clipped", [-0.5, 1, 2], "exponential", 1, True,
     ("value", math.inf, 0.0, [r"outside the support", r"infinite.* at -0\.5"])),
    ("beyond the double range of a normal tail", [-40, 0.3, 1], "normal", 1, False,
     ("refused", ["-40", "outside"])),
    ("at the edge of the support", [0, 1, 2], "exponential", 1, False,
     ("value", math.inf, 0.0, [r"infinite.* at 0, the edge of the support"])),
    ("at the edge, s < 1: finite", [0, 1, 2], "exponential", 0.5, False, ("value", None, None, [])),
    ("ties of the data", [0.1, 0.1, 0.5, 0.7, 0.5, 0.1], "uniform", 1, False,
     ("value", None, None, [r"3 tied values: the p-value assumes a continuous distribution"])),
    # Distinct values whose F0 rounds to one number (Phi(7) and Phi(7 + 1e-7) are the same
    # double): no ties of the data, so no warning.
    ("distinct values, one F0", [0.3, -1, 7, 7.0000001, 0.8], "normal", 1, False,
     ("value", None, None, [])),
    ("a statistic beyond the double range", [1e-200, 0.5, 0.7], "uniform", 3, False,
     ("value", math.inf, 6e-200, [])),
    ("an ordinary sample", [0.12, 0.57, 0.33, 0.91, 0.05], "uniform", 1, False,
     ("value", 0.2517937703767109, 0.7967251342868814, [])),
]

# (name, level alpha, n, s, expected): ("refused", words) or ("value", critical value).
CRITICAL = [
    ("beyond the double range", 1e-300, 10, 3, ("refused", ["level alpha = 1e-300", "beyond the double range"])),
    ("a denormal level", 1e-320, 10, 3, ("refused", ["level alpha = 1e-320", "beyond the double range"])),
    ("the 5% level", 0.05, 20, 1, ("value", 0.2478521080893987)),
]


def shown(x):
    return "%.17g" % x


# ---- the tool -------------------------------------------------------------------------------

def tool_test(program, row):
    _, data, cdf, s, clip, _ = row
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write("".join(shown(x) + "\n" for x in data))
        path = f.name
    try:
        args = [program, "test", "--format", "csv", "--s", shown(s), "--cdf", CDFS[cdf][0]]
        args += ["--clip"] if clip else []
        r = subprocess.run(args + [path], capture_output=True, text=True)
    finally:
        os.unlink(path)
    lines = [l for l in r.stderr.splitlines() if l]
    if r.returncode != 0:
        return {"refused": "\n".join(lines)}
    header, values = [l.split(",") for l in r.stdout.splitlines()[:2]]
    row = dict(zip(header, values))
    return {"statistic": float(row["statistic"]), "pvalue": float(row["pvalue"]),
            "warnings": [l for l in lines if "warning" in l]}


def tool_critical(program, case):
    _, alpha, n, s, _ = case
    r = subprocess.run([program, "quant", "--format", "csv", "--s", shown(s), "--n", str(n),
                        "--alpha", shown(alpha)], capture_output=True, text=True)
    if r.returncode != 0:
        return {"refused": r.stderr.strip()}
    return {"value": float(r.stdout.splitlines()[1].split(",")[3])}


# ---- R --------------------------------------------------------------------------------------

R_PROLOGUE = r'''
suppressPackageStartupMessages(library(brelvik))
report <- function(tag, expr) {
  said <- character(0)
  result <- withCallingHandlers(
    tryCatch(expr, error = function(e) structure(conditionMessage(e), class = "refusal")),
    warning = function(w) { said <<- c(said, conditionMessage(w)); invokeRestart("muffleWarning") })
  if (inherits(result, "refusal")) {
    cat(tag, "refused", gsub("\n", " ", unclass(result)), "\n", sep = "\t")
  } else {
    cat(tag, "value", paste(sprintf("%.17g", result), collapse = " "), "\n", sep = "\t")
  }
  for (w in said) cat(tag, "warning", w, "\n", sep = "\t")
}
'''


def r_script(rows, critical):
    lines = [R_PROLOGUE]
    for k, (_, data, cdf, s, clip, _) in enumerate(rows):
        x = "c(%s)" % ", ".join(shown(v) for v in data)
        call = ("{ r <- brelvik.test(%s, %s, s = %s, clip = %s); c(r$statistic, r$p.value) }"
                % (x, CDFS[cdf][1], shown(s), "TRUE" if clip else "FALSE"))
        lines.append('report("t%d", %s)' % (k, call))
    for k, (_, alpha, n, s, _) in enumerate(critical):
        lines.append('report("q%d", qbrelvik(%s, %d, %s, lower.tail = FALSE))' % (k, shown(alpha), n, shown(s)))
    return "\n".join(lines) + "\n"


def r_outcomes(rscript, rows, critical):
    with tempfile.NamedTemporaryFile("w", suffix=".R", delete=False) as f:
        f.write(r_script(rows, critical))
        path = f.name
    try:
        r = subprocess.run([rscript, "--vanilla", path], capture_output=True, text=True)
    finally:
        os.unlink(path)
    if r.returncode != 0:
        raise SystemExit("Rscript failed:\n" + r.stdout + r.stderr)
    out = {}
    for line in r.stdout.splitlines():
        tag, kind, text = (line.split("\t") + ["", ""])[:3]
        entry = out.setdefault(tag, {"warnings": []})
        if kind == "refused":
            entry["refused"] = text
        elif kind == "value":
            numbers = [float(v) for v in text.split()]
            if tag.startswith("t"):
                entry["statistic"], entry["pvalue"] = numbers
            else:
                entry["value"] = numbers[0]
        elif kind == "warning":
            entry["warnings"].append(text)
    return out


# ---- Python ---------------------------------------------------------------------------------

def python_test(row):
    _, data, cdf, s, clip, _ = row
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        try:
            r = brelvik.divergence_test(data, CDFS[cdf][2], s=s, clip=clip)
        except ValueError as e:
            return {"refused": str(e)}
    return {"statistic": r.statistic, "pvalue": r.pvalue, "warnings": [str(w.message) for w in said]}


def python_critical(case):
    _, alpha, n, s, _ = case
    try:
        return {"value": brelvik.critical_value(alpha, n, s)}
    except ValueError as e:
        return {"refused": str(e)}


# ---- the comparison -------------------------------------------------------------------------

def same_number(a, b, expected):
    if expected is not None and not (a == expected or abs(a - expected) <= 1e-12 * abs(expected)):
        return False
    if math.isinf(a) or math.isinf(b) or a == 0 or b == 0:
        return a == b
    return abs(a - b) <= 1e-12 * abs(a)


def check_row(name, expected, doors):
    faults = []
    if expected[0] == "refused":
        for door, got in doors.items():
            if "refused" not in got:
                faults.append("%s: not refused: %r" % (door, got))
            else:
                faults += ["%s: message lacks %r" % (door, w) for w in expected[1] if w not in got["refused"]]
        return faults
    for door, got in doors.items():
        if "refused" in got:
            faults.append("%s: refused: %s" % (door, got["refused"]))
    if faults:
        return faults
    _, statistic, pvalue, patterns = expected
    first = next(iter(doors.values()))
    for door, got in doors.items():
        if not same_number(got["statistic"], first["statistic"], statistic):
            faults.append("%s: statistic %r" % (door, got["statistic"]))
        if not same_number(got["pvalue"], first["pvalue"], pvalue):
            faults.append("%s: p-value %r" % (door, got["pvalue"]))
        said = list(got["warnings"])
        for pattern in patterns:
            hits = [w for w in said if re.search(pattern, w)]
            if not hits:
                faults.append("%s: no warning like %r in %r" % (door, pattern, said))
            for w in hits:
                said.remove(w)
        faults += ["%s: warns %r" % (door, w) for w in said]
    return faults


def transcript(name, doors):
    print("== %s" % name)
    for door, got in doors.items():
        if "refused" in got:
            print("  %-6s refused: %s" % (door, got["refused"]))
            continue
        value = ("S = %r, p = %r" % (got["statistic"], got["pvalue"]) if "statistic" in got
                 else "critical value %r" % got["value"])
        print("  %-6s %s" % (door, value))
        for w in got.get("warnings", []):
            print("  %-6s   warning: %s" % ("", w))


def main(program, rscript):
    r = r_outcomes(rscript, ROWS, CRITICAL)
    faults = []
    for k, row in enumerate(ROWS):
        doors = {"tool": tool_test(program, row), "R": r["t%d" % k], "Python": python_test(row)}
        transcript(row[0], doors)
        faults += ["%s: %s" % (row[0], f) for f in check_row(row[0], row[5], doors)]
    for k, case in enumerate(CRITICAL):
        doors = {"tool": tool_critical(program, case), "R": r["q%d" % k], "Python": python_critical(case)}
        transcript("critical value: " + case[0], doors)
        expected = case[4]
        for door, got in doors.items():
            if expected[0] == "refused":
                if "refused" not in got:
                    faults.append("%s: %s: not refused: %r" % (case[0], door, got))
                else:
                    faults += ["%s: %s: message lacks %r" % (case[0], door, w)
                               for w in expected[1] if w not in got["refused"]]
            elif "value" not in got or abs(got["value"] - expected[1]) > 1e-12 * expected[1]:
                faults.append("%s: %s: %r" % (case[0], door, got))
    if faults:
        print("\n".join(["FAULTS:"] + faults))
        return 1
    print("the three doors agree on %d rows" % (len(ROWS) + len(CRITICAL)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
