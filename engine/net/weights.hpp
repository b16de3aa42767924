#pragma once

namespace pavnet {

// Reads every bias and weight the shape calls for, one value per record.
void load_weights();

}  // namespace pavnet
