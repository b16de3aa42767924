/*
 * Holds the one zero-initialised state that all callers share by reference.
 */
#include "net/records.hpp"

namespace pavnet {
namespace {

EngineRecords records;

}  // namespace

EngineRecords& engine_records() { return records; }

}  // namespace pavnet
