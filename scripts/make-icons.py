#!/usr/bin/env python3
"""Writes the window's icon files from the glyphs in scripts/icons/.

Each scripts/icons/GROUP.py holds GLYPHS (one-colour drawings, the colour
written as {fg}) and FIXED (pictures with their own colours), in a 64 x 64
view box. A glyph becomes the looks an image button picks by suffix: the
name itself (normal), NAME + "p" (pressed), "h" (hover), "d" (disabled) and
"c" (checked), coloured for the background its group sits on. A FIXED entry
is written as it stands, and wins over a look of the same name.

Output: src/widgets/resources/icons/GROUP/NAME.svg and
src/widgets/resources/icons.qrc with the aliases ":/GROUP/NAME". Run it from
anywhere after changing a glyph; the files it writes are kept in the tree.
"""
import pathlib
import runpy
import xml.dom.minidom

ROOT = pathlib.Path(__file__).resolve().parent.parent
GLYPH_DIR = ROOT / "scripts" / "icons"
OUT_DIR = ROOT / "src" / "widgets" / "resources"
ICON_DIR = OUT_DIR / "icons"

# Looks by background: normal, hover, pressed, disabled, checked.
LOOKS = {
    "dark": {"": "#cfcfcf", "h": "#ffffff", "p": "#f2b705", "d": "#5c5c5c", "c": "#f2b705"},
    "light": {"": "#505050", "h": "#1f1f1f", "p": "#d99a00", "d": "#b8b8b8", "c": "#d99a00"},
}
# The player's bar is dark; panels, docks, dialogs and the timeline's tool
# row light. The player icons that the timeline's tool row shows are drawn
# for it.
BACKGROUND = {"player": "dark"}
ON_LIGHT = {"player/jump_begin", "player/jump_end", "player/trimin", "player/trimout", "player/seekline"}

HEADER = '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">'


def hand_written_aliases():
    """Aliases the tree's other resource files already have (one file a name)."""
    taken = set()
    for qrc in (ROOT / "src").rglob("*.qrc"):
        if qrc == OUT_DIR / "icons.qrc":
            continue
        for f in xml.dom.minidom.parse(str(qrc)).getElementsByTagName("file"):
            taken.add(f.getAttribute("alias"))
    return taken


def svg(body):
    text = HEADER + body + "</svg>\n"
    xml.dom.minidom.parseString(text)  # refuses markup that does not parse
    return text


def main():
    taken = hand_written_aliases()
    files = {}
    for source in sorted(GLYPH_DIR.glob("*.py")):
        group = source.stem
        data = runpy.run_path(str(source))
        for name, body in data.get("GLYPHS", {}).items():
            light = f"{group}/{name}" in ON_LIGHT
            looks = LOOKS["light" if light else BACKGROUND.get(group, "light")]
            for suffix, colour in looks.items():
                files[f"{group}/{name}{suffix}"] = svg(body.format(fg=colour))
        for name, body in data.get("FIXED", {}).items():
            files[f"{group}/{name}"] = svg(body)
    for alias in taken:
        files.pop(alias, None)

    if ICON_DIR.exists():
        for old in ICON_DIR.rglob("*.svg"):
            old.unlink()
    lines = ["<RCC>", '  <qresource prefix="/">']
    for alias in sorted(files):
        path = ICON_DIR / f"{alias}.svg"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(files[alias], encoding="utf-8")
        lines.append(f'    <file alias="{alias}">icons/{alias}.svg</file>')
    lines += ["  </qresource>", "</RCC>", ""]
    (OUT_DIR / "icons.qrc").write_text("\n".join(lines), encoding="utf-8")
    print(f"{len(files)} icon files in {ICON_DIR.relative_to(ROOT)}")


if __name__ == "__main__":
    main()
