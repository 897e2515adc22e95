; The test build's hooks (never in the shipped twirl.img). The loader reports
; on port E9h, which QEMU's debugcon and Bochs's port E9h hack write to a
; file, in records after the line "twirl-e9":
;
;   'D', the boot drive, 1 if the disk was read by LBA (int 13h 42h) or
;        0 by CHS, the sectors a track and the heads it was read with
;   'F', the DAC's 768 bytes, the frame buffer's 64,000 bytes
;        one per int 16h function 01h call (the frame loop polls the keys
;        once a frame, right after it sent the frame's palette), for frames
;        1 to test_report_frames
;   'E', video mode, cursor row, cursor column (the BIOS's), cursor offset
;        (the CRT controller's, a word), exit code, frames (a word), the
;        text screen's 4,000 bytes
;   'X', a line of text, 0: the run failed
;
; then shuts the emulator down. The Esc key is pressed as the keyboard
; controller would deliver it (its command D2h) in frame test_esc_frame.
; Every int 10h and int 16h call of the program returns with garbage in the
; upper halves of EAX-EBP and in DS and ES (and, from int 10h, in CX, SI, DI
; and BP), and the program is entered with garbage in the upper halves and
; in FS and GS, and with DF set.

E9_PORT             equ 0E9h
KEYBOARD_DATA       equ 60h
KEYBOARD_STATUS     equ 64h

; Patched by the tests: the frame whose key poll finds Esc, and how many
; frames are reported.
                    db "twirl-test-settings"
test_esc_frame      dw 3
test_report_frames  dw 0FFFFh

old_int10           dd 0
old_int16           dd 0
frames_seen         dw 0

banner_line         db "twirl-e9", 10, 0
esc_lost_line       db "the Esc press did not reach the BIOS's buffer", 0
release_lost_line   db "the keyboard controller kept the Esc release", 0
exception_line      db "processor exception ", 0
at_line             db "h at ", 0
bochs_shutdown      db "Shutdown", 0

; Interrupts disabled, DS = 0.
install_test_hooks:
    mov si, banner_line
    call e9_string
    mov al, "D"
    out dx, al
    mov al, [bpb_drive]
    out dx, al
    mov al, [use_packets]
    out dx, al
    mov al, [bpb_sectors_per_track]
    out dx, al
    mov al, [bpb_heads]
    out dx, al
    mov eax, [10h * 4]
    mov [old_int10], eax
    mov word [10h * 4], int10_hook
    mov word [10h * 4 + 2], 0
    mov eax, [16h * 4]
    mov [old_int16], eax
    mov word [16h * 4], int16_hook
    mov word [16h * 4 + 2], 0
    ; Divide error, invalid opcode, stack and general protection faults.
    mov word [00h * 4], exception_00
    mov word [00h * 4 + 2], 0
    mov word [06h * 4], exception_06
    mov word [06h * 4 + 2], 0
    mov word [0Ch * 4], exception_0C
    mov word [0Ch * 4 + 2], 0
    mov word [0Dh * 4], exception_0D
    mov word [0Dh * 4 + 2], 0
    ret

%macro garble_upper_half 3              ; 32-bit register, its low word, garbage
    ror %1, 16
    mov %2, %3
    ror %1, 16
%endmacro

garble_upper_halves:
    garble_upper_half eax, ax, 0A5A5h
    garble_upper_half ebx, bx, 5A5Ah
    garble_upper_half ecx, cx, 0C3C3h
    garble_upper_half edx, dx, 3C3Ch
    garble_upper_half esi, si, 9696h
    garble_upper_half edi, di, 6969h
    garble_upper_half ebp, bp, 0F0Fh
    ret

garble_bios_return:
    call garble_upper_halves
    push word TEXT_SEGMENT
    pop ds
    push word 0A000h
    pop es
    ret

; DX is kept: it holds the PSP's segment.
garble_entry_registers:
    call garble_upper_halves
    mov ax, 0FFFFh
    mov bx, 0A5A5h
    mov cx, 00FFh
    mov si, 9696h
    mov di, 6969h
    mov bp, 0912h
    ror esp, 16
    mov sp, 0F0F0h
    ror esp, 16
    push word 1234h
    pop fs
    push word 4321h
    pop gs
    std
    ret

; Calls from the BIOS itself (code in ROM, at A000h and above) get the
; BIOS's own results.
%macro return_unless_called_from_ram 0
    push bp
    mov bp, sp
    cmp word [bp + 4], 0A000h
    pop bp
    jb %%from_ram
    iret
%%from_ram:
%endmacro

int10_hook:
    pushf
    call far [cs:old_int10]
    return_unless_called_from_ram
    call garble_bios_return
    mov cx, 0C3C3h
    mov si, 9696h
    mov di, 6969h
    mov bp, 0F0Fh
    iret

int16_hook:
    cmp ah, 01h
    jne .bios
    call frame_shown
.bios:
    pushf
    call far [cs:old_int16]
    ; The BIOS's result flags (ZF, CF) into the caller's flags.
    pushf
    push bp
    mov bp, sp
    push ax
    mov al, [bp + 2]
    mov [bp + 8], al
    pop ax
    pop bp
    add sp, 2
    return_unless_called_from_ram
    call garble_bios_return
    iret

frame_shown:
    pushad
    push ds
    push es
    xor ax, ax
    mov ds, ax
    cld
    inc word [frames_seen]
    mov ax, [frames_seen]
    cmp ax, [test_report_frames]
    ja .reported
    mov dx, E9_PORT
    mov al, "F"
    out dx, al
    xor al, al
    mov dx, 3C7h
    out dx, al
    mov cx, 768
.palette:
    mov dx, 3C9h
    in al, dx
    mov dx, E9_PORT
    out dx, al
    loop .palette
    push ds
    mov ax, 0A000h
    mov ds, ax
    xor si, si
    mov cx, 64000
    rep outsb
    pop ds
.reported:
    mov ax, [frames_seen]
    cmp ax, [test_esc_frame]
    jne .done
    call press_esc
.done:
    pop es
    pop ds
    popad
    ret

; The Esc press and release as keyboard bytes from the controller, each
; taken through IRQ 1 by the program's filter before the frame's key poll.
press_esc:
    mov bx, [41Ch]                      ; the BIOS buffer's tail
    mov ah, 01h
    call keyboard_byte
    sti
    mov ecx, 4000000h
.wait_press:
    cmp bx, [41Ch]
    jne .pressed
    dec ecx
    jnz .wait_press
    mov si, esc_lost_line
    jmp test_failure
.pressed:
    cli
    mov ah, 81h
    call keyboard_byte
    sti
    mov ecx, 4000000h
.wait_release:
    in al, KEYBOARD_STATUS
    test al, 01h
    jz .released
    dec ecx
    jnz .wait_release
    mov si, release_lost_line
    jmp test_failure
.released:
    cli
    ret

keyboard_byte:                          ; AH = the byte
    call wait_controller
    mov al, 0D2h                        ; write the keyboard's output buffer
    out KEYBOARD_STATUS, al
    call wait_controller
    mov al, ah
    out KEYBOARD_DATA, al
    ret

wait_controller:
    in al, KEYBOARD_STATUS
    test al, 02h
    jnz wait_controller
    ret

; DS = ES = 0, on the loader's stack.
report_end:
    mov dx, E9_PORT
    mov al, "E"
    out dx, al
    mov al, [449h]
    out dx, al
    mov al, [451h]                      ; page 0's cursor: row, then column
    out dx, al
    mov al, [450h]
    out dx, al
    mov dx, 3D4h
    mov al, 0Fh
    out dx, al
    inc dx
    in al, dx
    mov bl, al
    dec dx
    mov al, 0Eh
    out dx, al
    inc dx
    in al, dx
    mov bh, al
    mov dx, E9_PORT
    mov al, bl
    out dx, al
    mov al, bh
    out dx, al
    mov al, [exit_code]
    out dx, al
    mov ax, [frames_seen]
    out dx, al
    mov al, ah
    out dx, al
    push ds
    mov ax, TEXT_SEGMENT
    mov ds, ax
    xor si, si
    mov cx, 4000
    rep outsb
    pop ds
    jmp shut_down

%macro exception_stub 1
exception_%1:
    push word %1h
    jmp exception_taken
%endmacro
exception_stub 00
exception_stub 06
exception_stub 0C
exception_stub 0D

exception_taken:                        ; the number, then the return frame
    xor ax, ax
    mov ds, ax
    mov bp, sp
    mov dx, E9_PORT
    mov al, "X"
    out dx, al
    mov si, exception_line
    call e9_string
    mov ax, [bp]
    call e9_hex_word
    mov si, at_line
    call e9_string
    mov ax, [bp + 4]
    call e9_hex_word
    mov al, ":"
    out dx, al
    mov ax, [bp + 2]
    call e9_hex_word
    xor al, al
    out dx, al
    jmp shut_down

; DS:SI, a line, without its 0.
e9_string:
    mov dx, E9_PORT
.next:
    lodsb
    test al, al
    jz .done
    out dx, al
    jmp .next
.done:
    ret

e9_hex_word:                            ; AX, as four digits; DX = E9h
    mov cx, 4
.digit:
    rol ax, 4
    push ax
    and al, 0Fh
    call hex_digit
    out dx, al
    pop ax
    loop .digit
    ret

test_failure:                           ; DS:SI, the reason
    xor ax, ax
    mov ds, ax
    mov dx, E9_PORT
    mov al, "X"
    out dx, al
    call e9_string
    xor al, al
    out dx, al
shut_down:
    ; QEMU's isa-debug-exit device where the test adds it at F4h, then
    ; Bochs's shutdown port.
    xor al, al
    out 0F4h, al
    mov si, bochs_shutdown
    mov dx, 8900h
    call e9_string.next
.halt:
    cli
    hlt
    jmp .halt
