#include "tools/emu_image/emu_flash.h"

#include <stdexcept>

#include "firmware/emu/emu_layout.h"
#include "tools/emu_image/module_ffs.h"

namespace emu_image {
namespace {

constexpr EFI_GUID NETWORK_FILE = {0x973D3823, 0x86E5, 0x4CE1, {0xB7, 0x21, 0xC0, 0x1F, 0xFF, 0x7D, 0x01, 0xF6}};
constexpr EFI_GUID MAIN_FILE = {0x8BBBD1B6, 0xE3D0, 0x4D7F, {0xBE, 0xC5, 0x6E, 0x7D, 0xF6, 0x6F, 0xF9, 0x46}};
constexpr EFI_GUID RECOVERY_FILE = {0x43F5A093, 0xA7DC, 0x4574, {0xA1, 0x66, 0x74, 0x1D, 0x23, 0xCF, 0x9C, 0x35}};
constexpr EFI_GUID DATA_FILE = {0x42E3A8B9, 0x4157, 0x45F3, {0xA9, 0x16, 0x2E, 0x6F, 0xD6, 0xA0, 0xF5, 0x79}};
constexpr UINT32 LAYOUT_INFO = 1;  // carried for other readers of the list

uint32_t Offset(uint32_t Address) { return Address - EMU_FLASH_BASE; }

// A volume with one raw file, so that it is not empty.
flash_image::Volume PlainVolume(const EFI_GUID &FileName) {
  flash_image::Volume V;
  V.Length = EMU_VOLUME_SIZE;
  V.Files.push_back(flash_image::RawFile(FileName, flash_image::Bytes(64, 0x5A)));
  return V;
}

}  // namespace

// FV_NETWORK is validated through its PCD; the list marks the other volumes the
// platform depends on, and names two areas the check passes over.
std::vector<RomArea> EmuRomAreas() {
  return {flash_image::MakeRomArea(EMU_FV_NETWORK_BASE, 0),
          flash_image::MakeRomArea(EMU_FV_MAIN_BASE, ROM_AREA_VALIDATE_FV),
          flash_image::MakeRomArea(EMU_FV_RECOVERY_BASE, ROM_AREA_VALIDATE_FV),
          flash_image::MakeRomArea(EMU_FV_DATA_BASE, 0),
          flash_image::MakeRomArea(EMU_BOOT_FV_BASE, ROM_AREA_VALIDATE_FV),
          flash_image::MakeRomArea(EMU_CODE_BASE, 0)};
}

flash_image::Image BuildEmuFlash(const flash_image::Bytes &Code, const flash_image::Bytes &Pe32) {
  if (Code.size() != EMU_CODE_SIZE) {
    throw std::invalid_argument("the code region must be exactly 64 KB");
  }
  flash_image::RomLayout Layout;
  Layout.LayoutInfo = LAYOUT_INFO;
  Layout.Areas = EmuRomAreas();
  flash_image::Volume Boot;
  Boot.Length = EMU_BOOT_FV_SIZE;
  Boot.Address = EMU_BOOT_FV_BASE;  // the module executes in place where it lies
  Boot.Files.push_back(flash_image::RomLayoutFile(Layout));
  Boot.Files.push_back(ModuleFfsFile(EMU_MODULE_FILE_GUID, Pe32));
  // The code is raw bytes linked where they lie: the file's data ends at 4 GB.
  Boot.Files.push_back(flash_image::RawFile(flash_image::EFI_FFS_VOLUME_TOP_FILE_GUID, Code));

  flash_image::Image Flash(EMU_FLASH_SIZE);
  Flash.AddVolume(Offset(EMU_BOOT_FV_BASE), Boot);  // volume 0: the boot firmware volume
  Flash.AddVolume(Offset(EMU_FV_NETWORK_BASE), PlainVolume(NETWORK_FILE));
  Flash.AddVolume(Offset(EMU_FV_MAIN_BASE), PlainVolume(MAIN_FILE));
  Flash.AddVolume(Offset(EMU_FV_RECOVERY_BASE), PlainVolume(RECOVERY_FILE));
  Flash.AddVolume(Offset(EMU_FV_DATA_BASE), PlainVolume(DATA_FILE));
  return Flash;
}

}  // namespace emu_image
