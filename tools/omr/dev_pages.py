"""What the tools that sort a recognised page set's losses share: the split of the dev pieces, as
measure_pages.sh makes it (every third piece by number held out; pieces not d-numbered hold nothing out),
onsets as fractions and a measure's place in its system, as score_page.py counts them."""
import re
from fractions import Fraction


def onset(x):
    try:
        return Fraction(str(x))
    except (ValueError, ZeroDivisionError):
        return Fraction(0)


def measure_in_system(truth, item):
    system = truth['systems'][item['system']]
    if item.get('measure_idx') is not None and system.get('first_measure_idx') is not None:
        return item['measure_idx'] - system['first_measure_idx']
    return item['measure'] - system['first_measure']


def held_out(piece):
    m = re.match(r'd(\d+)', piece)
    return m is not None and int(m.group(1)) % 3 == 0


def calibration(piece):
    """A piece that may be looked at page by page: a dev piece that is not held out, or a piece of a set whose
    names are not d-numbered (engrave_pages.sh), which holds nothing out."""
    return not held_out(piece)
