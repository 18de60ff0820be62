// Debug text on the target goes nowhere unless the image is built with the debug
// console, which writes each message to the emulator's debug port.
#include "platform/platform.h"

#ifdef ISR_DEBUG_CONSOLE
constexpr UINT16 DEBUG_CONSOLE_PORT = 0x402;
#endif

VOID PlatformDebugText(const CHAR8 *Text, UINTN Length) {
#ifdef ISR_DEBUG_CONSOLE
  for (UINTN Index = 0; Index < Length; Index++) {
    IoWrite8(DEBUG_CONSOLE_PORT, static_cast<UINT8>(Text[Index]));
  }
#else
  (VOID) Text;
  (VOID) Length;
#endif
}
