// The arrangement of an enclosure's elements, shared by the view and the
// settings form: the standard arrangement (front and rear one above the
// other, bypass pairs 1/16 and 8/9 at the sides) and the model 'T' one
// (front and rear side by side in a nine-row grid, pairs 1/16 above and
// 8/9 below). What each cell shows is the drawing's own.
#pragma once

#include <cstdint>

class CDrawerEnclosure;
class StorPages;

// Where a bypass pair is drawn.
struct PairPlace {
  uint32_t card;          // the card whose picture stands for the pair: 1, 4, 8 or 12
  uint32_t modes[2];      // the bypass numbers whose mode texts follow, in order
  const char* attributes; // of the cell, after "<td "
  bool slotRow;           // among the slots (pairs 4/5 and 12/13)
  bool arrows;            // the mode texts between arrows
  bool modelT;
};

class EnclosureDrawing {
 public:
  EnclosureDrawing(StorPages& page, CDrawerEnclosure& enclosure) : page_(page), enclosure_(enclosure) {}
  virtual ~EnclosureDrawing() = default;

  void Standard();
  void ModelT();

 protected:
  // Each writes one whole cell ("<td" ... "</td>").
  virtual void Pair(const PairPlace& place) = 0;
  virtual void Slot(uint32_t slot, const char* attributes, bool rear, bool modelT) = 0;
  virtual void Fan(uint32_t fan, const char* attributes, bool modelT) = 0;
  virtual void Power(uint32_t supply, const char* attributes) = 0;
  // The content of the panel's cell.
  virtual void Panel() = 0;

  // Both cards of the pair installed.
  bool Present(uint32_t card) const;
  bool EitherFaulty(uint32_t card) const;
  static uint32_t Partner(uint32_t card);

  StorPages& page_;
  CDrawerEnclosure& enclosure_;
};
