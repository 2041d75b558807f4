;redcode-94
;name Mole
;author Quorvane team
;strategy Scanner: compares two cells half the core apart and bombs both
;strategy when they differ. Both cells stay on offsets 8 mod 10, where
;strategy none of its code lies.
;assert CORESIZE==800

step    equ     10
half    equ     400

next    add.f   inc, ptr
ptr     seq.i   18, 18+half
        jmp     hit
        jmp     next
hit     mov.i   bomb, @ptr
        mov.i   bomb, *ptr
        jmp     next
inc     dat     #step, #step
bomb    dat     #0, #0

        end     next
