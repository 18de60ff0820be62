#include "firmware/emu/foundation_glue.h"

#include "firmware/emu/user_mode.h"
#include "pei/hob_types.h"

// The PCD the volume check reads: FV_NETWORK's base.
constexpr EFI_GUID FV_NETWORK_TOKEN_SPACE = {
    0x1341BB5D, 0xB76B, 0x4CE2, {0xBF, 0xA1, 0x40, 0x3C, 0x5C, 0x58, 0xD7, 0x72}};
constexpr UINTN FV_NETWORK_TOKEN = 0x01000002;

// The PCH configuration HOB an earlier platform module leaves: the eSPI device id the
// table serves, then the table's address. With no PCH location HOB the module reads
// the device id as 0xFFFF, the key of the default table.
constexpr EFI_GUID PCH_CONFIG_HOB_GUID = {
    0x35349311, 0x74F6, 0x40CC, {0x90, 0x69, 0x3A, 0x1F, 0x4A, 0x30, 0x46, 0xFE}};
constexpr UINT32 PCH_CONFIG_POLICY_OFFSET = 0x1020;

constexpr EFI_BOOT_MODE BOOT_WITH_FULL_CONFIGURATION = 0x00;

struct PCH_CONFIG_HOB {
  EFI_HOB_GUID_TYPE Header;
  UINT32 EspiDid;
  UINT32 ConfigTable;
};
static_assert(sizeof(PCH_CONFIG_HOB) == 0x20);

static VOID LoadIdt(UINTN Base) {
  // An empty table: any exception shuts the machine down, which the harness sees; the
  // general protection gate of the unprivileged run follows (UserModeStart).
  struct __attribute__((packed)) {
    UINT16 Limit;
    UINT32 Base;
  } Idtr = {0, static_cast<UINT32>(Base)};
  __asm__ __volatile__("lidt %0" : : "m"(Idtr));
}

static BOOLEAN PublishPchConfigTable(EMU_RAM *Ram, UINT32 Number, const EMU_CONFIG_TABLE *Table) {
  UINT8 *Bytes = Ram->PchConfigTables[Number];
  for (UINT32 Index = 0; Index < EMU_PCH_CONFIG_TABLE_SIZE; Index++) Bytes[Index] = 0;
  Bytes[PCH_CONFIG_POLICY_OFFSET] = static_cast<UINT8>(Table->Policy);
  Bytes[PCH_CONFIG_POLICY_OFFSET + 1] = static_cast<UINT8>(Table->Policy >> 8);
  auto *Hob = static_cast<PCH_CONFIG_HOB *>(FoundationAppendHob(
      &Ram->Foundation, EFI_HOB_TYPE_GUID_EXTENSION, sizeof(PCH_CONFIG_HOB)));
  if (Hob == nullptr) return FALSE;
  Hob->Header.Name = PCH_CONFIG_HOB_GUID;
  Hob->EspiDid = Table->Key;
  Hob->ConfigTable = static_cast<UINT32>(reinterpret_cast<UINTN>(Bytes));
  return TRUE;
}

const EFI_PEI_SERVICES **StartFoundation(EMU_RAM *Ram, const EMU_SCENARIO *Scenario) {
  FOUNDATION_STATE *State = &Ram->Foundation;
  const FOUNDATION_CONFIG Config = {Ram->HobArea, sizeof(Ram->HobArea),
                                    BOOT_WITH_FULL_CONFIGURATION, TRUE,
                                    static_cast<BOOLEAN>(Scenario->PcdPpi)};
  const UINTN IdtBase = FoundationStart(State, &Config, Ram->IdtArea, sizeof(Ram->IdtArea));
  if (IdtBase == 0) return nullptr;
  LoadIdt(IdtBase);
  static_assert(sizeof(Ram->IdtArea) >= USER_MODE_IDT_SIZE + 8, "the gates fit after the services cell");
  UserModeStart(IdtBase);

  const FOUNDATION_VOLUME BootVolume = {reinterpret_cast<const VOID *>(EMU_BOOT_FV_BASE),
                                        static_cast<UINT32>(0 - EMU_BOOT_FV_BASE)};
  if (EFI_ERROR(FoundationSetVolumes(State, &BootVolume, 1))) return nullptr;
  FoundationSetVariables(State, Ram->Variables, Ram->VariableCount);
  Ram->FvNetworkPcd = {FV_NETWORK_TOKEN_SPACE, FV_NETWORK_TOKEN, Scenario->FvNetworkBase};
  FoundationSetPcds(State, &Ram->FvNetworkPcd, 1);
  static_assert(sizeof(Ram->PchConfigTables) / sizeof(Ram->PchConfigTables[0]) == EMU_MAX_CONFIG_TABLES);
  for (UINT32 Number = 0; Number < Scenario->TableCount; Number++) {
    if (!PublishPchConfigTable(Ram, Number, &Scenario->Tables[Number])) return nullptr;
  }
  return FoundationPeiServices(State);
}
