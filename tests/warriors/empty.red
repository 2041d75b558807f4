;redcode-94
;name Nothing
;author Quorvane tests
;strategy Comments only, not a single instruction: only a warning, and then a
;strategy warrior that dies on its first move.
;assert 1
        end
