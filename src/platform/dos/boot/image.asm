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
;   sector 41 on    TWIRL.EXE, in clusters from cluster 2 on; the rest of
;                   the volume is free
;
; Everything the boot sector and the loader read lies in sectors 1-15 of a
; track (the image's sectors n with n mod 18 below 15), which a 1.2 MB
; drive's BIOS reads too: such a BIOS refuses sectors 16-18 of the 1.44 MB
; disk in it. The clusters in sectors 16-18 are marked bad, and TWIRL.EXE's
; chain goes around them. The FAT and the root directory, parts of which
; lie in sectors 16-18, are never read at boot.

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
READ_SECTORS        equ 15                  ; 1-15 of a track, which a 1.2 MB drive reads too
FIRST_DATA_SECTOR   equ RESERVED_SECTORS + FAT_COUNT * FAT_SECTORS + ROOT_SECTORS
EXE_SECTOR          equ FIRST_DATA_SECTOR               ; cluster 2
EXE_SECTORS         equ (EXE_BYTES + SECTOR_BYTES - 1) / SECTOR_BYTES
DATA_CLUSTERS       equ TOTAL_SECTORS - FIRST_DATA_SECTOR
LAST_CLUSTER        equ 2 + DATA_CLUSTERS - 1
; TWIRL.EXE's first sector among the image's read sectors, counted from 0;
; the file's sector n is the read sector EXE_READ_SECTOR + n.
EXE_READ_SECTOR     equ EXE_SECTOR / SECTORS_PER_TRACK * READ_SECTORS + EXE_SECTOR % SECTORS_PER_TRACK
EXE_LAST_READ       equ EXE_READ_SECTOR + EXE_SECTORS - 1
EXE_LAST_SECTOR     equ EXE_LAST_READ / READ_SECTORS * SECTORS_PER_TRACK + EXE_LAST_READ % READ_SECTORS
MEDIA_BYTE          equ 0F0h
FAT1_OFFSET         equ RESERVED_SECTORS * SECTOR_BYTES
FAT2_OFFSET         equ FAT1_OFFSET + FAT_SECTORS * SECTOR_BYTES
ROOT_OFFSET         equ FAT2_OFFSET + FAT_SECTORS * SECTOR_BYTES
DATA_OFFSET         equ FIRST_DATA_SECTOR * SECTOR_BYTES

%if EXE_LAST_SECTOR >= TOTAL_SECTORS
  %error "TWIRL.EXE does not fit on the volume"
%endif
%if RESERVED_SECTORS > READ_SECTORS || EXE_SECTOR % SECTORS_PER_TRACK >= READ_SECTORS
  %error "the loader and TWIRL.EXE's first sector must lie in a track's read sectors"
%endif

BOOT_ADDRESS        equ 7C00h
LOADER_ADDRESS      equ BOOT_ADDRESS + SECTOR_BYTES

%include "boot_sector.asm"
%include "loader.asm"

; --- the FAT: TWIRL.EXE's clusters chained around the bad ones ------------
; is_read: whether the volume's sector %1 is one of the sectors of its
; track that every drive reads.
%macro is_read_sector 1
  %assign is_read (%1) % SECTORS_PER_TRACK < READ_SECTORS
%endmacro

; Entry n of the FAT12 table, in fat_value: the clusters in sectors a
; drive may not read are bad; TWIRL.EXE's run from cluster 2 to its last
; sector, each chained to the next good one.
%macro fat_entry 1
  %assign sector FIRST_DATA_SECTOR + (%1) - 2
  is_read_sector sector
  %if %1 == 0
    %assign fat_value 0F00h | MEDIA_BYTE
  %elif %1 == 1
    %assign fat_value 0FFFh
  %elif %1 > LAST_CLUSTER
    %assign fat_value 0
  %elif !is_read
    %assign fat_value 0FF7h             ; bad
  %elif sector == EXE_LAST_SECTOR
    %assign fat_value 0FFFh             ; the file's last cluster
  %elif sector < EXE_LAST_SECTOR
    is_read_sector sector + 1
    %if is_read
      %assign fat_value (%1) + 1
    %else
      %assign fat_value (%1) + 1 + SECTORS_PER_TRACK - READ_SECTORS
    %endif
  %else
    %assign fat_value 0
  %endif
%endmacro

%macro fat_table 0
  %assign pair 0
  %rep (LAST_CLUSTER + 2) / 2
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

; --- the data area: TWIRL.EXE sector by sector in the read sectors ------
section data start=DATA_OFFSET
  %assign sector FIRST_DATA_SECTOR
  %assign file_sector 0
  %rep EXE_LAST_SECTOR + 1 - FIRST_DATA_SECTOR
    is_read_sector sector
    %if is_read
      incbin EXE_PATH, file_sector * SECTOR_BYTES, SECTOR_BYTES
      %assign file_sector file_sector + 1
    %endif
    times (sector + 1 - FIRST_DATA_SECTOR) * SECTOR_BYTES - ($ - $$) db 0
    %assign sector sector + 1
  %endrep
    times (TOTAL_SECTORS - FIRST_DATA_SECTOR) * SECTOR_BYTES - ($ - $$) db 0
