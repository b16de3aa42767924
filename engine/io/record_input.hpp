#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "io/number_text.hpp"
#include "io/text_unit.hpp"

namespace pavnet {

// One place a value is read into: a 4-byte integer or a 4-byte real.
struct Destination {
  enum class Kind : std::uint8_t { kInteger, kReal };
  Kind kind;
  void* target;

  Destination(std::int32_t& integer) : kind(Kind::kInteger), target(&integer) {}
  Destination(float& real) : kind(Kind::kReal), target(&real) {}
};

// Fills the destinations in order from the unit's next record or records and
// passes over the rest of the record the last value stood on. Never returns
// on a failure: the read report ends the engine.
void read_values(TextUnit& unit, std::span<const Destination> destinations);

inline void read_values(TextUnit& unit, std::initializer_list<Destination> destinations) {
  read_values(unit, std::span<const Destination>(destinations.begin(), destinations.size()));
}

// What read_values gives one real destination, when the unit's next record
// is one plain number alone that lies whole in the block read already and
// converts without fault; otherwise false, with nothing read. Never reads
// from the file and never ends the engine.
bool read_lone_real_in_block(TextUnit& unit, float& value);

}  // namespace pavnet
