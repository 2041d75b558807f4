;redcode-94
;name Counted
;author Quorvane tests
;strategy Four MOVs bomb four lanes at once; FOR/ROF writes them with numbered
;strategy labels and EQU names the gap and the bomb.
;assert CORESIZE >= 800
gap     equ     (CORESIZE / 20)
bomb    equ     dat #0, #0
for 0
This block is a comment: FOR 0 assembles nothing.
rof
n       for     4
p&n     mov.i   drop, n * gap
        add.ab  #4 * gap, p&n
        rof
        jmp     p01
drop    bomb
        end     p01
