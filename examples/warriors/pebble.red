;redcode-94
;name Pebble Rain
;author Quorvane team
;strategy Stone: drops a DAT on every fourth cell. The step is a multiple
;strategy of four, so the only cell of its own it ever hits is the bomb.
;assert CORESIZE==800

step    equ     28

throw   add.ab  #step, bomb
        mov.i   bomb, @bomb
        jmp     throw
bomb    dat     #0, #0

        end     throw
