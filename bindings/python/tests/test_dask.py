"""The package on Dask's distributed scheduler: the example's tasks on a local cluster of two
worker processes (one thread each, on the loopback interface) give, bit for bit, what the same
function gives called in a loop here. The test stops by itself: every wait has a timeout, and a
watchdog ends the process (with the stacks of its threads) if the whole test takes longer.

Skipped, saying so, only where Debian's python3-distributed is not installed."""

import faulthandler
import os
import struct
import sys
import types

import numpy as np
import pytest

distributed = pytest.importorskip(
    "distributed", reason="python3-distributed is not installed: the Dask test is skipped")
cloudpickle = pytest.importorskip("cloudpickle")

# The tornado of Debian's distributed warns about its own use of the event loop.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples",
                       "dask_groups.py")

# Seconds: the cluster's start and stop, the tasks, and the whole test.
START, TASKS, WHOLE = 60, 120, 300


def load_example():
    module = types.ModuleType("dask_groups_example")
    module.__file__ = EXAMPLE
    sys.modules[module.__name__] = module
    with open(EXAMPLE, encoding="utf-8") as source:
        exec(compile(source.read(), EXAMPLE, "exec"), module.__dict__)
    # The workers cannot import the example by name: its functions travel by value.
    cloudpickle.register_pickle_by_value(module)
    return module


def bits(x):
    return struct.pack("<d", x)


def groups_to_test():
    """Groups of several sizes (one beyond the size where a p-value is no longer cheap), normal
    values with some groups shifted so that their p-values are small."""
    rng = np.random.default_rng(20261224)
    sizes = [5, 17, 40, 120, 300, 1000, 2500]
    return {"g%d" % k: rng.normal(0.6 if k % 3 == 2 else 0.0, 1.0, size)
            for k, size in enumerate(sizes)}


def test_cluster_results_are_the_serial_ones_bit_for_bit():
    faulthandler.dump_traceback_later(WHOLE, exit=True)
    try:
        example = load_example()
        groups = groups_to_test()
        serial = {name: example.test_group(values) for name, values in groups.items()}
        with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                      host="127.0.0.1", dashboard_address=None,
                                      silence_logs=40) as cluster:
            with distributed.Client(cluster, timeout=START) as client:
                client.wait_for_workers(2, timeout=START)
                assert len(client.scheduler_info()["workers"]) == 2
                names = list(groups)
                futures = client.map(example.test_group, [groups[g] for g in names], pure=False)
                distributed.wait(futures, timeout=TASKS)
                clustered = dict(zip(names, client.gather(futures)))
                # The tasks ran in the worker processes, not here.
                where = client.run(os.getpid)
                assert os.getpid() not in where.values()
        assert list(clustered) == list(serial)
        for name in names:
            for got, want in zip(clustered[name], serial[name]):
                assert bits(got) == bits(want), (name, got, want)
        # The example's own table through its own run(): the same as a loop here too.
        table = example.read_groups(example.DEFAULT_TABLE)
        with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                      host="127.0.0.1", dashboard_address=None,
                                      silence_logs=40) as cluster:
            with distributed.Client(cluster, timeout=START) as client:
                results = example.run(client, table)
        for name, values in table.items():
            assert [bits(v) for v in results[name]] == [bits(v) for v in example.test_group(values)]
    finally:
        faulthandler.cancel_dump_traceback_later()
