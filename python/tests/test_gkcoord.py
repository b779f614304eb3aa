"""gkcoord for Python against gkconv, the command line it shares its rooms
with: the same lines, the same digits, the same errors."""
import doctest
import os
import subprocess
import sys
import time

import numpy as np
import pytest

import gkcoord

GKCONV = os.environ.get("GKCONV", "gkconv")
EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")


def gkconv(*args, stdin=None):
    run = subprocess.run([GKCONV, *args], input=stdin, capture_output=True, text=True,
                         env={**os.environ, "LC_ALL": "C"})
    return run.returncode, run.stdout, run.stderr


# The worked cases of gkconv --help and the windows' odd inputs: the line
# that gkconv -d , writes is forward_lines' last line.
FORWARD = [
    ("51", "38", "43,9023", "24", "02", "13,1360", "21", "6"),
    ("51", "38", "43,9023", "24", "02", "13,1360", "24", "3"),
    ("-51", "-38", "-43,9023", "24", "02", "13,1360", "21", "6"),
    ("55", "45", "20,87", "37", "37", "3,31", "39", "6"),
    ("0", "0", "0", "0", "0", "0", "3", "6"),
    ("55", "47", "30", "38", "40", "0", "38,4833333333", "3"),
]


@pytest.mark.parametrize("texts", FORWARD)
def test_forward_lines_are_the_cli_lines(texts):
    status, out, err = gkconv("forward", "-d", ",", "--no-range-checks", *texts)
    assert status == 0, err
    lines = gkcoord.forward_lines(*texts, decimal=",")
    assert len(lines) == 3  # the two header lines, then the result
    assert lines[2] + "\n" == out
    assert gkcoord.forward_lines(*texts, counter=2, decimal=",") == lines[2:]
    # The zone type as a number, as forward takes it.
    assert gkcoord.forward_lines(*texts[:7], int(texts[7]), counter=2, decimal=",") == lines[2:]


INVERSE = [
    ("5728374,726", "4710198,207", False, ""),
    ("6186634,674", "7400423,090", False, ""),
    ("5724004,995", "2559,920", True, "24"),
    ("6185994,877", "-67170,694", True, "38,48333"),
]


@pytest.mark.parametrize("x, y, zone3, cm", INVERSE)
def test_inverse_lines_are_the_cli_lines(x, y, zone3, cm):
    args = ["inverse", "-d", ","] + (["--zone3", cm] if zone3 else []) + [x, y]
    status, out, err = gkconv(*args)
    assert status == 0, err
    want = [out.rstrip("\n")]
    assert gkcoord.inverse_lines(x, y, zone_type=3 if zone3 else 6, cm=cm, counter=5,
                                 decimal=",") == want
    # zone3, the older name, still says the same.
    assert gkcoord.inverse_lines(x, y, zone3=zone3, cm=cm, counter=5, decimal=",") == want


def test_lines_fail_as_the_windows_do():
    with pytest.raises(gkcoord.Error, match="^'4x' is not a valid floating point value$"):
        gkcoord.forward_lines("51", "38", "4x", "24", "02", "13", "21", "6")
    assert gkcoord.forward_lines("51", "38", "43", "24", "02", "13", "21", "5", counter=2) == []
    # The separator is the call's, "." unless it says otherwise; a text with
    # the other one fails as the window's would, with a hint.
    assert gkcoord.inverse_lines("5728374.726", "4710198.207", counter=2) == [
        "5728374.726 & 4710198.207 & 51 38 43.9024 & 24 2 13.1361"]
    with pytest.raises(gkcoord.Error, match=r"^'20,87' is not a valid floating point value "
                       r"\(with decimal=',' it reads\)$"):
        gkcoord.forward_lines("55", "45", "20,87", "37", "37", "3", "39", 6)
    with pytest.raises(gkcoord.Error, match=r"^'4710198.207' .* \(with decimal='.' it reads\)$"):
        gkcoord.inverse_lines("5728374,726", "4710198.207", decimal=",")
    for bad in ({"zone_type": 4}, {"zone_type": 3, "zone3": False, "cm": "24"}, {"decimal": ".."},
                {"decimal": "5"}):
        with pytest.raises(ValueError):
            gkcoord.inverse_lines("5728374.726", "4710198.207", **bad)
    with pytest.raises(ValueError, match="zone_type is 6 or 3"):
        gkcoord.forward_lines("51", "38", "43", "24", "02", "13", "21", 5)


