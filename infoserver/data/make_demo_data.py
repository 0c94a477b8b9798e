#!/usr/bin/env python3
"""Writes the demo server's station lists from recorded public lists.

Weather stations: FMI's list of weather stations (fmi-weather-stations-fi-2014.csv, names as
FMI's WFS gives them). Camera stations: Digitraffic's 2018 camera list in today's feature
shape (DERIVED-infoserver-cameras-array-from-2018.json). Stations without a usable position
are dropped; which measurements a station reports is chosen from a hash of its id so that
the output is the same on every run.

usage: make_demo_data.py RESEARCH_DATA_DIR OUTPUT_DIR
"""
import csv
import hashlib
import json
import math
import os
import sys

ALWAYS = ["t2m", "ws_10min", "wg_10min", "wd_10min", "rh", "td"]
# (code, share of stations that report it)
SOMETIMES = [("r_1h", 0.8), ("ri_10min", 0.6), ("snow_aws", 0.5), ("p_sea", 0.45),
             ("vis", 0.55), ("n_man", 0.4)]


def unit_hash(*parts):
    digest = hashlib.sha256("/".join(str(p) for p in parts).encode()).digest()
    return int.from_bytes(digest[:8], "big") / 2**64


def usable(lat, lon):
    return (math.isfinite(lat) and math.isfinite(lon) and 59.0 <= lat <= 70.5
            and 19.0 <= lon <= 32.0)


def weather_stations(path):
    stations, names = [], set()
    with open(path, encoding="utf-8") as f:
        for row in csv.DictReader(f, delimiter=";"):
            lat = float(row["Lat"].replace(",", "."))
            lon = float(row["Lon"].replace(",", "."))
            name = row["Nimi"].strip()
            if not name or name in names or not usable(lat, lon):
                print("dropped weather station", row["FMISID"], name, lat, lon, file=sys.stderr)
                continue
            names.add(name)
            fmisid = int(row["FMISID"])
            codes = ALWAYS + [c for c, share in SOMETIMES if unit_hash(fmisid, c) < share]
            # About one station in twelve has a sensor that reports nothing, as Kilpilahti's
            # pressure in FMI's answers.
            broken = [c for c in codes if unit_hash(fmisid, c, "broken") < 0.012]
            stations.append({"name": name, "fmisid": fmisid, "lat": lat, "lon": lon,
                             "elevation": int(row["Korkeus"] or 0), "measurements": codes,
                             "broken": broken})
    return stations


def camera_stations(path):
    cameras = []
    for index, feature in enumerate(json.load(open(path, encoding="utf-8"))):
        geometry = feature.get("geometry") or {}
        coordinates = geometry.get("coordinates") or []
        name = (feature.get("properties") or {}).get("name")
        if (len(coordinates) < 2 or not all(isinstance(c, (int, float)) for c in coordinates[:2])
                or not usable(coordinates[1], coordinates[0]) or not isinstance(name, str)):
            print("dropped camera station", feature.get("id"), name, coordinates, file=sys.stderr)
            continue
        # About 500 of the 700: a smaller set than the real one, spread over the whole country.
        if index % 7 in (2, 5) and feature["id"] not in ("C04556", "C04558"):
            continue
        cameras.append(feature)
    return cameras


def main():
    research, out = sys.argv[1], sys.argv[2]
    stations = weather_stations(os.path.join(research, "fmi-weather-stations-fi-2014.csv"))
    cameras = camera_stations(
        os.path.join(research, "DERIVED-infoserver-cameras-array-from-2018.json"))
    with open(os.path.join(out, "demo-weather-stations.json"), "w", encoding="utf-8") as f:
        json.dump(stations, f, ensure_ascii=False, indent=1)
        f.write("\n")
    with open(os.path.join(out, "demo-camera-stations.json"), "w", encoding="utf-8") as f:
        json.dump(cameras, f, ensure_ascii=False, indent=1)
        f.write("\n")
    print(len(stations), "weather stations,", len(cameras), "camera stations", file=sys.stderr)


if __name__ == "__main__":
    main()
