#!/usr/bin/python3
"""Writes histogram_vectors.h: histograms of fixed samples with numpy.histogram,
their normal, harmonic (arcsine) and chi-square fits with scipy.stats, the
largest distance of each fit's distribution function from the histogram's at the
column edges, and the statistics of the samples (mean, standard deviation,
variance, skewness, excess kurtosis, crest factor, range, mid-range, the three
distances, the entropy of the histogram in nats and the entropic coefficient),
for the tests of the histogram program.

Columns are `width` wide, aligned to its multiples, from the one holding the
minimum to the one holding the maximum. Run with /usr/bin/python3; the header is
committed with this script.
"""
import os

import numpy as np
import scipy.stats as st


def edges_of(x, w):
    lo = np.floor(x.min() / w) * w
    k = int(np.floor((x.max() - lo) / w)) + 1
    while lo + k * w <= x.max():
        k += 1
    return lo + np.arange(k + 1) * w


def analyse(x, w, presentation, dof):
    n = float(len(x))
    edges = edges_of(x, w)
    counts = np.histogram(x, edges)[0].astype(np.float64)
    scale = [1.0, 1.0 / (n * w), 1.0 / n][presentation]
    fit_scale = [n, 1.0 / w, 1.0][presentation]
    m, s = x.mean(), x.std()
    a = s * np.sqrt(2.0)
    sc = s / np.sqrt(2.0 * dof)
    dists = [st.norm(m, s), st.arcsine(loc=m - a, scale=2 * a), st.chi2(dof, loc=m - dof * sc, scale=sc)]
    empirical = np.concatenate([[0.0], np.cumsum(counts)]) / n
    fits, distances = [], []
    for d in dists:
        cdf = d.cdf(edges)
        fits.append(np.diff(cdf) * fit_scale)
        distances.append(np.max(np.abs(empirical - cdf)))
    p = counts / n
    entropy = st.entropy(p) + np.log(w)
    stats = [m, s, x.var(), st.skew(x), st.kurtosis(x), np.max(np.abs(x)) / np.sqrt(np.mean(x * x)),
             x.max() - x.min(), (x.max() + x.min()) / 2] + distances + [entropy, np.exp(entropy) / (2 * s)]
    return (edges[:-1] + edges[1:]) / 2, counts * scale, fits, stats


def cases():
    rng = np.random.default_rng(1222)
    t = np.arange(3000) / 3000.0
    return [
        ("normal, counts", rng.normal(1.5, 0.8, 3000), 0.25, 0, 1),
        ("normal, density", rng.normal(-2.0, 3.0, 2500), 0.5, 1, 2),
        ("sine, probability", 2.0 * np.sin(2 * np.pi * 7.3 * t) + 0.1, 0.1, 2, 1),
        ("chi-square 3, density", rng.chisquare(3, 4000), 0.4, 1, 3),
        ("uniform, counts", rng.uniform(-1.0, 1.0, 1000), 0.125, 0, 5),
    ]


def doubles(values):
    values = list(values)
    return ",\n    ".join(", ".join("%.17g" % v for v in values[i:i + 4]) for i in range(0, len(values), 4))


def main():
    out = ["// Written by make_histogram_vectors.py (numpy.histogram, scipy.stats); do not edit.",
           "#pragma once", "", "namespace histogram_vectors {", "",
           "struct Case {", "    const char* name;", "    int n;", "    const double* x;", "    double width;",
           "    int presentation;", "    int degrees;", "    int columns;", "    const double* axis;",
           "    const double* histogram;", "    const double* normal;", "    const double* harmonic;",
           "    const double* chiSquare;", "    double statistics[13];", "};", ""]
    table = []
    for k, (name, x, w, presentation, dof) in enumerate(cases()):
        axis, hist, fits, stats = analyse(x, w, presentation, dof)
        for label, values in [("x", x), ("axis", axis), ("histogram", hist), ("normal", fits[0]),
                              ("harmonic", fits[1]), ("chi", fits[2])]:
            out.append("inline const double case%d_%s[] = {\n    %s};" % (k, label, doubles(values)))
        table.append('    {"%s", %d, case%d_x, %.17g, %d, %d, %d, case%d_axis, case%d_histogram, case%d_normal, '
                     'case%d_harmonic, case%d_chi, {%s}},' %
                     (name, len(x), k, w, presentation, dof, len(axis), k, k, k, k, k,
                      ", ".join("%.17g" % v for v in stats)))
    out += ["", "inline const Case cases[] = {"] + table + ["};", "", "} // namespace histogram_vectors", ""]
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "histogram_vectors.h")
    with open(path, "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
