;redcode-94
;name Drift
;author Quorvane team
;strategy Imp with a stone: one process walks as a plain imp while the
;strategy other bombs the core behind it.
;assert CORESIZE==800

step    equ     76

start   spl     imp
stone   add.ab  #step, shot
        mov.i   shot, @shot
        jmp     stone
shot    dat     #0, #0
imp     mov.i   0, 1

        end     start
