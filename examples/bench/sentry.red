;redcode-94
;name Sentry
;author Quorvane team
;strategy Gate: one process keeps decrementing a cell behind the code,
;strategy which stops an imp coming up the core, while a second bombs.
;strategy The bomb step is a multiple of four, and the only cells of its
;strategy own on those offsets are the launcher and the pointer.
;assert CORESIZE==800

step    equ     52

gate    dat     #0, #0
start   spl     guard
bomber  add.ab  #step, target
        mov.i   gate, @target
        jmp     bomber
target  dat     #0, #step
guard   jmp     0, <gate-2

        end     start
