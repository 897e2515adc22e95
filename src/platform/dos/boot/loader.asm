; The loader, sectors 1-8 of twirl.img at 0000:7E00h: checks for a 386,
; loads TWIRL.EXE as DOS loads an MZ executable (PSP, load module,
; relocations, SS:SP and CS:IP from the header) and stands in for the one
; DOS service a program needs at its end, int 21h function 4Ch. After the
; program ends its screen stays as it is, with one line on row 24, and a key
; pressed then restarts the PC (a key held since the demo, repeating, does not).
;
; With TEST_HOOKS (the test build only, never the shipped image) it also
; reports every frame, palette and the end screen on port E9h, presses Esc
; through the keyboard controller at a given frame, hands the program back
; garbage in the upper register halves from int 10h and int 16h, and shuts
; the emulator down at the end.

PROGRAM_SEGMENT     equ 0A00h           ; the PSP goes here or a little above
TEXT_SEGMENT        equ 0B800h
MESSAGE_ROW         equ 24

absolute VARIABLES_END
file_bytes          resd 1
header_bytes        resd 1
memory_top          resw 1              ; paragraphs
psp_segment         resw 1
load_segment        resw 1
block_end           resw 1
entry_ip            resw 1
entry_cs            resw 1
exit_code           resb 1
bios_keyboard       resd 1              ; vector 09h as the program left it
keyboard_interrupts resb 1              ; seen since the end screen
held_key            resb 1              ; the make code of a key that may repeat
restart_due         resb 1              ; a key pressed since then
LOADER_VARIABLES_END:

section loader start=SECTOR_BYTES vstart=LOADER_ADDRESS
cpu 8086
loader_start:
    ; An 8086 keeps flags bits 12-15 set, a 286 in real mode keeps 12-14 clear.
    pushf
    pop ax
    and ax, 0FFFh
    push ax
    popf
    pushf
    pop ax
    and ax, 0F000h
    cmp ax, 0F000h
    je .not_386
    mov ax, 7000h
    push ax
    popf
    pushf
    pop ax
    test ax, 7000h
    jnz .is_386
.not_386:
    mov si, needs_386_line
    jmp stop
.is_386:
    mov ax, 0202h
    push ax
    popf
cpu 386
    mov di, VARIABLES_END
    mov cx, LOADER_VARIABLES_END - VARIABLES_END
    xor al, al
    rep stosb

    ; The header's first sector, for its sizes.
    xor ax, ax
    mov cx, 1
    mov bx, HEADER_SEGMENT
    call read_file_sectors
    mov si, unreadable_line
    cmp word [HEADER_BUFFER], "MZ"
    je .is_mz
    cmp word [HEADER_BUFFER], "ZM"
    jne stop
.is_mz:
    movzx eax, word [HEADER_BUFFER + 4]   ; 512-byte pages
    shl eax, 9
    movzx ecx, word [HEADER_BUFFER + 2]   ; bytes in the last page
    jecxz .file_sized
    sub eax, SECTOR_BYTES
    add eax, ecx
.file_sized:
    mov [file_bytes], eax
    movzx ebx, word [HEADER_BUFFER + 8]   ; header paragraphs
    shl ebx, 4
    mov [header_bytes], ebx
    mov si, bad_sizes_line
    cmp eax, ebx
    jbe stop
    cmp eax, EXE_BYTES
    ja stop
    mov si, large_header_line
    cmp ebx, HEADER_LIMIT
    ja stop
    movzx eax, word [HEADER_BUFFER + 6]   ; relocations
    test eax, eax
    jz .header_checked
    shl eax, 2
    movzx ecx, word [HEADER_BUFFER + 18h]
    add eax, ecx
    mov si, bad_relocations_line
    cmp eax, ebx
    ja stop
.header_checked:
    ; The whole header, for the relocation table.
    lea ecx, [ebx + SECTOR_BYTES - 1]
    shr ecx, 9
    xor ax, ax
    mov bx, HEADER_SEGMENT
    call read_file_sectors

    ; Conventional memory, below the video memory.
    int 12h
    movzx eax, ax
    shl eax, 6
    cmp eax, 0A000h
    jbe .top_known
    mov ax, 0A000h
.top_known:
    mov [memory_top], ax

    ; The PSP's segment puts the module's first sector on a sector boundary
    ; of memory (as the disk reader needs): the sector holds the header's
    ; last (header bytes mod 512) bytes below the load segment.
    mov ax, [header_bytes]
    and ax, SECTOR_BYTES - 1
    shr ax, 4
    sub ax, 10h
    and ax, 1Fh
    add ax, PROGRAM_SEGMENT
    mov [psp_segment], ax
    add ax, 10h
    mov [load_segment], ax

    ; The memory block: PSP, module, then the extra paragraphs, as many as
    ; the header asks for at most, and at least its minimum.
    mov eax, [file_bytes]
    sub eax, [header_bytes]
    add eax, 15
    shr eax, 4                          ; the module's paragraphs
    movzx ecx, word [load_segment]
    add ecx, eax                        ; its end
    movzx edx, word [memory_top]
    mov si, no_memory_line
    movzx eax, word [HEADER_BUFFER + 0Ah]
    add eax, ecx
    cmp eax, edx
    ja stop
    movzx eax, word [HEADER_BUFFER + 0Ch]
    add eax, ecx
    cmp eax, edx
    jbe .block_sized
    mov eax, edx
