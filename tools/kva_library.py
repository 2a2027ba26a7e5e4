#!/usr/bin/env python3
"""Writes the phrase texts of the speed course's built-in drills and the phrase
pool into speedcourse/library/ ("<id>.txt" and "pool.txt").

Run by hand after a phrase changes; the output is checked in and is not a
build step:  python3 tools/kva_library.py [output-folder]

Every note line carries its finger ("@" + digit) and a full hand bracket, or
"[%]" for the previous note's bracket; the pressing finger sits on the note's
string and fret with pressing state 1 (or holds a barre, state 2). Only the
tapped notes of the tapping drill go without finger and bracket.
"""

import os
import random
import sys

OPEN = {1: 64, 2: 59, 3: 55, 4: 50, 5: 45, 6: 40}
D_MAJOR = {2, 4, 6, 7, 9, 11, 1}


def bracket(fingers):
    """fingers: {k: (string, fret, state)} for k = 1..4."""
    items = ["FV=2"]
    for k in range(1, 5):
        s, f, p = fingers[k]
        assert 1 <= s <= 6 and 1 <= f <= 24, (k, s, f)
        items += [f"F{k}S={s}", f"F{k}F={f}", f"F{k}P={p}"]
    items.append("E=1")
    return "[" + ",".join(items) + "]"


def box_hand(string, fret, finger, base, rest_string=None):
    """One finger per fret from `base`; the pressing finger on the note, the
    others resting on `rest_string` (the note's string by default)."""
    rest = string if rest_string is None else rest_string
    fingers = {}
    for k in range(1, 5):
        if k == finger:
            fingers[k] = (string, fret, 1)
        else:
            fingers[k] = (rest, max(1, base + k - 1), 0)
    return bracket(fingers)


def note(string, fret, finger, hand, tail=""):
    line = f"{string}-{fret} @{finger} {hand}"
    return line + (" " + tail if tail else "")


def box_note(string, fret, base, tail="", rest_string=None):
    finger = min(4, max(1, fret - base + 1))
    return note(string, fret, finger, box_hand(string, fret, finger, base, rest_string), tail)


# ---- scale helpers -------------------------------------------------------------


def scale_notes_from(midi, count, scale=D_MAJOR):
    result = []
    n = midi
    while len(result) < count:
        if n % 12 in scale:
            result.append(n)
        n += 1
    return result


def place_position(w, count=17, scale=D_MAJOR):
    """The `count` lowest scale notes of the box at base fret w, from string 6
    up: (string, fret, finger) with one finger per fret and a stretch of one
    fret below w (finger 1) or above w + 3 (finger 4 on the top string)."""
    s = 6
    n = OPEN[6] + w
    while n % 12 not in scale:
        n += 1
    placed = []
    while len(placed) < count:
        f = n - OPEN[s]
        if w <= f <= w + 3:
            placed.append((s, f, f - w + 1))
        elif s > 1 and w - 1 <= n - OPEN[s - 1] <= w + 3:
            s -= 1
            f = n - OPEN[s]
            placed.append((s, f, max(1, f - w + 1)))
        elif s == 1 and f == w + 4:
            placed.append((s, f, 4))
        else:
            raise ValueError(f"position {w}: note {n} does not fit")
        n += 1
        while n % 12 not in scale:
            n += 1
    return placed


def position_line(entry, w, tail=""):
    s, f, finger = entry
    return note(s, f, finger, box_hand(s, f, finger, w), tail)


def three_per_string(string, start_midi, scale=D_MAJOR):
    """Three consecutive scale notes on `string` from start_midi up."""
    notes = scale_notes_from(start_midi, 3, scale)
    frets = [n - OPEN[string] for n in notes]
    return frets, notes


def three_nps_fingers(frets):
    """Fingers of three notes on one string: 1 on the lowest, 4 on the
    highest (or the finger of its fret inside a four-fret span)."""
    low, mid, high = frets
    top = 4 if high - low >= 3 else high - low + 1
    middle = 2 if high - low >= 4 else min(3, max(2, mid - low + 1))
    return [1, middle, top]


def three_nps_line(string, frets, fingers, i, tail=""):
    fret, finger = frets[i], fingers[i]
    hand = {}
    for k in range(1, 5):
        if k in fingers:
            j = fingers.index(k)
            hand[k] = (string, frets[j], 1 if j == i else 0)
        else:  # a free finger rests one fret above the finger before it
            hand[k] = (string, hand[k - 1][1] + 1, 0)
    return note(string, fret, finger, bracket(hand), tail)


# ---- drills ----------------------------------------------------------------------


