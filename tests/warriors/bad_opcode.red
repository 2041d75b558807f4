;redcode-94
;name Misspelt
;author Quorvane tests
;strategy Fails: JUMP is no opcode, and an unknown word before an opcode would
;strategy be a label, so the line is read as a label without an instruction.
;assert 1
        mov.i   0, 1
        jump    -1
        end