def random_points(n, seed=7):
    rng = np.random.default_rng(seed)
    lat = rng.uniform(36.0, 76.0, n)
    lon = rng.uniform(20.0, 180.0, n)
    return lat, lon


def test_a_million_points_are_gkconv_digits():
    """1M random points, forward and inverse over arrays, equal to what
    gkconv --dd --format table prints, to its printed precision."""
    n = 1_000_000
    lat, lon = random_points(n)
    text = "".join(f"{a!r} {b!r} auto 6\n" for a, b in zip(lat.tolist(), lon.tolist()))
    status, out, err = gkconv("forward", "--dd", "--batch", "--format", "table", stdin=text)
    assert status == 0, err[:300]
    # X, then Y with the zone digits in front
    rows = np.array([line.split()[4:6] for line in out.splitlines()], dtype=float)
    x, y, zone = gkcoord.forward(lat, lon, threads=4)
    # Half the last printed digit, and the float64's own rounding.
    assert np.all(np.abs(x - rows[:, 0]) <= 0.0005 + np.spacing(x))
    assert np.all(np.abs(y - rows[:, 1]) <= 0.0005 + np.spacing(y))
    assert np.all(zone == np.floor(rows[:, 1] / 1e6))

    text = "".join(f"{a:.3f} {b:.3f}\n" for a, b in zip(rows[:, 0], rows[:, 1]))
    status, out, err = gkconv("inverse", "--dd", "--batch", "--format", "table", stdin=text)
    assert status == 0, err[:300]
    back = np.array([line.split()[2:4] for line in out.splitlines()], dtype=float)
    xs = np.array([line.split()[0:2] for line in out.splitlines()], dtype=float)
    b, l = gkcoord.inverse(xs[:, 0], xs[:, 1], threads=3)
    assert np.all(np.abs(b - back[:, 0]) <= 0.5e-8 + np.spacing(b))
    assert np.all(np.abs(l - back[:, 1]) <= 0.5e-8 + np.spacing(l))


def test_grouped_points_are_the_one_by_one_numbers_bit_for_bit():
    """Arrays go through the unchecked series in groups; a point that fails,
    warns or needs turning goes alone. Without the range checks every point
    goes alone, and on points that pass them gives the same numbers."""
    rng = np.random.default_rng(7)
    n = 20_000
    lat = rng.uniform(-80.0, 84.0, n)
    lon = rng.uniform(-179.0, 359.0, n)
    lat[::97] = 95.0                              # fails, among good points
    lon[5::89] = np.nan                           # fails
    lon[7::83] = -2.0                             # west of Greenwich
    for cm, zone_type in ((None, 6), (None, 3), (39.0, 6), (40.5, 3)):
        grouped = gkcoord.forward(lat, lon, cm=cm, zone_type=zone_type, errors="nan")
        alone = gkcoord.forward(lat, lon, cm=cm, zone_type=zone_type, range_checks=False,
                                errors="nan")
        # Compared where neither way turns the longitude (-2 about 357, 300
        # about 39): without the checks nothing is turned.
        ok = ~np.isnan(grouped[0]) & (lon >= 0) & (lon <= 180)
        assert ok.sum() > n // 4
        for g, a in zip(grouped, alone):
            assert np.array_equal(g[ok], a[ok]), (cm, zone_type)
        x, y = grouped[0][ok], grouped[1][ok]
        if zone_type == 6:
            back = gkcoord.inverse(x, y, errors="nan")
            alone = gkcoord.inverse(x, y, range_checks=False, errors="nan")
        else:
            meridian = cm if cm is not None else 39.0
            back = gkcoord.inverse(x, y, zone_type=3, cm=meridian, errors="nan")
            alone = gkcoord.inverse(x, y, zone_type=3, cm=meridian, range_checks=False,
                                    errors="nan")
        fine = ~np.isnan(back[0])
        assert fine.sum() > ok.sum() // 4
        for g, a in zip(back, alone):
            assert np.array_equal(g[fine], a[fine]), (cm, zone_type)


