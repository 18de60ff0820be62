// Debug text on the target goes nowhere unless the image is built with the debug
// console, which writes each message to the emulator's debug port.
#include "platform/platform.h"

#ifdef ISR_DEBUG_CONSOLE
constexpr IO_PORT DEBUG_CONSOLE_PORT{0x402};
#endif

void PlatformDebugText(const char *Text, uintptr_t Length) {
#ifdef ISR_DEBUG_CONSOLE
  for (uintptr_t Index = 0; Index < Length; Index++) {
    IoWrite8(DEBUG_CONSOLE_PORT, static_cast<uint8_t>(Text[Index]));
  }
#else
  (void) Text;
  (void) Length;
#endif
}
