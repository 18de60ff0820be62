// QEMU's firmware configuration device through its I/O ports: a 16-bit selector at
// 0x510 and a byte-wide data port at 0x511. Named files are found in the file
// directory (selector 0x19), whose numbers are big-endian.
#pragma once

#include "pei/pi_types.h"

// TRUE when the device answers with its "QEMU" signature.
BOOLEAN FwCfgPresent(VOID);
// Finds the file Name ("opt/..."); gives its selector and size.
BOOLEAN FwCfgFind(const CHAR8 *Name, UINT16 *Selector, UINT32 *Size);
// Calls Visit with the name of every file of the directory, in order (NUL-terminated,
// at most 55 characters). Visit must not use fw_cfg: the directory is being read.
VOID FwCfgForEachFile(VOID (*Visit)(const CHAR8 *Name));
// Reads the first Length bytes of the item Selector.
VOID FwCfgRead(UINT16 Selector, VOID *Buffer, UINT32 Length);