.block_sized:
    mov [block_end], ax
    ; The module's sectors, from the one that holds its first byte to the
    ; file's last; the whole last sector must fit below the top too.
    mov eax, [file_bytes]
    add eax, SECTOR_BYTES - 1
    shr eax, 9
    mov ebx, [header_bytes]
    shr ebx, 9
    sub eax, ebx
    mov ecx, eax
    mov dx, [header_bytes]
    and dx, SECTOR_BYTES - 1
    shr dx, 4
    mov di, [load_segment]
    sub di, dx                          ; where the first sector goes
    shl eax, 5
    movzx edx, di
    add eax, edx
    movzx edx, word [memory_top]
    mov si, no_memory_line
    cmp eax, edx
    ja stop
    mov ax, bx
    mov bx, di
    call read_file_sectors

    ; Relocations: each names a word of the module that gets the load segment added.
    mov cx, [HEADER_BUFFER + 6]
    mov si, [HEADER_BUFFER + 18h]
    add si, HEADER_BUFFER
    mov dx, [load_segment]
    jcxz .relocated
.relocate:
    mov bx, [si]
    mov ax, [si + 2]
    add ax, dx
    mov es, ax
    add [es:bx], dx
    add si, 4
    loop .relocate
.relocated:

    ; The PSP: int 20h at its start, the memory block's end, the DOS call
    ; at 50h, an empty command tail.
    mov es, [psp_segment]
    xor di, di
    mov cx, 128
    xor ax, ax
    rep stosw
    mov word [es:0], 20CDh
    mov ax, [block_end]
    mov [es:2], ax
    mov word [es:50h], 21CDh
    mov byte [es:52h], 0CBh
    mov byte [es:81h], 0Dh
    xor ax, ax
    mov es, ax

    cli
    mov word [20h * 4], program_ended_by_int_20h
    mov word [20h * 4 + 2], 0
    mov word [21h * 4], dos_services
    mov word [21h * 4 + 2], 0
%if TEST_HOOKS
    call install_test_hooks
%endif
    sti

    ; The entry, as DOS makes it: DS and ES on the PSP, SS:SP and CS:IP from
    ; the header, relative to the load segment.
    mov ax, [load_segment]
    add ax, [HEADER_BUFFER + 16h]
    mov [entry_cs], ax
    mov ax, [HEADER_BUFFER + 14h]
    mov [entry_ip], ax
    mov bx, [load_segment]
    add bx, [HEADER_BUFFER + 0Eh]
    mov cx, [HEADER_BUFFER + 10h]
    mov dx, [psp_segment]
    cli
    mov ss, bx
    mov sp, cx
    sti
%if TEST_HOOKS
    call garble_entry_registers
%else
    xor eax, eax
    xor ebx, ebx
    xor ecx, ecx
    xor esi, esi
    xor edi, edi
    xor ebp, ebp
    movzx esp, sp
%endif
    mov ds, dx
    mov es, dx
    jmp far [cs:entry_ip]

; Reads CX of TWIRL.EXE's sectors from its sector AX on to BX:0000, BX a
; multiple of 20h: a run for each track, of the track's read sectors (the
; image leaves the rest of every track out of the file).
read_file_sectors:
    add ax, EXE_READ_SECTOR             ; the first among the image's read sectors
.next_track:
    push ax
    push bx
    push cx
    xor dx, dx
    mov si, READ_SECTORS
    div si                              ; ax = track, dx = read sector on it
    sub si, dx                          ; read sectors left on the track
    cmp si, cx
    jbe .run_known
    mov si, cx
.run_known:
    imul ax, ax, SECTORS_PER_TRACK
    add ax, dx
    mov cx, si
    push si
    call read_sectors
    pop si
    pop cx
    pop bx
    pop ax
    add ax, si
    sub cx, si
    shl si, 5
    add bx, si
    test cx, cx
    jnz .next_track
    ret

; --- int 21h and int 20h ----------------------------------------------------
dos_services:
    cmp ah, 4Ch
    je program_ended
    ; Any other function stops the PC with one line.
    push cs
    pop ds
    mov al, ah
    shr al, 4
    call hex_digit
    mov [unprovided_line.function], al
    mov al, ah
    and al, 0Fh
    call hex_digit
    mov [unprovided_line.function + 1], al
%if TEST_HOOKS
    mov si, unprovided_line
    jmp test_failure
%endif
    cmp byte [449h], 3                  ; the BIOS's video mode
    je .text_mode
    mov ax, 0003h
    int 10h
.text_mode:
    mov si, unprovided_line
    call show_line
