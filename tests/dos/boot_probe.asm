; A small MZ executable that checks what twirl.img's loader gives a program,
; as DOS would: the PSP, CS:IP and SS:SP from the header, and relocations in
; the code, in a far jump and in another segment. Its header is 768 bytes,
; so the load module starts in the middle of a sector, and the relocation
; table does not start right after the fixed header. It writes one line on
; the text screen's row 0, then asks for DOS function 09h, which the loader
; does not provide and must stop at; if it ever returns, row 1 says so.
;
; nasm -f bin -o PROBE.EXE boot_probe.asm

bits 16
cpu 386

HEADER_BYTES        equ 768
DATA_PARAGRAPH      equ 100h
STACK_PARAGRAPH     equ 200h
STACK_BYTES         equ 512
TEXT_SEGMENT        equ 0B800h
DATA_OFFSET         equ HEADER_BYTES + DATA_PARAGRAPH * 16

section header start=0
    dw "MZ"
    dw FILE_BYTES % 512
    dw (FILE_BYTES + 511) / 512
    dw (relocations_end - relocations) / 4
    dw HEADER_BYTES / 16
    dw STACK_PARAGRAPH - (FILE_BYTES - HEADER_BYTES) / 16 + STACK_BYTES / 16  ; the stack, after the file
    dw 0FFFFh
    dw STACK_PARAGRAPH
    dw STACK_BYTES
    dw 0
    dw entry
    dw 0
    dw relocations
    dw 0
    times 40h - ($ - $$) db 0
relocations:
    dw data_segment_word, 0
    dw far_jump_segment, 0
    dw load_segment_word, DATA_PARAGRAPH
relocations_end:
    times HEADER_BYTES - ($ - $$) db 0

section code start=HEADER_BYTES vstart=0
entry:
    mov [cs:entry_sp], sp
    mov [cs:entry_ss], ss
    mov [cs:entry_ds], ds
    mov ax, cs
    mov ss, ax                          ; a stack of its own for the checks
    mov sp, stack_top
    mov ax, TEXT_SEGMENT
    mov es, ax
    xor di, di
    mov si, probe_text
    call write

    ; The PSP: int 20h at its start, an empty command tail, the block's end
    ; above the program.
    mov ds, [cs:entry_ds]
    mov bx, cs
    mov si, psp_ok
    cmp word [0], 20CDh
    jne .psp_bad
    cmp byte [81h], 0Dh
    jne .psp_bad
    cmp [2], bx
    ja .psp_checked
.psp_bad:
    mov si, psp_bad
.psp_checked:
    call write

    ; CS:IP: the load segment, right after the PSP.
    mov ax, cs
    sub ax, [cs:entry_ds]
    mov si, entry_ok
    cmp ax, 10h
    je .entry_checked
    mov si, entry_bad
.entry_checked:
    call write

    ; SS:SP as the header gives them, relative to the load segment.
    mov ax, [cs:entry_ss]
    mov bx, cs
    sub ax, bx
    mov si, stack_ok
    cmp ax, STACK_PARAGRAPH
    jne .stack_bad
    cmp word [cs:entry_sp], STACK_BYTES
    je .stack_checked
.stack_bad:
    mov si, stack_bad
.stack_checked:
    call write

    ; Relocations: an immediate segment, a far jump, a word in another segment.
    mov ax, DATA_PARAGRAPH
data_segment_word equ $ - 2
    mov bx, cs
    add bx, DATA_PARAGRAPH
    mov si, relocations_bad
    cmp ax, bx
    jne .relocations_checked
    mov ds, ax
    mov ax, cs
    cmp [load_segment_word], ax
    jne .relocations_checked
    jmp 0:.far_target
far_jump_segment equ $ - 2
.far_target:
    mov si, relocations_ok
.relocations_checked:
    call write

    mov ax, cs
    mov ds, ax
    mov ah, 09h
    mov dx, probe_text
    int 21h
    mov di, 160
    mov si, ran_on
    call write
.halt:
    hlt
    jmp .halt

write:                                  ; CS:SI to ES:DI, light grey
    mov al, [cs:si]
    inc si
    test al, al
    jz .done
    mov ah, 07h
    stosw
    jmp write
.done:
    ret

entry_sp            dw 0
entry_ss            dw 0
entry_ds            dw 0
probe_text          db "probe:", 0, "$"
psp_ok              db " psp ok", 0
psp_bad             db " psp BAD", 0
entry_ok            db " entry ok", 0
entry_bad           db " entry BAD", 0
stack_ok            db " stack ok", 0
stack_bad           db " stack BAD", 0
relocations_ok      db " relocations ok", 0
relocations_bad     db " relocations BAD", 0
ran_on              db "int 21h function 09h returned", 0
    align 2
    times 128 db 0
stack_top:

section data start=DATA_OFFSET vstart=0
load_segment_word   dw 0
    times 14 db 0
data_end:

FILE_BYTES          equ HEADER_BYTES + DATA_PARAGRAPH * 16 + 16
