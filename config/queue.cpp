/*
 * Implements the sentinel-headed circular queue. Every entry point first checks its pointers; a
 * NULL is reported through RaiseFatalError and the call then gives up. All insertions go through
 * Link, which splices an element between two neighbours. Removal only rewires the neighbours, so
 * Que_Contains is how membership is learned: it walks from the head's next link until it comes
 * back to the head.
 */
#include "queue.h"

#include "ssalibrary/inject.h"

namespace {

bool CheckQueue(const QUE* head) {
  if (head) return true;
  RaiseFatalError(kQueNullQueue);
  return false;
}

bool CheckElement(const QUE* element) {
  if (element) return true;
  RaiseFatalError(kQueNullElement);
  return false;
}

// prev and next must be adjacent. On an empty queue both are the head, so one element ends up
// linked both ways to the head.
void Link(QUE* element, QUE* prev, QUE* next) {
  element->prev = prev;
  element->next = next;
  prev->next = element;
  next->prev = element;
}

}  // namespace

void Que_Init(QUE* head) {
  if (!CheckQueue(head)) return;
  head->next = head;
  head->prev = head;
}

void Que_InsertTail(QUE* head, QUE* element) {
  if (!CheckQueue(head) || !CheckElement(element)) return;
  Link(element, head->prev, head);
}

void Que_InsertHead(QUE* head, QUE* element) {
  if (!CheckQueue(head) || !CheckElement(element)) return;
  Link(element, head, head->next);
}

QUE* Que_Remove(QUE* element) {
  if (!CheckElement(element)) return nullptr;
  element->prev->next = element->next;
  element->next->prev = element->prev;
  return element;
}

QUE* Que_RemoveHead(QUE* head) {
  // An empty queue is a head linked to itself, so NULL comes back without touching any links.
  if (!CheckQueue(head) || head->next == head) return nullptr;
  return Que_Remove(head->next);
}

QUE* Que_First(QUE* head) {
  if (!CheckQueue(head) || head->next == head) return nullptr;
  return head->next;
}

QUE* Que_Last(QUE* head) {
  if (!CheckQueue(head) || head->prev == head) return nullptr;
  return head->prev;
}

QUE* Que_Next(QUE* element) { return CheckElement(element) ? element->next : nullptr; }

QUE* Que_Prev(QUE* element) { return CheckElement(element) ? element->prev : nullptr; }

int Que_Contains(QUE* head, QUE* element) {
  if (!CheckQueue(head) || !CheckElement(element)) return 0;
  for (QUE* e = head->next; e != head; e = e->next) {
    if (e == element) return 1;
  }
  return 0;
}

int Que_RemoveIfPresent(QUE* head, QUE* element) {
  if (!Que_Contains(head, element)) return 0;
  Que_Remove(element);
  return 1;
}
