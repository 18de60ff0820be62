// The names the module shares with other firmware: PPIs it installs, HOBs and files it
// reads, the PCD token space. Builders and tests use the module's own constants, so
// only a check against the published registry forms would catch a wrong digit.
#include <gtest/gtest.h>

#include "fv_integrity/fv_check.h"
#include "fv_integrity/rom_area_list.h"
#include "pch/config_table.h"
#include "pch/pch_info.h"
#include "pei/pei_services_table.h"
#include "recovery/is_recovery_ppi.h"
#include "tools/workbench/pi_compare.h"

namespace {

struct InterfaceGuid {
  const char *Name;
  const EFI_GUID &Guid;
  const char *Registry;
};

const InterfaceGuid INTERFACE_GUIDS[] = {
    {"IsRecovery PPI", IS_RECOVERY_PPI_GUID, "{F13DA2ED-6AFB-45CC-BF72-55435904C568}"},
    {"boot in recovery mode PPI", EFI_PEI_BOOT_IN_RECOVERY_MODE_PPI_GUID,
     "{17EE496A-D8E4-4B9A-94D1-CE8272300850}"},
    {"flash-update PPI 1", FLASH_UPDATE_SIGNAL1_PPI_GUID, "{6512CEC3-76E5-4092-B442-140AB6AD95AD}"},
    {"flash-update PPI 2", FLASH_UPDATE_SIGNAL2_PPI_GUID, "{2A6E902B-F1F3-4275-BC7B-40FD4B5481E7}"},
    {"read-only variable PPI", EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID,
     "{2AB86EF5-ECB5-4134-B556-3854CA1FE1B4}"},
    {"PCD PPI", EFI_PEI_PCD_PPI_GUID, "{01F34D25-4DE2-23AD-3FF3-36353FF323F1}"},
    {"FV_NETWORK PCD token space", FV_NETWORK_PCD_TOKEN_SPACE_GUID,
     "{1341BB5D-B76B-4CE2-BFA1-403C5C58D772}"},
    {"ROM layout file", ROM_LAYOUT_FILE_GUID, "{C91C3C17-FC74-46E5-BDBE-6F486A5A9F3C}"},
    {"ROM area list HOB", ROM_AREA_LIST_HOB_GUID, "{00781CA1-5DE3-405F-ABB8-379C3C076984}"},
    {"PCH location HOB", PCH_LOCATION_HOB_GUID, "{33572D2B-234C-4E69-959E-AF849C107888}"},
    {"PCH configuration HOB", PCH_CONFIG_HOB_GUID, "{35349311-74F6-40CC-9069-3A1F4A3046FE}"},
};

TEST(InterfaceGuids, MatchTheirPublishedRegistryForm) {
  for (const InterfaceGuid &I : INTERFACE_GUIDS) {
    EXPECT_EQ(GuidText(I.Guid), I.Registry) << I.Name;
  }
}

}  // namespace
