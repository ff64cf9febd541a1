# Illustrations for the feature-introduction dialog (stitch, stabilize, edit).
GLYPHS = {}
FIXED = {
    "stitch": '<circle cx="18" cy="19" r="12" fill="#505050"/>'
              '<circle cx="18" cy="19" r="9.5" fill="#2f7fd1" stroke="#ffffff" stroke-width="1.5"/>'
              '<path d="M9 22 Q18 16 27 22 A9.5 9.5 0 0 1 9 22 Z" fill="#505050"/>'
              '<circle cx="21" cy="14.5" r="2" fill="#f2b705"/>'
              '<circle cx="46" cy="19" r="12" fill="#505050"/>'
              '<circle cx="46" cy="19" r="9.5" fill="#2f7fd1" stroke="#ffffff" stroke-width="1.5"/>'
              '<path d="M37 22 Q46 16 55 22 A9.5 9.5 0 0 1 37 22 Z" fill="#505050"/>'
              '<circle cx="43" cy="14.5" r="2" fill="#f2b705"/>'
              '<polyline points="21,33 32,39 43,33" fill="none" stroke="#f2b705" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/>'
              '<rect x="5" y="42" width="54" height="16" rx="3" fill="#2f7fd1"/>'
              '<circle cx="47" cy="47.5" r="2.5" fill="#f2b705"/>'
              '<polygon points="5,58 5,53 14,47 22,53 30,48 40,55 47,51 59,56 59,58" fill="#505050"/>'
              '<line x1="32" y1="42" x2="32" y2="58" stroke="#ffffff" stroke-width="1.5" stroke-opacity="0.8"/>',
    "stabilize": '<path d="M5 16 V8 H13 M51 8 H59 V16 M5 48 V56 H13 M59 48 V56 H51" fill="none" stroke="#f2b705" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/>'
                 '<rect x="22" y="17" width="12" height="7" rx="1.5" fill="#505050"/>'
                 '<rect x="12" y="22" width="40" height="26" rx="4" fill="#505050"/>'
                 '<circle cx="32" cy="35" r="10" fill="#ffffff"/>'
                 '<circle cx="32" cy="35" r="7" fill="#2f7fd1"/>'
                 '<line x1="25" y1="35" x2="39" y2="35" stroke="#f2b705" stroke-width="2.5"/>'
                 '<circle cx="46" cy="27" r="2" fill="#f2b705"/>'
                 '<line x1="4" y1="35" x2="9" y2="35" stroke="#2f7fd1" stroke-width="3" stroke-linecap="round"/>'
                 '<line x1="55" y1="35" x2="60" y2="35" stroke="#2f7fd1" stroke-width="3" stroke-linecap="round"/>',
    "edit": '<rect x="5" y="42" width="54" height="16" rx="3" fill="#505050"/>'
            '<rect x="8" y="45" width="21" height="10" rx="1.5" fill="#2f7fd1"/>'
            '<rect x="35" y="45" width="21" height="10" rx="1.5" fill="#2f7fd1"/>'
            '<line x1="32" y1="40" x2="32" y2="60" stroke="#f2b705" stroke-width="2.5" stroke-linecap="round"/>'
            '<line x1="28" y1="17" x2="37" y2="37" stroke="#505050" stroke-width="4" stroke-linecap="round"/>'
            '<line x1="36" y1="17" x2="27" y2="37" stroke="#505050" stroke-width="4" stroke-linecap="round"/>'
            '<circle cx="24" cy="12" r="6" fill="#ffffff" stroke="#2f7fd1" stroke-width="3.5"/>'
            '<circle cx="40" cy="12" r="6" fill="#ffffff" stroke="#2f7fd1" stroke-width="3.5"/>'
            '<circle cx="32" cy="26" r="2.2" fill="#f2b705"/>',
}
