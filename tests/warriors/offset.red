;redcode-94
;name Offset
;author Quorvane tests
;strategy Its code starts below its data, as ORG says; a dwarf stepping by a
;strategy computed amount with a DJN stream behind it.
;assert CORESIZE % 2 == 0
        org     go
count   dat     #0, #CORESIZE / 2
bomb    dat     #0, #0
go      add.ab  #MAXLENGTH + 2, bomb
        mov.i   bomb, @bomb
        djn.b   go, count
        jmp     go
