#!/usr/bin/python3
"""gkconv's progress line: on a terminal, for a --batch FILE that takes
longer than its delay (GKCONV_PROGRESS_AFTER, lowered here so that no
machine is too fast for it), redrawn a few times a second with the share
read rising and the points done growing, and cleared at the end; none with
--quiet or when standard error is no terminal; the output the same byte for
byte every way.

Usage: progress_line.py GKCONV
"""

import os
import pty
import re
import subprocess
import sys
import tempfile


ENV = dict(os.environ, GKCONV_PROGRESS_AFTER="0.2")


def run(gkconv, args, terminal):
    """gkconv's standard output, and what it wrote on its standard error
    (a pseudo-terminal when terminal is true, else a pipe)."""
    with tempfile.TemporaryFile() as out:
        if not terminal:
            done = subprocess.run([gkconv] + args, stdout=out, stderr=subprocess.PIPE, env=ENV)
            out.seek(0)
            return done.returncode, out.read(), done.stderr
        master, slave = pty.openpty()
        proc = subprocess.Popen([gkconv] + args, stdout=out, stderr=slave, env=ENV)
        os.close(slave)
        err = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the other end closed: gkconv has ended
                break
            if not chunk:
                break
            err += chunk
        os.close(master)
        status = proc.wait()
        out.seek(0)
        return status, out.read(), err


def main():
    gkconv = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        # Points slow enough (the datum shift of PROJ and the rigorous
        # series) that the batch takes some seconds on one thread.
        points = os.path.join(work, "points.txt")
        row = "".join("%.2f %.2f auto 6\n" % (50 + i / 100.0, 30 + i / 97.0) for i in range(1000))
        with open(points, "w") as f:
            f.write(row * 800)
        args = ["forward", "--dd", "--datum", "wgs84", "--method", "rigorous", "-j", "1",
                "--batch", points]
        status, plain, err = run(gkconv, args, terminal=False)
        assert status == 0, err
        assert err == b"", err
        status, shown, err = run(gkconv, args, terminal=True)
        assert status == 0, err
        assert shown == plain, "the output differs with the progress line"
        lines = re.findall(rb"\r\x1b\[Kgkconv: +(\d+)% read, (\d+) points, (\d+) points/s, "
                           rb"(\d+) s left", err)
        assert lines, "no progress line in %r" % err[:200]
        done = [int(points) for _, points, _, _ in lines]
        assert done == sorted(done), "the points done go back: %r" % done
        shares = [int(share) for share, _, _, _ in lines]
        assert shares == sorted(shares), "the share read goes back: %r" % shares
        assert shares[-1] > 0 and done[-1] > 0, "nothing read or done: %r" % lines[-1:]
        assert all(int(rate) > 0 for _, _, rate, _ in lines), "a rate of 0: %r" % lines
        # The time left falls as the share rises, and ends near 0.
        left = [int(s) for _, _, _, s in lines]
        assert left[-1] <= left[0], "the time left grows: %r" % left
        assert err.endswith(b"\r\x1b[K"), "the line is not cleared at the end: %r" % err[-40:]
        assert b"\n" not in err, "the progress line scrolls: %r" % err[:200]
        status, quiet, err = run(gkconv, args[:1] + ["--quiet"] + args[1:], terminal=True)
        assert status == 0, err
        assert quiet == plain
        assert err == b"", "--quiet shows %r" % err[:200]
    print("progress line: %d redraws, cleared; none with --quiet or without a terminal"
          % len(lines))


if __name__ == "__main__":
    main()
