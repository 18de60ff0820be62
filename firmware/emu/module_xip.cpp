// The module linked into the image's code, executed in place where it is linked (the
// gcc ELF build): its entry point is called directly with its FFS file's handle.
#include "firmware/emu/module_run.h"
#include "firmware/emu/report.h"
#include "recovery/is_recovery.h"

VOID StartModule(EMU_RAM *Ram, const EFI_PEI_SERVICES **PeiServices) {
  EFI_PEI_FILE_HANDLE File = nullptr;
  (*PeiServices)->FfsFindFileByName(&EMU_MODULE_FILE_GUID,
                                    reinterpret_cast<EFI_PEI_FV_HANDLE>(EMU_BOOT_FV_BASE), &File);
  ReportText("EMU: module linked in place, entry ");
  ReportHex(static_cast<UINT32>(reinterpret_cast<UINTN>(&ModuleEntry)));
  ReportText("\n");
  RunEntryPoint(Ram, ModuleEntry, File, PeiServices);
}
