#pragma once

#include "slab_model_constants.hpp"

namespace slabfe {

// The model's fixed numbers live with the window's drawings of them.
using namespace pavement;

}  // namespace slabfe
