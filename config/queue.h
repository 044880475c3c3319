// Intrusive circular doubly linked queues. A head is a sentinel: an empty
// queue is a head whose links point to itself. An element is any record whose
// first member is its QUE links; the queue neither copies nor owns elements.
// A NULL queue or element is reported (fatal error 33 or 34) and the call then
// does nothing and answers NULL or 0.
#pragma once

#include <cstdint>

struct QUE {
  QUE* next;
  QUE* prev;
};

void Que_Init(QUE* head);
void Que_InsertTail(QUE* head, QUE* element);
void Que_InsertHead(QUE* head, QUE* element);
// Unlinks the element from whatever queue holds it; its own links stay.
QUE* Que_Remove(QUE* element);
QUE* Que_RemoveHead(QUE* head);
QUE* Que_First(QUE* head);
QUE* Que_Last(QUE* head);
// The link after the element: the head itself after the last element.
QUE* Que_Next(QUE* element);
QUE* Que_Prev(QUE* element);
int Que_Contains(QUE* head, QUE* element);
int Que_RemoveIfPresent(QUE* head, QUE* element);

// Error codes reported for NULL arguments.
constexpr uint8_t kQueNullQueue = 33;
constexpr uint8_t kQueNullElement = 34;