def test_threads_give_the_same_arrays():
    lat, lon = random_points(100_003, seed=3)
    one = gkcoord.forward(lat, lon)
    for threads in (2, 7, 16):
        many = gkcoord.forward(lat, lon, threads=threads)
        for a, b in zip(one, many):
            assert np.array_equal(a, b)
    assert all(np.array_equal(a, b) for a, b in
               zip(gkcoord.inverse(one[0], one[1]), gkcoord.inverse(one[0], one[1], threads=5)))


def test_shapes_and_types_are_kept():
    lat = np.array([[55.7, 55.8], [56.0, 56.1]])
    x, y, zone = gkcoord.forward(lat, lat * 0 + 37.6)
    assert x.shape == (2, 2) and x.dtype == np.float64 and zone.dtype == np.int32
    x, y, zone = gkcoord.forward(lat.astype(np.longdouble), np.full((2, 2), 37.6, np.longdouble))
    assert x.dtype == np.longdouble
    # The 80-bit values are the CLI's for their own texts, which float64 cannot hold.
    status, out, _ = gkconv("forward", "--dd", "--format", "table", "55.7", "37.6", "auto", "6")
    assert f"{float(x[0, 0]):.3f}" == out.split()[4]
    assert isinstance(gkcoord.forward(55.7, 37.6)[0], float)


def test_errors_raise_or_become_nan():
    with pytest.raises(gkcoord.Error, match="beyond 90 degrees"):
        gkcoord.forward(95.0, 37.0)
    lat = np.array([55.0, 95.0, 56.0, -91.0])
    with pytest.raises(ValueError, match="point 1: the latitude 95 is beyond 90"):
        gkcoord.forward(lat, np.full(4, 37.0), threads=2)
    x, y, zone = gkcoord.forward(lat, np.full(4, 37.0), errors="nan")
    assert int(np.isnan(x).sum()) == 2 and np.isnan(y[3]) and zone[1] == 0
    # Without the range checks the windows' nonsense converts.
    assert np.isfinite(gkcoord.forward(95.0, 37.0, range_checks=False)[0])
    with pytest.raises(ValueError, match="the 6-degree zones are 1 to 60"):
        gkcoord.inverse(6186634.674, 99400423.090)
    with pytest.raises(ValueError, match="central meridian"):
        gkcoord.inverse(6186634.674, 400423.090, zone_type=3)
    with pytest.raises(ValueError, match="same shape"):
        gkcoord.forward(np.zeros(3), np.zeros(4))


def test_datum_method_and_three_degree_zones_are_the_cli():
    for args, kw in [(["--datum", "wgs84"], {"datum": "wgs84"}),
                     (["--datum", "sk95"], {"datum": "sk95"}),
                     (["--datum", "gsk2011"], {"datum": "GSK2011"}),
                     (["--method", "rigorous"], {"method": "rigorous"})]:
        _, out, _ = gkconv("forward", "--dd", "--format", "table", *args, "55.7915", "37.4125",
                           "auto", "6")
        x, y, zone = gkcoord.forward(55.7915, 37.4125, **kw)
        assert (f"{x:.3f}", f"{y:.3f}", zone) == (*out.split()[4:6], 7)
    _, out, _ = gkconv("forward", "--dd", "--format", "table", "55.7915", "37.4125", "38.5", "3")
    x, y, zone = gkcoord.forward(55.7915, 37.4125, cm=38.5, zone_type=3)
    assert (f"{x:.3f}", f"{y:.3f}", zone) == (*out.split()[4:6], 0)
    b, l = gkcoord.inverse(x, y, cm=38.5, zone_type=3)
    assert abs(b - 55.7915) < 1e-8 and abs(l - 37.4125) < 1e-8


