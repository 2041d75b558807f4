;redcode-94
;name Paper Lantern
;author Quorvane team
;strategy Paper: eight processes copy the body one cell each to a new
;strategy place, split into the copy, drop a decrement on the way and die,
;strategy so the eight move on and leave decoy copies behind them.
;assert CORESIZE==800

far     equ     307

start   spl     1
        spl     1
        spl     1               ; eight processes, one per copied cell
one     spl     @0, far
        mov.i   }one, >one
        mov.i   #1, <-far/2
        dat     0, 0

        end     start
