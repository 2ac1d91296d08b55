#!/usr/bin/env python3
"""Answers time-zone questions with Python's zoneinfo, the independent reading of the same zone
files the scheduler's tests compare with. One question a line on standard input, one answer a
line on standard output:

    zones                  -> every zone name zoneinfo knows, blank-separated
    offset ZONE INSTANT    -> the offset (seconds east of UTC) in force at INSTANT (UTC seconds)
    local ZONE LOCAL       -> the instants (UTC seconds) whose wall clock in ZONE shows LOCAL
                              (seconds since 1970-01-01 00:00 on that clock), ascending
"""

import sys
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo, available_timezones

EPOCH = datetime(1970, 1, 1)


def instants_of(zone, local):
    naive = EPOCH + timedelta(seconds=local)
    found = set()
    for fold in (0, 1):
        instant = naive.replace(tzinfo=zone, fold=fold).astimezone(timezone.utc)
        if instant.astimezone(zone).replace(tzinfo=None) == naive:
            found.add(int(instant.timestamp()))
    return sorted(found)


def main():
    zones = {}
    for line in sys.stdin:
        words = line.split()
        if words == ["zones"]:
            print(" ".join(sorted(available_timezones())))
            continue
        kind, name, seconds = words[0], words[1], int(words[2])
        zone = zones.setdefault(name, ZoneInfo(name))
        if kind == "offset":
            moment = datetime.fromtimestamp(seconds, timezone.utc).astimezone(zone)
            print(int(moment.utcoffset().total_seconds()))
        else:
            print(" ".join(str(i) for i in instants_of(zone, seconds)))


if __name__ == "__main__":
    main()
