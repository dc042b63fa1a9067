#!/usr/bin/env python3
"""Writes Orvalen's own icon set into ui/icons: each glyph in its normal and highlighted colours.

Run it after changing a drawing here; the SVG files it writes are committed with it.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "ui", "icons")

# Colours per state: the highlighted state is lighter and warmer, as a lit button.
NORMAL = dict(ink="#1f3f66", blue="#3a78c2", pale="#d6e6f7", gold="#e0a526", paper="#fdfdf8",
              red="#c8322c", green="#3b8f3e", brown="#8a5a2b", grey="#6b7480", white="#ffffff")
LIT = dict(ink="#1d4f8c", blue="#4d9bf0", pale="#e8f3ff", gold="#f7c33c", paper="#ffffff",
           red="#ea4a3f", green="#4fb352", brown="#a86f36", grey="#7f8a99", white="#ffffff")

# Large glyphs for the command toolbar (32 x 32).
LARGE = {
    "search": """
  <circle cx="13" cy="13" r="8.5" fill="{pale}" stroke="{ink}" stroke-width="2.5"/>
  <path d="M9 10.5a5 5 0 0 1 4-3" fill="none" stroke="{white}" stroke-width="1.8" stroke-linecap="round"/>
  <path d="M19.5 19.5l8 8" stroke="{brown}" stroke-width="4.5" stroke-linecap="round"/>
  <path d="M19.5 19.5l2.5 2.5" stroke="{ink}" stroke-width="4.5" stroke-linecap="butt"/>""",
    "abort": """
  <path d="M11 3h10l7 7v10l-7 7H11l-7-7V10z" fill="{red}" stroke="{ink}" stroke-width="1.5"
        stroke-linejoin="round"/>
  <rect x="9" y="13.5" width="14" height="5" rx="1" fill="{white}"/>""",
    "seldir": """
  <path d="M3 8.5a1.5 1.5 0 0 1 1.5-1.5h7l2.5 3h13.5a1.5 1.5 0 0 1 1.5 1.5v14a1.5 1.5 0 0 1-1.5 1.5h-23A1.5 1.5 0 0 1 3 25.5z"
        fill="{gold}" stroke="{brown}" stroke-width="1.5" stroke-linejoin="round"/>
  <path d="M3 13h26" stroke="{brown}" stroke-width="1"/>
  <path d="M16 24v-8m-3.5 3.5L16 16l3.5 3.5" fill="none" stroke="{ink}" stroke-width="2.2"
        stroke-linecap="round" stroke-linejoin="round"/>""",
    "about": """
  <circle cx="16" cy="16" r="12.5" fill="{blue}" stroke="{ink}" stroke-width="1.5"/>
  <circle cx="16" cy="9.5" r="2" fill="{white}"/>
  <path d="M13 13.5h4v9h2v2h-6v-2h2v-7h-2z" fill="{white}"/>""",
    "help": """
  <circle cx="16" cy="16" r="12.5" fill="{green}" stroke="{ink}" stroke-width="1.5"/>
  <path d="M11.5 12.5a4.5 4.5 0 1 1 6.2 4.2c-1.1.5-1.7 1.3-1.7 2.5v1" fill="none"
        stroke="{white}" stroke-width="2.6" stroke-linecap="round"/>
  <circle cx="16" cy="24" r="1.7" fill="{white}"/>""",
    "web": """
  <circle cx="16" cy="16" r="12.5" fill="{pale}" stroke="{blue}" stroke-width="2"/>
  <ellipse cx="16" cy="16" rx="5.5" ry="12.5" fill="none" stroke="{blue}" stroke-width="1.5"/>
  <path d="M3.5 16h25M6 9.5h20M6 22.5h20M16 3.5v25" fill="none" stroke="{blue}" stroke-width="1.5"/>
  <path d="M9 7.5c2 2 1 4.5 3.5 5.5s1.5 4 4 4.5 3-2.5 5.5-1 1 3 3 3.5" fill="none"
        stroke="{green}" stroke-width="2" stroke-linecap="round"/>""",
    "exit": """
  <path d="M5 4h13v24H5z" fill="{brown}" stroke="{ink}" stroke-width="1.5" stroke-linejoin="round"/>
  <path d="M5 4l9 3v24l-9-3z" fill="{gold}" stroke="{ink}" stroke-width="1.2" stroke-linejoin="round"/>
  <circle cx="11.5" cy="18" r="1.2" fill="{ink}"/>
  <path d="M18 16h10m-4-4 4 4-4 4" fill="none" stroke="{red}" stroke-width="2.6"
        stroke-linecap="round" stroke-linejoin="round"/>""",
    "orvalen": """
  <path d="M4 10l12-5 12 5v14l-12 5-12-5z" fill="{gold}" stroke="{brown}" stroke-width="1.5"
        stroke-linejoin="round"/>
  <path d="M4 10l12 5 12-5M16 15v14" fill="none" stroke="{brown}" stroke-width="1.5"
        stroke-linejoin="round"/>
  <path d="M9.5 7.6l12 5" stroke="{paper}" stroke-width="2.4"/>
  <circle cx="20" cy="19" r="5" fill="{pale}" stroke="{ink}" stroke-width="2.2"/>
  <path d="M23.6 22.6l4.4 4.4" stroke="{ink}" stroke-width="3" stroke-linecap="round"/>""",
}

# Small glyphs for the picture buttons and the built-in type icons (16 x 16).
SMALL = {
    "seldir-small": """
  <path d="M1.5 4a1 1 0 0 1 1-1h3.5l1.5 1.5h6a1 1 0 0 1 1 1v7.5a1 1 0 0 1-1 1h-11a1 1 0 0 1-1-1z"
        fill="{gold}" stroke="{brown}" stroke-width="1" stroke-linejoin="round"/>
  <circle cx="9" cy="9.5" r="2.3" fill="{pale}" stroke="{ink}" stroke-width="1.2"/>
  <path d="M10.7 11.2l2.3 2.3" stroke="{ink}" stroke-width="1.6" stroke-linecap="round"/>""",
    "clean": """
  <path d="M9 1.5l2.5 1-3 6.5-2.5-1z" fill="{brown}" stroke="{ink}" stroke-width=".8"
        stroke-linejoin="round"/>
  <path d="M5 7.5l5 2-1 5H2.5z" fill="{gold}" stroke="{brown}" stroke-width="1" stroke-linejoin="round"/>
  <path d="M5 11l-1 3.5M7 11.5l-.5 3" stroke="{brown}" stroke-width=".8"/>
  <path d="M12.5 9.5l1.5-1M13 12h1.8M12.5 14.5l1.3 1" stroke="{blue}" stroke-width="1.1"
        stroke-linecap="round"/>""",
    "open": """
  <path d="M2 7h12v7.5H2z" fill="{gold}" stroke="{brown}" stroke-width="1" stroke-linejoin="round"/>
  <path d="M2 7l-1-2.5h5L7 7M14 7l1-2.5h-5L9 7" fill="{gold}" stroke="{brown}" stroke-width="1"
        stroke-linejoin="round"/>
  <path d="M8 12V1.8M5 4.6l3-3 3 3" fill="none" stroke="{green}" stroke-width="1.8"
        stroke-linecap="round" stroke-linejoin="round"/>""",
    "clearall": """
  <path d="M2 2.5h9M2 6h9M2 9.5h6M2 13h5" stroke="{grey}" stroke-width="1.6" stroke-linecap="round"/>
  <path d="M9.5 9.5l5 5m0-5l-5 5" stroke="{red}" stroke-width="2" stroke-linecap="round"/>""",
    "gridlines": """
  <rect x="1.5" y="1.5" width="13" height="13" fill="{paper}" stroke="{ink}" stroke-width="1"/>
  <path d="M1.5 5.8h13M1.5 10.2h13M5.8 1.5v13M10.2 1.5v13" stroke="{blue}" stroke-width="1"/>""",
    "file": """
  <path d="M3 1.5h6.5l3.5 3.5v9.5H3z" fill="{paper}" stroke="{grey}" stroke-width="1"
        stroke-linejoin="round"/>
  <path d="M9.5 1.5V5H13" fill="none" stroke="{grey}" stroke-width="1" stroke-linejoin="round"/>
  <path d="M5 8h6M5 10h6M5 12h4" stroke="{pale}" stroke-width="1"/>""",
    "folder": """
  <path d="M1.5 3.5a1 1 0 0 1 1-1h3.5l1.5 1.5h6a1 1 0 0 1 1 1v8a1 1 0 0 1-1 1h-11a1 1 0 0 1-1-1z"
        fill="{gold}" stroke="{brown}" stroke-width="1" stroke-linejoin="round"/>
  <path d="M1.5 6.5h13" stroke="{brown}" stroke-width=".8"/>""",
}


def write(name, size, body, palette):
    svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{0}" viewBox="0 0 {0} {0}">'
           .format(size) + body.format(**palette) + "\n</svg>\n")
    with open(os.path.join(OUT, name + ".svg"), "w", encoding="utf-8") as f:
        f.write(svg)


def main():
    os.makedirs(OUT, exist_ok=True)
    for glyphs, size in ((LARGE, 32), (SMALL, 16)):
        for name, body in glyphs.items():
            write(name, size, body, NORMAL)
            if name not in ("orvalen", "file", "folder"):
                write(name + "-lit", size, body, LIT)


if __name__ == "__main__":
    main()
