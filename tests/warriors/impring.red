;redcode-94
;name Triad
;author Quorvane tests
;strategy A three-point imp ring: three processes take turns on one imp, a
;strategy third of the core apart, each filling in the cell the first comes to.
;assert (CORESIZE + 1) % 3 == 0
step    equ     ((CORESIZE + 1) / 3)
start   spl     two
        spl     three
        jmp     imp + step
two     jmp     imp
three   jmp     imp + 2 * step
imp     mov.i   #0, step
        end     start
