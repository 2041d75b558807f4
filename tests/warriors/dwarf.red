;redcode-94
;name Dwarf
;author Quorvane tests
;strategy Drops a DAT on every fourth cell, stepping over its own four.
;assert CORESIZE % 4 == 0
step    equ     4
loop    add.ab  #step, bomb
        mov.i   bomb, @bomb
        jmp     loop
bomb    dat     #0, #0
        end     loop