def test_sheets_and_frames_are_the_cli():
    _, out, _ = gkconv("sheet", "55 45 20.87", "37 37 3.31")
    names = gkcoord.sheet("55 45 20.87", "37 37 3.31")
    assert [line.split()[-1] for line in out.splitlines()] == [names[s] for s in sorted(names, reverse=True)]
    # One return type: a dict, of the one scale asked for alone.
    assert gkcoord.sheet(55.7558, 37.6173, scale=100000) == {100000: "N-37-4"}
    assert gkcoord.sheet_name(55.7558, 37.6173, 100000) == "N-37-4"
    _, out, _ = gkconv("sheet", "N-37-4")
    frame = gkcoord.frame("N-37-4")
    for corner in ("NW", "NE", "SE", "SW"):
        c = frame["corners"][corner]
        assert f"{c['lat']}  {c['lon']}  {c['x_text']}  {c['y_text']}" in out
    with pytest.raises(gkcoord.Error):
        gkcoord.frame("N-37-145")


def test_keys_and_fit():
    keys = gkcoord.Keys.read(os.path.join(EXAMPLES, "msk50.keys"))
    assert keys.name == "МСК-50 зона 1 (пример)"
    _, out, _ = gkconv("forward", "--keys", os.path.join(EXAMPLES, "msk50.keys"), "--dd",
                       "--format", "table", "55.79166666666667", "38.666666666666664")
    x, y, _ = gkcoord.forward(55.79166666666667, 38.666666666666664, keys=keys)
    assert (f"{x:.3f}", f"{y:.3f}") == tuple(out.split()[2:4])
    X, Y = keys.from_local(np.array([x]), np.array([y]))
    assert np.allclose(keys.to_local(X, Y), [[x], [y]], atol=1e-7)
    rng = np.random.default_rng(5)
    X = 6170000 + rng.uniform(-5000, 5000, 8)
    Y = 30000 + rng.uniform(-5000, 5000, 8)
    lx, ly = keys.to_local(X, Y)
    lx[3] += 0.5
    fit = gkcoord.fit(X, Y, lx, ly, cm="38 29 0", drop_outliers=True)
    assert fit["dropped"] == ["4"] and fit["rms"] < 1e-4
    assert gkcoord.Keys.parse(fit["keys"].text).cm == pytest.approx(38 + 29 / 60)


def test_the_docstrings_run():
    # The examples run from the source tree, as the README does.
    os.chdir(os.path.join(EXAMPLES, ".."))
    failures, tried = doctest.testmod(gkcoord, extraglobs={"gkcoord": gkcoord},
                                      optionflags=doctest.ELLIPSIS)
    assert tried > 5 and failures == 0


def test_the_readme_session_runs():
    with open(os.path.join(EXAMPLES, "..", "README.md"), encoding="utf-8") as f:
        readme = f.read()
    blocks = [b.split("```", 1)[0] for b in readme.split("```pycon\n")[1:]]
    assert blocks
    parser, runner = doctest.DocTestParser(), doctest.DocTestRunner()
    for text in blocks:
        runner.run(parser.get_doctest(text, {}, "README", "README.md", 0))
    result = runner.summarize(verbose=False)
    assert result.attempted >= 5 and result.failed == 0


def test_a_longitude_written_either_way_is_one_point():
    # West of Greenwich as negative or + 360, east of 180 as over 180 or - 360,
    # a meridian as -3 or 357: the same X, Y and zone (to a micrometre: lon and
    # lon + 360 are not the same float64 to the last bit).
    rng = np.random.default_rng(20261225)
    lat = rng.uniform(-80, 84, 400)
    lon = np.where(np.arange(400) % 2 == 0, rng.uniform(-2.999, -0.001, 400),
                   rng.uniform(180.001, 182.999, 400))
    other = np.where(lon < 0, lon + 360, lon - 360)
    for cm, cm_other in ((None, None), (357.0, -3.0)):
        if cm is not None:
            keep = lon < 0
            a = gkcoord.forward(lat[keep], lon[keep], cm=cm)
            b = gkcoord.forward(lat[keep], other[keep], cm=cm_other)
        else:
            a = gkcoord.forward(lat, lon)
            b = gkcoord.forward(lat, other)
        for u, v in zip(a, b):
            assert np.allclose(u, v, rtol=0, atol=1e-6)
    assert gkcoord.forward(58.0, -2.5)[2] == 60