def eighths(lines):
    out = []
    for line in lines:
        out += [line, "-"]
    return out


def drill_3101():
    # Zig-zag over string pairs at the third fret: up over three pairs, then
    # back down; every note twice, each an eighth note.
    pairs = [(6, 5), (4, 3), (2, 1)]
    up = []
    for low, high in pairs:
        for finger, string in zip(range(1, 5), (low, high, low, high)):
            other = high if string == low else low
            up.append((string, 2 + finger, finger, other))
    down = list(reversed(up))
    out = []
    for string, fret, finger, other in up + down:
        line = note(string, fret, finger, box_hand(string, fret, finger, 3, other))
        out += [line, "-", line, "-"]
    return out


def drill_3102():
    # One bar per string, crossing the strings in turn: four fingers up on
    # each string from the low E to the high E and back down, at the fifth
    # fret (first half) and at the seventh (second half).
    out = []
    for base in (5, 7):
        for string in (6, 5, 4, 3, 2, 1):
            out += eighths(box_note(string, base + k, base) for k in range(4))
        for string in (1, 2, 3, 4, 5, 6):
            out += eighths(box_note(string, base + 3 - k, base) for k in range(4))
    return out


def drill_3103():
    # A chromatic line over all six strings in the first position, shifted
    # up to the fifth, then back down with the shift the other way.
    up = []
    for base in (1, 5):
        for string in (6, 5, 4, 3, 2, 1):
            up += [box_note(string, base + k, base) for k in range(4)]
    down = []
    for base in (5, 1):
        for string in (1, 2, 3, 4, 5, 6):
            down += [box_note(string, base + 3 - k, base) for k in range(4)]
    return eighths(up + down)


def drill_3104():
    # Diagonals: fingers 1 to 4 on four neighbouring strings, one fret each.
    diagonals = []
    for base in (5, 7):
        for top in (6, 5, 4):
            diagonals.append([(top - k, base + k, k + 1, base) for k in range(4)])
    up = [entry for diagonal in diagonals for entry in diagonal]
    down = list(reversed(up))
    out = []
    for string, fret, finger, base in up + down:
        fingers = {k: (string + finger - k, base + k - 1, 1 if k == finger else 0)
                   for k in range(1, 5)}
        out += [note(string, fret, finger, bracket(fingers)), "-"]
    return out


STRING_PAIRS = [(6, 5), (5, 4), (4, 3), (3, 2), (2, 1), (3, 2)]


def two_string_phrase(low, high, base):
    return [box_note(low, base + k, base) for k in range(4)] + \
           [box_note(high, base + k, base) for k in range(4)]


def drill_3201():
    # Four-bar phrases: eight notes as eighths (single speed), then the same
    # eight as sixteenths twice (double speed).
    out = []
    for low, high in STRING_PAIRS:
        phrase = two_string_phrase(low, high, 5)
        out += eighths(phrase) + phrase + phrase
    return out


def drill_3202():
    # Sixteenths throughout: four fingers twice on each string, low E to high
    # E and back, at the fifth fret and then at the seventh.
    out = []
    for base in (5, 7):
        for string in (6, 5, 4, 3, 2, 1, 1, 2, 3, 4, 5, 6):
            group = [box_note(string, base + k, base) for k in range(4)]
            out += group + group
    return out


def drill_3203():
    # Two-bar phrases: four eighths, then the same four notes twice as
    # sixteenths; a last bar of eighths back down on the low E.
    out = []
    for string in (6, 5, 4, 3, 2, 1, 2, 3, 4, 5, 6):
        group = [box_note(string, 5 + k, 5) for k in range(4)]
        out += eighths(group) + group + group
    out += eighths(box_note(6, 8 - k, 5) for k in range(4))
    return out


def single_to_double_bar(string, base, eighth_frets, sixteenth_frets):
    out = eighths(box_note(string, base + k, base) for k in eighth_frets)
    out += [box_note(string, base + k, base) for k in sixteenth_frets]
    return out


def drill_3204():
    out = []
    for base in (5, 7):
        for string in (6, 5, 4, 3, 2, 1, 1, 2, 3, 4, 5, 6):
            out += single_to_double_bar(string, base, (0, 1), (2, 3, 2, 1))
    return out


def drill_3205():
    out = []
    for string in (6, 5, 4, 3, 2, 1, 1, 2, 3, 4, 5, 6):
        out += single_to_double_bar(string, 5, (0, 2), (0, 1, 2, 3))
    return out


