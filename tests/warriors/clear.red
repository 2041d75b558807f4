;redcode-94
;name Sweep
;author Quorvane tests
;strategy A core clear: DATs over the whole core, forward from just behind
;strategy itself, with the DJN's decrements running on ahead.
;assert 1
gate    dat     #0, #10
start   spl     #0, 0
loop    mov.i   kill, >gate
        djn.f   loop, >gate
kill    dat     <2667, #0
        end     start