def test_a_zone_number_no_integer_holds_is_an_error():
    with pytest.raises(gkcoord.Error, match="does not fit an integer"):
        gkcoord.forward(55.0, 37.0, cm=1e300, range_checks=False)
    with pytest.raises(gkcoord.Error, match="outside -180 to 360 degrees"):
        gkcoord.forward(55.0, 37.0, cm=1e300, zone_type=3)


def test_raise_names_the_first_failing_point_whatever_thread_meets_it():
    # Failing points in many blocks of 8192, on many threads: the lowest one
    # is named, every time.
    lat = np.full(200_000, 55.0)
    lon = np.full(200_000, 37.0)
    bad = [9_000, 50_000, 120_000, 199_999]
    lat[bad] = 95.0
    for _ in range(20):
        with pytest.raises(gkcoord.Error, match="^point 9000: "):
            gkcoord.forward(lat, lon, threads=8)


def test_line_functions_beside_array_conversions_neither_abort_nor_fail():
    # The line functions once set the process's decimal separator for their
    # call; arrays converting on other threads meanwhile made them raise, or
    # ended the interpreter (a throw in a destructor). In a child, so an
    # abort shows.
    script = r'''
import threading, time, numpy as np, gkcoord
lat = np.full(200000, 55.7); lon = np.full(200000, 37.6)
stop = time.monotonic() + 3
errors = []
def arrays():
    while time.monotonic() < stop:
        gkcoord.forward(lat, lon, threads=4)
def lines():
    while time.monotonic() < stop:
        try:
            assert gkcoord.forward_lines("51", "38", "43,9023", "24", "02", "13,1360", "21", "6",
                                         counter=2, decimal=",") == ["51 38 43,9023  24 02 13,1360  5728374,724  4 710198,207"]
            assert gkcoord.inverse_lines("5728374.726", "4710198.207", counter=2, decimal=".") == \
                ["5728374.726 & 4710198.207 & 51 38 43.9024 & 24 2 13.1361"]
        except Exception as e:
            errors.append(repr(e))
threads = [threading.Thread(target=arrays) for _ in range(2)] + [threading.Thread(target=lines) for _ in range(2)]
for t in threads: t.start()
for t in threads: t.join()
print(len(errors), errors[:3])
'''
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.startswith("0 []"), done.stdout


def test_a_line_call_does_not_wait_for_arrays_converting():
    # The separator goes down with the texts: nothing is set, so nothing is
    # held, and a line call returns while a long conversion runs on.
    import threading
    lat = np.full(8_000_000, 55.7)
    lon = np.full(8_000_000, 37.6)
    started = threading.Event()

    def arrays():
        started.set()
        gkcoord.forward(lat, lon)
    worker = threading.Thread(target=arrays)
    worker.start()
    started.wait()
    time.sleep(0.05)  # into the conversion, the GIL released
    assert worker.is_alive()
    for _ in range(3):
        assert gkcoord.inverse_lines("5728374,726", "4710198,207", counter=2, decimal=",") == [
            "5728374,726 & 4710198,207 & 51 38 43,9024 & 24 2 13,1361"]
    still_converting = worker.is_alive()
    worker.join()
    assert still_converting


