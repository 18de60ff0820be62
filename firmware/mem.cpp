// The four memory functions of the freestanding target builds. Compilers emit calls to
// them for structure copies and initialisers even in freestanding code (clang always,
// gcc for large ones), and neither build links a C library. Byte loops: the calls are
// rare and short, and these must not themselves be turned into calls to memcpy.
#include <stddef.h>

extern "C" {

void *memcpy(void *Destination, const void *Source, size_t Length) {
  unsigned char *To = static_cast<unsigned char *>(Destination);
  const unsigned char *From = static_cast<const unsigned char *>(Source);
  for (size_t Index = 0; Index < Length; Index++) {
    To[Index] = From[Index];
  }
  return Destination;
}

void *memset(void *Buffer, int Value, size_t Length) {
  unsigned char *To = static_cast<unsigned char *>(Buffer);
  for (size_t Index = 0; Index < Length; Index++) {
    To[Index] = static_cast<unsigned char>(Value);
  }
  return Buffer;
}

// Copies as if through a separate buffer: backwards when the destination starts inside
// the source.
void *memmove(void *Destination, const void *Source, size_t Length) {
  unsigned char *To = static_cast<unsigned char *>(Destination);
  const unsigned char *From = static_cast<const unsigned char *>(Source);
  if (To <= From || To >= From + Length) {
    return memcpy(Destination, Source, Length);
  }
  for (size_t Index = Length; Index > 0; Index--) {
    To[Index - 1] = From[Index - 1];
  }
  return Destination;
}

int memcmp(const void *Left, const void *Right, size_t Length) {
  const unsigned char *A = static_cast<const unsigned char *>(Left);
  const unsigned char *B = static_cast<const unsigned char *>(Right);
  for (size_t Index = 0; Index < Length; Index++) {
    if (A[Index] != B[Index]) {
      return A[Index] < B[Index] ? -1 : 1;
    }
  }
  return 0;
}

}  // extern "C"
