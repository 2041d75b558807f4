;redcode-94
;name Seeker
;author Quorvane tests
;strategy Compares two cells seven apart; when they differ it drops a SPL 0
;strategy on both, then goes on scanning.
;assert 1
step    equ     14
loop    add.f   incr, ptr
ptr     sne.i   loop + step, loop + step + 7
        jmp     loop
        mov.i   carpet, *ptr
        mov.i   carpet, @ptr
        jmp     loop
incr    dat     #step, #step
carpet  spl     #0, #0
        end     loop
