;redcode-94
;name Allsorts
;author Quorvane tests
;strategy Goes once through every addressing mode and every modifier, then runs
;strategy as an imp. Its result shows where an operand is taken from.
;assert 1
a       dat     #3, #5
b       dat     $2, @6
start   mov.a   #2, a
        add.b   $a, b
        sub.ab  @b, <a
        mul.ba  *b, >a
        div.f   {a, }b
        mod.x   a, b
        seq.i   a, b
        slt.ab  #2, a
        jmn.f   next, a
next    sne.x   *a, @b
        djn.b   step, {b
step    nop.f   }a, <b
        spl.b   imp
        jmz.ba  imp, #0
        cmp.a   a, b
imp     mov.i   #0, 1
        end     start
