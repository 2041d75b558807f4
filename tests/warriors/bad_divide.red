;redcode-94
;name Zero
;author Quorvane tests
;strategy Fails: a constant divided by zero.
;assert 1
size    equ     0
        mov.i   0, CORESIZE / size
        end