.halt:
    sti
    hlt
    jmp .halt

hex_digit:                              ; AL 0-15 to its digit
    add al, "0"
    cmp al, "9"
    jbe .done
    add al, "A" - "9" - 1
.done:
    ret

program_ended_by_int_20h:
    xor al, al
program_ended:
    cli
    xor bx, bx
    mov ss, bx
    mov sp, STACK_TOP
    mov ds, bx
    mov es, bx
    sti
    cld
    mov [exit_code], al
%if TEST_HOOKS
    jmp report_end
%endif
    mov si, restart_line
    call show_line
    ; The key that restarts is one pressed from now on, never a repeat: a
    ; key held since the demo (its Esc) repeats its press with no release
    ; between. The keyboard controller still holds the last byte the
    ; keyboard sent: a press there is a key that may still be held, whose
    ; presses count again only after its release. The keyboard interrupt
    ; tells presses from repeats; the BIOS still takes every key.
    xor ax, ax
    mov [keyboard_interrupts], al
    mov [restart_due], al
    cli
    in al, 60h
    call make_code
    mov [held_key], al
    mov eax, [09h * 4]
    mov [bios_keyboard], eax
    mov word [09h * 4], watch_keys
    mov word [09h * 4 + 2], 0
    sti
    ; Keys left in the BIOS's buffer (Escs pressed during the fade-out) do
    ; not count.
.drop_key:
    mov ah, 01h
    int 16h
    jz .wait_key
    xor ah, ah
    int 16h
    jmp .drop_key
.wait_key:
    sti
    hlt                                 ; until an interrupt, the timer's at least
    cmp byte [restart_due], 0
    jne .restart
    ; The BIOS's copy of each key is taken, so that its buffer never fills.
    ; A BIOS that reads its keyboard with no keyboard interrupt (USB with no
    ; 8042 emulation) leaves nothing to tell a press from a repeat: there
    ; any key restarts.
    mov ah, 01h
    int 16h
    jz .wait_key
    xor ah, ah
    int 16h
    cmp byte [keyboard_interrupts], 0
    jne .wait_key
.restart:
    ; A warm restart: the keyboard controller's reset line, else the
    ; processor's reset vector.
    mov word [472h], 1234h
    cli
    mov cx, 0FFFFh
.wait_controller:
    in al, 64h
    test al, 02h
    loopnz .wait_controller
    mov al, 0FEh
    out 64h, al
    mov cx, 0FFFFh
.wait_reset:
    in al, 80h
    loop .wait_reset
    jmp 0FFFFh:0000h

; Vector 09h at the end screen: a press of any key but the one held asks
; for the restart, the held key's release ends its repeats; then the byte
; goes to the BIOS's handler as ever.
watch_keys:
    push ax
    in al, 60h
    mov byte [cs:keyboard_interrupts], 1
    mov ah, al
    call make_code
    jz .done
    test ah, 80h
    jz .press
    cmp al, [cs:held_key]
    jne .done
    mov byte [cs:held_key], 0
    jmp .done
.press:
    cmp al, [cs:held_key]
    je .done
    mov byte [cs:restart_due], 1
.done:
    pop ax
    jmp far [cs:bios_keyboard]

; The key of the keyboard's byte in AL: its make code, with bit 7 (the
; release) cleared; 0 and ZF set for a byte that is no key's (the prefixes
; of longer codes, the keyboard's answers and errors).
make_code:
    cmp al, 0E0h
    je .none
    cmp al, 0E1h
    je .none
    cmp al, 0FAh
    jae .none
    and al, 7Fh
    ret
.none:
    xor al, al
    ret

; Writes the line at DS:SI on the text screen's row 24, light grey on black,
; padded with blanks: the rows above stay as the program left them.
show_line:
    push es
    mov ax, TEXT_SEGMENT
    mov es, ax
    mov di, MESSAGE_ROW * 160
    mov ah, 07h
.character:
    lodsb
    test al, al
    jz .pad
    stosw
    jmp .character
.pad:
    mov al, " "
.blank:
    cmp di, (MESSAGE_ROW + 1) * 160
    jae .done
    stosw
    jmp .blank
.done:
    pop es
    ret

needs_386_line      db "twirl needs a 386 or later.", 0
unreadable_line     db "twirl: this disk could not be read (no program where TWIRL.EXE should be).", 0
bad_sizes_line      db "twirl: TWIRL.EXE's header gives sizes that do not fit.", 0
large_header_line   db "twirl: TWIRL.EXE's header is too large.", 0
bad_relocations_line db "twirl: TWIRL.EXE's relocations lie outside its header.", 0
no_memory_line      db "twirl: this PC has too little memory below 640 KiB.", 0
restart_line        db "Press a key to restart the PC.", 0
unprovided_line     db "twirl stopped: DOS function "
.function           db "00h is not provided here.", 0

%if TEST_HOOKS
  %include "test_hooks.asm"
%endif

    times LOADER_SECTORS * SECTOR_BYTES - ($ - $$) db 0