def drill_3301():
    # Fixed fifth position: up the strings and back, read twice.
    up = [box_note(s, 5 + k, 5) for s in (6, 5, 4, 3, 2, 1) for k in range(4)]
    down = [box_note(s, 8 - k, 5) for s in (1, 2, 3, 4, 5, 6) for k in range(4)]
    return [".LINESIZE=3", ".LOOP=2"] + up + down


def drill_3302():
    # The box moves one fret up on every string going up and one fret down
    # on every string coming back.
    out = [".LINESIZE=3"]
    for start in (1, 5):
        for i, string in enumerate((6, 5, 4, 3, 2, 1)):
            base = start + i
            out += [box_note(string, base + k, base) for k in range(4)]
        for i, string in enumerate((1, 2, 3, 4, 5, 6)):
            base = start + 6 - i
            out += [box_note(string, base + 3 - k, base) for k in range(4)]
    return out


def drill_3303():
    # Two octaves of chromatic scale from A on the low E string, four notes
    # per string with the box drifting down one fret per string (two on the
    # G to B step), played up and down twice.
    plan = []  # (string, base)
    n = 45
    string_bases = [(6, 5), (5, 4), (4, 3), (3, 2), (2, 2), (1, 1)]
    for s, base in string_bases:
        for _ in range(4):
            plan.append((s, n - OPEN[s], base))
            n += 1
    top = (1, n - OPEN[1], 2)  # A, two octaves up, finger 4 on fret 5
    up = plan
    down = [top] + list(reversed(plan[1:]))
    lines = [box_note(s, f, base) for s, f, base in up + down]
    return [".LINESIZE=3"] + lines + lines


def drill_3408():
    # G whole-half diminished in the third position, up and down.
    scale = {7, 9, 10, 0, 1, 3, 4, 6}
    placed = place_position(3, 18, scale)
    up = [position_line(e, 3) for e in placed]
    return [".Loop=2", ".LineSize=3"] + up + list(reversed(up))


SCALE_POSITIONS = {3411: 2, 3412: 5, 3413: 7, 3414: 9, 3415: 12}


def drill_scale_position(drill_id):
    w = SCALE_POSITIONS[drill_id]
    placed = place_position(w, 17)
    lines = [position_line(e, w) for e in placed]
    return lines[:16] + list(reversed(lines[1:]))


def drill_3501():
    w = 5
    lines = [position_line(e, w) for e in place_position(w, 17)]
    out = [".LINESIZE=3"]
    for i in range(12):
        out += lines[i:i + 4]
    for j in range(16, 4, -1):
        out += [lines[j - k] for k in range(4)]
    return out


def drill_3503():
    w = 5
    lines = [position_line(e, w) for e in place_position(w, 17)]
    out = [".LINESIZE=4"]
    for i in range(15):
        out += [lines[i], lines[i + 2]]
    out += [lines[15], "-"]
    for i in range(15):
        out += [lines[16 - i], lines[14 - i]]
    out += [lines[1], "-"]
    return out


def drill_3504():
    w = 5
    lines = [position_line(e, w) for e in place_position(w, 17)]
    out = [".LINESIZE=3"]
    for i in range(6):
        out += [lines[i], lines[i + 2], lines[i + 4], lines[i + 6]]
        out += [lines[i + 1], lines[i + 3], lines[i + 5], lines[i + 7]]
        out += [lines[i + 8], lines[i + 6], lines[i + 4], lines[i + 2]]
        out += [lines[i + 7], lines[i + 5], lines[i + 3], "-"]
    return out


def drill_3505():
    w = 5
    lines = [position_line(e, w) for e in place_position(w, 17)]
    out = [".LINESIZE=4"]
    for i in range(11):
        out += [lines[i + k] for k in (0, 2, 4, 6, 5, 4, 3, 2)]
    for j in range(16, 6, -1):
        out += [lines[j - k] for k in (0, 2, 4, 6, 5, 4, 3, 2)]
    out += [lines[0], lines[2], lines[4], lines[2], lines[0], "-", "-", "-"]
    return out


BURST_PAIRS = [(6, 5), (5, 4), (4, 3), (3, 2), (2, 1)]


def burst_strings(low, high, base=5):
    start = OPEN[low] + base
    while start % 12 not in D_MAJOR:
        start += 1
    low_frets, low_notes = three_per_string(low, start)
    high_frets, _ = three_per_string(high, scale_notes_from(low_notes[-1] + 1, 1)[0])
    return (low_frets, three_nps_fingers(low_frets)), (high_frets, three_nps_fingers(high_frets))


