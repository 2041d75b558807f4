;redcode-94
;name Ring Walker
;author Quorvane team
;strategy Imp: a three-point imp ring, started through a jump table so
;strategy that the three processes reach their points in ring order.
;assert CORESIZE==800

step    equ     267             ; three steps make 801, one past the core

start   spl     1               ; two processes
        mov.i   -1, 0           ; turns itself into the split: three
        jmp     @ptr, >ptr      ; each process takes the next table entry
ptr     dat     0, tab
tab     jmp     imp
        jmp     imp+step
        jmp     imp+2*step
imp     mov.i   0, step

        end     start
