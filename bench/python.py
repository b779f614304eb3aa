#!/usr/bin/python3
"""gkcoord for Python against pyproj on the same arrays: 1M float64 points
in zone 7, forward (latitude, longitude to X, Y) and inverse, one thread and
threads=N. Prints the median and the range of 5 runs of each, the runs of
the contenders alternating, and the ratios side by side.

Usage: PYTHONPATH=build/python bench/python.py [--points N] [--runs R]
"""
import argparse
import os
import statistics
import time

import numpy as np
from pyproj import Transformer

import gkcoord


def timed(f):
    start = time.perf_counter()
    result = f()
    return time.perf_counter() - start, result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--points", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    rng = np.random.default_rng(1)
    lat = rng.uniform(50.0, 60.0, args.points)
    lon = rng.uniform(36.0, 42.0, args.points)  # zone 7, whose meridian is 39
    x, y, _ = gkcoord.forward(lat, lon, cm=39)
    proj_forward = Transformer.from_crs("EPSG:4284", "EPSG:28407", always_xy=True)
    proj_inverse = Transformer.from_crs("EPSG:28407", "EPSG:4284", always_xy=True)
    cores = os.cpu_count() or 1
    threads = [n for n in (2, 4, 8) if n <= cores]

    contenders = {
        "gkcoord forward": lambda: gkcoord.forward(lat, lon, cm=39),
        "pyproj forward": lambda: proj_forward.transform(lon, lat),
        "gkcoord inverse": lambda: gkcoord.inverse(x, y),
        "pyproj inverse": lambda: proj_inverse.transform(y, x),
    }
    for n in threads:
        contenders[f"gkcoord forward threads={n}"] = (
            lambda n=n: gkcoord.forward(lat, lon, cm=39, threads=n))
        contenders[f"gkcoord inverse threads={n}"] = (
            lambda n=n: gkcoord.inverse(x, y, threads=n))
    # What each gives, once: every timed run must give it again.
    reference = {name: f() for name, f in contenders.items()}
    times = {name: [] for name in contenders}
    for _ in range(args.runs):
        for name, f in contenders.items():
            seconds, result = timed(f)
            for a, b in zip(result, reference[name]):
                assert np.array_equal(a, b), f"{name}: a run gave other numbers"
            times[name].append(seconds)
    # The classic and the rigorous projection differ by their 0.13-0.27 m in
    # X: they agree to the metre, which says both computed the same points.
    px, py = proj_forward.transform(lon, lat)
    assert np.all(np.abs(py - x) < 1.0) and np.all(np.abs(px - y) < 1.0)  # 7500000 easting

    def median(name):
        return statistics.median(times[name])

    print(f"{args.points} points, {args.runs} alternating runs, {cores} cores; "
          "median (min-max) ns a point")
    for name in contenders:
        t = times[name]
        print(f"  {name:32s} {median(name) / args.points * 1e9:7.0f} "
              f"({min(t) / args.points * 1e9:.0f}-{max(t) / args.points * 1e9:.0f})")
    for d in ("forward", "inverse"):
        one = median(f"gkcoord {d}")
        print(f"{d}: pyproj / gkcoord = {median(f'pyproj {d}') / one:.2f}" + "".join(
            f"; threads={n}: {one / median(f'gkcoord {d} threads={n}'):.2f}x "
            f"(0.8*N = {0.8 * n:.1f})" for n in threads))


if __name__ == "__main__":
    main()
