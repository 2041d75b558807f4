;redcode-94
;name Unclosed
;author Quorvane tests
;strategy A FOR without its ROF: the block runs to the end of the file and is
;strategy assembled once, whatever the count, so this is a plain imp.
;assert 1
        for     3
        mov.i   0, 1
        end
