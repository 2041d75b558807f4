;redcode-94
;name Dangling
;author Quorvane tests
;strategy Fails: it jumps to a label that is never defined.
;assert 1
start   add.ab  #4, 3
        mov.i   2, @2
        jmp     begin
        dat     #0, #0
        end     start
