;redcode-94
;name Lamplighter
;author Quorvane team
;strategy Scanner: looks at every other cell and drops a SPL 0 trap on the
;strategy first one that is not empty. The step is even and its own code
;strategy sits on odd offsets or below the gate, so it never traps itself.
;assert CORESIZE==800

step    equ     14

scan    add.ab  #step, ptr
ptr     jmz.f   scan, 8
        slt.ab  #4, ptr         ; offsets up to 4 are our own code
        jmp     scan
        mov.i   trap, @ptr
        jmp     scan
trap    spl     #0, #0

        end     scan
