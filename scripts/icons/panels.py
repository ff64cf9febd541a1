# Footage library panel: its buttons, the badges on footage thumbnails, list-view marks and clip pictures.

_LIST = (
    '<circle cx="13" cy="18" r="4.5" fill="{fg}"/>'
    '<circle cx="13" cy="32" r="4.5" fill="{fg}"/>'
    '<circle cx="13" cy="46" r="4.5" fill="{fg}"/>'
    '<path d="M25 18 H54 M25 32 H54 M25 46 H54" fill="none" stroke="{fg}" stroke-width="5" stroke-linecap="round"/>'
)

_GRID = (
    '<rect x="9" y="9" width="20" height="20" rx="4" fill="{fg}"/>'
    '<rect x="35" y="9" width="20" height="20" rx="4" fill="{fg}"/>'
    '<rect x="9" y="35" width="20" height="20" rx="4" fill="{fg}"/>'
    '<rect x="35" y="35" width="20" height="20" rx="4" fill="{fg}"/>'
)

_HEART = (
    "M32 54 C20 45 8 36 8 23 C8 15 14 10 21 10 C26 10 30 13 32 17 "
    "C34 13 38 10 43 10 C50 10 56 15 56 23 C56 36 44 45 32 54 Z"
)

GLYPHS = {
    "add_footage": (
        '<rect x="9" y="9" width="46" height="46" rx="9" fill="none" stroke="{fg}" stroke-width="5"/>'
        '<path d="M32 21 V43 M21 32 H43" fill="none" stroke="{fg}" stroke-width="5" stroke-linecap="round"/>'
    ),
    "delete": (
        '<path d="M11 17 H53" fill="none" stroke="{fg}" stroke-width="5" stroke-linecap="round"/>'
        '<path d="M25 16 V10 H39 V16" fill="none" stroke="{fg}" stroke-width="5" stroke-linejoin="round"/>'
        '<path d="M16 18 L19 54 H45 L48 18" fill="none" stroke="{fg}" stroke-width="5" stroke-linejoin="round"/>'
        '<path d="M27 27 V45 M37 27 V45" fill="none" stroke="{fg}" stroke-width="4" stroke-linecap="round"/>'
    ),
    "mark_keyframe": (
        '<path d="M32 7 L57 32 L32 57 L7 32 Z" fill="none" stroke="{fg}" stroke-width="5" stroke-linejoin="round"/>'
        '<path d="M32 22 V42 M22 32 H42" fill="none" stroke="{fg}" stroke-width="5" stroke-linecap="round"/>'
    ),
    "delete_keyframe": (
        '<path d="M32 7 L57 32 L32 57 L7 32 Z" fill="none" stroke="{fg}" stroke-width="5" stroke-linejoin="round"/>'
        '<path d="M22 32 H42" fill="none" stroke="{fg}" stroke-width="5" stroke-linecap="round"/>'
    ),
    "like": '<path d="' + _HEART + '" fill="none" stroke="{fg}" stroke-width="5" stroke-linejoin="round"/>',
    "unlike": '<path d="' + _HEART + '" fill="{fg}" stroke="{fg}" stroke-width="5" stroke-linejoin="round"/>',
    "list": _LIST,
    "thumbnail": _GRID,
    "prev_clip": (
        '<path d="M40 10 L20 32 L40 54" fill="none" stroke="{fg}" stroke-width="6" '
        'stroke-linecap="round" stroke-linejoin="round"/>'
    ),
    "next_clip": (
        '<path d="M24 10 L44 32 L24 54" fill="none" stroke="{fg}" stroke-width="6" '
        'stroke-linecap="round" stroke-linejoin="round"/>'
    ),
    "folder_open_2x": (
        '<path d="M10 47 V15 C10 13 11 12 13 12 H25 L30 17 H47 C49 17 50 18 50 20 V27" '
        'fill="none" stroke="{fg}" stroke-width="5" stroke-linecap="round" stroke-linejoin="round"/>'
        '<path d="M10 51 L18 28 H56 L48 51 Z" fill="none" stroke="{fg}" stroke-width="5" stroke-linejoin="round"/>'
    ),
    "premiere": (
        '<rect x="9" y="9" width="28" height="46" rx="4" fill="none" stroke="{fg}" stroke-width="5"/>'
        '<path d="M9 24.5 H37 M9 39.5 H37" fill="none" stroke="{fg}" stroke-width="4"/>'
        '<path d="M37 32 H44" fill="none" stroke="{fg}" stroke-width="5"/>'
        '<rect x="43" y="22" width="9" height="20" rx="2.5" fill="{fg}"/>'
        '<path d="M52 27 H57 M52 37 H57" fill="none" stroke="{fg}" stroke-width="4" stroke-linecap="round"/>'
    ),
}

