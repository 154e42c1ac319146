#!/usr/bin/env python3
"""SPSA tuning of strong mode's margins and reductions by self-play.

    scripts/spsa.py run [--iterations N] [--params A,B,...] [--state FILE] ENGINE
    scripts/spsa.py write [--state FILE]

`run` plays ENGINE against itself through scripts/match.sh (PEER=self): each iteration
perturbs every chosen parameter of src/search/search_params.cpp by +-c_k at random, plays
one pair of games per job with the two perturbed sets (VENDRAKE_TUNE in each engine's
environment), and moves the values by the result (the usual SPSA gains: alpha 0.602,
gamma 0.101, A a tenth of the iterations, c at the end each parameter's step, a ratio
R_end 0.002 of a to c squared). The state (values, iteration, games) is saved after every
iteration, so a run stopped halfway continues where it was. `write` rounds the values
into the table of search_params.cpp, to be read as `git diff` and kept by an SPRT
(scripts/sprt-self.sh) like any other change.

Environment: TC=4s JOBS=4 HASH=16 CONFIG="SEARCH_MODE strong;EVAL_FILE none"
OPENINGS=/work/data/search/openings-8ply.pgn (else scripts/openings.pgn). Pin it to your
cores: taskset -c 10-13 scripts/spsa.py run build/vendrake
"""
import argparse
import json
import os
import random
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(ROOT, "src", "search", "search_params.cpp")
LINE = re.compile(r'\{"(\w+)", (-?\d+), (-?\d+), (-?\d+), (\d+)\}')
ALPHA, GAMMA, R_END = 0.602, 0.101, 0.002


def read_table():
    with open(TABLE) as f:
        return [dict(name=m[1], value=int(m[2]), min=int(m[3]), max=int(m[4]), step=int(m[5]))
                for m in LINE.finditer(f.read())]


def wrapper(directory, name, engine, values):
    path = os.path.join(directory, name)
    tune = ",".join(f"{k}={round(v)}" for k, v in values.items())
    with open(path, "w") as f:
        f.write(f"#!/bin/sh\nVENDRAKE_TUNE='{tune}' exec '{engine}' \"$@\"\n")
    os.chmod(path, 0o755)
    return path


def play(engine_plus, engine_minus, iteration, jobs):
    """Games of the + set against the - set; returns (wins, draws, losses) of +."""
    openings = os.environ.get("OPENINGS", "/work/data/search/openings-8ply.pgn")
    if not os.path.exists(openings):
        openings = os.path.join(ROOT, "scripts", "openings.pgn")
    config = os.environ.get("CONFIG", "SEARCH_MODE strong;EVAL_FILE none")
    env = dict(os.environ, ENGINE=engine_plus, BASE_ENGINE=engine_minus, CONFIG=config, BASE_CONFIG=config,
               OPENINGS=openings, TC=os.environ.get("TC", "4s"), HASH=os.environ.get("HASH", "16"),
               JOBS=str(jobs), START=str(1 + (iteration * jobs) % 3000), MATCH_PAUSE="500")
    out = subprocess.run([os.path.join(ROOT, "scripts", "match.sh"), "self", str(2 * jobs)], env=env,
                         capture_output=True, text=True).stdout
    m = re.search(r"games \d+: wins (\d+), draws (\d+), losses (\d+)", out)
    if not m:
        sys.exit("spsa: no result from match.sh:\n" + out[-2000:])
    return tuple(int(x) for x in m.groups())


def run(args):
    table = {p["name"]: p for p in read_table()}
    names = args.params.split(",") if args.params else list(table)
    for n in names:
        if n not in table:
            sys.exit(f"spsa: no parameter {n} in {TABLE}")
    if os.path.exists(args.state):
        with open(args.state) as f:
            state = json.load(f)
    else:
        state = dict(iteration=0, games=[0, 0, 0], iterations=args.iterations,
                     theta={n: float(table[n]["value"]) for n in names})
    engine = os.path.abspath(args.engine)
    jobs = int(os.environ.get("JOBS", "4"))
    total = state["iterations"]
    big_a = total / 10
    rng = random.Random(12345 + state["iteration"])
    work = tempfile.mkdtemp(prefix="spsa-")
    while state["iteration"] < total:
        k = state["iteration"] + 1
        plus, minus, flips, c = {}, {}, {}, {}
        for n in state["theta"]:
            p = table[n]
            c_end = p["step"]
            c[n] = c_end * (total ** GAMMA) / (k ** GAMMA)
            flips[n] = rng.choice((-1, 1))
            plus[n] = min(p["max"], max(p["min"], state["theta"][n] + c[n] * flips[n]))
            minus[n] = min(p["max"], max(p["min"], state["theta"][n] - c[n] * flips[n]))
        w, d, l = play(wrapper(work, "plus", engine, plus), wrapper(work, "minus", engine, minus), k, jobs)
        result = w - l
        for n in state["theta"]:
            p = table[n]
            c_end = p["step"]
            a = R_END * c_end * c_end * ((big_a + total) ** ALPHA)
            a_k = a / ((big_a + k) ** ALPHA)
            r_k = a_k / (c[n] * c[n])
            theta = state["theta"][n] + r_k * c[n] * result * flips[n]
            state["theta"][n] = min(p["max"], max(p["min"], theta))
        state["iteration"] = k
        state["games"] = [state["games"][0] + w, state["games"][1] + d, state["games"][2] + l]
        with open(args.state + ".tmp", "w") as f:
            json.dump(state, f, indent=1)
        os.replace(args.state + ".tmp", args.state)
        shown = " ".join(f"{n}={v:.1f}" for n, v in state["theta"].items())
        print(f"iteration {k}/{total} +{w}={d}-{l}: {shown}", flush=True)


def write(args):
    with open(args.state) as f:
        state = json.load(f)
    with open(TABLE) as f:
        text = f.read()

    def replace(m):
        name = m[1]
        if name not in state["theta"]:
            return m[0]
        value = min(int(m[4]), max(int(m[3]), round(state["theta"][name])))
        return f'{{"{name}", {value}, {m[3]}, {m[4]}, {m[5]}}}'

    with open(TABLE, "w") as f:
        f.write(LINE.sub(replace, text))
    subprocess.run(["git", "-C", ROOT, "diff", "--", TABLE])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    r = sub.add_parser("run")
    r.add_argument("engine")
    r.add_argument("--iterations", type=int, default=400)
    r.add_argument("--params", default="")
    r.add_argument("--state", default="/work/data/search/spsa/state.json")
    w = sub.add_parser("write")
    w.add_argument("--state", default="/work/data/search/spsa/state.json")
    args = parser.parse_args()
    os.makedirs(os.path.dirname(os.path.abspath(args.state)), exist_ok=True)
    run(args) if args.command == "run" else write(args)


if __name__ == "__main__":
    main()