def test_threads_that_do_not_start_leave_the_conversion_to_the_others():
    if os.geteuid() != 0 or not os.path.exists("/usr/bin/setpriv"):
        pytest.skip("needs root and setpriv to run Python as nobody with one process")
    script = ("import numpy as np, gkcoord; lat = np.linspace(50, 60, 100000);"
              "x, y, z = gkcoord.forward(lat, lat * 0 + 37.6, threads=200);"
              "x1, y1, z1 = gkcoord.forward(lat, lat * 0 + 37.6, threads=1);"
              "print((x == x1).all() and (y == y1).all())")
    env = dict(os.environ, PYTHONPATH=os.path.dirname(gkcoord.__file__))
    done = subprocess.run(["/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                           "/usr/bin/prlimit", "--nproc=1", sys.executable, "-c", script],
                          capture_output=True, text=True, env=env, timeout=120)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.strip() == "True"


def test_inputs_as_numpy_takes_them_and_nothing_that_is_no_number():
    x, y, zone = gkcoord.forward(55.7, 37.6)
    # Lists, tuples and scalars beside arrays, broadcast.
    for lat, lon in (([55.7, 55.7], [37.6, 37.6]), ((55.7, 55.7), 37.6),
                     (np.array([55.7, 55.7]), 37.6), (55.7, [37.6, 37.6])):
        xs, ys, zones = gkcoord.forward(lat, lon)
        assert xs.shape == (2,) and (xs == x).all() and (ys == y).all() and (zones == zone).all()
    # Integers are numbers; bools, dates, texts and objects are not.
    assert gkcoord.forward(np.array([56]), np.array([38]))[0][0] == gkcoord.forward(56.0, 38.0)[0]
    for bad in (np.array([True]), np.array(["55.7"]), np.array(["2026-01-01"], dtype="datetime64[D]"),
                np.array([1], dtype="timedelta64[s]"), np.array([object()]), True, "55.7"):
        with pytest.raises(TypeError, match="lat must hold numbers"):
            gkcoord.forward(bad, 37.6)
    with pytest.raises(TypeError, match="y must hold numbers"):
        gkcoord.inverse(6182000.0, np.array([False]))
    # keys give the zone: a cm or zone_type beside them would be ignored.
    keys = gkcoord.Keys.read(os.path.join(EXAMPLES, "msk50.keys"))
    for extra in ({"cm": 39}, {"zone_type": 3}):
        with pytest.raises(ValueError, match="keys give the central meridian"):
            gkcoord.forward(55.79, 38.67, keys=keys, **extra)
    # A keys file is at most 1 MiB, as gkconv reads one: /dev/zero has no end.
    with pytest.raises(gkcoord.Error, match="larger than 1 MiB"):
        gkcoord.Keys.read("/dev/zero")


def test_version_and_names_in_any_case():
    _, out, _ = gkconv("--version")
    assert out.split()[-1] == gkcoord.__version__
    assert gkcoord.forward(55.5, 37.5, datum="WGS84", method="Rigorous", errors="RAISE") == \
        gkcoord.forward(55.5, 37.5, datum="wgs84", method="rigorous")


@pytest.mark.parametrize("scale,region", [(100000, (55.6, 37.4, 55.9, 37.8)),
                                          (200000, (61, 99, 60.5, 97)),
                                          (1000000, (40, 20, 72, 50))])
def test_region_sheets_are_gkconvs(scale, region):
    status, out, err = gkconv("sheet", "--region", "--scale", str(scale), *map(str, region))
    assert status == 0, err
    assert gkcoord.region_sheets(*region, scale=scale) == out.split()


def test_region_sheets_refuse_what_gkconv_refuses():
    with pytest.raises(ValueError):
        gkcoord.region_sheets(55, 37, 56, 38, scale=300000)
    with pytest.raises(gkcoord.Error):
        gkcoord.region_sheets(40, 20, 72, 50, scale=2000, limit=100)


@pytest.mark.parametrize("args,options", [
    ((55.9, 37.4, 56, 37.6), dict(step=5)),
    ((55.9, 37.4, 56, 37.6), dict(step=2, cm="39", zone_type=3)),
    ((55.9, 37.4, 56, 37.6), dict(step=10, clip="plane"))])
def test_grid_is_gkconvs(args, options):
    cmd = ["grid", "--step", str(options["step"]), "--format", "table"]
    if options.get("zone_type") == 3:
        cmd += ["--zone3", options["cm"]]
    if "clip" in options:
        cmd += ["--clip", options["clip"]]
    status, out, err = gkconv(*cmd, *map(str, args))
    assert status == 0, err
    rows = [r.split() for r in out.split("\n")[1:] if r]
    points = [(line["axis"], line["value"], line["label"], p)
              for line in gkcoord.grid(*args, **options) for p in line["points"]]
    assert len(points) == len(rows)
    for (axis, value, label, (lat, lon)), row in zip(points, rows):
        assert [axis, f"{value:.3f}", label] == [row[0], row[1], row[3]]
        assert (f"{lat:.9f}", f"{lon:.9f}") == (row[4], row[5])


def test_texts_are_gkconvs_digits():
    """forward_texts and inverse_texts: gkconv's table texts, character for
    character, in 6- and 3-degree zones, either separator, a failed point None."""
    lat, lon = random_points(20_000, seed=11)
    near = np.random.default_rng(12).uniform(37.5, 40.5, lat.size)  # about meridian 39
    for lons, zone_args, cm in ((lon, ["auto", "6"], None), (near, ["39", "3"], 39)):
        text = "".join(f"{a:.25g} {b:.25g} {' '.join(zone_args)}\n" for a, b in zip(lat, lons))
        status, out, err = gkconv("forward", "--dd", "--batch", "--format", "table", stdin=text)
        assert status == 0, err[:300]
        rows = [line.split() for line in out.splitlines()]
        got = gkcoord.forward_texts(lat, lons, cm=cm, zone_type=int(zone_args[1]))
        # The table writes a 6-degree Y as one number; the texts as the
        # window's line does, the zone digits and a blank in front.
        assert [(x, y.replace(" ", "")) for x, y, zone in got] == [(r[4], r[5]) for r in rows]
        if cm is None:
            assert all(y.startswith(f"{zone} ") for x, y, zone in got)
    xs = [float(r[4]) for r in rows]
    ys = [float(r[5]) for r in rows]
    status, out, err = gkconv("inverse", "--zone3", "39", "--batch", "--format", "table",
                              stdin="".join(f"{x:.3f} {y:.3f}\n" for x, y in zip(xs, ys)))
    assert status == 0, err[:300]
    want = [tuple(line.split()[2:8]) for line in out.splitlines()]
    got = gkcoord.inverse_texts(xs, ys, cm=39, zone_type=3)
    assert [tuple(f"{a} {b}".split()) for a, b in got] == want
    assert gkcoord.forward_texts([55.5, 95], [37.5, 37], decimal=",", errors="none") == [
        ("6154025,069", "7 405208,471", 7), None]
    with pytest.raises(gkcoord.Error, match="point 1"):
        gkcoord.forward_texts([55.5, 95], [37.5, 37])


@pytest.mark.parametrize("settings", [
    {}, {"cm": 39, "zone_type": 3}, {"cm": "38 29 0", "zone_type": 3, "errors": "nan"},
    {"method": "rigorous"}, {"datum": "WGS84", "threads": 3}, {"range_checks": False}])
def test_a_converter_is_the_functions_bit_for_bit(settings):
    lat, lon = random_points(10_000, seed=21)
    lon = np.where(settings.get("zone_type") == 3, 37 + (lon % 3), lon)
    converter = gkcoord.Converter(**settings)
    got, want = converter.forward(lat, lon), gkcoord.forward(lat, lon, **settings)
    for a, b in zip(got, want):
        assert np.array_equal(a, b, equal_nan=True)
    x, y, _ = want
    ok = ~np.isnan(x)
    got, want = converter.inverse(x[ok], y[ok]), gkcoord.inverse(x[ok], y[ok], **settings)
    for a, b in zip(got, want):
        assert np.array_equal(a, b, equal_nan=True)
    assert converter.forward(55.5, 37.5) == gkcoord.forward(55.5, 37.5, **settings)


def test_a_converter_refuses_what_the_functions_refuse():
    keys = gkcoord.Keys.read(os.path.join(EXAMPLES, "msk50.keys"))
    for bad in ({"zone_type": 4}, {"datum": "sk63"}, {"method": "exact"}, {"errors": "ignore"},
                {"threads": 0}, {"keys": keys, "cm": 39}):
        with pytest.raises(ValueError):
            gkcoord.Converter(**bad)
    with pytest.raises(ValueError, match="central meridian"):
        gkcoord.Converter(zone_type=3).inverse(6186634.674, 400423.09)
    assert gkcoord.Converter(keys=keys).forward(55.7916667, 38.6666667) == \
        gkcoord.forward(55.7916667, 38.6666667, keys=keys)


def _signature(doc):
    """The parameters of a pybind11 signature line: [(name, default text or None)]."""
    inside = doc.split("(", 1)[1].rsplit(") ->", 1)[0]
    params, depth, start, quote = [], 0, 0, None
    for i, c in enumerate(inside + ","):
        if quote:
            quote = None if c == quote else quote
            continue
        if c in "'\"":
            quote = c
        depth += c in "[(" and 1 or (c in "])" and -1 or 0)
        if c == "," and depth == 0:
            part = inside[start:i].strip()
            start = i + 1
            if part:
                name, _, default = part.partition("=")
                params.append((name.split(":")[0].strip(), default.strip() or None))
    return [p for p in params if p[0] != "self"]


def test_the_type_stub_names_every_function_and_parameter_as_the_module_does():
    import ast
    stub_path = os.path.join(os.path.dirname(gkcoord.__file__), "gkcoord.pyi")
    tree = ast.parse(open(stub_path, encoding="utf-8").read())

    def stub_params(node):
        args = [a for a in node.args.args if a.arg != "self"]
        defaults = [None] * (len(args) - len(node.args.defaults)) + node.args.defaults
        params = [(a.arg, None if d is None else ast.literal_eval(d)) for a, d in zip(args, defaults)]
        if node.args.kwonlyargs:  # pybind11 writes the bare star as it is
            params.append(("*", None))
        params += [(a.arg, None if d is None else ast.literal_eval(d))
                   for a, d in zip(node.args.kwonlyargs, node.args.kw_defaults)]
        return params

    def check(name, stubs, obj):
        doc = (obj.__doc__ or "").splitlines()[0]
        want = [(n, None if d is None else ast.literal_eval(d)) for n, d in _signature(doc)]
        assert stubs, name
        for node in stubs:
            assert stub_params(node) == want, name

    functions = {}
    classes = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            functions.setdefault(node.name, []).append(node)
        elif isinstance(node, ast.ClassDef):
            classes[node.name] = node
    public = {n for n in dir(gkcoord) if not n.startswith("_")}
    assert public == set(functions) | set(classes)
    for name, nodes in functions.items():
        check(name, nodes, getattr(gkcoord, name))
    for cls_name in ("Converter", "Keys"):
        cls = getattr(gkcoord, cls_name)
        methods = {}
        for node in classes[cls_name].body:
            if isinstance(node, ast.FunctionDef):
                methods.setdefault(node.name, []).append(node)
        assert {n for n in dir(cls) if not n.startswith("_")} == set(methods) - {"__init__"}
        for name, nodes in methods.items():
            if any(isinstance(d, ast.Name) and d.id == "property" for d in nodes[0].decorator_list):
                continue
            check(f"{cls_name}.{name}", nodes, getattr(cls, name))


def test_options_are_keywords_and_a_converter_has_the_windows_lines():
    # Options by position would freeze their order: only the coordinates
    # (and the windows' fields) go by position.
    for call in (lambda: gkcoord.forward(55.75, 37.62, None, 6, "classic"),
                 lambda: gkcoord.inverse(6186634.674, 7400423.090, 39),
                 lambda: gkcoord.sheet(55.7, 37.6, 100000),
                 lambda: gkcoord.inverse_lines("5724004,995", "2559,920", True, "24"),
                 lambda: gkcoord.forward_texts([55.7], [37.6], 39),
                 lambda: gkcoord.Converter(39)):
        with pytest.raises(TypeError):
            call()
    texts = ("51", "38", "43,9023", "24", "02", "13,1360")
    assert gkcoord.Converter(cm=21).forward_lines(*texts, decimal=",") == \
        gkcoord.forward_lines(*texts, "21", 6, decimal=",")
    # A meridian given as a number is the field's text in the call's separator.
    assert gkcoord.Converter(cm=38.5, zone_type=3).forward_lines(
        "55", "47", "30", "38", "40", "0", counter=2, decimal=",") == \
        gkcoord.forward_lines("55", "47", "30", "38", "40", "0", "38,5", 3, counter=2, decimal=",")
    assert gkcoord.Converter(cm="24", zone_type=3).inverse_lines("5724004.995", "2559.920") == \
        gkcoord.inverse_lines("5724004.995", "2559.920", zone_type=3, cm="24")
    for settings in ({"method": "rigorous", "cm": 21}, {"datum": "wgs84", "cm": 21}, {}):
        with pytest.raises(ValueError):
            gkcoord.Converter(**settings).forward_lines(*texts, decimal=",")
