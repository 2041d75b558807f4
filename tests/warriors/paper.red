;redcode-94
;name Leaflet
;author Quorvane tests
;strategy A paper: eight processes copy the two-line body again and again and
;strategy start a copy at each new place before it is even complete.
;assert CORESIZE >= 800
dist    equ     (CORESIZE / 4 + 1)
        spl     1
        spl     1
        spl     1
body    spl     @0, }dist
        mov.i   }body, >body
        end