def drill_burst(hammer):
    out = [".BEATDIVISION=12", ".LINESIZE=2"]
    for line_no, (low, high) in enumerate(BURST_PAIRS):
        out.append(f"# {2 * line_no + 1} and {2 * line_no + 2}...")
        (lf, lfg), (hf, hfg) = burst_strings(low, high)
        run = [(low, lf, lfg, i) for i in range(3)] + [(high, hf, hfg, i) for i in range(3)]
        if hammer:
            run = list(reversed(run)) + run
        else:
            run = run + list(reversed(run))
        for string, frets, fingers, i in run:
            out += [three_nps_line(string, frets, fingers, i), "--"]
        if hammer:
            triplets = [(low, lf, lfg), (high, hf, hfg)]
            marks = ["", "H", "h"]
            order = (0, 1, 2)
        else:
            triplets = [(high, hf, hfg), (low, lf, lfg)]
            marks = ["", "p", "p"]
            order = (2, 1, 0)
        for string, frets, fingers in triplets:
            for mark, i in zip(marks, order):
                out += [three_nps_line(string, frets, fingers, i, mark), "-"]
    return out


def drill_3703():
    out = [".BEATDIVISION=8", ".LINESIZE=2", ".Loop=2"]
    bars = [(2, 12, 8, 5), (2, 13, 8, 5), (2, 15, 10, 7), (2, 13, 10, 7),
            (1, 12, 8, 5), (1, 13, 8, 5), (1, 15, 10, 7), (1, 12, 8, 5)]
    for string, tap, middle, low in bars:
        group = [f"{string}-{tap} t",
                 box_note(string, middle, low),
                 box_note(string, low, low),
                 box_note(string, middle, low)]
        out += group * 4
    return out


class HandTracker:
    """Writes "[%]" where the previous note's hand already holds the note (the
    finger on its fret, on its string or across it as a barre), otherwise the
    chord's hand with the pressing finger on the note."""

    def __init__(self):
        self.previous = None

    def new_chord(self):
        self.previous = None

    def line(self, string, fret, finger, hand, tail):
        held = self.previous and self.previous[finger][1] == fret and (
            self.previous[finger][0] == string or self.previous[finger][2] == 2)
        if held:
            return note(string, fret, finger, "[%]", tail)
        fingers = dict(hand)
        fingers[finger] = (string, fret, 1)
        self.previous = fingers
        return note(string, fret, finger, bracket(fingers), tail)


def sweep(notes, hand, tracker):
    """Four notes down with "D" strokes, then back up with "U" strokes."""
    tracker.new_chord()
    sequence = [(n, "D") for n in notes] + [(n, "U") for n in reversed(notes)]
    return [tracker.line(s, f, finger, hand, stroke) for (s, f, finger), stroke in sequence]


def f_major_family(base, minor):
    """Chord shapes on strings 4 to 1; base = the fret of finger 1's barre."""
    if minor:
        notes = [(4, base + 2, 3), (3, base, 1), (2, base, 1), (1, base, 1)]
        hand = {1: (3, base, 2), 2: (3, base + 1, 0), 3: (4, base + 2, 1), 4: (1, base + 3, 0)}
    else:
        notes = [(4, base + 2, 3), (3, base + 1, 2), (2, base, 1), (1, base, 1)]
        hand = {1: (2, base, 2), 2: (3, base + 1, 1), 3: (4, base + 2, 1), 4: (1, base + 3, 0)}
    return notes, hand


def drill_3704():
    # F major, G minor, A minor, B flat, C, A minor, G minor, F.
    chords = [(1, False), (3, True), (5, True), (6, False), (8, False), (5, True),
              (3, True), (1, False)]
    out = [".BEATDIVISION=4", ".LINESIZE=4"]
    tracker = HandTracker()
    for base, minor in chords:
        out += sweep(*f_major_family(base, minor), tracker)
    return out


def a_string_family(root_fret, minor):
    """Chord shapes on strings 5 to 2 with the root on string 4 at root_fret;
    finger 1 lies across strings 5 to 2 two frets below the root."""
    b = root_fret - 2
    if minor:
        notes = [(5, b, 1), (4, root_fret, 3), (3, b, 1), (2, b, 1)]
        hand = {1: (5, b, 2), 2: (3, b + 1, 0), 3: (4, root_fret, 1), 4: (3, b + 3, 0)}
    else:
        notes = [(5, b, 1), (4, root_fret, 3), (3, root_fret - 1, 2), (2, b, 1)]
        hand = {1: (5, b, 2), 2: (3, root_fret - 1, 1), 3: (4, root_fret, 1), 4: (2, b + 3, 0)}
    return notes, hand


