;redcode-94
;name Broom
;author Quorvane team
;strategy Clear: wipes the core ahead of itself with DAT. When the sweep
;strategy comes round it overwrites its own pointer with the bomb, whose
;strategy B-field puts the sweep back past the code, so it never stops.
;assert CORESIZE==800

ptr     dat     #0, #4
sweep   mov.i   kill, >ptr
        jmp     sweep
kill    dat     #0, #4

        end     sweep
