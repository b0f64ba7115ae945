; blink.asm - a LED on RB0 blinks about twice a second.
;
; PIC16F84 with a 4 MHz crystal (XT), the LED from RB0 to ground through
; a 470 ohm resistor, MCLR pulled up to +5 V.
;
; Assemble with gpasm:
;   gpasm blink.asm              -> blink.hex (INHX32, the default)
;   gpasm -a inhx8m blink.asm    -> the same words without the 04 record
;
; The file sets every part of the chip that a programmer writes: program
; memory, the four ID words, the configuration word and a few bytes of data
; EEPROM.

        list    p=16f84
        #include <p16f84.inc>
        errorlevel -302                 ; TRISB is reached through RP0, as below

        __config _CP_OFF & _WDT_OFF & _PWRTE_ON & _XT_OSC   ; 0x3FF1
        __idlocs h'1234'                ; ID words 1, 2, 3, 4

count1  equ     h'0c'                   ; first general purpose registers
count2  equ     h'0d'

        org     0x0000
        goto    start

        org     0x0004                  ; interrupt vector: no interrupts used
        retfie

start   bsf     STATUS, RP0             ; bank 1
        bcf     TRISB, 0                ; RB0 is an output
        bcf     STATUS, RP0             ; bank 0
        clrf    PORTB

loop    movlw   b'00000001'
        xorwf   PORTB, f                ; toggle the LED
        call    wait
        goto    loop

; About 250 ms at 1 us per instruction cycle: 250 passes of about 1000
; cycles each.
wait    movlw   d'250'
        movwf   count2
outer   movlw   d'249'
        movwf   count1
inner   nop
        decfsz  count1, f               ; 4 cycles per pass: 996 per outer pass
        goto    inner
        decfsz  count2, f
        goto    outer
        return

; Data EEPROM: a short signature the program does not use.
        org     0x2100
        de      "VELKO", 0

        end