_GREY = "#505050"

# Badges drawn on top of footage thumbnails.
_TEXT_BADGE = '<rect x="2" y="12" width="60" height="40" rx="9" fill="#1e1e1e" fill-opacity="0.75"/>'
_GLYPH_BADGE = '<rect x="4" y="4" width="56" height="56" rx="12" fill="#1e1e1e" fill-opacity="0.75"/>'


def _text_badge(label, size, baseline):
    return (
        _TEXT_BADGE + '<text x="32" y="' + baseline + '" font-family="DejaVu Sans" font-weight="bold" '
        'font-size="' + size + '" text-anchor="middle" fill="#ffffff">' + label + "</text>"
    )


_W = 'fill="none" stroke="#ffffff" stroke-width="4.5" stroke-linecap="round" stroke-linejoin="round"'
_G = 'fill="none" stroke="#505050" stroke-width="5" stroke-linecap="round" stroke-linejoin="round"'

_MOON = "M38 13 A20 20 0 1 0 52 43 A17 17 0 0 1 38 13 Z"
_STOPWATCH = (
    '<circle cx="32" cy="35" r="16" {s}/>'
    '<path d="M26 12 H38 M32 12 V19 M45 20 L48 17 M32 35 V26 M32 35 L38 39" {s}/>'
)
_DISC = '<circle cx="32" cy="32" r="30" fill="#2b2b2b"/>'

