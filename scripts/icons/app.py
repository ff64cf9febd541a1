# The program's own logo (About box and window icon).
GLYPHS = {}
FIXED = {
    "logo": '<path d="M45.19 13.16 A23 23 0 1 1 26.05 9.78" fill="none" stroke="#2f7fd1" stroke-width="5" stroke-linecap="round"/>'
            '<polygon points="33.77,7.71 24.62,4.47 27.47,15.10" fill="#f2b705" stroke="#f2b705" stroke-width="1.5" stroke-linejoin="round"/>'
            '<circle cx="32" cy="32" r="14" fill="#2f7fd1"/>'
            '<polygon points="32,26 37.2,29 37.2,35 32,38 26.8,35 26.8,29" fill="#f2b705"/>'
            '<g stroke="#ffffff" stroke-width="1.8" stroke-linecap="round">'
            '<line x1="32" y1="26" x2="45.16" y2="27.21"/>'
            '<line x1="37.2" y1="29" x2="42.72" y2="41"/>'
            '<line x1="37.2" y1="35" x2="29.57" y2="45.79"/>'
            '<line x1="32" y1="38" x2="18.84" y2="36.79"/>'
            '<line x1="26.8" y1="35" x2="21.28" y2="23"/>'
            '<line x1="26.8" y1="29" x2="34.43" y2="18.21"/>'
            '</g>',
}
