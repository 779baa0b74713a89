"""A model of /UNSORTED for the differential tests: a run is every kept
line of one key, wherever it stands; the lines are written in input
order. Lines are bytes without their line ends (and without trailing
blanks: the model leaves the trim to the data)."""


def csv_values(line, separator=b","):
    """The fields' values of a CSV line, unquoted (one CR at the end is no
    part of the last field), and whether a quote did not close."""
    if line.endswith(b"\r"):
        line = line[:-1]
    values, at, unclosed = [], 0, False
    while True:
        value = b""
        if line[at:at + 1] == b'"':
            at += 1
            while True:
                quote = line.find(b'"', at)
                if quote < 0:
                    value += line[at:]
                    at = len(line)
                    unclosed = True
                    break
                value += line[at:quote]
                at = quote + 1
                if line[at:at + 1] == b'"':
                    value += b'"'
                    at += 1
                    continue
                break
        stop = line.find(separator, at)
        if stop < 0 or unclosed:
            values.append(value + (b"" if unclosed else line[at:]))
            return values, unclosed
        values.append(value + line[at:stop])
        at = stop + 1


def key_of(line, key):
    """The key of a line: `key` is ("line",), ("columns", [(first, length)]),
    ("fields", [(first, last)], separator) or ("csv", [(first, last)],
    separator); last may be None for the last field."""
    kind = key[0]
    if kind == "line":
        return line
    if kind == "columns":
        return b"".join(line[max(f - 1, 0):max(f - 1, 0) + n] if f >= 1 else b""
                        for f, n in key[1])
    if kind == "fields":
        parts = line.split(key[2])
        pieces = []
        for f, l in key[1]:
            chosen = parts[f - 1:l] if l is not None else parts[f - 1:]
            pieces.append(key[2].join(chosen))
        return key[2].join(pieces) if len(pieces) > 1 else pieces[0]
    # The values of each range apart (a NUL in a value made NUL, 0x01, two
    # NULs between values): a range with no field and one empty field are
    # the same piece, as they are for the other separators.
    values, _ = csv_values(line, key[2])
    pieces = []
    for f, l in key[1]:
        chosen = values[f - 1:l] if l is not None else values[f - 1:]
        pieces.append(b"\0\0".join(v.replace(b"\0", b"\0\1") for v in chosen))
    return b"\0\0".join(pieces)


def unsorted(lines, key=("line",), fold=False, unique=True, group=1, count=False, least=1,
             most=None, header=0, keep=None, selected=None):
    """The lines written: header lines first, then in input order the lines
    of each key that the rules select, each after its key's total (right
    in 7 positions and a blank) under `count`. `keep(line)` is the search,
    `selected(number)` the /LINES selection (records count from 1);
    `group` None for /ALL. Returns (lines, dups)."""
    out = list(lines[:header])
    kept = []
    for number, line in enumerate(lines[header:], 1):
        if selected is not None and not selected(number):
            continue
        if keep is not None and not keep(line):
            continue
        k = key_of(line, key)
        if fold:
            k = fold_key(k)
        kept.append((k, line))
    total, place, dups = {}, {}, 0
    for k, _ in kept:
        dups += k in total
        total[k] = total.get(k, 0) + 1
    for k, line in kept:
        place[k] = place.get(k, 0) + 1
        p, t = place[k], total[k]
        candidate = group is None or (p <= group if unique else p > group)
        if candidate and t >= least and (most is None or t <= most):
            out.append((b"%7d " % t if count else b"") + line)
    return out, dups


def fold_key(k):
    """ASCII letters folded (bytes.upper folds no other byte)."""
    return k.upper()


def seen_first(lines, key):
    """awk '!seen[key]++': the first line of each key."""
    seen, out = set(), []
    for line in lines:
        k = key(line)
        if k not in seen:
            seen.add(k)
            out.append(line)
    return out

