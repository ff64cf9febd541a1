# Player toolbar and player controls: transport, trim marks, sound, view projections, frame ratios and the mode switch.
_S = 'fill="none" stroke="{fg}" stroke-width="5" stroke-linecap="round" stroke-linejoin="round"'
_F = 'fill="{fg}" stroke="{fg}" stroke-width="4" stroke-linejoin="round"'
_SPEAKER = '<path d="M10 25 H19 L31 14 V50 L19 39 H10 Z" ' + _F + '/>'

GLYPHS = {
    "play": '<path d="M22 14 L50 32 L22 50 Z" ' + _F + '/>',
    "pause": '<rect x="17" y="14" width="10" height="36" rx="2" fill="{fg}"/>'
             '<rect x="37" y="14" width="10" height="36" rx="2" fill="{fg}"/>',
    "jump_begin": '<rect x="13" y="15" width="7" height="34" rx="2" fill="{fg}"/>'
                  '<path d="M50 16 L26 32 L50 48 Z" ' + _F + '/>',
    "jump_end": '<rect x="44" y="15" width="7" height="34" rx="2" fill="{fg}"/>'
                '<path d="M14 16 L38 32 L14 48 Z" ' + _F + '/>',
    "trimin": '<path d="M28 11 H17 V53 H28" ' + _S + '/>'
              '<path d="M35 21 L51 32 L35 43 Z" ' + _F + '/>',
    "trimout": '<path d="M36 11 H47 V53 H36" ' + _S + '/>'
               '<path d="M29 21 L13 32 L29 43 Z" ' + _F + '/>',
    "mute": _SPEAKER
            + '<path d="M40 25 L54 39 M54 25 L40 39" ' + _S + '/>',
    "volume": _SPEAKER
              + '<path d="M39 25 A10 10 0 0 1 39 39" ' + _S + '/>'
              + '<path d="M45 17 A19 19 0 0 1 45 47" ' + _S + '/>',
    "fullscreen": '<path d="M10 23 V10 H23 M41 10 H54 V23 M54 41 V54 H41 M23 54 H10 V41" ' + _S + '/>',
    "quit_fullscreen": '<path d="M10 24 H24 V10 M40 10 V24 H54 M54 40 H40 V54 M24 54 V40 H10" ' + _S + '/>',
    "snapshot": '<path d="M14 19 H21 L25 12 H39 L43 19 H50 A5 5 0 0 1 55 24 V47 A5 5 0 0 1 50 52 H14'
                ' A5 5 0 0 1 9 47 V24 A5 5 0 0 1 14 19 Z" ' + _S + '/>'
                '<circle cx="32" cy="35" r="8.5" ' + _S + '/>',
    "clearix": '<path d="M29 22 H14 A5 5 0 0 0 9 27 V49 A5 5 0 0 0 14 54 H40 A5 5 0 0 0 45 49 V36" ' + _S + '/>'
               '<path d="M46 6 Q48.5 15.5 58 18 Q48.5 20.5 46 30 Q43.5 20.5 34 18 Q43.5 15.5 46 6 Z" fill="{fg}"/>'
               '<path d="M24 30 Q25.5 37.5 33 39 Q25.5 40.5 24 48 Q22.5 40.5 15 39 Q22.5 37.5 24 30 Z" fill="{fg}"/>',
    "seekline": '<circle cx="39" cy="25" r="10" ' + _S + '/>'
                '<path d="M39 8 V12 M39 38 V42 M22 25 H26 M52 25 H56" ' + _S + '/>'
                '<circle cx="39" cy="25" r="3" fill="{fg}"/>'
                '<path d="M10 54 C14 44 20 38 29 35" ' + _S + '/>'
                '<circle cx="10" cy="54" r="4" fill="{fg}"/>',
    "fisheye": '<rect x="8" y="8" width="48" height="48" rx="7" ' + _S + '/>'
               '<circle cx="32" cy="32" r="15" ' + _S + '/>'
               '<path d="M18 29 Q32 40 46 29" ' + _S + '/>',
    "asteroid": '<g transform="rotate(-20 32 32)"><circle cx="32" cy="32" r="13" ' + _S + '/>'
                '<path d="M22 23.69 A26 9 0 0 0 6 32 A26 9 0 0 0 58 32 A26 9 0 0 0 42 23.69" ' + _S + '/></g>',
    "crystalball": '<circle cx="32" cy="27" r="19" ' + _S + '/>'
                   '<path d="M22 27 A10 10 0 0 1 32 17" ' + _S + '/>'
                   '<path d="M19 56 H45 L40 47 H24 Z" ' + _F + '/>',
    "perspective": '<path d="M21 14 H43 L56 50 H8 Z" ' + _S + '/>'
                   '<path d="M32 14 V50 M15 32 H49" ' + _S + '/>',
    "singlelen": '<rect x="6" y="19" width="52" height="26" rx="3" ' + _S + '/>'
                 '<path d="M6 32 H58 M23 19 V45 M41 19 V45" ' + _S + '/>',
    "ratio1": '<rect x="14" y="14" width="36" height="36" rx="4" ' + _S + '/>',
    "ratio4": '<rect x="9" y="15" width="46" height="34" rx="4" ' + _S + '/>',
    "ratio9": '<rect x="18.5" y="8" width="27" height="48" rx="4" ' + _S + '/>',
    "ratio16": '<rect x="7" y="18" width="50" height="28" rx="4" ' + _S + '/>',
    "ratio235": '<rect x="6" y="21" width="52" height="22" rx="4" ' + _S + '/>',
    "panomode": '<ellipse cx="32" cy="18" rx="24" ry="7" ' + _S + '/>'
                '<path d="M8 18 V44 A24 7 0 0 0 56 44 V18" ' + _S + '/>'
                '<path d="M14 42 L23 33 L30 39 L36 33 L50 44" ' + _S + '/>',
    "recordmode": '<path d="M8 20 V12 A4 4 0 0 1 12 8 H20 M44 8 H52 A4 4 0 0 1 56 12 V20'
                  ' M56 44 V52 A4 4 0 0 1 52 56 H44 M20 56 H12 A4 4 0 0 1 8 52 V44" ' + _S + '/>'
                  '<circle cx="32" cy="32" r="10" fill="{fg}"/>',
}
