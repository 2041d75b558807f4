;redcode-94
;name Oneshot
;author Quorvane tests
;strategy Scans until it finds anything at all, then turns into a clear that
;strategy starts where it found it.
;assert 1
step    equ     9
scan    add.ab  #step, ptr
ptr     jmz.f   scan, 30
        spl     #0, 0
clr     mov.i   kill, >ptr
        djn.f   clr, >ptr
kill    dat     #0, #0
        end     scan
