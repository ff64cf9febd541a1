# Icons shared across panels: the export button (its disabled look "exportd"
# is one of the looks the writer makes).
GLYPHS = {
    "export": '<path d="M10 36 V52 H54 V36" fill="none" stroke="{fg}" stroke-width="5" stroke-linecap="round" stroke-linejoin="round"/>'
              '<line x1="32" y1="42" x2="32" y2="12" stroke="{fg}" stroke-width="5" stroke-linecap="round"/>'
              '<polyline points="20,23 32,11 44,23" fill="none" stroke="{fg}" stroke-width="5" stroke-linecap="round" stroke-linejoin="round"/>',
}
FIXED = {}
