/*
 * Stores a Hardware Inquiry answer's position as port A, or port B.
 */
#include "physicalposition.h"

void PhysicalPosition::SetFromReply(const uint8_t s[4]) {
  if (s[3] == 255 && s[2] == 255)
    Set('B', s[1], s[0]);
  else
    Set('A', s[3], s[2]);
}
