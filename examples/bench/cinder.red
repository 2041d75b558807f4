;redcode-94
;name Cinder
;author Quorvane team
;strategy Stone with a SPL bomb: each throw drops a SPL 0 that slows the
;strategy opponent down and, half the core away, its own step as a DAT
;strategy that kills. Both pointers stay on offsets 2 mod 8 from the
;strategy pointer, where none of its seven cells lies.
;assert CORESIZE==800

step    equ     56

hot     spl     #0, #0
loop    add.f   inc, ptr
        mov.i   hot, *ptr
        mov.i   inc, @ptr
        jmp     loop
ptr     dat     #2, #402
inc     dat     #step, #step

        end     loop
