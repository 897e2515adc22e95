; Sector 0 of twirl.img: the volume's BPB, the code that reads the loader,
; the disk reader that the loader uses too, and the partition table.
; 8086 code, so that any PC gets as far as the loader's processor check.

; Working storage of the boot sector and the loader, cleared at start.
VARIABLES           equ 0500h
HEADER_BUFFER       equ 0600h           ; the program's MZ header
HEADER_SEGMENT      equ HEADER_BUFFER >> 4
HEADER_LIMIT        equ 7000h - HEADER_BUFFER
STACK_TOP           equ BOOT_ADDRESS    ; 7000h-7BFFh

absolute VARIABLES
use_packets         resb 1              ; the BIOS reads by LBA (int 13h 42h)
read_tries          resb 1
chs_head            resb 1
                    resb 1
chs_cx              resw 1
read_lba            resw 1
read_left           resw 1
read_segment        resw 1
read_run            resw 1
packet              resb 16             ; int 13h 42h's disk address packet
VARIABLES_END:

cpu 8086
bits 16
section boot start=0 vstart=BOOT_ADDRESS

    jmp short boot_start
    nop
    db "TWIRL1.0"
bpb_bytes_per_sector    dw SECTOR_BYTES
bpb_sectors_per_cluster db 1
bpb_reserved_sectors    dw RESERVED_SECTORS
bpb_fat_count           db FAT_COUNT
bpb_root_entries        dw ROOT_ENTRIES
bpb_total_sectors       dw TOTAL_SECTORS
bpb_media               db MEDIA_BYTE
bpb_sectors_per_fat     dw FAT_SECTORS
bpb_sectors_per_track   dw SECTORS_PER_TRACK  ; a hard disk's: replaced by the BIOS's geometry
bpb_heads               dw HEADS              ; likewise
bpb_hidden_sectors      dd 0
bpb_total_sectors_32    dd 0
bpb_drive               db 0                  ; replaced by the boot drive (DL)
                        db 0
                        db 29h
                        dd 20261226h          ; volume serial number
                        db "TWIRL      "
                        db "FAT12   "

boot_start:
    cli
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov ss, ax
    mov sp, STACK_TOP
    sti
    cld
    jmp 0:.at_segment_zero              ; some BIOSes enter at 07C0h:0000h
.at_segment_zero:
    mov [bpb_drive], dl
    mov di, VARIABLES
    mov cx, (VARIABLES_END - VARIABLES) / 2
    rep stosw
    mov byte [packet], 16

    ; A floppy is read by CHS with the BPB's geometry, as DOS reads one: for
    ; a floppy the BIOS reports the drive's type, not the disk in it.
    test dl, dl
    jns .geometry_known

    ; LBA reads where the BIOS has the extensions for this drive.
    mov ah, 41h
    mov bx, 55AAh
    int 13h
    jc .geometry
    cmp bx, 0AA55h
    jne .geometry
    test cl, 1
    jz .geometry
    mov byte [use_packets], 1
.geometry:
    ; The BIOS's geometry for CHS reads; the BPB's if it gives none.
    mov ah, 08h
    mov dl, [bpb_drive]
    xor di, di
    int 13h
    jc .geometry_known
    and cx, 3Fh
    jz .geometry_known
    mov [bpb_sectors_per_track], cx
    mov al, dh
    xor ah, ah
    inc ax
    mov [bpb_heads], ax
.geometry_known:
    mov ax, 1
    mov cx, LOADER_SECTORS
    mov bx, LOADER_ADDRESS >> 4
    call read_sectors
    jmp loader_start

; Reads CX sectors from sector AX (LBA) to BX:0000, BX a multiple of 20h,
; in runs that stay inside one 64 KiB block of memory (for floppy DMA) and,
; for CHS reads, on one track.
read_sectors:
    mov [read_lba], ax
    mov [read_left], cx
    mov [read_segment], bx
.next_run:
    mov ax, [read_segment]
    and ax, 0FFFh
    neg ax
    add ax, 1000h                       ; paragraphs to the block's end
    mov cl, 5
    shr ax, cl
    cmp ax, [read_left]
    jbe .inside_block
    mov ax, [read_left]
.inside_block:
    cmp ax, 127                         ; the most that every BIOS reads at once
    jbe .run_known
    mov ax, 127
.run_known:
    mov [read_run], ax
    mov ax, [read_lba]
    xor dx, dx
    div word [bpb_sectors_per_track]    ; ax = track, dx = sector on it
    mov cx, dx
    xor dx, dx
    div word [bpb_heads]                ; ax = cylinder, dx = head
    mov [chs_head], dl
    cmp byte [use_packets], 0
    jne .registers
    mov bx, [bpb_sectors_per_track]
    sub bx, cx                          ; sectors left on the track
    cmp bx, [read_run]
    jae .registers
    mov [read_run], bx
.registers:
    inc cx                              ; sectors count from 1
    mov ch, al
    ror ah, 1
    ror ah, 1
    and ah, 0C0h
    or cl, ah                           ; cylinder bits 8-9 in bits 6-7
    mov [chs_cx], cx
    mov byte [read_tries], 3
.try:
    mov dl, [bpb_drive]
    cmp byte [use_packets], 0
    je .chs_read
    mov ax, [read_run]
    mov [packet + 2], ax
    mov ax, [read_segment]
    mov [packet + 6], ax
    mov ax, [read_lba]
    mov [packet + 8], ax
    mov si, packet
    mov ah, 42h
    int 13h
    jmp short .read_done
.chs_read:
    mov es, [read_segment]
    xor bx, bx
    mov cx, [chs_cx]
    mov dh, [chs_head]
    mov al, [read_run]
    mov ah, 02h
    int 13h
.read_done:
    jnc .run_read
    dec byte [read_tries]
    jz .failed
    xor ah, ah                          ; reset the drive, then again
    mov dl, [bpb_drive]
    int 13h
    jmp .try
.failed:
    mov si, disk_error_line
    jmp stop
.run_read:
    mov ax, [read_run]
    add [read_lba], ax
    sub [read_left], ax
    mov cl, 5
    shl ax, cl
    add [read_segment], ax
    cmp word [read_left], 0
    jne .next_run
    xor ax, ax
    mov es, ax
    ret

; Prints the line at DS:SI through the BIOS and stops; the BIOS's keyboard
; still answers Ctrl+Alt+Del.
stop:
    lodsb
    test al, al
    jz .halt
    mov ah, 0Eh
    mov bx, 0007h
    int 10h
    jmp stop
.halt:
    sti
    hlt
    jmp .halt

disk_error_line     db "twirl: disk read error", 0

    times 1BEh - ($ - $$) db 0
    ; One active FAT12 partition: the whole disk, from this sector on.
    db 80h
    db 0, 1, 0                          ; CHS of the first sector
    db 01h
    db HEADS - 1
    db SECTORS_PER_TRACK | (((TOTAL_SECTORS / (HEADS * SECTORS_PER_TRACK) - 1) >> 8) << 6)
    db (TOTAL_SECTORS / (HEADS * SECTORS_PER_TRACK) - 1) & 0FFh
    dd 0
    dd TOTAL_SECTORS
    times 3 * 16 db 0
    dw 0AA55h
