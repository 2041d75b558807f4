;redcode-94
;name Flint
;author Quorvane tests
;strategy A stone: a SPL 0 loop bombs with DATs at an odd step while the B-field
;strategy decrements of its JMP chip away at whatever lies behind it.
;assert CORESIZE >= 80
step    equ     (CORESIZE / 8 + 3)
start   spl     #0, 0
loop    mov.i   bomb, @ptr
ptr     add.ab  #step, #step
        jmp     loop, <-step
bomb    dat     >1, >1
        end     start
