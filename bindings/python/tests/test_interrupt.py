"""Ctrl-C during a long call: a child process starts a p-value or a critical value that takes
about ten seconds (n = 150000, on the calling thread: threads=1), receives SIGINT a second
later, and must raise KeyboardInterrupt within half a second; the session then goes on, and
its next call gives the same bits as the same call made before the interrupt."""

import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

CHILD = textwrap.dedent("""
    import sys
    import brelvik
    before = brelvik.pvalue(0.05, 2000, 2).hex(), brelvik.critical_value(0.05, 300, 1).hex()
    print("ready", flush=True)
    try:
        %s
        print("finished", flush=True)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
    after = brelvik.pvalue(0.05, 2000, 2).hex(), brelvik.critical_value(0.05, 300, 1).hex()
    print("same" if after == before else "changed %%r %%r" %% (before, after), flush=True)
""")

LONG_CALLS = {
    "pvalue": "brelvik.pvalue(2e-4, 150000, 2, threads=1)",
    "critical_value": "brelvik.critical_value(1e-3, 150000, 2)",
    "sf": "brelvik.Distribution(150000, 2).sf([2e-4, 3e-4])",
}


@pytest.mark.parametrize("call", sorted(LONG_CALLS))
def test_ctrl_c_stops_a_long_call_within_half_a_second(call):
    child = subprocess.Popen([sys.executable, "-c", CHILD % LONG_CALLS[call]],
                             stdout=subprocess.PIPE, text=True, env=os.environ.copy())
    try:
        assert child.stdout.readline().strip() == "ready"
        time.sleep(1.0)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        answer = child.stdout.readline().strip()
        waited = time.monotonic() - sent
        assert answer == "interrupted"
        assert waited < 0.5, "stopped %.3f s after SIGINT" % waited
        assert child.stdout.readline().strip() == "same"
        assert child.wait(timeout=60) == 0
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