FIXED = {
    # The empty library's large import button: a dashed drop frame with a plus.
    "importh": (
        '<rect x="6" y="6" width="52" height="52" rx="10" fill="none" stroke="#8a8a8a" stroke-width="3" '
        'stroke-dasharray="6 4"/>'
        '<path d="M32 20 V44 M20 32 H44" fill="none" stroke="#d99a00" stroke-width="5" stroke-linecap="round"/>'
    ),
    "favourite": (
        '<polygon points="32,6 39.1,24.3 58.6,25.3 43.4,37.7 48.5,56.7 32,46 15.5,56.7 20.6,37.7 5.4,25.3 24.9,24.3" '
        'fill="#f2b705" stroke="#2b2b2b" stroke-width="3.5" stroke-linejoin="round"/>'
    ),
    "2.7k_footage": _text_badge("2.7K", "20", "39"),
    "4k_footage": _text_badge("4K", "24", "41"),
    "5.3k_footage": _text_badge("5.3K", "20", "39"),
    "5.7k_footage": _text_badge("5.7K", "20", "39"),
    "vr180_footage": _text_badge("VR180", "14.5", "37.5"),
    "hdr_footage": _text_badge("HDR", "20", "39"),
    "duskmode_footage": _GLYPH_BADGE + '<path d="' + _MOON + '" fill="#ffffff" transform="translate(32 32) scale(0.72) translate(-32 -32)"/>',
    "burst_footage": (
        _GLYPH_BADGE
        + '<rect x="26" y="14" width="24" height="18" rx="3" fill="#ffffff" fill-opacity="0.45"/>'
        + '<rect x="20" y="21" width="24" height="18" rx="3" fill="#ffffff" fill-opacity="0.7" stroke="#1e1e1e" stroke-width="2"/>'
        + '<rect x="14" y="28" width="24" height="20" rx="3" fill="#ffffff" stroke="#1e1e1e" stroke-width="2"/>'
    ),
    "interval_footage": _GLYPH_BADGE + _STOPWATCH.replace("{s}", _W),
    "timelapse_footage": (
        _GLYPH_BADGE
        + '<path d="M20 14 H44 M20 50 H44" ' + _W + "/>"
        + '<path d="M23 14 C23 26 30 28 30 32 C30 36 23 38 23 50 M41 14 C41 26 34 28 34 32 C34 36 41 38 41 50" ' + _W + "/>"
        + '<polygon points="26,48 38,48 32,40" fill="#ffffff"/>'
        + '<polygon points="27,22 37,22 32,28" fill="#ffffff"/>'
    ),
    "static_timelapse_footage": (
        _GLYPH_BADGE
        + '<circle cx="32" cy="25" r="12" ' + _W + "/>"
        + '<path d="M32 25 V19 M32 25 L36 28" ' + _W + "/>"
        + '<path d="M32 38 L22 52 M32 38 L42 52 M32 38 V52" ' + _W + "/>"
    ),
    "bullet_time_footage": (
        _GLYPH_BADGE
        + '<circle cx="32" cy="32" r="6.5" fill="#ffffff"/>'
        + '<path d="M23 47.6 A18 18 0 1 1 43.6 45.8" ' + _W + "/>"
        + '<polygon points="47.8,49.4 40.8,41 38.2,50.3" fill="#ffffff" stroke="#ffffff" stroke-width="1.5" stroke-linejoin="round"/>'
    ),
    "slow_motion_footage": (
        _GLYPH_BADGE
        + '<path d="M10 47 H45 C49 47 51 45 51 41 V35" ' + _W + "/>"
        + '<circle cx="28" cy="34" r="12" ' + _W + "/>"
        + '<path d="M28 34 A3 3 0 0 1 34 34 A6 6 0 0 1 22 34 A9 9 0 0 1 40 34" ' + _W.replace("4.5", "3") + "/>"
        + '<path d="M50 35 L47 26 M52 35 L55 26" ' + _W.replace("4.5", "3") + "/>"
        + '<circle cx="47" cy="26" r="2.2" fill="#ffffff"/><circle cx="55" cy="26" r="2.2" fill="#ffffff"/>'
    ),
    "pacewarp_footage": (
        _GLYPH_BADGE
        + '<path d="M14 18 L26 32 L14 46" ' + _W.replace("4.5", "5") + ' stroke-opacity="0.5"/>'
        + '<path d="M26 18 L38 32 L26 46" ' + _W.replace("4.5", "5") + ' stroke-opacity="0.75"/>'
        + '<path d="M38 18 L50 32 L38 46" ' + _W.replace("4.5", "5") + "/>"
    ),
    # List-view marks on the white list.
    "list_icon_video": (
        '<rect x="7" y="18" width="34" height="28" rx="5" ' + _G + "/>"
        + '<polygon points="42,28 57,19 57,45 42,36" fill="#505050"/>'
    ),
    "list_icon_photo": (
        '<rect x="8" y="12" width="48" height="40" rx="5" ' + _G + "/>"
        + '<polygon points="14,47 26,30 34,40 40,34 50,47" fill="#505050"/>'
        + '<circle cx="42" cy="23" r="4.5" fill="#505050"/>'
    ),
    "list_icon_burst": (
        '<rect x="8" y="24" width="32" height="26" rx="4" ' + _G + "/>"
        + '<path d="M16 17 H45 C46.5 17 47 17.5 47 19 V42" ' + _G + "/>"
        + '<path d="M24 10 H53 C54.5 10 55 10.5 55 12 V35" ' + _G + "/>"
    ),
    "list_icon_duskmode": '<path d="' + _MOON + '" fill="#505050"/>',
    "list_icon_hdr": (
        '<rect x="5" y="15" width="54" height="34" rx="6" ' + _G.replace('"5"', '"4"') + "/>"
        + '<text x="32" y="39" font-family="DejaVu Sans" font-weight="bold" font-size="18" '
        'text-anchor="middle" fill="#505050">HDR</text>'
    ),
    "list_icon_interval": _STOPWATCH.replace("{s}", _G),
    # Pictures shown until a thumbnail is ready.
    "footage_thumbnail_placeholder": (
        '<rect x="0" y="0" width="64" height="64" fill="#3a3a3a"/>'
        '<rect x="17" y="19" width="30" height="26" rx="3" fill="none" stroke="#6a6a6a" stroke-width="3"/>'
        '<polygon points="21,41 28,32 33,38 36,35 43,41" fill="#6a6a6a"/>'
        '<circle cx="38" cy="26" r="2.5" fill="#6a6a6a"/>'
    ),
    "clip_thumbnail_placeholder": (
        '<rect x="0" y="0" width="64" height="64" fill="#3a3a3a"/>'
        '<rect x="17" y="19" width="30" height="26" rx="3" fill="none" stroke="#6a6a6a" stroke-width="3"/>'
        '<polygon points="28,25 39,32 28,39" fill="#6a6a6a"/>'
    ),
    # Subject classes found by auto-framing.
    "car_clip": (
        _DISC
        + '<path d="M11 43 V35 C11 33 12 32 14 32 L20 22 C21 20.5 22.5 20 24 20 H40 C41.5 20 43 20.5 44 22 '
        'L50 32 C52 32 53 33 53 35 V43 Z" fill="#ffffff"/>'
        + '<polygon points="21,31 25.5,24 31,24 31,31" fill="#2b2b2b"/>'
        + '<polygon points="34,31 34,24 39,24 43,31" fill="#2b2b2b"/>'
        + '<circle cx="21" cy="43" r="6" fill="#ffffff" stroke="#2b2b2b" stroke-width="3"/>'
        + '<circle cx="43" cy="43" r="6" fill="#ffffff" stroke="#2b2b2b" stroke-width="3"/>'
    ),
    "dog_clip": (
        _DISC
        + '<path d="M17 29 L11 21" fill="none" stroke="#ffffff" stroke-width="4" stroke-linecap="round"/>'
        + '<rect x="15" y="27" width="28" height="13" rx="6" fill="#ffffff"/>'
        + '<path d="M18 36 V48 M24 36 V48 M36 36 V48 M41 36 V48" fill="none" stroke="#ffffff" '
        'stroke-width="4.5" stroke-linecap="round"/>'
        + '<circle cx="43" cy="23" r="7.5" fill="#ffffff"/>'
        + '<path d="M45 20 H52 C54 20 55 21.5 55 23.5 C55 25.5 53.5 27 51.5 27 H45 Z" fill="#ffffff"/>'
        + '<path d="M37 19 C36 23 37 27 40 30 L42 20 Z" fill="#ffffff" stroke="#2b2b2b" stroke-width="2" stroke-linejoin="round"/>'
        + '<circle cx="46" cy="21" r="1.6" fill="#2b2b2b"/>'
    ),
    "human_clip": (
        _DISC
        + '<circle cx="32" cy="21" r="9" fill="#ffffff"/>'
        + '<path d="M15 50 C15 39 23 33 32 33 C41 33 49 39 49 50 Z" fill="#ffffff"/>'
    ),
    "building_clip": (
        _DISC
        + '<rect x="19" y="13" width="26" height="38" rx="1.5" fill="#ffffff"/>'
        + '<rect x="23" y="18" width="6" height="6" fill="#2b2b2b"/>'
        + '<rect x="35" y="18" width="6" height="6" fill="#2b2b2b"/>'
        + '<rect x="23" y="28" width="6" height="6" fill="#2b2b2b"/>'
        + '<rect x="35" y="28" width="6" height="6" fill="#2b2b2b"/>'
        + '<rect x="28" y="40" width="8" height="11" fill="#2b2b2b"/>'
    ),
    # Auto-framing status of a footage entry.
    "farsight_queued": (
        '<circle cx="32" cy="32" r="30" fill="#7a7a7a"/>'
        '<circle cx="32" cy="32" r="17" fill="none" stroke="#ffffff" stroke-width="5"/>'
        '<path d="M32 32 V22 M32 32 L39 36" fill="none" stroke="#ffffff" stroke-width="5" stroke-linecap="round"/>'
    ),
    "farsight_running": (
        '<circle cx="32" cy="32" r="30" fill="#2f7fd1"/>'
        '<circle cx="32" cy="32" r="17" fill="none" stroke="#ffffff" stroke-opacity="0.35" stroke-width="5"/>'
        '<path d="M32 15 A17 17 0 1 1 15 32" fill="none" stroke="#ffffff" stroke-width="5" stroke-linecap="round"/>'
    ),
    "farsight_finished": (
        '<circle cx="32" cy="32" r="30" fill="#2e9d4f"/>'
        '<path d="M19 33 L28 42 L45 23" fill="none" stroke="#ffffff" stroke-width="6" '
        'stroke-linecap="round" stroke-linejoin="round"/>'
    ),
    # Queued (the not-analysed look is the hand-drawn panels/farsight_unfinished).
    "farsight_pending": (
        '<circle cx="32" cy="32" r="30" fill="#7a7a7a"/>'
        '<circle cx="32" cy="32" r="17" fill="none" stroke="#ffffff" stroke-width="5"/>'
        '<path d="M32 32 V22 M32 32 L39 36" fill="none" stroke="#ffffff" stroke-width="5" stroke-linecap="round"/>'
    ),
    # The grid's looks of the same two states, drawn dark for the light tile bar.
    "black_farsight_unfinished": (
        '<rect x="6" y="12" width="52" height="40" rx="8" fill="none" stroke="#1f1f1f" stroke-width="5"/>'
        '<circle cx="32" cy="27" r="6" fill="#1f1f1f"/>'
        '<path d="M21 44 C23 36 41 36 43 44" fill="none" stroke="#1f1f1f" stroke-width="5" stroke-linecap="round"/>'
    ),
    "black_farsight_finished": (
        '<rect x="6" y="12" width="52" height="40" rx="8" fill="#1f1f1f"/>'
        '<path d="M20 33 L28 41 L44 24" fill="none" stroke="#2e9d4f" stroke-width="6" '
        'stroke-linecap="round" stroke-linejoin="round"/>'
    ),
}
