;redcode-94
;name Imp
;author Quorvane tests
;strategy The smallest warrior there is: it copies itself one cell on, forever.
;assert 1
        mov.i   0, 1
        end
