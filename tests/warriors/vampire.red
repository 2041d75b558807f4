;redcode-94
;name Fang
;author Quorvane tests
;strategy Plants JMPs that lead into its pit; a process caught there splits
;strategy without end while the pit's MOV wipes the core behind it.
;assert CORESIZE >= 800
step    equ     (CORESIZE / 10 + 7)
loop    add.f   incr, fang
        mov.i   fang, @fang
        jmp     loop
fang    jmp     pit - fang, step
incr    dat     #-step, #step
pit     mov.i   kill, <-30
        spl     pit
kill    dat     #0, #0
        end     loop
