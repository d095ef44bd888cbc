"""What a Dask cluster costs and saves for the groups of dask_groups.py, measured on a local
cluster:

    /usr/bin/python3 dask_cost.py [WORKERS]

For groups of several sizes n and numbers, the time of the example's test_group in a loop here
and of the same tasks on a local cluster of WORKERS worker processes (default 2, one thread
each), with the cluster already started; and the cost of a task beyond its computation, from
the smallest groups. The results are checked to be the same bits.
"""
import os
import struct
import sys
import time

import numpy as np
from distributed import Client, LocalCluster

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dask_groups  # noqa: E402


def groups_of(count, n, seed):
    rng = np.random.default_rng(seed)
    return {"g%d" % k: rng.normal(0, 1, n) for k in range(count)}


def main(argv):
    workers = int(argv[1]) if len(argv) > 1 else 2
    cases = [(400, 20), (200, 200), (60, 1000), (16, 5000), (8, 20000)]
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None, silence_logs=40) as cluster, Client(cluster) as client:
        dask_groups.run(client, groups_of(workers, 10, 0))  # the workers import the package
        print("%d workers; load average %.2f" % (workers, os.getloadavg()[0]))
        print("%7s %6s %10s %10s %8s %14s" % ("groups", "n", "loop, s", "cluster, s", "ratio",
                                               "per task, ms"))
        for count, n in cases:
            groups = groups_of(count, n, n)
            start = time.perf_counter()
            serial = {g: dask_groups.test_group(v) for g, v in groups.items()}
            loop = time.perf_counter() - start
            start = time.perf_counter()
            clustered = dask_groups.run(client, groups)
            spread = time.perf_counter() - start
            same = all(struct.pack("<2d", *serial[g]) == struct.pack("<2d", *clustered[g])
                       for g in groups)
            # Beyond the computation, each worker spends (spread - loop / workers) on its share
            # of the tasks.
            overhead = (spread - loop / workers) * workers / count * 1e3
            print("%7d %6d %10.3f %10.3f %8.2f %14.2f%s" % (count, n, loop, spread, loop / spread,
                                                           overhead, "" if same else "  DIFFERENT"))


if __name__ == "__main__":
    main(sys.argv)
