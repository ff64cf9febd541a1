# Icons for the buttons on the timeline header bar (zoom, speed ramp, snapping, motion blur).
GLYPHS = {
    # The zoomer's two buttons are named for the slider's ends but act the other
    # way: the "zoomout" one (left of the slider, toward its closest value)
    # zooms in and says so in its tooltip, the "zoomin" one zooms out. Each
    # shows what it does.
    "zoomin": '<circle cx="27" cy="27" r="16" fill="none" stroke="{fg}" stroke-width="5"/>'
              '<line x1="39" y1="39" x2="55" y2="55" stroke="{fg}" stroke-width="6" stroke-linecap="round"/>'
              '<line x1="19" y1="27" x2="35" y2="27" stroke="{fg}" stroke-width="4" stroke-linecap="round"/>',
    "zoomout": '<circle cx="27" cy="27" r="16" fill="none" stroke="{fg}" stroke-width="5"/>'
               '<line x1="39" y1="39" x2="55" y2="55" stroke="{fg}" stroke-width="6" stroke-linecap="round"/>'
               '<line x1="19" y1="27" x2="35" y2="27" stroke="{fg}" stroke-width="4" stroke-linecap="round"/>'
               '<line x1="27" y1="19" x2="27" y2="35" stroke="{fg}" stroke-width="4" stroke-linecap="round"/>',
    "speed": '<path d="M12.9 49 A22 22 0 1 1 51.1 49" fill="none" stroke="{fg}" stroke-width="5" stroke-linecap="round"/>'
             '<line x1="32" y1="16" x2="32" y2="21" stroke="{fg}" stroke-width="4" stroke-linecap="round"/>'
             '<line x1="16.4" y1="22.4" x2="19.9" y2="25.9" stroke="{fg}" stroke-width="4" stroke-linecap="round"/>'
             '<line x1="47.6" y1="22.4" x2="44.1" y2="25.9" stroke="{fg}" stroke-width="4" stroke-linecap="round"/>'
             '<line x1="32" y1="38" x2="43" y2="25" stroke="{fg}" stroke-width="5" stroke-linecap="round"/>'
             '<circle cx="32" cy="38" r="5" fill="{fg}"/>',
    "absorb": '<path d="M11 19 V32 A21 21 0 0 0 53 32 V19 H41 V32 A9 9 0 0 1 23 32 V19 Z" fill="none" stroke="{fg}" stroke-width="4" stroke-linejoin="round"/>'
              '<rect x="11" y="9" width="12" height="10" fill="{fg}" stroke="{fg}" stroke-width="4" stroke-linejoin="round"/>'
              '<rect x="41" y="9" width="12" height="10" fill="{fg}" stroke="{fg}" stroke-width="4" stroke-linejoin="round"/>',
    "absorboff": '<path d="M11 19 V32 A21 21 0 0 0 53 32 V19 H41 V32 A9 9 0 0 1 23 32 V19 Z" fill="none" stroke="{fg}" stroke-width="4" stroke-linejoin="round"/>'
                 '<rect x="11" y="9" width="12" height="10" fill="none" stroke="{fg}" stroke-width="4" stroke-linejoin="round"/>'
                 '<rect x="41" y="9" width="12" height="10" fill="none" stroke="{fg}" stroke-width="4" stroke-linejoin="round"/>'
                 '<line x1="8" y1="56" x2="56" y2="8" stroke="{fg}" stroke-width="5" stroke-linecap="round"/>',
    "motion_blur": '<circle cx="41" cy="32" r="13" fill="{fg}"/>'
                   '<line x1="15" y1="22" x2="23" y2="22" stroke="{fg}" stroke-width="4" stroke-linecap="round"/>'
                   '<line x1="8" y1="32" x2="22" y2="32" stroke="{fg}" stroke-width="4" stroke-linecap="round"/>'
                   '<line x1="15" y1="42" x2="23" y2="42" stroke="{fg}" stroke-width="4" stroke-linecap="round"/>',
}
# The speed-ramp button while a ramp is on: the speed glyph lit.
FIXED = {"speedl": GLYPHS["speed"].format(fg="#f2b705")}
