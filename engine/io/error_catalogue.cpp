#include "io/error_catalogue.hpp"

namespace pavnet::errors {

const ErrorEntry& conversion_error(int number) {
  // The conversions return only these numbers, and each has one message.
  static constexpr const ErrorEntry* kConversions[] = {
      &kIntegerOutOfRange, &kBadCharacter,     &kTooLargeFor8, &kNotAReal,
      &kTooLargeFor4,      &kSecondNumberSign, &kBadRadix};
  for (const ErrorEntry* entry : kConversions) {
    if (entry->number == number) return *entry;
  }
  return kNotAReal;
}

}  // namespace pavnet::errors
