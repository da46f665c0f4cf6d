"""Figures over the runs of the benchmark scripts (bench/game/headless_process.py,
bench/godot/pair.py)."""


def percentile(values, p):
    """The p-th quantile (0 to 1) of values, interpolated between the two nearest; nan if empty."""
    s = sorted(values)
    if not s:
        return float("nan")
    k = (len(s) - 1) * p
    lo = int(k)
    hi = min(lo + 1, len(s) - 1)
    return s[lo] + (s[hi] - s[lo]) * (k - lo)
