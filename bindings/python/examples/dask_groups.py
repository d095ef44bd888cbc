"""Each group's statistic and p-value as Dask tasks.

    /usr/bin/python3 dask_groups.py [CSV [SCHEDULER]]

CSV is a table with a header row, a group column and a value column (by default the checkout's
examples/groups.csv, grouped by 'batch', values in 'value'); each group is tested against the
standard normal distribution with the Berk-Jones statistic (s = 1). Without SCHEDULER the script
starts a local cluster of two worker processes on 127.0.0.1 and stops it at the end; with a
scheduler's address (tcp://host:8786) the same tasks go to that cluster's workers, each of which
must have the brelvik package installed. The results are the same bits either way, and the same
as those of test_group called in a loop.
"""
import csv
import os
import sys

import numpy as np

import brelvik

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_TABLE = os.path.join(HERE, "..", "..", "..", "examples", "groups.csv")


def read_groups(path, by="batch", column="value"):
    """The values of each group, groups in the order of their first row; missing values (NA or
    an empty field) are left out."""
    groups = {}
    with open(path, newline="") as table:
        for row in csv.DictReader(table):
            values = groups.setdefault(row[by], [])
            if row[column] not in ("", "NA"):
                values.append(float(row[column]))
    return {name: np.array(values) for name, values in groups.items()}


def test_group(values):
    """One task: the group's statistic and its exact p-value, P(S >= statistic)."""
    result = brelvik.divergence_test(values, "normal:0,1", s=1)
    return result.statistic, result.pvalue


def run(client, groups):
    """Every group as a task on the client's cluster; {group: (statistic, p-value)}."""
    names = list(groups)
    futures = client.map(test_group, [groups[name] for name in names], pure=False)
    return dict(zip(names, client.gather(futures)))


def main(argv):
    from distributed import Client, LocalCluster

    table = argv[1] if len(argv) > 1 else DEFAULT_TABLE
    groups = read_groups(table)
    if len(argv) > 2:
        with Client(argv[2], timeout=60) as client:
            results = run(client, groups)
    else:
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                          dashboard_address=None) as cluster, Client(cluster) as client:
            results = run(client, groups)
    print("%-8s %6s %12s %12s" % ("group", "n", "statistic", "p-value"))
    for name, (stat, p) in results.items():
        print("%-8s %6d %12.6g %12.6g" % (name, groups[name].size, stat, p))


if __name__ == "__main__":
    main(sys.argv)
