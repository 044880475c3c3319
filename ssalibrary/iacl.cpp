/*
 * Builds the four-byte IACL parameter head and sends one request with its parameter and status
 * areas as a single transaction to the adapter.
 */
#include "iacl.h"

#include "platform/bytes.h"
#include "transaction.h"

void IaclHead(uint8_t* p, uint16_t opcode, char letter) {
  plat::StoreLE16(p, opcode);
  p[2] = static_cast<uint8_t>(letter);
  p[3] = 0;
}

int32_t SendIacl(const AdapterAddress& target, const void* parameter, uint32_t parameterLength, void* status,
                 uint32_t statusLength, int16_t& failingValue) {
  Transaction t(target, 2, 101, 6);
  t.SetParameterDdr(parameter, parameterLength);
  t.SetStatusDdr(status, statusLength);
  return t.Execute(failingValue);
}
