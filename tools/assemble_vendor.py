#!/usr/bin/env python3
"""Assembles the page's third-party files from frontend/node_modules into a vendor folder.

    assemble_vendor.py <node_modules> <output folder>

Writes <output>/vendor/chart.umd.js with its licence, the Latin WOFF2 files and licence of each
font family, and vendor/fonts.css with their font faces. Without node_modules it writes nothing
but the stamp, so the page still builds (without charts and web fonts).
"""
import os
import shutil
import sys

# Family folder, CSS family name, weights.
FONTS = [
    ("outfit", "Outfit", [400, 500, 600, 700, 800]),
    ("inter", "Inter", [400, 500, 600, 700]),
    ("ibm-plex-sans", "IBM Plex Sans", [400, 500, 600, 700]),
    ("jetbrains-mono", "JetBrains Mono", [400, 500, 600, 700]),
    ("source-serif-4", "Source Serif 4", [400, 500, 600, 700]),
    ("atkinson-hyperlegible", "Atkinson Hyperlegible", [400, 700]),
]


def copy(src, dst):
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    shutil.copyfile(src, dst)


def main():
    modules, out = sys.argv[1], sys.argv[2]
    vendor = os.path.join(out, "vendor")
    shutil.rmtree(vendor, ignore_errors=True)
    os.makedirs(out, exist_ok=True)
    if os.path.isdir(modules):
        copy(os.path.join(modules, "chart.js", "dist", "chart.umd.js"), os.path.join(vendor, "chart.umd.js"))
        copy(os.path.join(modules, "chart.js", "LICENSE.md"), os.path.join(vendor, "CHARTJS-LICENSE.md"))
        faces = []
        for folder, family, weights in FONTS:
            package = os.path.join(modules, "@fontsource", folder)
            copy(os.path.join(package, "LICENSE"), os.path.join(vendor, folder, "LICENSE"))
            for weight in weights:
                name = f"{folder}-latin-{weight}-normal.woff2"
                copy(os.path.join(package, "files", name), os.path.join(vendor, folder, "files", name))
                faces.append(
                    "@font-face{font-family:'%s';font-style:normal;font-display:swap;font-weight:%d;"
                    "src:url(./%s/files/%s) format('woff2');}" % (family, weight, folder, name))
        with open(os.path.join(vendor, "fonts.css"), "w", encoding="utf-8") as css:
            css.write("\n".join(faces) + "\n")
    else:
        print(f"[vendor] {modules} is missing: the page is built without Chart.js and web fonts", file=sys.stderr)
    with open(os.path.join(out, ".stamp"), "w", encoding="utf-8") as stamp:
        stamp.write("assembled\n")


if __name__ == "__main__":
    main()