def drill_3705():
    # A minor, G, F, G, A minor, C, D minor, A minor.
    chords = [(7, True), (5, False), (3, False), (5, False), (7, True), (10, False),
              (12, True), (7, True)]
    out = [".BEATDIVISION=4", ".LINESIZE=4"]
    tracker = HandTracker()
    for root, minor in chords:
        out += sweep(*a_string_family(root, minor), tracker)
    return out


def drill_3706():
    # G major seventh and A minor seventh in turn: a sweep up over five
    # strings, a hammer-on and a pull-off on the top string, and the first
    # note of the way back down.
    gmaj7_hand = {1: (3, 7, 2), 2: (3, 8, 0), 3: (4, 9, 1), 4: (5, 10, 1)}
    gmaj7 = [(5, 10, 4, "D"), (4, 9, 3, "D"), (3, 7, 1, "D"), (2, 7, 1, "D"), (1, 7, 1, "D"),
             (1, 10, 4, "H"), (1, 7, 1, "P"), (2, 7, 1, "U")]
    am7_hand = {1: (2, 8, 2), 2: (3, 9, 1), 3: (4, 10, 1), 4: (5, 12, 1)}
    am7 = [(5, 12, 4, "D"), (4, 10, 3, "D"), (3, 9, 2, "D"), (2, 8, 1, "D"), (1, 8, 1, "D"),
           (1, 12, 4, "H"), (1, 8, 1, "P"), (2, 8, 1, "U")]
    out = [".BEATDIVISION=4", ".LINESIZE=2"]
    tracker = HandTracker()
    for _ in range(4):
        for notes, hand in ((gmaj7, gmaj7_hand), (am7, am7_hand)):
            tracker.new_chord()
            out += [tracker.line(s, f, finger, hand, mark) for s, f, finger, mark in notes]
    return out


DRILLS = {
    3101: drill_3101, 3102: drill_3102, 3103: drill_3103, 3104: drill_3104,
    3201: drill_3201, 3202: drill_3202, 3203: drill_3203, 3204: drill_3204,
    3205: drill_3205, 3301: drill_3301, 3302: drill_3302, 3303: drill_3303,
    3408: drill_3408,
    3411: lambda: drill_scale_position(3411), 3412: lambda: drill_scale_position(3412),
    3413: lambda: drill_scale_position(3413), 3414: lambda: drill_scale_position(3414),
    3415: lambda: drill_scale_position(3415),
    3501: drill_3501, 3503: drill_3503, 3504: drill_3504, 3505: drill_3505,
    3701: lambda: drill_burst(False), 3702: lambda: drill_burst(True),
    3703: drill_3703, 3704: drill_3704, 3705: drill_3705, 3706: drill_3706,
}


# ---- the phrase pool ---------------------------------------------------------------

POOL_FLAGS = ["/F /D", "/S /U", "/F /U", "/S /D", "/F /W", "/S /W", "/N /D", "/F /N"]


def pool_group(string, base, descending):
    frets = [base + k for k in range(4)]
    if descending:
        frets.reverse()
    return [box_note(string, f, base) for f in frets]


def pool_block(number, rng):
    if number == 1:
        first = [box_note(1, f, 9) for f in (12, 11, 10, 9)]
        first[0] = first[0].replace("[FV", "[FV", 1) + " /F /D"
        first[3] = first[3].replace("1-9 @1", "1-9  @1")
        second = [box_note(1, f, 7) for f in (10, 9, 8, 7)]
        return ["#1", ""] + first + [""] + second
    string = rng.randint(1, 6)
    base = rng.randint(1, 12)
    descending = rng.random() < 0.5
    first = pool_group(string, base, descending)
    move = rng.choice(["string", "shift", "turn"])
    if move == "string":
        other = string + (1 if string < 6 and (string == 1 or rng.random() < 0.5) else -1)
        second = pool_group(other, base, descending)
    elif move == "shift":
        step = rng.choice([-2, 2])
        if not 1 <= base + step <= 12:
            step = -step
        second = pool_group(string, base + step, descending)
    else:
        second = pool_group(string, base, not descending)
    first[0] += " " + rng.choice(POOL_FLAGS)
    return [f"#{number}", ""] + first + [""] + second


def pool_text():
    rng = random.Random(4000)
    lines = []
    for number in range(1, 101):
        lines += pool_block(number, rng)
    return lines


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "speedcourse", "library")
    os.makedirs(folder, exist_ok=True)
    for drill_id, make in DRILLS.items():
        with open(os.path.join(folder, f"{drill_id}.txt"), "w", newline="\n") as out:
            out.write("\n".join(make()) + "\n")
    with open(os.path.join(folder, "pool.txt"), "w", newline="\n") as out:
        out.write("\n".join(pool_text()) + "\n")


if __name__ == "__main__":
    main()
