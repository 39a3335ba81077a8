#pragma once
// Operand fields and cell access for operation handlers kept in files of their
// own (objects, records, arrays, native calls).
#include <array>
#include <cstring>

#include "Engine/qel/QelExecution.h"

namespace vesk::qel_ops {

using H = TQelHandlerContext;

template <class T>
T OperandAt(const TQelOpDefault* op, int offset) {
  T v;
  std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(op) + offset, sizeof v);
  return v;
}
inline std::int32_t A(const H& h) { return OperandAt<std::int32_t>(h.Op, 1); }
inline std::int32_t B(const H& h) { return OperandAt<std::int32_t>(h.Op, 5); }

inline TQelScriptHeap& Heap(const H& h) { return h.Helper->Heap(); }

inline PQelVarData CellAt(const H& h, TQelStack& s, std::int64_t index) {
  PQelVarData c = index >= 0 && index < s.Top() ? s.GetItem(static_cast<std::int32_t>(index)) : nullptr;
  if (!c) QelOperandError(h, "] Stack address out of range");
  return c;
}
// X ≤ 0 names top − 1 + X.
inline PQelVarData LocalCell(const H& h, std::int64_t x) { return CellAt(h, *h.Stack, h.Stack->Top() - 1 + x); }
inline PQelVarData TopCell(const H& h) { return LocalCell(h, 0); }
// Negative: local address; otherwise a global index.
inline PQelVarData BySign(const H& h, std::int32_t a) {
  return a < 0 ? LocalCell(h, a) : CellAt(h, h.Data->GlobalStack(), a);
}

// The value word of a cell (objects, pointers, records, arrays); 0 without storage.
inline std::uint32_t WordOf(const H& h, PQelVarData c) { return c->Data ? *Heap(h).At<std::uint32_t>(c->Data) : 0; }
inline void SetWord(const H& h, PQelVarData c, std::uint32_t v) { *Heap(h).At<std::uint32_t>(c->Data) = v; }

inline void PushBoolean(const H& h, bool v) {
  PQelVarData c = h.Stack->PushNew(qvByte);
  *Heap(h).At<std::uint8_t>(c->Data) = v ? 1 : 0;
}
inline void PushInteger(const H& h, std::int32_t v) {
  PQelVarData c = h.Stack->PushNew(qvInteger);
  *Heap(h).At<std::int32_t>(c->Data) = v;
}

// Jumps store target − 1; the loop adds one.
inline void JumpTo(const H& h, std::int32_t target) {
  *h.Ip = QelPositionBefore(target);
  if (*h.Ip <= 0) throw EQelNoMoreOperation();
}

// Integer kinds as a signed 64-bit value.
inline bool IntegerValue(const H& h, PQelVarData c, std::int64_t& out) {
  if (!c->Data || !IsIntegerKind(c->VarKind)) return false;
  switch (c->VarKind) {
    case qvByte: out = *Heap(h).At<std::uint8_t>(c->Data); break;
    case qvShortInt: out = *Heap(h).At<std::int8_t>(c->Data); break;
    case qvWord: out = *Heap(h).At<std::uint16_t>(c->Data); break;
    case qvSmallInt: out = *Heap(h).At<std::int16_t>(c->Data); break;
    case qvCardinal: out = *Heap(h).At<std::uint32_t>(c->Data); break;
    case qvInteger: out = *Heap(h).At<std::int32_t>(c->Data); break;
    default: std::memcpy(&out, Heap(h).Ptr(c->Data, 8), 8); break;
  }
  return true;
}

inline bool IsObjectKind(std::uint8_t k) { return k == qvPointer || k == qvObject; }

// Handlers of the other files put themselves into the table.
void AddObjectHandlers(std::array<TQelOpHandler, 256>& table);
void AddNativeCallHandlers(std::array<TQelOpHandler, 256>& table);

}  // namespace vesk::qel_ops
