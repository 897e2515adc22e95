; twirl.img: a 1.44 MB disk image that boots TWIRL.EXE on a bare PC.
;
; nasm -f bin -DEXE_PATH="TWIRL.EXE" -DEXE_BYTES=n [-DTEST_HOOKS=1] image.asm
;
; The image is a FAT12 volume with the geometry of a 1.44 MB floppy (80
; cylinders, 2 heads, 18 sectors), so DOS and other systems read TWIRL.EXE
; from it as a file. Its first sector is at once the volume's boot sector
; (with a BPB) and a master boot record whose one active partition is the
; whole image from sector 0: a BIOS that boots a USB stick as a floppy finds
; the BPB, one that boots it as a hard disk finds the partition table, and
; either way the volume seen through the partition is the same one.
;
;   sector 0        boot sector: BPB, boot code, partition table
;   sectors 1-8     the loader (the volume's reserved sectors)
;   sectors 9-26    two copies of the FAT (9 sectors each)
;   sectors 27-40   the root directory (224 entries)
;   sector 41 on    TWIRL.EXE, in consecutive clusters from cluster 2;
;                   the rest of the volume is free

%ifndef EXE_PATH
  %error "EXE_PATH must name TWIRL.EXE"
%endif
%ifndef EXE_BYTES
  %error "EXE_BYTES must give TWIRL.EXE's size"
%endif
%ifndef TEST_HOOKS
  %define TEST_HOOKS 0
%endif

SECTOR_BYTES        equ 512
TOTAL_SECTORS       equ 2880
SECTORS_PER_TRACK   equ 18
HEADS               equ 2
LOADER_SECTORS      equ 8
RESERVED_SECTORS    equ 1 + LOADER_SECTORS
FAT_COUNT           equ 2
FAT_SECTORS         equ 9
ROOT_ENTRIES        equ 224
ROOT_SECTORS        equ ROOT_ENTRIES * 32 / SECTOR_BYTES
FIRST_DATA_SECTOR   equ RESERVED_SECTORS + FAT_COUNT * FAT_SECTORS + ROOT_SECTORS
EXE_SECTOR          equ FIRST_DATA_SECTOR               ; cluster 2
EXE_SECTORS         equ (EXE_BYTES + SECTOR_BYTES - 1) / SECTOR_BYTES
DATA_CLUSTERS       equ TOTAL_SECTORS - FIRST_DATA_SECTOR
MEDIA_BYTE          equ 0F0h
FAT1_OFFSET         equ RESERVED_SECTORS * SECTOR_BYTES
FAT2_OFFSET         equ FAT1_OFFSET + FAT_SECTORS * SECTOR_BYTES
ROOT_OFFSET         equ FAT2_OFFSET + FAT_SECTORS * SECTOR_BYTES
DATA_OFFSET         equ FIRST_DATA_SECTOR * SECTOR_BYTES

%if EXE_SECTORS > DATA_CLUSTERS
  %error "TWIRL.EXE does not fit on the volume"
%endif

BOOT_ADDRESS        equ 7C00h
LOADER_ADDRESS      equ BOOT_ADDRESS + SECTOR_BYTES

%include "boot_sector.asm"
%include "loader.asm"

; --- the FAT: TWIRL.EXE's clusters chained one after the other -----------
; Entry n of the FAT12 table, in fat_value, for a file in clusters 2 to
; 2 + EXE_SECTORS - 1.
%macro fat_entry 1
  %if %1 == 0
    %assign fat_value 0F00h | MEDIA_BYTE
  %elif %1 == 1
    %assign fat_value 0FFFh
  %elif %1 < 2 + EXE_SECTORS - 1
    %assign fat_value %1 + 1
  %elif %1 == 2 + EXE_SECTORS - 1
    %assign fat_value 0FFFh             ; the file's last cluster
  %else
    %assign fat_value 0
  %endif
%endmacro

%macro fat_table 0
  %assign pair 0
  %rep (2 + EXE_SECTORS + 1) / 2
    fat_entry pair * 2
    %assign low_entry fat_value
    fat_entry pair * 2 + 1
    %assign high_entry fat_value
    db low_entry & 0FFh
    db (low_entry >> 8) | ((high_entry & 0Fh) << 4)
    db high_entry >> 4
    %assign pair pair + 1
  %endrep
  times FAT_SECTORS * SECTOR_BYTES - ($ - $$) db 0
%endmacro

section fat1 start=FAT1_OFFSET
fat_table
section fat2 start=FAT2_OFFSET
fat_table

; --- the root directory: the volume's label and TWIRL.EXE ----------------
FILE_DATE           equ (0 << 9) | (1 << 5) | 1         ; 1 January 1980
FILE_TIME           equ 0

section root start=ROOT_OFFSET
    db "TWIRL      "                    ; volume label
    db 08h
    times 10 db 0
    dw FILE_TIME, FILE_DATE, 0
    dd 0
    db "TWIRL   EXE"
    db 01h                              ; read-only
    times 10 db 0
    dw FILE_TIME, FILE_DATE
    dw 2                                ; first cluster
    dd EXE_BYTES
    times ROOT_SECTORS * SECTOR_BYTES - ($ - $$) db 0

; --- the data area --------------------------------------------------------
section data start=DATA_OFFSET
exe_file:
    incbin EXE_PATH
exe_file_end:
    times (TOTAL_SECTORS - FIRST_DATA_SECTOR) * SECTOR_BYTES - EXE_BYTES db 0
