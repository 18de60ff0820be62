// The input of a harness read as a stream of little-endian fields, and the writer the
// seed corpora are made with, so that a seed and the harness agree on the layout.
// Reading past the end gives zeros: every input, however short, is a whole case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

class Reader {
 public:
  Reader(const uint8_t *Data, size_t Size) : Data(Data), Size(Size) {}

  bool Empty() const { return At >= Size; }
  size_t Left() const { return At < Size ? Size - At : 0; }

  uint8_t U8() { return At < Size ? Data[At++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
  uint32_t U32() { return U16() | (static_cast<uint32_t>(U16()) << 16); }
  uint64_t U64() { return U32() | (static_cast<uint64_t>(U32()) << 32); }
  bool Bit() { return (U8() & 1) != 0; }
  // A value in [0, Bound) (Bound > 0).
  uint32_t Below(uint32_t Bound) { return U32() % Bound; }

  // Count bytes (fewer when the input ends).
  Bytes Take(size_t Count) {
    const size_t N = Count < Left() ? Count : Left();
    Bytes Out(Data + At, Data + At + N);
    At += N;
    return Out;
  }
  // A length-prefixed (16-bit) byte string, at most Max bytes.
  Bytes Blob(size_t Max) {
    size_t N = U16();
    if (N > Max) N = Max;
    return Take(N);
  }
  Bytes Rest() { return Take(Left()); }

 private:
  const uint8_t *Data;
  size_t Size;
  size_t At = 0;
};

class Writer {
 public:
  Writer &U8(uint8_t V) { Out.push_back(V); return *this; }
  Writer &U16(uint16_t V) { return U8(static_cast<uint8_t>(V)).U8(static_cast<uint8_t>(V >> 8)); }
  Writer &U32(uint32_t V) { return U16(static_cast<uint16_t>(V)).U16(static_cast<uint16_t>(V >> 16)); }
  Writer &U64(uint64_t V) { return U32(static_cast<uint32_t>(V)).U32(static_cast<uint32_t>(V >> 32)); }
  Writer &Put(const Bytes &B) { Out.insert(Out.end(), B.begin(), B.end()); return *this; }
  Writer &Put(const std::string &S) { Out.insert(Out.end(), S.begin(), S.end()); return *this; }
  Writer &Blob(const Bytes &B) { return U16(static_cast<uint16_t>(B.size())).Put(B); }
  Writer &Blob(const std::string &S) { return U16(static_cast<uint16_t>(S.size())).Put(S); }
  const Bytes &Data() const { return Out; }

 private:
  Bytes Out;
};

}  // namespace fuzz
