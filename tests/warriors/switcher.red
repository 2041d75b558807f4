;redcode-94
;name Turncoat
;author Quorvane tests
;strategy Keeps its plan after a round it did not lose and takes the other one
;strategy after a loss: a dwarf or an imp. The plan is kept in P-space.
;assert CORESIZE % 4 == 0
plan    equ     7
start   ldp.ab  #0, last
        ldp.a   #plan, choice
        sne.ab  #0, last
        add.a   #1, choice
        mod.a   #2, choice
        stp.ab  choice, #plan
        jmz.a   dwarf, choice
        jmp     imp
dwarf   add.ab  #4, bomb
        mov.i   bomb, @bomb
        jmp     dwarf
bomb    dat     #0, #0
imp     mov.i   0, 1
choice  dat     #0, #0
last    dat     #0, #0
        end     start
