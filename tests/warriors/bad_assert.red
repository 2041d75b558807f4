;redcode-94
;name Bigcore
;author Quorvane tests
;strategy Assembles only in a core of 8000: its assertion fails in any other.
;assert CORESIZE == 8000
        spl     0, <-100
        mov.i   2, <-1
        jmp     -1, <-1000
        end
