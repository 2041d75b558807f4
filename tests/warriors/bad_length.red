;redcode-94
;name Sprawl
;author Quorvane tests
;strategy Fails wherever MAXLENGTH is below 30: FOR makes thirty instructions.
;assert 1
        for     29
        dat     #0, #0
        rof
        mov.i   0, 1
        end     30 - 1
